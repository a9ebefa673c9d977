// The quick-play lobby end to end over real sockets: the address request to the stand-in social
// server, the join, lobby updates, votes and the start from the stand-in game server, and the
// lobby core's time-outs and alerts on the simulated clock.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "avatar/accessories.h"
#include "engine/native/alerts.h"
#include "net/tcp_social.h"
#include "scenes/match/lobby_fixture.h"
#include "scenes/match/lobby_quick_play.h"

using nlohmann::json;
using twtest::LobbyApp;

namespace {

json player(const std::string& name, json vote, json avatar = {100, 200, 300, 400}) {
  return {{"n", name}, {"v", vote}, {"a", avatar}};
}

json twoPlayers() {
  return {{"players", {player("Me", -1), player("Racer9", 12, {103, 205, 300, 410})}}, {"maps", {12, 27}}, {"t", 99}};
}

// Signs in, enters the lobby and waits for its address request.
void enterLobby(LobbyApp& f) {
  f.signIn();
  f.ctx().gameType = game::GameType::QuickPlay;
  f.scenes().goTo("lobbyQuickPlay");
  ASSERT_TRUE(f.server.waitForLines(0, 2));
  f.h.advance(50);
}

// ... then answers it with the stand-in game server's address and waits for the join line.
void joinLobby(LobbyApp& f) {
  enterLobby(f);
  f.server.sendLine(0, {{"m", "a"}, {"a", f.address}});
  ASSERT_TRUE(f.runUntil([&] { return !f.game.lines().empty(); }));
}

TEST(LobbyQuickPlay, FromTheAddressRequestToTheRace) {
  LobbyApp f("quickEndToEnd", 1);
  enterLobby(f);
  EXPECT_EQ(f.socialMessages().back(), json({{"m", "a"}}));
  EXPECT_TRUE(f.shown("cover"));
  EXPECT_FALSE(f.shown("homeButton"));
  f.screenshot("lobbyQuickPlay-covered.png");

  f.server.sendLine(0, {{"m", "a"}, {"a", f.address}});
  ASSERT_TRUE(f.runUntil([&] { return !f.game.lines().empty(); }));
  // Above protocol level 30 the join answers the challenge: quick play, no game id, four ids.
  const json join = f.game.messages().at(0);
  EXPECT_EQ(join.value("m", ""), "a");
  EXPECT_FALSE(join.contains("g"));
  EXPECT_TRUE(join.contains("c"));
  EXPECT_EQ(join.value("u", ""), "Me");
  ASSERT_TRUE(join["a"].is_array());
  EXPECT_EQ(join["a"].size(), 4u);

  f.send(twoPlayers());
  EXPECT_FALSE(f.shown("cover"));
  EXPECT_TRUE(f.shown("homeButton"));
  EXPECT_EQ(f.text("countdown"), "Waiting for players...");
  EXPECT_EQ(f.text("slotName1"), "Me");
  EXPECT_EQ(f.text("slotName2"), "Racer9");
  EXPECT_EQ(f.text("slotName3"), "Searching...");
  EXPECT_EQ(f.text("voteCount1"), "1");
  EXPECT_EQ(f.text("voteCount2"), "0");
  const auto& names = f.ctx().gameDataTable.playerListNames;
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[1].username, "Racer9");
  EXPECT_EQ(names[1].avatar, (game::AvatarSelection{103, 205, 300, 410}));
  f.screenshot("lobbyQuickPlay-twoPlayers.png");

  f.h.tap(60, 194);  // the second icon
  f.run(100);
  const auto lines = f.game.lines();
  EXPECT_EQ(lines.back(), R"({"m":e,"v":27})");
  const std::string bytes = f.game.tcp().received(0);
  EXPECT_EQ(bytes.substr(bytes.size() - 15), "{\"m\":e,\"v\":27}\n");

  f.send({{"t", 5}});
  EXPECT_EQ(f.text("countdown"), f.ctx().localized->get("GameStarting") + "5");

  f.send({{"mI", 27}});
  EXPECT_EQ(f.scenes().current(), "gamePlay");
  EXPECT_EQ(f.ctx().gameDataTable.mapSelected, 27);
  EXPECT_FALSE(f.scenes().exists("lobbyQuickPlay"));
  f.run(500);
  EXPECT_FALSE(f.game.tcp().clientClosed(0));  // the race gets the open link
  EXPECT_EQ(f.game.connections(), 1u);

