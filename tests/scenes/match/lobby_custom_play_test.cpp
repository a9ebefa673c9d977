// The guest's lobby: in through the invitation banner, the join of the host's game, the host's
// map, the refusals under the one-alert rule, and a visit without an invitation.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/native/alerts.h"
#include "scenes/match/custom_game_fixture.h"
#include "scenes/match/lobby_custom_play.h"

using nlohmann::json;
using twtest::CustomGame;
using twtest::lobbyPlayer;
using twtest::lobbyUpdate;

namespace {

game::LobbyCustomPlay& guest(CustomGame& c) {
  return *dynamic_cast<game::LobbyCustomPlay*>(c.f.scenes().get("lobbyCustomPlay"));
}

// Signs in and enters the lobby for bob's game G77 on the stand-in, waiting for the join.
void joinGuest(CustomGame& c) {
  // The invitation and game type are in the context before goTo, so they are in place when the
  // lobby opens. A failed ASSERT below ends just this helper, not the calling test.
  c.f.signIn();
  c.f.ctx().gameInviteData = game::GameInvite{"bob", 42, "G77", c.f.address};
  c.f.ctx().gameType = game::GameType::CustomGuest;
  c.f.scenes().goTo("lobbyCustomPlay");
  ASSERT_TRUE(c.f.runUntil([&] { return !c.f.game.lines().empty(); }));
}

TEST(LobbyCustomPlay, TheBannerLeadsThroughThePlayMenuToTheJoin) {
  CustomGame c("guestBanner", 20);
  c.f.signIn();
  c.f.ctx().database->setFriends(json{{"42", "bob"}});
  c.f.scenes().goTo("mainMenu");
  c.run(500);
  // The invitation line gives the sender as id 42 alone; the friends set above hold the name bob
  // under that id.
  c.f.server.sendLine(0, {{"m", "b"}, {"i", 42}, {"g", "G77"}, {"a", c.f.address}});
  ASSERT_TRUE(c.f.runUntil([&] { return c.f.h.find("inviteBanner") != nullptr; }));
  c.run(600);
  c.f.h.tap(240, 20);
  // Two frames after the tap the play menu is current, and the lobby follows within the next 450
  // ms.
  c.f.h.frames(2);
  EXPECT_EQ(c.f.scenes().current(), "playMenu");
  c.run(450);
  ASSERT_EQ(c.f.scenes().current(), "lobbyCustomPlay");
  EXPECT_TRUE(c.f.shown("cover"));
  EXPECT_FALSE(c.f.shown("homeButton"));
  ASSERT_TRUE(c.f.runUntil([&] { return !c.f.game.lines().empty(); }));
  const json join = c.f.game.messages().at(0);
  // A custom join has type "c" and carries the invitation's game id, where quick play sends "a"
  // and no id.
  EXPECT_EQ(join.value("m", ""), "c");
  EXPECT_EQ(join.value("g", ""), "G77");

  c.update(lobbyUpdate({lobbyPlayer("bob", 12), lobbyPlayer("Me")}));
  EXPECT_FALSE(c.f.shown("cover"));
  EXPECT_TRUE(c.f.shown("lobbyBackground"));
  EXPECT_TRUE(c.f.shown("chatButton"));
  EXPECT_EQ(c.f.text("slotName1"), "bob");
  // The map comes from the host's own entry: bob's 12.
  EXPECT_EQ(guest(c).mapShown(), 12);
  c.send({{"m", "o"}, {"n", "bob"}, {"t", "hi"}});
  EXPECT_TRUE(c.f.shown("unreadBadge"));
  EXPECT_EQ(c.f.text("unreadCount"), "1");
  c.f.screenshot("lobbyCustomPlay-badge.png");
}

TEST(LobbyCustomPlay, RefusalsShowOneAlertAVisitAndItsButtonLeadsHome) {
  struct Case {
    int a;
    const char* title;  // none: nothing happens
  };
  const Case cases[] = {{1, "CouldNotJoin"}, {2, "GameClosed"}, {3, "GameClosed"}, {4, nullptr}};
  // Each case takes the next number, 21 to 24, so no two tests in these cases share a loopback
  // address.
  int x = 21;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.a);
    CustomGame c("guestRefused" + std::to_string(k.a), x++);
    joinGuest(c);
    c.send({{"m", "c"}, {"a", k.a}});
    if (!k.title) {
      EXPECT_EQ(c.f.h.engine().alerts().openCount(), 0u);
      continue;
    }
    ASSERT_EQ(c.f.h.engine().alerts().openCount(), 1u);
    EXPECT_EQ(c.f.h.alertTitle(), c.f.ctx().localized->get(k.title));
    c.send({{"m", "c"}, {"a", 2}});  // a second refusal: no second alert
    EXPECT_EQ(c.f.h.engine().alerts().openCount(), 1u);
    EXPECT_FALSE(c.f.game.tcp().clientClosed(0));  // a refusal alone does not stop the link
    c.f.h.pressAlert(1);
    EXPECT_EQ(c.f.scenes().current(), "mainMenu");
    EXPECT_FALSE(c.f.scenes().exists("lobbyCustomPlay"));
    EXPECT_TRUE(c.f.game.tcp().waitForClientClose(0));
  }
}

