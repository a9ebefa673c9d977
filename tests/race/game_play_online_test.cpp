// An online race against the stand-in game server on 127.R.14.x: what the race sends (status,
// pick-up, use, hit and finish lines, with their fields and number forms), how it takes the
// server's messages (countdown, corrections, finishes, leavers, statistics, refused messages),
// and its watchdogs (the network icon, the lost connection, silent racers, the idle check).
#include <gtest/gtest.h>

#include <cmath>

#include "net/tcp_client.h"
#include "race/map.h"
#include "race/power_ups.h"
#include "race/race_fixture.h"
#include "support/game_server_stand_in.h"
#include "support/peers/loopback.h"

namespace {

using json = nlohmann::json;
using racetest::RaceFixture;

// Scales the value by 100 and accepts it if that lies within 1e-6 of a whole number. The margin
// absorbs the rounding of binary fractions: 12.34 gives 1234 and passes, 12.345 gives 1234.5 and
// fails. Anything that is not a JSON number fails too.
bool hundredths(const json& v) {
  if (!v.is_number()) return false;
  const double x = v.get<double>() * 100;
  return std::fabs(x - std::round(x)) < 1e-6;
}

struct OnlineRace : RaceFixture {
  // `entrants` in racer-index order; the player is "ada".
  explicit OnlineRace(int x, std::vector<std::string> entrants = {"bob", "carl", "ada", "dave"}, int protocol = 30,
                      uint64_t seed = 1)
      : RaceFixture(seed), server(twtest::GameServerOptions{twtest::loopbackAddress(14, x)}) {
    // The protocol number and the server address are set before the client starts. `x` picks the
    // loopback address, and the tests each use different values so that their servers do not share
    // one.
    auto& c = ctx();
    c.gameDataTable.serverVersion = protocol;
    EXPECT_TRUE(c.tcpClient->setGameServerAddress(server.host()));
    game::JoinRequest join;
    join.username = "ada";
    join.requestType = "a";
    c.tcpClient->startTCPClient(join, [](const json&) {});
    // The connection is made while frames run, and sync() then lets the server catch up, so the
    // count of one connection is read only after both.
    h.advance(60);
    EXPECT_TRUE(server.sync());
    EXPECT_EQ(server.connections(), 1u);
    c.gameDataTable.playerListNames.clear();
    // The order of the names sets the racer indices, counted from 1. In the default list bob is 1,
    // carl 2, ada 3 and dave 4; with {"bob", "ada"} the player is 2. The "i" fields in the tests
    // rely on this.
    for (const auto& name : entrants) c.gameDataTable.playerListNames.push_back({name, {1, 1, 1, 1}});
    c.gameDataTable.mapSelected = 7;
    c.gameType = game::GameType::QuickPlay;
    race = enter();
    EXPECT_NE(race, nullptr);
    runFor(600);  // armed
  }
  // Sends a line and runs the frames the link needs to read it.
  void send(const json& message) {
    // After the sync the race runs for 70 ms, which is more than two frames. A test can therefore
    // check the effect of a message on the next line, but must count this time in when it measures
    // silence or delays.
    server.send(message);
    server.sync();
    runFor(70);
  }
  void go() { send({{"countdownMessage", "GO!"}}); }
  // Every line of type `m` the server has received.
  std::vector<json> sent(const std::string& m) {
    // The sync comes first so that lines still on their way are counted. A message without an "m"
    // field reads as an empty type and is left out of any named type.
    server.sync();
    std::vector<json> out;
    for (const auto& msg : server.messages())
      if (msg.value("m", "") == m) out.push_back(msg);
    return out;
  }
  // Keeps the link heard and the player running (a forced jump when it has almost stopped).
  void race_for(double ms, bool keepAlive = true) {
    // Runs frame by frame for `ms` of game time. It stops early once the scene's race is no longer
    // the one entered, for example when the results screen replaces it, so `race` is not used
    // after that.
    const double until = h.now() + ms;
    double lastPing = h.now();
    while (h.now() < until && this->race == f_race()) {
      // With `keepAlive` a small message goes out after more than 1000 ms, well below the silence
      // that shows the network icon. Tests of silence pass false, or this would keep resetting it.
      if (keepAlive && h.now() - lastPing > 1000) {
        server.send({{"m", "e"}});
        lastPing = h.now();
      }
      // Tried on every sixth frame, about every 200 ms, and only when the racer can jump and its
      // horizontal speed is below 80. Each such jump also causes a status line, so counts of "g"
      // lines taken over a race_for need some room.
      if (auto* local = race->localRacer();
          local && static_cast<int>(h.now() / eng::Runtime::kFrameMs) % 6 == 0 && local->canJump() && local->velocity().x < 80)
        h.tap(405, 245);
      h.frames(1);
    }
    server.sync();
  }
  // The member `race` hides the base's method of that name. The qualified call fetches the race
  // the scene has now, which race_for compares with the stored pointer.
  game::GamePlay* f_race() { return RaceFixture::race(); }
  // Builds the "s" part of a message. The defaults describe a racer moving right at 300, and a
  // test passes zero speeds where it wants the position to stay comparable.
  json status(double x, double y = 200, double vX = 300, double vY = 0) {
    return {{"x", x}, {"y", y}, {"vX", vX}, {"vY", vY}};
  }
  twtest::GameServerStandIn server;
  game::GamePlay* race = nullptr;
};

TEST(GamePlayOnline, StatusLinesEvery500msAndAfterAJumpWithTheirFieldsAndNumberForms) {
  OnlineRace f(1);
  ASSERT_NE(f.race, nullptr);
  EXPECT_EQ(f.h.findAs<eng::Text>("placeLabel")->text(), "2nd") << "third of four: 4 - 3 + 1";
  f.race_for(1500);
  EXPECT_TRUE(f.sent("g").empty()) << "nothing is sent before the start";
  // The countdown text "10" shows the first image and does not start the race; only "GO!" does
  // that.
  f.send({{"countdownMessage", "10"}});
  EXPECT_EQ(f.h.findAs<eng::Image>("countdownImage")->path(), "images/game/countdown1.png");
  f.go();
  ASSERT_TRUE(f.race->state().started);
  f.race_for(2600);
  auto lines = f.sent("g");
  // 2600 ms at one status per 500 ms gives about five lines. The range of 4 to 6 leaves room for
  // where the period falls and for a line caused by a jump.
  ASSERT_GE(lines.size(), 4u);
  ASSERT_LE(lines.size(), 6u);
  int64_t last = 0;
  for (const auto& g : lines) {
    EXPECT_EQ(g["i"], 3);
    ASSERT_TRUE(g["s"].is_object());
    for (const char* k : {"x", "y", "vX", "vY"}) EXPECT_TRUE(hundredths(g["s"][k])) << g.dump();
    // Starting from 0, each "t" must be greater than the one before. The receiving side drops a
    // status with a lower number, as the correction test below shows.
    EXPECT_GT(g["t"].get<int64_t>(), last);
    last = g["t"].get<int64_t>();
  }
  // A jump sends a status 10 ms later, between the 500 ms ones.
  // Just after a periodic status, on the ground.
  const size_t periodic = f.sent("g").size();
  while (f.sent("g").size() == periodic) f.h.frames(1);
  while (!f.race->localRacer()->canJump()) f.h.frames(1);
  // The count is taken after the wait for the ground, because a further periodic status may have
  // gone out meanwhile. The two frames after the tap are enough for the 10 ms delay, so exactly
  // one line is added.
  const size_t before = f.sent("g").size();
  f.h.tap(405, 245);
  f.h.frames(2);
  EXPECT_EQ(f.sent("g").size(), before + 1);
  // A second "GO!" shows its image and changes nothing else.
  const double start = f.race->state().startTime;
  f.go();
  EXPECT_EQ(f.race->state().startTime, start);
}

// Tapping the power-up button sends the held code at once. A held code of 50 + n is a wind-up: it
// goes out as it is, and n follows 200 ms later with its own position. Codes up to 50 send a
// single line.
TEST(GamePlayOnline, APowerUpUseSendsItsCodeAndAWindUpSendsTheRealOne200msLater) {
  // Whatever the player starts with: a blade or a magnet is used as its wind-up first.
  for (uint64_t seed : {1, 2, 3, 4, 5, 6}) {
    // The seed changes what the player starts with, so six seeds cover different codes. It is also
    // added to 10 for the address, which gives 11 to 16.
    OnlineRace f(10 + static_cast<int>(seed), {"bob", "ada"}, 30, seed);
    ASSERT_NE(f.race, nullptr);
    f.go();
    f.race_for(300);
    const int held = f.race->localRacer()->heldPowerUp();
    ASSERT_GT(held, 0);
    f.h.tap(75, 245);
    f.h.frames(2);
    auto uses = f.sent("h");
    ASSERT_EQ(uses.size(), 1u) << "seed " << seed << " held " << held << " icon " << f.race->state().iconShown
                               << " now " << f.race->localRacer()->heldPowerUp();
    EXPECT_EQ(uses[0]["i"], 2);
    EXPECT_EQ(uses[0]["p"]["t"], held);
    EXPECT_TRUE(uses[0]["s"].is_object());
    EXPECT_TRUE(uses[0]["t"].is_number_integer());
    // 250 ms is just past the 200 ms delay, so a second line must have arrived if there is one to
    // come.
    f.race_for(250);
    uses = f.sent("h");
    if (held > 50) {
      ASSERT_EQ(uses.size(), 2u);
      EXPECT_EQ(uses[1]["p"]["t"], held - 50);
      EXPECT_TRUE(hundredths(uses[1]["p"]["x"]));
      EXPECT_TRUE(hundredths(uses[1]["p"]["y"]));
    } else {
      EXPECT_EQ(uses.size(), 1u);
    }
  }
}

TEST(GamePlayOnline, ARemoteLightningThatHitsThePlayerIsReportedWithAHitLine) {
  OnlineRace f(20);
  ASSERT_NE(f.race, nullptr);
  f.go();
  f.race_for(1000);
  // Bob, racer 1, uses power-up 3, the lightning. The race applies it on this device, and when it
  // strikes the player the device reports the hit itself: "i" is the player's index 3 and "k" is
  // the attacker, 1.
  f.send({{"m", "h"}, {"i", 1}, {"s", f.status(300)}, {"t", 9}, {"p", {{"t", 3}, {"x", 1}, {"y", 1}}}});
  f.race_for(1500);
  auto hits = f.sent("i");
  ASSERT_FALSE(hits.empty());
  EXPECT_EQ(hits[0]["i"], 3);
  EXPECT_TRUE(hits[0]["s"].is_object());
  EXPECT_EQ(hits[0]["h"]["k"], 1);
  EXPECT_EQ(hits[0]["h"]["p"], 3);
  EXPECT_TRUE(hits[0]["h"]["h"].is_number_integer());
}

TEST(GamePlayOnline, APickUpIsSentWithWholeNumbers) {
  OnlineRace f(21, {"bob", "ada"});
  ASSERT_NE(f.race, nullptr);
  f.go();
  // Use the start power-up, then run on until a box is taken.
  f.race_for(200);
  f.h.tap(75, 245);
  // Runs in steps of 500 ms for at most 60 steps, 30 seconds of game time, and stops at the first
  // "u" line. The start power-up is used first so that the player's hands are empty when it meets
  // a box.
  for (int i = 0; i < 60 && f.sent("u").empty(); ++i) f.race_for(500);
  auto pickUps = f.sent("u");
  ASSERT_FALSE(pickUps.empty());
  EXPECT_EQ(pickUps[0]["i"], 2);
  // The box position and the power-up code must be JSON integers here, unlike the positions in
  // status lines, which may carry two decimals.
  for (const char* k : {"x", "y", "p"}) EXPECT_TRUE(pickUps[0][k].is_number_integer()) << pickUps[0].dump();
}

// Crossing the line only sends the time; the player counts as finished when the server echoes it.
// The test then follows a repeated echo, a second finisher, a leaver and the results screen,
// checking that a time once set stays as it is.
TEST(GamePlayOnline, FinishLineTheEchoRanksThePlayerAndLaterFinishesAndLeaversKeepTheirTimes) {
  OnlineRace f(22, {"bob", "ada"});
  ASSERT_NE(f.race, nullptr);
  f.go();
  f.race_for(1000);
  auto* local = f.race->localRacer();
  const double goalX = game::mapOf(f.ctx()).goalX();
  // Puts the player 40 px past the goal and 200 px higher, which triggers the finish without
  // running the whole map.
  f.h.engine().physics().setPositionPx(local->body(), {goalX + 40, local->position().y - 200});
  f.race_for(300);
  auto finishes = f.sent("j");
  ASSERT_EQ(finishes.size(), 1u);
  EXPECT_EQ(finishes[0]["i"], 2);
  EXPECT_TRUE(finishes[0]["s"]["s"].is_number_integer());
  EXPECT_GT(finishes[0]["s"]["s"].get<int64_t>(), 0);
  EXPECT_EQ(local->getPlayerGoalTime(), -1) << "online the time comes with the server's echo";
  f.send({{"m", "j"}, {"i", 2}, {"s", {{"x", goalX + 40}, {"y", 100}, {"vX", 0}, {"vY", 0}, {"s", 41000}}}});
  EXPECT_EQ(local->getPlayerGoalTime(), 41000);
  f.send({{"m", "j"}, {"i", 2}, {"s", {{"x", goalX + 40}, {"y", 100}, {"vX", 0}, {"vY", 0}, {"s", 50000}}}});
  EXPECT_EQ(local->getPlayerGoalTime(), 41000) << "a repeated finish is ignored";
  // Bob is still racing with a goal time of -1, so the results wait. His finish, the last one
  // open, schedules them.
  EXPECT_FALSE(f.race->state().resultsScheduled);
  f.send({{"m", "j"}, {"i", 1}, {"s", {{"x", goalX + 40}, {"y", 100}, {"vX", 0}, {"vY", 0}, {"s", 40000}}}});
  EXPECT_TRUE(f.race->state().resultsScheduled);
  // The place is fixed when the player's echo arrives, so bob's better time of 40000 against 41000
  // does not change the label. The final table is sorted by time and does put bob first.
  EXPECT_EQ(f.h.findAs<eng::Text>("placeLabel")->text(), "1st") << "no one had finished before the player's echo";
  // The other racer leaves after the results were timed: the results still come.
  f.send({{"m", "k"}, {"i", 1}});
  EXPECT_EQ(f.race->racers().at(1)->getPlayerGoalTime(), 40000) << "a finished racer keeps its time";
  // Long enough for the scheduled results to appear. race_for also ends by itself when the scene
  // changes.
  f.race_for(2100);
  EXPECT_EQ(f.scenes().current(), "postLobby");
  EXPECT_FALSE(f.h.topAlert());
  const auto& table = f.ctx().gameDataTable.quickPlayerRankingTable;
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[0].goalTime, 40000);
  EXPECT_EQ(table[1].goalTime, 41000);
  // The link stays open for the results screen (and a host's Retry); what still arrives for the
  // race has no effect.
  EXPECT_FALSE(f.server.tcp().clientClosed(0));
  f.send({{"m", "g"}, {"i", 1}, {"s", f.status(300)}, {"t", 99}});
  f.send({{"m", "k"}, {"i", 2}});
  f.runFor(600);
  EXPECT_EQ(f.scenes().current(), "postLobby");
  EXPECT_FALSE(f.server.tcp().clientClosed(0));
}