  // The race takes the link's receiver: its countdown, both finishes and the stats reach it.
  f.send({{"countdownMessage", "GO!"}});
  const json at = {{"x", 100}, {"y", 100}, {"vX", 0}, {"vY", 0}};
  json first = at, second = at;
  first["s"] = 12345;
  second["s"] = 13999;
  f.send({{"m", "j"}, {"i", 1}, {"s", first}});
  f.send({{"m", "j"}, {"i", 2}, {"s", second}});
  const double lastFinish = f.h.now();
  f.send({{"m", "l"}, {"r", 1007}, {"dr", 7}, {"c", 500}, {"dc", 10}, {"b", 0}});
  const auto& ranking = f.ctx().gameDataTable.quickPlayerRankingTable;
  ASSERT_EQ(ranking.size(), 2u);
  EXPECT_EQ(ranking[0].goalTime, 12345);
  EXPECT_EQ(ranking[1].goalTime, 13999);
  EXPECT_EQ(f.scenes().current(), "gamePlay");
  f.run(2100 - (f.h.now() - lastFinish));
  EXPECT_EQ(f.scenes().current(), "postLobby");
  EXPECT_FALSE(f.game.tcp().clientClosed(0));
}

TEST(LobbyQuickPlay, AnAddressReplyWithoutAnAddressEndsInNetworkErrorAtFiveSeconds) {
  LobbyApp f("quickNoAddress", 2);
  enterLobby(f);
  const double entered = f.h.now();
  f.server.sendLine(0, {{"m", "a"}, {"e", 0}});
  f.h.advance(4900 - (f.h.now() - entered));
  EXPECT_EQ(f.h.engine().alerts().openCount(), 0u);
  f.h.advance(150);
  ASSERT_EQ(f.h.engine().alerts().openCount(), 1u);
  EXPECT_EQ(f.h.alertTitle(), "Network error");
  f.h.pressAlert(1);
  EXPECT_EQ(f.scenes().current(), "playMenu");
  EXPECT_FALSE(f.scenes().exists("lobbyQuickPlay"));
}

TEST(LobbyQuickPlay, ASilentLinkIsStoppedAtTheFirstTickAfterTwelveSeconds) {
  LobbyApp f("quickSilent", 3);
  enterLobby(f);
  const double entered = f.h.now() - 50;
  f.server.sendLine(0, {{"m", "a"}, {"a", f.address}});
  ASSERT_TRUE(f.runUntil([&] { return !f.game.lines().empty(); }));
  f.send(twoPlayers());
  // The tick at 12000 ms finds just under 12000 ms of silence: nothing yet.
  f.run(15900 - (f.h.now() - entered));
  EXPECT_EQ(f.h.engine().alerts().openCount(), 0u);
  EXPECT_FALSE(f.game.tcp().clientClosed(0));
  f.run(200);  // the tick at 16000 ms
  ASSERT_EQ(f.h.engine().alerts().openCount(), 1u);
  EXPECT_EQ(f.h.alertTitle(), "Disconnected");
  EXPECT_EQ(f.h.alertMessage(), "You have lost the connection. Press the ok button to return to the menu.");
  EXPECT_TRUE(f.game.tcp().waitForClientClose(0));
  f.h.pressAlert(1);
  EXPECT_EQ(f.scenes().current(), "playMenu");
}

TEST(LobbyQuickPlay, TooOldShowsOldVersionAndUpdatesStillApply) {
  LobbyApp f("quickTooOld", 4);
  joinLobby(f);
  f.send({{"serverVersion", 40}});
  ASSERT_EQ(f.h.engine().alerts().openCount(), 1u);
  EXPECT_EQ(f.h.alertTitle(), f.ctx().localized->get("OldVersion"));
  f.send(twoPlayers());
  EXPECT_EQ(f.text("slotName2"), "Racer9");
  f.send({{"serverVersion", 40}});  // shown once
  EXPECT_EQ(f.h.engine().alerts().openCount(), 1u);
  f.h.pressAlert(1);
  EXPECT_EQ(f.scenes().current(), "playMenu");
  EXPECT_TRUE(f.game.tcp().waitForClientClose(0));
}

