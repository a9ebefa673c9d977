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
  ASSERT_TRUE(f.social.waitForLines(0, 2));
  f.h.advance(50);
}

// ... then answers it with the stand-in game server's address and waits for the join line.
void joinLobby(LobbyApp& f) {
  enterLobby(f);
  f.social.sendLine(0, {{"m", "a"}, {"a", f.address}});
  ASSERT_TRUE(f.runUntil([&] { return !f.game.lines().empty(); }));
}

game::LobbyQuickPlay& lobby(LobbyApp& f) {
  return *dynamic_cast<game::LobbyQuickPlay*>(f.scenes().get("lobbyQuickPlay"));
}

TEST(LobbyQuickPlay, FromTheAddressRequestToTheRace) {
  LobbyApp f("quickEndToEnd", 1);
  enterLobby(f);
  EXPECT_EQ(f.socialMessages().back(), json({{"m", "a"}}));
  EXPECT_TRUE(f.shown("cover"));
  EXPECT_FALSE(f.shown("homeButton"));
  f.screenshot("lobbyQuickPlay-covered.png");

  f.social.sendLine(0, {{"m", "a"}, {"a", f.address}});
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
}

TEST(LobbyQuickPlay, AnAddressReplyWithoutAnAddressEndsInNetworkErrorAtFiveSeconds) {
  LobbyApp f("quickNoAddress", 2);
  enterLobby(f);
  const double entered = f.h.now();
  f.social.sendLine(0, {{"m", "a"}, {"e", 0}});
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
  f.social.sendLine(0, {{"m", "a"}, {"a", f.address}});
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
  f.social.sendLine(0, {{"m", "a"}, {"a", f.address}});
  f.social.sendLine(0, {{"m", "a"}, {"a", f.address}});
  ASSERT_TRUE(f.runUntil([&] { return !f.game.lines().empty(); }));
  f.send(twoPlayers());
  f.social.sendLine(0, {{"m", "a"}, {"a", f.address}});  // late, while the game is live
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