TEST(GamePlayOnline, StatusesCorrectARemoteRacerAndAnOlderSequenceIsDropped) {
  OnlineRace f(23);
  ASSERT_NE(f.race, nullptr);
  f.go();
  f.race_for(1000);
  auto* local = f.race->localRacer();
  auto* bob = f.race->racers().at(1);
  EXPECT_FALSE(bob->connected);
  const double x = local->position().x + 120, y = local->position().y - 30;
  f.send({{"m", "g"}, {"i", 1}, {"s", f.status(x, y, 0, 0)}, {"t", 20}});
  EXPECT_TRUE(bob->connected);
  EXPECT_NEAR(bob->ghostPosition().x, x, 40);
  // Number 19 comes after 20 and is dropped. Had it been applied, the ghost would be pulled
  // towards x + 2000; the limit of 500 leaves room for its ordinary movement.
  f.send({{"m", "g"}, {"i", 1}, {"s", f.status(x + 2000, y, 0, 0)}, {"t", 19}});
  EXPECT_LT(bob->ghostPosition().x, x + 500) << "an older status is not applied";
  // The player's own status from the server changes nothing but marks it heard.
  const double before = local->position().x;
  // The server's status for the player's own racer must not move it. The place named is 3000 px
  // ahead, while a few frames of running cover less than 100 px.
  f.send({{"m", "g"}, {"i", 3}, {"s", f.status(before + 3000)}, {"t", 30}});
  EXPECT_TRUE(local->connected);
  EXPECT_LT(std::fabs(local->position().x - before), 100);
}