TEST(LobbyCustomPlay, TheIconFollowsTheHostsChoice) {
  CustomGame c("guestIcon", 25);
  joinGuest(c);
  struct Case {
    // The host's map value, the map then shown, and the total draws so far.
    json v;
    std::optional<int64_t> shown;
    int draws;
  };
  // -1 means no map, while 0 is a real one, hence the optional. The repeated 12 leaves the total
  // at 2, as an unchanged map is not drawn again; 3 raises it to 3.
  const Case cases[] = {{-1, std::nullopt, 0}, {0, 0, 1}, {12, 12, 2}, {12, 12, 2}, {3, 3, 3}};
  for (const auto& k : cases) {
    c.update(lobbyUpdate({lobbyPlayer("bob", k.v), lobbyPlayer("Me")}));
    EXPECT_EQ(guest(c).mapShown(), k.shown) << k.v;
    EXPECT_EQ(guest(c).iconDraws(), k.draws) << k.v;
  }
  EXPECT_NE(c.f.h.find("mapIcon"), nullptr);
}

TEST(LobbyCustomPlay, AVisitWithoutAnInvitationEndsInNetworkError) {
  CustomGame c("guestNoInvite", 26);
  c.f.signIn();
  c.f.ctx().gameInviteData.reset();
  c.f.scenes().goTo("lobbyCustomPlay");
  // The two runs bracket the five-second time-out: nothing at 4900 ms, the alert by 5100 ms, with
  // no connection to the game server ever made.
  c.run(4900);
  EXPECT_EQ(c.f.h.engine().alerts().openCount(), 0u);
  c.run(200);
  ASSERT_EQ(c.f.h.engine().alerts().openCount(), 1u);
  EXPECT_EQ(c.f.h.alertTitle(), c.f.ctx().localized->get("NetworkError"));
  EXPECT_EQ(c.f.game.connections(), 0u);
  c.f.h.pressAlert(1);
  EXPECT_EQ(c.f.scenes().current(), "mainMenu");
}

TEST(LobbyCustomPlay, HomeAndTheBackKeyLeaveForTheMainMenuAndStopTheLink) {
  for (bool key : {false, true}) {
    CustomGame c(key ? "guestBackKey" : "guestHome", key ? 27 : 28);
    joinGuest(c);
    // The home button is hidden until the first update, so the tap needs this one.
    c.update(lobbyUpdate({lobbyPlayer("bob", 1), lobbyPlayer("Me")}));
    c.run(300);
    if (key) c.f.h.key("back");
    else c.f.h.tap(50, 290);
    c.run(100);
    EXPECT_EQ(c.f.scenes().current(), "mainMenu");
    EXPECT_FALSE(c.f.scenes().exists("lobbyCustomPlay"));
    EXPECT_TRUE(c.f.game.tcp().waitForClientClose(0));
  }
}

}  // namespace
