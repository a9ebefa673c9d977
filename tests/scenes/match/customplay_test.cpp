// The host's lobby end to end: the address request and the join as host, GameCreated into
// gameHostData, the friends column with its invitations (throttled in wall seconds), the map
// column and its slides, Start, the start message; then Retry, the back key, the side trips and
// the panel's own rules as tables.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/native/alerts.h"
#include "net/tcp_client.h"
#include "net/tcp_social.h"
#include "scenes/match/custom_game_fixture.h"
#include "scenes/match/customplay.h"
#include "scenes/match/invite_panel.h"
#include "support/slide_watch.h"
#include "ui/table_view.h"

using nlohmann::json;
using twtest::CustomGame;
using twtest::lobbyPlayer;
using twtest::lobbyUpdate;

namespace {

// Dereferences the cast unchecked, so the customplay scene must exist; after a start or the back
// key it does not.
game::Customplay& host(CustomGame& c) { return *dynamic_cast<game::Customplay*>(c.f.scenes().get("customplay")); }

// Signs in with friends bob (42) and Alice (7), bob online, and enters from the play menu.
void enterHost(CustomGame& c) {
  // The friends and the online ids are in place before the lobby opens, so its first friends
  // request already has an answer. The game type is set before goTo for the same reason. The
  // shorter receive interval makes social replies arrive within the short runs used here. On
  // return the lobby is waiting for its game server address, with no game link yet.
  c.f.signIn();
  c.f.ctx().database->setFriends(json{{"42", "bob"}, {"7", "Alice"}});
  c.f.ctx().gameDataTable.serverVersion = 33;
  c.online = {42};
  c.f.scenes().goTo("playMenu");
  c.run(100);
  c.f.ctx().gameType = game::GameType::CustomHost;
  c.f.ctx().tcpSocial->setReceiveInterval(100);
  c.f.scenes().goTo("customplay");
  ASSERT_TRUE(c.f.server.waitForLines(0, 3));
  c.run(300);
}

// ... answers the address request, takes the join and names the game G77.
void createGame(CustomGame& c) {
  // The order is that of the protocol: the address reply opens the link, the client's first line
  // is its join, and the reply "b" names the game. No lobby update is sent, so the caller has to
  // send one before the lobby counts as ready.
  enterHost(c);
  c.f.server.sendLine(0, {{"m", "a"}, {"a", c.f.address}});
  ASSERT_TRUE(c.f.runUntil([&] { return !c.f.game.lines().empty(); }));
  c.send({{"m", "b"}, {"g", "G77"}});
}

// Looks in the panel's rows, not the drawn cells, so a name shown in cut form is still found by
// its full username.
bool hasRow(CustomGame& c, const std::string& name) {
  for (const auto& r : host(c).panel().rows())
    if (r.entry.username == name) return true;
  return false;
}

// The centre of row `index` (0-based) of the friends column.
void tapFriendRow(CustomGame& c, int index) {
  // Rows are 50 high and start at y 40, so row 1 is tapped at 40 + 50 + 25 = 115. Row 0 is the one
  // for adding a friend.
  c.f.h.tap(390, 40 + 50 * index + 25);
  c.run(100);
}

// Returns the raw bytes, line end included. With fewer than n bytes received it returns them all,
// since the unsigned subtraction would otherwise wrap and substr would throw.
std::string lastGameBytes(CustomGame& c, size_t n) {
  const std::string bytes = c.f.game.tcp().received(0);
  return bytes.size() >= n ? bytes.substr(bytes.size() - n) : bytes;
}

TEST(Customplay, FromTheAddressRequestThroughInvitationsAndMapsToTheRace) {
  CustomGame c("hostEndToEnd", 1);
  enterHost(c);
  EXPECT_EQ(c.socialCount("a"), 1u);
  EXPECT_TRUE(c.f.shown("cover"));
  EXPECT_EQ(c.f.text("coverText"), c.f.ctx().localized->get("CreatingGame"));
  auto* label = c.f.h.findAs<eng::Text>("startLabel");
  ASSERT_NE(label, nullptr);
  // Grey while the lobby is being created; the same label changes colour at each later stage and
  // is therefore kept in a variable.
  EXPECT_EQ(label->color, eng::Color::rgb(100, 100, 100));
  c.f.screenshot("customplay-creating.png");

  c.f.server.sendLine(0, {{"m", "a"}, {"a", c.f.address}});
  ASSERT_TRUE(c.f.runUntil([&] { return !c.f.game.lines().empty(); }));
  const json join = c.f.game.messages().at(0);
  EXPECT_EQ(join.value("m", ""), "b");
  // The host's join carries no game id, because the game does not exist until the server's reply
  // names it.
  EXPECT_FALSE(join.contains("g"));
  c.send({{"m", "b"}, {"g", "G77"}});
  ASSERT_TRUE(c.f.ctx().gameHostData);
  EXPECT_EQ(c.f.ctx().gameHostData->gameId, "G77");
  EXPECT_EQ(c.f.ctx().gameHostData->serverAddress, c.f.address);

  // The first update makes the lobby ready and lifts the cover. One player is not enough for a
  // race, so the Start button stays hidden.
  c.update(lobbyUpdate({lobbyPlayer("Me")}));
  EXPECT_TRUE(host(c).ready());
  EXPECT_FALSE(c.f.shown("cover"));
  EXPECT_FALSE(c.f.shown("startButton"));
  EXPECT_EQ(label->color, eng::Color::rgb(201, 180, 140));
  EXPECT_EQ(label->text(), "Start");
  c.run(5000);  // the timer's request, answered with bob online
  const auto& rows = host(c).panel().rows();
  // The row for adding a friend comes first, then those online, then the offline friends.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].entry.username, c.f.ctx().localized->get("AddFriend"));
  EXPECT_TRUE(rows[0].addFriend);
  EXPECT_EQ(rows[1].entry.username, "bob");
  EXPECT_TRUE(rows[1].canInvitePlayer());
  EXPECT_EQ(rows[2].entry.username, "Alice");
  EXPECT_TRUE(rows[2].offline);
  c.f.screenshot("customplay-friends.png");

  // bob: invited and ticked; again within two wall seconds nothing; three seconds on, again.
  tapFriendRow(c, 1);
  ASSERT_TRUE(c.f.server.waitForLines(0, c.f.server.lines(0).size()));
  c.run(200);
  auto invites = c.socialOf("b");
  ASSERT_EQ(invites.size(), 1u);
  // The invitation holds what the guest needs to join: the game id from the server's reply and the
  // address from the social server.
  EXPECT_EQ(invites[0], json({{"m", "b"}, {"i", 42}, {"g", "G77"}, {"a", c.f.address}}));
  EXPECT_TRUE(host(c).panel().rows()[1].invited);
  EXPECT_NE(c.f.h.find("inviteChecked"), nullptr);
  c.wall += 2;
  tapFriendRow(c, 1);
  c.run(200);
  EXPECT_EQ(c.socialOf("b").size(), 1u);
  // Three seconds since the accepted tap but one since the refused one: a refused tap does not
  // restart the wait.
  c.wall += 1;
  tapFriendRow(c, 1);
  c.run(200);
  EXPECT_EQ(c.socialOf("b").size(), 2u);
  tapFriendRow(c, 2);  // Alice is offline: nothing
  c.run(200);
  EXPECT_EQ(c.socialOf("b").size(), 2u);

  // The map column slides in over 500 ms.
  auto* lobbyView = c.f.h.find("lobbyView");
  c.f.h.tap(30, 30);
  {
    // 180 px in 500 ms: fifteen frames of 12 px.
    const twtest::Slide slide = twtest::watchSlideX(c.f.h, *lobbyView);
    EXPECT_DOUBLE_EQ(slide.to, 180);
    // When the slide had already moved before the watch began, that first step is missing from the
    // list and is added here.
    EXPECT_EQ(slide.steps.size() + (slide.from > 0 ? 1 : 0), 15u);
    for (double step : slide.steps) EXPECT_NEAR(step, 180 * eng::Runtime::kFrameMs / 500, 0.01);
  }
  c.run(100);
  EXPECT_TRUE(c.logged("customLobby - show maps"));
  EXPECT_FALSE(host(c).friendsPanelShown());
  EXPECT_TRUE(c.f.shown("friendsButton"));
  ASSERT_NE(host(c).mapList(), nullptr);
  c.run(300);
  c.f.screenshot("customplay-maps.png");
  const auto cells = host(c).mapList()->getCells();
  ASSERT_GE(cells.size(), 2u);
  EXPECT_EQ(cells[1]->data.value("key", ""), "SunsetValley");
  // The list starts at y 76 with rows 124 high, so 76 + 124 + 62 is the middle of the second row,
  // the map checked above.
  c.f.h.tap(90, 76 + 124 + 62);
  c.run(100);
  EXPECT_EQ(c.f.game.lines().back(), R"({"m":e,"v":1})");
  // The letter after "m" goes out without quotes, so the bytes are compared directly: 13
  // characters and the line end make 14.
  EXPECT_EQ(lastGameBytes(c, 14), "{\"m\":e,\"v\":1}\n");
  EXPECT_EQ(host(c).mapChoice(), 1);
  c.run(600);
  // Choosing a map closes the column by itself, and the lobby is back at its resting place.
  EXPECT_DOUBLE_EQ(lobbyView->x, 0);
  EXPECT_TRUE(c.f.shown("mapButton"));
  // The marker stands on that row at the next opening.
  c.f.h.tap(30, 30);
  c.run(700);
  // Stays -1 when no marker is visible, which no map's expected id matches. With several visible,
  // the last one found would count.
  int marked = -1;
  for (const auto& cell : host(c).mapList()->getCells())
    for (const auto& child : cell->t->children())
      if (child->name == "mapMarker" && child->isVisible) marked = cell->data.value("id", -1);
  EXPECT_EQ(marked, 1);
  c.f.h.tap(440, 30);  // Friends brings the panel back
  c.run(700);
  EXPECT_DOUBLE_EQ(lobbyView->x, 0);
  EXPECT_TRUE(host(c).friendsPanelShown());

  // Two players: Start shows with a black label and sends the start request.
  c.update(lobbyUpdate({lobbyPlayer("Me", 1), lobbyPlayer("bob", -1)}));
  // The second player brings the Start button, which the update with one player left hidden.
  EXPECT_TRUE(c.f.shown("startButton"));
  EXPECT_EQ(label->color, eng::Color::rgb(0, 0, 0));
  c.f.screenshot("customplay-twoPlayers.png");
  c.f.h.tap(240, 290);
  c.run(100);
  // Seven characters and the line end, again with an unquoted letter.
  EXPECT_EQ(lastGameBytes(c, 8), "{\"m\":f}\n");
  EXPECT_TRUE(c.logged("customLobby - start"));

  c.send({{"mI", 1}});
  EXPECT_EQ(c.f.scenes().current(), "gamePlay");
  EXPECT_EQ(c.f.ctx().gameDataTable.mapSelected, 1);
  EXPECT_FALSE(c.f.scenes().exists("customplay"));
  // Gives a wrong close time to reach the server before the check, as the race needs the lobby's
  // connection.
  c.run(500);
  EXPECT_FALSE(c.f.game.tcp().clientClosed(0));
}

TEST(Customplay, OnlyTheFirstAddressReplyStartsTheLink) {
  CustomGame c("hostFirstAddress", 2);
  enterHost(c);
  c.f.server.sendLine(0, {{"m", "a"}, {"a", c.f.address}});
  ASSERT_TRUE(c.f.runUntil([&] { return !c.f.game.lines().empty(); }));
  // The address is the same as before, so a second link would reach the same server and show up in
  // its connection count.
  c.f.server.sendLine(0, {{"m", "a"}, {"a", c.f.address}});
  c.run(1000);
  EXPECT_EQ(c.f.game.connections(), 1u);
}

TEST(Customplay, RetryReattachesWithoutAJoinAndASilentServerEndsInNetworkError) {
  for (bool silent : {false, true}) {
    SCOPED_TRACE(silent);
    // The two rounds take different numbers, which give each app its own name and loopback
    // address.
    CustomGame c(silent ? "hostRetrySilent" : "hostRetry", silent ? 4 : 3);
    createGame(c);
    c.update(lobbyUpdate({lobbyPlayer("Me"), lobbyPlayer("bob")}));
    c.send({{"mI", 2}});
    ASSERT_EQ(c.f.scenes().current(), "gamePlay");
    const size_t linesBefore = c.f.game.lines().size();
    // The results screen's Retry enters a fresh lobby.
    c.silent = silent;
    // Leaving the race by way of another scene makes the lobby be entered anew, while the game
    // link and the host data remain.
    c.f.scenes().goTo("postLobby");
    c.run(100);
    c.f.scenes().goTo("customplay");
    c.run(300);
    EXPECT_TRUE(c.f.shown("cover"));
    // One request in total, from the first visit. The second visit sends neither an address
    // request nor a join and waits under the cover for the next repeated update.
    EXPECT_EQ(c.socialCount("a"), 1u);
    EXPECT_EQ(c.f.game.lines().size(), linesBefore);
    if (!silent) {
      // The server repeats its update every 3 s, so one falls within this run and lifts the cover.
      c.run(3000);
      EXPECT_FALSE(c.f.shown("cover"));
      EXPECT_EQ(c.f.h.engine().alerts().openCount(), 0u);
      EXPECT_EQ(c.f.game.connections(), 1u);
    } else {
      // With the 300 ms run above this is 4.8 s after entry, still without an alert. Another 400
      // ms makes 5.2 s, so the limit must lie between the two.
      c.run(4500);
      EXPECT_EQ(c.f.h.engine().alerts().openCount(), 0u);
      c.run(400);
      ASSERT_EQ(c.f.h.engine().alerts().openCount(), 1u);
      EXPECT_EQ(c.f.h.alertTitle(), c.f.ctx().localized->get("NetworkError"));
      c.f.h.pressAlert(1);
      EXPECT_EQ(c.f.scenes().current(), "playMenu");
    }
  }
}

TEST(Customplay, TheBackKeyBeforeTheGameExistsLeavesForThePlayMenuAndClosesTheLink) {
  CustomGame c("hostBackEarly", 5);
  enterHost(c);
  c.f.server.sendLine(0, {{"m", "a"}, {"a", c.f.address}});
  ASSERT_TRUE(c.f.runUntil([&] { return !c.f.game.lines().empty(); }));
  c.f.h.tap(50, 290);  // Home does nothing before ready
  c.run(100);
  EXPECT_EQ(c.f.scenes().current(), "customplay");
  // Unlike Home, the back key works before the lobby is ready, so a host is not held by a server
  // that does not answer.
  c.f.h.key("back");
  c.run(100);
  EXPECT_EQ(c.f.scenes().current(), "playMenu");
  EXPECT_FALSE(c.f.scenes().exists("customplay"));
  EXPECT_TRUE(c.f.game.tcp().waitForClientClose(0));
}

TEST(Customplay, ABadStartEndsTheVisitThroughOneNetworkError) {
  // A map index has to be an integer: one case is a string, the other a number with a fraction.
  const json cases[] = {{{"mI", "two"}}, {{"mI", 2.5}}};
  int x = 6;
  for (const json& start : cases) {
    SCOPED_TRACE(start.dump());
    CustomGame c("hostBadStart" + std::to_string(x), x);
    ++x;
    createGame(c);
    c.update(lobbyUpdate({lobbyPlayer("Me"), lobbyPlayer("bob")}));
    c.send(start);
    // The same bad start again must not open a second alert.
    c.send(start);
    EXPECT_EQ(c.f.scenes().current(), "customplay");
    EXPECT_EQ(c.f.h.engine().alerts().openCount(), 1u);
    EXPECT_EQ(c.f.h.alertTitle(), c.f.ctx().localized->get("NetworkError"));
    EXPECT_TRUE(c.f.game.tcp().waitForClientClose(0));
  }
  // A start with nobody listed: the race is not built without the local entry.
  CustomGame c("hostEmptyStart", 8);
  createGame(c);
  // An empty player list is a valid update, but the start after it finds no local player to build
  // the race for, so the lobby stays and reports one error.
  c.update(lobbyUpdate({}));
  c.send({{"mI", 1}});
  EXPECT_EQ(c.f.scenes().current(), "customplay");
  EXPECT_EQ(c.f.h.engine().alerts().openCount(), 1u);
}

TEST(Customplay, TheMapChoiceFollowsTheLastPositiveVote) {
  CustomGame c("hostVotes", 9);
  createGame(c);
  struct Case {
    std::vector<json> votes;
    int64_t choice;
  };
  // The cases run on one lobby, so each starts from the choice before it. Votes of 0 and -1 change
  // nothing: {0, 0} after {5, 0} leaves 5. Where several are positive the last one wins, so {3, 7}
  // gives 7.
  const Case cases[] = {{{0, 0}, 0}, {{-1, 0}, 0}, {{5, 0}, 5}, {{0, 0}, 5}, {{3, 7}, 7}};
  for (const auto& k : cases) {
    std::vector<json> players;
    for (size_t i = 0; i < k.votes.size(); ++i) players.push_back(lobbyPlayer("P" + std::to_string(i), k.votes[i]));
    c.update(lobbyUpdate(players));
    EXPECT_EQ(host(c).mapChoice(), k.choice);
  }
}

TEST(Customplay, SideTripsKeepTheLobbyItsTicksAndItsButtons) {
  CustomGame c("hostTrips", 10);
  createGame(c);
  c.update(lobbyUpdate({lobbyPlayer("Me"), lobbyPlayer("bob")}));
  // Lets the friends timer ask once more, so that bob's row is there and online before the tap.
  c.run(5000);
  tapFriendRow(c, 1);
  c.run(200);
  ASSERT_EQ(c.socialOf("b").size(), 1u);
  c.f.h.tap(240, 290);  // Start, then a trip to add a friend
  c.run(100);
  tapFriendRow(c, 0);
  c.run(300);
  ASSERT_EQ(c.f.scenes().current(), "addFriend");
  EXPECT_TRUE(c.logged("customLobby - goto addFriend"));
  // Messages while away are lost; the next update after the return redraws.
  c.last = lobbyUpdate({lobbyPlayer("Me"), lobbyPlayer("bob"), lobbyPlayer("carl")});
  // The changed list was put into c.last without sending it, so carl can come only with the next
  // repeated update.
  c.run(500);
  c.f.h.key("back");
  c.run(400);
  ASSERT_EQ(c.f.scenes().current(), "customplay");
  EXPECT_TRUE(host(c).ready());
  // Just over one repeat of 3 s, so an update with carl is certain to fall after the return.
  c.run(3100);
  EXPECT_EQ(c.f.text("slotName3"), "carl");
  EXPECT_NE(c.f.h.find("inviteChecked"), nullptr);
  // The chat and back: still ticked; the connect timer sees the updates, so no alert.
  c.f.h.tap(150, 290);
  c.run(300);
  ASSERT_EQ(c.f.scenes().current(), "chatScene");
  c.f.h.key("back");
  c.run(400);
  ASSERT_EQ(c.f.scenes().current(), "customplay");
  EXPECT_NE(c.f.h.find("inviteChecked"), nullptr);
  // Longer than the connect limit of about 5 s, with updates arriving meanwhile.
  c.run(6000);
  EXPECT_EQ(c.f.h.engine().alerts().openCount(), 0u);
  const size_t before = c.f.game.lines().size();
  c.f.h.tap(240, 290);  // Start armed again
  c.run(200);
  // Start was already pressed before the side trips, so a new line shows that the button works
  // again after the return.
  EXPECT_GT(c.f.game.lines().size(), before);
  // A new lobby starts afresh.
  c.f.h.key("back");
  c.run(200);
  ASSERT_EQ(c.f.scenes().current(), "playMenu");
  c.f.scenes().goTo("customplay");
  // Time for the friends list to be filled in the new lobby; the tick for bob must not come back
  // with it.
  c.run(5500);
  EXPECT_EQ(c.f.h.find("inviteChecked"), nullptr);
}

TEST(Customplay, RepliesAndTimersEndWithTheVisit) {
  CustomGame c("hostVisitEnds", 14);
  enterHost(c);
  // An address reply after the lobby has gone reaches nobody.
  c.f.h.key("back");
  c.run(100);
  ASSERT_EQ(c.f.scenes().current(), "playMenu");
  // The request was made by a lobby that is gone. Its reply must not open a game link, so the
  // server sees no connection.
  c.f.server.sendLine(0, {{"m", "a"}, {"a", c.f.address}});
  c.run(1000);
  EXPECT_EQ(c.f.game.connections(), 0u);
  // The online-friends timer stops while the chat is open and starts again on the return.
  CustomGame h("hostTimerInChat", 15);
  createGame(h);
  h.update(lobbyUpdate({lobbyPlayer("Me")}));
  h.run(300);
  h.f.h.tap(150, 290);
  h.run(300);
  ASSERT_EQ(h.f.scenes().current(), "chatScene");
  const size_t asked = h.socialCount("d");
  // More than two periods of the friends timer, so a timer still running under the chat would have
  // raised the count.
  h.run(11000);
  EXPECT_EQ(h.socialCount("d"), asked);
  EXPECT_EQ(h.f.h.engine().alerts().openCount(), 0u);  // the repeated updates keep the watchdog quiet
  h.f.h.key("back");
  h.run(300);
  ASSERT_EQ(h.f.scenes().current(), "customplay");
  // The return sends one request at once, and the next follows after the usual 5 s, giving asked +
  // 2 below.
  EXPECT_EQ(h.socialCount("d"), asked + 1);
  h.run(5000);
  EXPECT_EQ(h.socialCount("d"), asked + 2);
}

// ---- The friends panel's own rules ---------------------------------------------------------

using game::FriendEntry;
using game::InvitePanel;

TEST(InvitePanel, RebuildsOnlyWhenTheListsChange) {
  const std::vector<FriendEntry> a{{1, "a"}, {2, "b"}}, ba{{2, "b"}, {1, "a"}}, one{{1, "a"}}, none;
  struct Case {
    const char* what;
    std::vector<FriendEntry> lastOnline, lastFriends, online, friends;
    bool changed;
  };
  // Two empty last lists count as changed even when the new lists are empty too, so the first
  // build takes place and draws the row for adding a friend. Once one of them has entries, equal
  // lists mean no rebuild. Order counts as well as content.
  const Case cases[] = {
      {"both last lists empty", none, none, none, none, true},
      {"another length", a, a, one, a, true},
      {"another order", a, a, ba, a, true},
      {"friends changed", one, a, one, ba, true},
      {"the same lists", a, a, a, a, false},
      {"the same online and no friends", one, none, one, none, false},
  };
  for (const auto& k : cases)
    EXPECT_EQ(InvitePanel::changed(k.lastOnline, k.lastFriends, k.online, k.friends), k.changed) << k.what;
}

TEST(InvitePanel, RowsSortNamesInLowerCaseAndCutLongNames) {
  CustomGame c("panelRows", 11);
  InvitePanel panel(c.f.ctx(), {});
  // The first list is who is online, the second all friends. Friends found in both appear once,
  // among those online.
  const auto rows = panel.makeRows({{9, "zed"}, {42, "bob"}}, {{7, "Alice"}, {42, "bob"}, {8, "carl"}, {9, "zed"}});
  std::vector<std::string> names;
  for (const auto& r : rows) names.push_back(r.entry.username + (r.offline ? "(off)" : ""));
  EXPECT_EQ(names, (std::vector<std::string>{"Add friend", "bob", "zed", "Alice(off)", "carl(off)"}));
  EXPECT_EQ(panel.makeRows({}, {}).size(), 1u);  // no friends: the "AddFriend" row alone
  // Names over 20 characters keep their first 20 and get two dots; one of exactly 20 stays whole.
  EXPECT_EQ(InvitePanel::shownName("abcdefghijklmnopqrstuvwxy"), "abcdefghijklmnopqrst..");
  EXPECT_EQ(InvitePanel::shownName("abcdefghijklmnopqrst"), "abcdefghijklmnopqrst");
  // The length is counted in characters, not bytes: 19 x and one é are 20 characters but 21 bytes,
  // and the é is not split.
  EXPECT_EQ(InvitePanel::shownName(std::string(25, 'x').replace(19, 2, "\xc3\xa9")), std::string(19, 'x') + "\xc3\xa9..");
}

TEST(InvitePanel, TheThrottleCountsWholeWallSeconds) {
  CustomGame c("panelThrottle", 12);
  InvitePanel panel(c.f.ctx(), {});
  struct Case {
    int64_t second;
    bool allowed;
  };
  // The wait runs from the last accepted tap. After 100 the taps at 101 and 102 are refused
  // without moving it, so 103 passes; 105 is two seconds after that and fails, and 106 passes.
  const Case taps[] = {{100, true}, {100, false}, {101, false}, {102, false}, {103, true}, {105, false}, {106, true}};
  for (const auto& t : taps) EXPECT_EQ(panel.allowInvite(42, t.second), t.allowed) << t.second;
  EXPECT_TRUE(panel.allowInvite(7, 106));  // per friend
}

TEST(InvitePanel, TapsBeforeGameCreatedSendNothingButStillCount) {
  CustomGame c("panelEarlyTap", 13);
  enterHost(c);
  c.f.server.sendLine(0, {{"m", "a"}, {"a", c.f.address}});
  ASSERT_TRUE(c.f.runUntil([&] { return !c.f.game.lines().empty(); }));
  // The lobby is ready and the rows can be tapped, but without the reply "b" there is no game id
  // to put into an invitation.
  c.update(lobbyUpdate({lobbyPlayer("Me")}));
  c.run(300);
  ASSERT_TRUE(hasRow(c, "bob"));
  tapFriendRow(c, 1);
  c.run(200);
  EXPECT_EQ(c.socialOf("b").size(), 0u);
  c.send({{"m", "b"}, {"g", "G77"}});
  // The tap before the game existed sent nothing but did start bob's wait. Two seconds later he is
  // still refused, and the third second lets the first invitation out.
  c.wall += 2;
  tapFriendRow(c, 1);
  c.run(200);
  EXPECT_EQ(c.socialOf("b").size(), 0u);
  c.wall += 1;
  tapFriendRow(c, 1);
  c.run(200);
  EXPECT_EQ(c.socialOf("b").size(), 1u);
}

}  // namespace