TEST(GamePlayOnline, TwelveSecondsOfSilenceCloseTheLinkAndRaiseLostConnection) {
  OnlineRace f(24);
  ASSERT_NE(f.race, nullptr);
  f.go();
  // keepAlive is off, so silence grows from "GO!". At about 2 seconds the icon is still hidden,
  // and a second later the silence has passed 2400 ms, a fifth of 12000.
  f.race_for(2000, false);
  EXPECT_FALSE(f.h.find("networkAlert")->isVisible);
  f.race_for(1000, false);
  EXPECT_TRUE(f.h.find("networkAlert")->isVisible) << "a fifth of the silence limit";
  f.send({{"m", "e"}});
  EXPECT_FALSE(f.h.find("networkAlert")->isVisible);
  // The ping reset the silence, so 11500 ms plus the frames spent in send() is still under 12000.
  // The next 1000 ms cross the limit and include a watchdog run, since those are 500 ms apart.
  f.race_for(11500, false);
  EXPECT_FALSE(f.h.topAlert());
  f.race_for(1000, false);
  ASSERT_TRUE(f.h.topAlert());
  EXPECT_EQ(f.h.alertTitle(), "Disconnected");
  EXPECT_EQ(f.h.alertMessage(), f.ctx().localized->get("LostConnection"));
  EXPECT_TRUE(f.race->state().stopped);
  EXPECT_TRUE(f.server.tcp().waitForClientClose(0));
  f.h.pressAlert(1);
  f.runFor(250);
  EXPECT_EQ(f.scenes().current(), "mainMenu");
}