TEST(LobbyQuickPlay, OnlyTheFirstAddressReplyStartsTheLink) {
  LobbyApp f("quickTwoAddresses", 5);
  enterLobby(f);
  f.server.sendLine(0, {{"m", "a"}, {"a", f.address}});
  f.server.sendLine(0, {{"m", "a"}, {"a", f.address}});
  ASSERT_TRUE(f.runUntil([&] { return !f.game.lines().empty(); }));
  f.send(twoPlayers());
  f.server.sendLine(0, {{"m", "a"}, {"a", f.address}});  // late, while the game is live
  f.run(1000);
  EXPECT_EQ(f.game.connections(), 1u);
  EXPECT_FALSE(f.game.tcp().clientClosed(0));
  EXPECT_EQ(f.scenes().current(), "lobbyQuickPlay");
}

TEST(LobbyQuickPlay, SuspendAlertHoldsBackTheTimeOutAndTheLostConnection) {
  {
    LobbyApp f("quickSuspendTimeOut", 6);
    enterLobby(f);
    f.ctx().suspendAlert = true;
    f.h.advance(6000);
    EXPECT_EQ(f.h.engine().alerts().openCount(), 0u);
  }
  {
    LobbyApp f("quickSuspendSilence", 7);
    joinLobby(f);
    f.send(twoPlayers());
    f.ctx().suspendAlert = true;
    f.run(17000);
    EXPECT_EQ(f.h.engine().alerts().openCount(), 0u);
    EXPECT_FALSE(f.game.tcp().clientClosed(0));
  }
}

TEST(LobbyQuickPlay, AStartBeforeAnyOfferedMapStopsTheLinkAndShowsNetworkErrorOnce) {
  LobbyApp f("quickEarlyStart", 8);
  joinLobby(f);
  f.send({{"mI", 12}});
  EXPECT_EQ(f.scenes().current(), "lobbyQuickPlay");
  EXPECT_TRUE(f.game.tcp().waitForClientClose(0));
  ASSERT_EQ(f.h.engine().alerts().openCount(), 1u);
  EXPECT_EQ(f.h.alertTitle(), "Network error");
  f.h.advance(6000);  // the connect time-out shows no second one
  EXPECT_EQ(f.h.engine().alerts().openCount(), 1u);
  f.h.pressAlert(1);
  EXPECT_EQ(f.scenes().current(), "playMenu");
}

TEST(LobbyQuickPlay, HomeIsHiddenUntilTheFirstUpdateThenLeadsHomeAndStopsTheLink) {
  LobbyApp f("quickHome", 14);
  joinLobby(f);
  f.h.advance(300);
  f.h.tap(50, 290);  // hidden: nothing
  f.h.frames(2);
  EXPECT_EQ(f.scenes().current(), "lobbyQuickPlay");
  f.send(twoPlayers());
  f.h.tap(50, 290);
  f.h.frames(2);
  EXPECT_EQ(f.scenes().current(), "mainMenu");
  EXPECT_FALSE(f.scenes().exists("lobbyQuickPlay"));
  EXPECT_TRUE(f.game.tcp().waitForClientClose(0));
}

TEST(LobbyQuickPlay, BackKeyWithinTheFirst200MsIsIgnoredThenLeadsToThePlayMenu) {
  LobbyApp f("quickBack", 9);
  f.signIn();
  f.scenes().goTo("lobbyQuickPlay");
  f.h.key("back");
  f.h.frames(2);
  EXPECT_EQ(f.scenes().current(), "lobbyQuickPlay");
  f.h.advance(300);
  f.h.key("back");
  f.h.frames(2);
  EXPECT_EQ(f.scenes().current(), "playMenu");
  EXPECT_FALSE(f.scenes().exists("lobbyQuickPlay"));
}

}  // namespace