TEST(GamePlayOnline, RefusedMessagesChangeNothingButTheLastHeardTime) {
  OnlineRace f(25);
  ASSERT_NE(f.race, nullptr);
  f.go();
  f.race_for(500);
  auto* race = f.race;
  const json ok = f.status(500);
  const double nan = std::nan("");
  // Each entry breaks one rule, named beside it. The last group is well formed but speaks for
  // racer 3, this device's own player, whose pick-ups, uses, hits and leaving are not taken from
  // others.
  const std::vector<json> cases = {
      {{"m", "g"}, {"s", ok}, {"t", 5}},                       // no racer named
      {{"m", "g"}, {"i", 7}, {"s", ok}, {"t", 5}},             // no such racer
      {{"m", "g"}, {"i", "1"}, {"s", ok}, {"t", 5}},           // index of the wrong type
      {{"m", "g"}, {"i", 1.5}, {"s", ok}, {"t", 5}},           // not a whole number
      {{"m", "g"}, {"i", 1}, {"t", 5}},                        // no status
      {{"m", "g"}, {"i", 1}, {"s", {{"x", 1}, {"y", 2}}}},     // status without velocities
      {{"m", "g"}, {"i", 1}, {"s", {{"x", nan}, {"y", 2}, {"vX", 0}, {"vY", 0}}}},  // not finite
      {{"m", "h"}, {"i", 1}, {"s", ok}, {"p", {{"t", 11}, {"x", 1}, {"y", 1}}}},   // no such power-up
      {{"m", "h"}, {"i", 1}, {"s", ok}, {"p", {{"t", 53}, {"x", 1}, {"y", 1}}}},   // no such wind-up
      {{"m", "h"}, {"i", 1}, {"s", ok}},                                           // no use
      {{"m", "i"}, {"i", 1}, {"s", ok}, {"h", {{"k", 2}, {"p", 1}, {"h", 9}}}},    // no such hit result
      {{"m", "i"}, {"i", 1}, {"s", ok}, {"h", {{"k", 0}, {"p", 1}, {"h", 1}}}},    // no attacker
      {{"m", "j"}, {"i", 1}, {"s", ok}},                                           // finish without a time
      {{"m", "u"}, {"i", 1}, {"x", 80}, {"y", 50}, {"p", 0}},                      // no power-up drawn
      {{"m", "u"}, {"i", 1}, {"y", 50}, {"p", 3}},                                 // no box
      {{"m", "k"}, {"i", 0}},                                                      // no racer
      {{"countdownMessage", 5}},                                                   // countdown without a text
      // Reports of other devices on this device's racer.
      {{"m", "u"}, {"i", 3}, {"x", 80}, {"y", 50}, {"p", 3}},
      {{"m", "h"}, {"i", 3}, {"s", ok}, {"p", {{"t", 3}, {"x", 1}, {"y", 1}}}},
      {{"m", "i"}, {"i", 3}, {"s", ok}, {"h", {{"k", 1}, {"p", 3}, {"h", 1}}}},
      {{"m", "k"}, {"i", 3}},
  };
  for (const auto& message : cases) {
    // Moves the clock on by a frame, so that lastHeard being equal to now can only come from the
    // message under test.
    f.h.frames(1);
    std::vector<int64_t> goals;
    std::vector<int> held;
    std::vector<bool> connected;
    for (int i = 1; i <= 4; ++i) {
      goals.push_back(race->racers().at(i)->getPlayerGoalTime());
      held.push_back(race->racers().at(i)->heldPowerUp());
      connected.push_back(race->racers().at(i)->connected);
    }
    const size_t objects = race->powerUps()->objects().size(), lines = race->console().size();
    const size_t ranking = f.ctx().gameDataTable.quickPlayerRankingTable.size();
    // Handed straight to the race with no frame in between, so any difference from the values
    // saved above is the message's doing. It also lets NaN through, which JSON text cannot carry.
    // Each refusal adds exactly one console line.
    race->onRacePacket(message);
    EXPECT_EQ(race->state().lastHeard, f.h.now()) << message.dump();
    EXPECT_EQ(race->console().size(), lines + 1) << message.dump();
    for (int i = 1; i <= 4; ++i) {
      EXPECT_EQ(race->racers().at(i)->getPlayerGoalTime(), goals[i - 1]) << message.dump();
      EXPECT_EQ(race->racers().at(i)->heldPowerUp(), held[i - 1]) << message.dump();
      EXPECT_EQ(race->racers().at(i)->connected, connected[i - 1]) << message.dump();
    }
    EXPECT_EQ(race->powerUps()->objects().size(), objects) << message.dump();
    EXPECT_EQ(f.ctx().gameDataTable.quickPlayerRankingTable.size(), ranking) << message.dump();
    EXPECT_FALSE(race->state().stopped);
  }
  // The same over the link: nothing breaks.
  f.server.sendLine(R"({"m":"h","i":2,"s":{"x":1},"p":{"t":99}})");
  f.race_for(200);
  EXPECT_FALSE(race->state().stopped);
}

// Runs with protocol 33 instead of the default 30. A use of something the racer does not hold is
// then reported to the server in a "v" line, and no object is created for it.
TEST(GamePlayOnline, AUseARacerMayNotMakeIsRefusedAndReported) {
  OnlineRace f(26, {"bob", "carl", "ada", "dave"}, 33);
  ASSERT_NE(f.race, nullptr);
  f.go();
  f.race_for(300);
  // Bob uses what he holds; then he holds nothing.
  const int held = f.race->racers().at(1)->heldPowerUp();
  ASSERT_GT(held, 0);
  f.send({{"m", "h"}, {"i", 1}, {"s", f.status(300)}, {"t", 3}, {"p", {{"t", held}, {"x", 1}, {"y", 1}}}});
  // A wind-up leaves its real power-up still to be used, so a second message with the code less 50
  // is needed before bob holds nothing.
  if (held > 50)
    f.send({{"m", "h"}, {"i", 1}, {"s", f.status(300)}, {"t", 3}, {"p", {{"t", held - 50}, {"x", 1}, {"y", 1}}}});
  ASSERT_EQ(f.race->racers().at(1)->heldPowerUp(), 0);
  EXPECT_TRUE(f.sent("v").empty());
  const size_t objects = f.race->powerUps()->objects().size();
  f.send({{"m", "h"}, {"i", 1}, {"s", f.status(300)}, {"t", 4}, {"p", {{"t", 3}, {"x", 1}, {"y", 1}}}});
  auto reports = f.sent("v");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], (json{{"m", "v"}, {"i", 1}, {"r", 1}}));
  EXPECT_EQ(f.race->powerUps()->objects().size(), objects);
  ASSERT_FALSE(f.race->console().empty());
  EXPECT_EQ(f.race->console().back(), "possible cheat, do not create pu");
}