namespace {

// The body sprite drawn in slot i (the first sprite of the slot), or none.
const eng::DisplayObject* slotSprite(LobbyApp& f, int i) {
  auto all = f.h.stage().findAll("slotSprite" + std::to_string(i));
  return all.empty() ? nullptr : all.front();
}

TEST(LobbyQuickPlay, SlotsFollowEveryUpdateAndRedrawOnlyWhatChanged) {
  LobbyApp f("quickSlots", 10);
  joinLobby(f);
  const std::string empty = "Searching...";
  struct Row {
    const char* what;
    json players;
    std::vector<std::string> texts;  // slots 1 to 4
    size_t listed;                    // entries of playerListNames
    std::vector<bool> redrawn;        // slots whose drawing changed
  };
  const json a = player("Ann", 12), b = player("Bob", 27, {104, 201, 300, 401}), c = player("Cy", 12),
             d = player("Di", 0), e = player("Ed", 12);
  const std::vector<Row> rows = {
      {"four", {a, b, c, d}, {"Ann", "Bob", "Cy", "Di"}, 4, {true, true, true, true}},
      {"fewer", {a, b}, {"Ann", "Bob", empty, empty}, 2, {false, false, true, true}},
      {"shifted", {b}, {"Bob", empty, empty, empty}, 1, {true, true, false, false}},
      {"more than four", {a, b, c, d, e}, {"Ann", "Bob", "Cy", "Di"}, 4, {true, true, true, true}},
      {"the empty text as a name", {player(empty, 12), b}, {empty, "Bob", empty, empty}, 2,
       {true, false, true, true}},
      {"then really empty", {player("Zed", 1)}, {"Zed", empty, empty, empty}, 1, {true, true, false, false}},
      {"a name that is not plain text", {player("\xe2\x80\xae" "Ann\n\x07", 12)}, {"Ann", empty, empty, empty}, 1,
       {true, false, false, false}},
      {"not a player entry", {{{"n", 5}, {"a", {100, 200, 300, 400}}}, player("Ann", 12, {100, 200})},
       {empty, empty, empty, empty}, 0, {true, false, false, false}},
  };
  for (const Row& row : rows) {
    std::vector<const eng::DisplayObject*> before;
    for (int i = 1; i <= 4; ++i) before.push_back(slotSprite(f, i));
    f.send({{"players", row.players}, {"maps", {12, 27}}});
    for (int i = 1; i <= 4; ++i) {
      EXPECT_EQ(f.text("slotName" + std::to_string(i)), row.texts[i - 1]) << row.what << " slot " << i;
      const bool occupied = row.texts[i - 1] != empty || (std::string(row.what) == "the empty text as a name" && i == 1);
      EXPECT_EQ(slotSprite(f, i) != nullptr, occupied) << row.what << " slot " << i;
      EXPECT_EQ(f.shown("slotPlaceholder" + std::to_string(i)), !occupied) << row.what << " slot " << i;
      if (!row.redrawn[i - 1]) { EXPECT_EQ(slotSprite(f, i), before[i - 1]) << row.what << " slot " << i; }
    }
    EXPECT_EQ(f.ctx().gameDataTable.playerListNames.size(), row.listed) << row.what;
  }
}

TEST(LobbyQuickPlay, VotesCountAgainstTheMapsOfferedNow) {
  LobbyApp f("quickVotes", 11);
  joinLobby(f);
  struct Row {
    const char* what;
    json update;
    const char* first;
    const char* second;
  };
  const std::vector<Row> rows = {
      {"two votes", {{"players", {player("Me", 12), player("Bo", 27)}}, {"maps", {12, 27}}}, "1", "1"},
      {"one map offered twice", {{"players", {player("Me", 12), player("Bo", 12)}}, {"maps", {12, 12}}}, "2", "0"},
      {"a vote for neither", {{"players", {player("Me", 5), player("Bo", 0)}}, {"maps", {12, 27}}}, "0", "0"},
      {"a vote that is no whole number", {{"players", {player("Me", "12"), player("Bo", 27.5)}}, {"maps", {12, 27}}}, "0", "0"},
      {"later maps", {{"players", {player("Me", 3), player("Bo", 4)}}, {"maps", {3, 4}}}, "1", "1"},
      {"no maps: the last ones stay", {{"players", {player("Me", 4), player("Bo", 4)}}}, "0", "2"},
      {"maps that are not two numbers", {{"players", {player("Me", 3)}}, {"maps", {"a", 4}}}, "1", "0"},
  };
  for (const Row& row : rows) {
    f.send(row.update);
    EXPECT_EQ(f.text("voteCount1"), row.first) << row.what;
    EXPECT_EQ(f.text("voteCount2"), row.second) << row.what;
  }
  // The icons are those of the first update; taps and the start use the maps offered now.
  EXPECT_EQ(f.h.findAs<eng::Image>("mapIcon1")->path(), "images/map/LollipopRoad.png");
  EXPECT_EQ(f.h.findAs<eng::Image>("mapIcon2")->path(), "images/map/AutumnTrails.png");
  f.h.tap(60, 84);
  f.h.tap(60, 84);  // a vote again for the same map is sent again
  f.run(100);
  auto lines = f.game.lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 1], R"({"m":e,"v":3})");
  EXPECT_EQ(lines[lines.size() - 2], R"({"m":e,"v":3})");
  f.send({{"mI", 12}});  // neither offered map: the second
  EXPECT_EQ(f.scenes().current(), "gamePlay");
  EXPECT_EQ(f.ctx().gameDataTable.mapSelected, 4);
}