// A racer never heard from by 18000 ms gets goal time -2, the mark for having left, while -1 means
// still racing. Once no other racer is left in the race, it stops with an alert.
TEST(GamePlayOnline, SilentRacersAreMarkedAt18sAndTheLastLeaverEndsTheRace) {
  OnlineRace f(27);
  ASSERT_NE(f.race, nullptr);
  f.go();
  // Bob sends statuses; carl and dave never say anything.
  for (int i = 0; i < 16; ++i) {
    f.send({{"m", "g"}, {"i", 1}, {"s", f.status(400)}, {"t", 10 + i}});
    // Together with the 70 ms in send() each round takes about a second, so sixteen rounds end
    // short of 18 seconds and carl is still at -1. The 1900 ms further on cross the limit.
    f.race_for(930);
  }
  EXPECT_EQ(f.race->racers().at(2)->getPlayerGoalTime(), -1);
  f.send({{"m", "g"}, {"i", 1}, {"s", f.status(400)}, {"t", 40}});
  f.race_for(1900);
  EXPECT_EQ(f.race->racers().at(2)->getPlayerGoalTime(), -2);
  EXPECT_EQ(f.race->racers().at(4)->getPlayerGoalTime(), -2);
  EXPECT_EQ(f.race->racers().at(1)->getPlayerGoalTime(), -1);
  EXPECT_FALSE(f.h.topAlert());
  // Carl and dave are already marked as left, so bob's leaving makes the player the only one
  // remaining.
  f.send({{"m", "k"}, {"i", 1}});
  f.race_for(600);
  ASSERT_TRUE(f.h.topAlert());
  EXPECT_EQ(f.h.alertMessage(), f.ctx().localized->get("EndingGameOtherPlayersLeft"));
  EXPECT_TRUE(f.race->state().stopped);
}

TEST(GamePlayOnline, APlayerWhoDoesNotMoveGetsDidNotMoveTwentySecondsAfterTheStart) {
  OnlineRace f(28, {"bob", "ada"});
  ASSERT_NE(f.race, nullptr);
  f.go();
  const double start = f.race->state().startTime;
  auto* local = f.race->localRacer();
  const eng::Vec2 hold = local->position();
  double alertAt = -1;
  double lastPing = f.h.now();
  while (f.h.now() < start + 26000 && alertAt < 0) {
    if (f.h.now() - lastPing > 1000) {
      // Bob's status each second keeps the link heard and bob connected, so neither the lost
      // connection nor the silent racer check can raise its alert before the idle check.
      f.server.send({{"m", "g"}, {"i", 1}, {"s", f.status(400)}});
      lastPing = f.h.now();
    }
    // Returning the body to its place and clearing its speed before each frame keeps the distance
    // covered near zero. This is done only while the body is dynamic.
    if (f.h.engine().physics().type(local->body()) == eng::BodyType::Dynamic) {
      f.h.engine().physics().setPositionPx(local->body(), hold);
      f.h.engine().physics().setVelocityPxPerS(local->body(), {0, 0});
    }
    f.h.frames(1);
    if (f.h.topAlert()) alertAt = f.h.now();
  }
  ASSERT_GT(alertAt, 0);
  EXPECT_NEAR(alertAt - start, 20000, 100);
  EXPECT_EQ(f.h.alertMessage(), f.ctx().localized->get("DidNotMove"));
  EXPECT_TRUE(f.server.tcp().waitForClientClose(0)) << "the link closes at once";
  EXPECT_FALSE(f.race->state().stopped) << "the race goes on until the alert is answered";
  f.h.pressAlert(1);
  f.runFor(250);
  EXPECT_EQ(f.scenes().current(), "mainMenu");
}

TEST(GamePlayOnline, GameStatsAreKeptAndStopTheStatusLines) {
  OnlineRace f(29, {"bob", "ada"});
  ASSERT_NE(f.race, nullptr);
  f.go();
  f.race_for(600);
  f.send({{"m", "l"}, {"r", 1}, {"dr", 2}, {"c", 3}, {"dc", 4}, {"b", 5}});
  f.send({{"m", "l"}, {"r", 9}, {"dr", 2}, {"c", 3}, {"dc", 4}, {"b", 5}});
  EXPECT_EQ(f.ctx().gameDataTable.gameStats["r"], 9) << "a second one replaces the first";
  const size_t lines = f.sent("g").size();
  // Three periodic statuses would fall within 1500 ms, so an unchanged count shows that the
  // statistics message has stopped them.
  f.race_for(1500, false);
  EXPECT_EQ(f.sent("g").size(), lines);
}

}  // namespace

namespace {

TEST(GamePlayOnline, QuitDialogWarnsUntilTheFinishAndYesClosesTheLink) {
  OnlineRace f(30, {"bob", "ada"});
  ASSERT_NE(f.race, nullptr);
  f.go();
  f.race_for(300);
  f.h.tap(20, 20);
  f.h.frames(2);
  ASSERT_TRUE(f.h.topAlert());
  EXPECT_EQ(f.h.alertMessage(), f.ctx().localized->get("QuitGameWithWarning"));
  f.h.pressAlert(1);  // "No" on the desktop
  f.h.frames(1);
  // The server's echo of the player's own finish. From then on leaving costs nothing, so the same
  // dialog, now opened with the back key, drops its warning.
  f.send({{"m", "j"}, {"i", 2}, {"s", {{"x", 900}, {"y", 100}, {"vX", 0}, {"vY", 0}, {"s", 30000}}}});
  f.h.key("back");
  f.h.frames(2);
  ASSERT_TRUE(f.h.topAlert());
  EXPECT_EQ(f.h.alertMessage(), f.ctx().localized->get("QuitGame")) << "the player has finished";
  f.h.pressAlert(2);
  f.h.frames(1);
  EXPECT_TRUE(f.server.tcp().waitForClientClose(0));
  f.runFor(250);
  EXPECT_EQ(f.scenes().current(), "mainMenu");
}

}  // namespace