TEST(LobbyQuickPlay, OneAlertButtonLeavesAndADiscardedLobbyClosesItsAlerts) {
  {
    // NetworkError and then OldVersion are both up: the first button leaves, the second does nothing.
    LobbyApp f("quickLatch", 12);
    enterLobby(f);
    f.server.sendLine(0, {{"m", "a"}, {"a", f.address}});
    f.h.advance(5100);  // NetworkError: the game server has not spoken yet
    ASSERT_EQ(f.h.engine().alerts().openCount(), 1u);
    ASSERT_TRUE(f.runUntil([&] { return !f.game.lines().empty(); }));
    f.send({{"serverVersion", 40}});  // a late join behind the alert
    ASSERT_EQ(f.h.engine().alerts().openCount(), 2u);
    f.h.pressAlert(1);
    EXPECT_EQ(f.scenes().current(), "playMenu");
    f.h.frames(2);
    // The lobby was discarded: its other alert went with it.
    EXPECT_EQ(f.h.engine().alerts().openCount(), 0u);
    EXPECT_EQ(f.scenes().current(), "playMenu");
  }
  {
    // The lobby left by another way (an invitation banner, a sign-out) takes its alert along.
    LobbyApp f("quickDiscarded", 13);
    enterLobby(f);
    f.h.advance(5100);
    ASSERT_EQ(f.h.engine().alerts().openCount(), 1u);
    f.scenes().goTo("mainMenu");
    f.scenes().discard("lobbyQuickPlay");
    f.h.frames(1);
    EXPECT_EQ(f.h.engine().alerts().openCount(), 0u);
    EXPECT_EQ(f.scenes().current(), "mainMenu");
  }
}

}  // namespace

// Player names of a million characters are cut to 64 bytes on whole characters as they are read:
// the lobby stores and draws the cut names and its frames go on.
TEST(LobbyQuickPlay, HugePlayerNamesAreCutWhenReadAndTheFramesGoOn) {
  LobbyApp f("quickHugeNames", 30);
  joinLobby(f);
  f.send({{"players", {player("Me", -1), player(std::string(1000000, 'R'), 12)}}, {"maps", {12, 27}}, {"t", 99}});
  ASSERT_TRUE(f.runUntil([&] { return f.ctx().gameDataTable.playerListNames.size() == 2; }));
  const auto& names = f.ctx().gameDataTable.playerListNames;
  EXPECT_EQ(names[1].username, std::string(64, 'R'));
  EXPECT_LE(f.text("slotName2").size(), 64u);
  EXPECT_EQ(f.text("slotName2").substr(0, 15), std::string(15, 'R'));
  // A cut never splits a character.
  std::string accented;
  for (int k = 0; k < 200000; ++k) accented += "\xc3\xa9";  // é, two bytes each
  f.send({{"players", {player("Me", -1), player("R", 12), player("x" + accented, 27)}}, {"maps", {12, 27}}, {"t", 99}});
  ASSERT_TRUE(f.runUntil([&] { return f.ctx().gameDataTable.playerListNames.size() == 3; }));
  std::string cut = "x";
  for (int k = 0; k < 31; ++k) cut += "\xc3\xa9";
  EXPECT_EQ(f.ctx().gameDataTable.playerListNames[2].username, cut);  // 63 bytes
  const int64_t before = f.h.runtime().frameCount();
  f.run(1000);
  EXPECT_EQ(f.h.runtime().frameCount() - before, 30);
}