// The race's timers on the game clock, whose frames are a thirtieth of a second apart: each due
// time is exact, so each is asserted at its time and a frame before.
namespace {

constexpr double kFrame = eng::Runtime::kFrameMs;

// Adds the time origin and a way to feed messages directly, so that the tests can check due times
// to the frame without the delay of the link.
struct TimedRace : OnlineRace {
  explicit TimedRace(int x, std::vector<std::string> entrants = {"bob", "carl", "ada", "dave"})
      : OnlineRace(x, std::move(entrants)) {
    entered = race ? race->state().lastHeard : 0;  // the set-up's time: nothing was heard since
  }
  // Frames until the clock reads `t`.
  void until(double t) {
    while (h.now() + 1e-6 < t) h.frames(1);
  }
  // A status of racer 1 handed to the race as the link would: it is heard and connected.
  void heard() { race->onRacePacket({{"m", "g"}, {"i", 1}, {"s", status(400)}, {"t", ++sequence}}); }
  // The origin of the status period, the watchdog and the 18000 ms limit. The constructor of the
  // base has already run at least 600 ms beyond it.
  double entered = 0;
  // Raised before each use, so the numbers run 1, 2, 3 and no status is dropped as older than the
  // last.
  int sequence = 0;
};

TEST(GamePlayTimers, StatusGoesEvery500msFromTheSetUpAndTheFrameAfterAJump) {
  TimedRace f(31, {"bob", "ada"});
  ASSERT_NE(f.race, nullptr);
  f.race->onRacePacket({{"countdownMessage", "GO!"}});
  ASSERT_TRUE(f.race->state().started);
  auto* local = f.race->localRacer();
  std::vector<double> sentAt;
  int64_t last = local->getCurrentGameTime();
  // A change in the local racer's game time marks a status having gone out. No jump is made in
  // this loop, so the five times found are all periodic ones.
  while (sentAt.size() < 5) {
    f.h.frames(1);
    if (local->getCurrentGameTime() != last) {
      sentAt.push_back(f.h.now());
      last = local->getCurrentGameTime();
    }
  }
  for (size_t i = 0; i < sentAt.size(); ++i) {
    const double sinceSetUp = sentAt[i] - f.entered;
    // Adding 1 before the remainder keeps rounding from wrapping it. 1499.9999999 would otherwise
    // leave almost 500 and 1500.0000001 almost 0; with the shift both leave about 1.
    EXPECT_NEAR(std::fmod(sinceSetUp + 1, 500), 1, 1e-6) << "status " << i << " at " << sinceSetUp;
    if (i > 0) {
      EXPECT_NEAR(sentAt[i] - sentAt[i - 1], 500, 1e-6);
    }
  }
  // A jump five frames after a status: its own status comes with the next frame (10 ms later).
  f.h.frames(4);
  while (!local->canJump()) f.h.frames(15);  // keep clear of the periodic ones
  const double pressedAt = f.h.now() + kFrame;
  // The press falls on the next frame. Its distance from the last periodic status must exceed two
  // frames, or a change in the game time could not be put down to the jump.
  ASSERT_GT(std::fmod(pressedAt - f.entered + 1, 500), 1 + 2 * kFrame) << "clear of the periodic status";
  last = local->getCurrentGameTime();
  // Press and release are separate calls here so that the check can fall between the press and the
  // next frame, which at about 33 ms is already past the 10 ms delay.
  f.h.down(405, 245);
  EXPECT_EQ(local->getCurrentGameTime(), last) << "not in the frame of the press";
  f.h.frames(1);
  EXPECT_NE(local->getCurrentGameTime(), last) << "10 ms after the press";
  f.h.up(405, 245);
}

TEST(GamePlayTimers, TheNetworkIconAfterMoreThan2400msOfSilenceAndLostConnectionAfter12000) {
  TimedRace f(32);
  ASSERT_NE(f.race, nullptr);
  // The watchdog runs with each status, every 500 ms from the set-up. Heard 100 ms before one.
  const double heardAt = f.entered + 1000 - 100;
  f.until(heardAt);
  f.heard();
  auto* icon = f.h.find("networkAlert");
  struct Case {
    double silence;  // at a watchdog run
    bool icon, alert;
  };
  // Watchdog runs fall 100 ms after the message and then every 500 ms, hence silences of 1600,
  // 2100 and 2600. The 2400 limit lies between the last two, and 12000 lies between 11600 and
  // 12100.
  const Case cases[] = {{1600, false, false}, {2100, false, false}, {2600, true, false},
                        {11600, true, false}, {12100, true, true}};
  for (const Case& c : cases) {
    f.until(heardAt + c.silence);
    SCOPED_TRACE(testing::Message() << c.silence << " ms of silence");
    EXPECT_EQ(icon->isVisible, c.icon);
    EXPECT_EQ(static_cast<bool>(f.h.topAlert()), c.alert);
    EXPECT_EQ(f.race->state().stopped, c.alert);
  }
  EXPECT_EQ(f.h.alertMessage(), f.ctx().localized->get("LostConnection"));
}

TEST(GamePlayTimers, RacersNeverHeardAreMarkedLeft18000msAfterTheSetUp) {
  TimedRace f(33);
  ASSERT_NE(f.race, nullptr);
  while (f.h.now() + 1e-6 < f.entered + 18000 - kFrame) {
    f.heard();
    // Steps a second at a time, with bob heard at each step. The minimum cuts the last step short
    // so that the clock stops exactly one frame before the limit.
    f.until(std::min(f.h.now() + 1000, f.entered + 18000 - kFrame));
  }
  EXPECT_EQ(f.race->racers().at(2)->getPlayerGoalTime(), -1) << "a frame before 18000 ms";
  EXPECT_EQ(f.race->racers().at(4)->getPlayerGoalTime(), -1);
  f.h.frames(1);
  EXPECT_EQ(f.race->racers().at(2)->getPlayerGoalTime(), -2) << "at 18000 ms";
  EXPECT_EQ(f.race->racers().at(4)->getPlayerGoalTime(), -2);
  EXPECT_EQ(f.race->racers().at(1)->getPlayerGoalTime(), -1) << "bob was heard";
  EXPECT_EQ(f.race->racers().at(3)->getPlayerGoalTime(), -1) << "the player";
}

// Tries 49 and 51 px per check, either side of the 50 px limit. Checks fall at 5000, 10000, 15000
// and 20000 ms and the third strike comes at 20000, so the first check does not count as one.
TEST(GamePlayTimers, TheIdleCheckEvery5000msStrikesUnder50PxAndWarnsAtTheThirdStrike) {
  struct Case {
    double moveEachCheck;
    bool warned;
  };
  int x = 34;
  for (Case c : {Case{49, true}, Case{51, false}}) {
    SCOPED_TRACE(testing::Message() << c.moveEachCheck << " px a check");
    TimedRace f(x++, {"bob", "ada"});
    ASSERT_NE(f.race, nullptr);
    f.race->onRacePacket({{"countdownMessage", "GO!"}});
    const double go = f.h.now();
    auto* local = f.race->localRacer();
    auto& physics = f.h.engine().physics();
    double lastHeard = f.h.now();
    auto step = [&] {
      // The player stands at 400 + move × (checks so far), as of the next frame.
      const double next = f.h.now() + kFrame;
      // Counts the checks due by the coming frame, so the move is in place when the check runs.
      // The small addition stops a clock reading just under 5000 from being rounded down. With 49
      // px the player stands at 400, then 449, 498, 547 and 596.
      const double checks = std::floor((next - go + 1e-6) / 5000);
      physics.setPositionPx(local->body(), {400 + c.moveEachCheck * checks, 150});
      physics.setVelocityPxPerS(local->body(), {0, 0});
      // Regular statuses from bob keep the silence watchdog quiet, so an alert here can only come
      // from the idle check.
      if (f.h.now() - lastHeard > 1000) {
        f.heard();
        lastHeard = f.h.now();
      }
      f.h.frames(1);
    };
    while (f.h.now() + 1e-6 < go + 20000 - kFrame) step();
    EXPECT_FALSE(f.h.topAlert()) << "a frame before 20000 ms";
    step();
    EXPECT_EQ(static_cast<bool>(f.h.topAlert()), c.warned) << "at 20000 ms";
    if (c.warned) {
      EXPECT_EQ(f.h.alertMessage(), f.ctx().localized->get("DidNotMove"));
    }
    while (f.h.now() + 1e-6 < go + 25000) step();
    // One more check passes by 25000 ms: the player moving 51 px is still not warned, and the
    // other still has the alert open.
    EXPECT_EQ(static_cast<bool>(f.h.topAlert()), c.warned);
  }
}

}  // namespace
