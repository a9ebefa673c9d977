// The main menu: badges, the guarded buttons, the 6000 ms check, the server text, the update
// redirect, the tutorial start, and its life between visits.
#include <gtest/gtest.h>

#include <algorithm>

#include "scenes/entry/menu_fixture.h"

using namespace game;
using twtest::MenuApp;

namespace {

struct Badge {
  bool shown;
  std::string count;
  double x, y;
};
// A missing object gives shown == false with an empty count and zero coordinates, so callers can
// read the other fields without a null check. The count is a separate text object, found under the
// badge's name plus "Count".
Badge badge(MenuApp& m, const std::string& name) {
  auto* g = m.h().find(name);
  if (!g) return {false, "", 0, 0};
  auto* t = m.h().findAs<eng::Text>(name + "Count");
  return {true, t ? t->text() : "", g->x, g->y};
}

// Signed in through the loading scene; the login answered, so the link reports itself connected.
void onlineMenu(MenuApp& m) {
  // The order matters: loading opens the link, and answerLogin then waits for the login line on
  // connection 0 before replying. A failed ASSERT in here returns from this helper only, so the
  // calling test would still run on.
  m.storeAccount();
  m.loadToMainMenu();
  m.answerLogin();
  ASSERT_TRUE(m.ctx().tcpSocial->isConnected());
}

}  // namespace

TEST(MainMenu, BadgesShowTheCountsCappedAt99) {
  struct Case {
    int count;
    const char* shown;  // "" for no badge
  };
  // 99 and 100 both read "99": the cap adds no plus sign or other mark. Zero expects no badge
  // object at all rather than a badge reading "0".
  for (const Case& c : {Case{0, ""}, Case{1, "1"}, Case{99, "99"}, Case{100, "99"}}) {
    MenuApp m("menu-badges", 10);
    m.storeAccount();
    m.loadToMainMenu();
    // Invitations and friend requests make the social count; the new-items count the shop's.
    std::map<std::string, std::string> requests;
    // Keys start at 100 and are distinct, so the map holds exactly c.count requests; a count of
    // 100 gives the keys "100" to "199".
    for (int i = 0; i < c.count; ++i) requests[std::to_string(100 + i)] = "p" + std::to_string(i);
    m.ctx().database->setFriendRequests(nlohmann::json(requests));
    m.ctx().database->getMarketNotification()->number = c.count;
    // The counts were written while the menu was already on screen. Leaving and coming back makes
    // the checks below read what a fresh entry shows.
    m.a().go("settings");
    m.a().go("mainMenu");
    const Badge social = badge(m, "socialBadge"), shop = badge(m, "shopBadge");
    EXPECT_EQ(social.shown, c.count > 0) << c.count;
    EXPECT_EQ(shop.shown, c.count > 0) << c.count;
    if (c.count > 0) {
      EXPECT_EQ(social.count, c.shown);
      EXPECT_EQ(shop.count, c.shown);
      EXPECT_EQ(social.x, 193);
      EXPECT_EQ(social.y, 270);
      EXPECT_EQ(shop.x, 474);
      EXPECT_EQ(shop.y, 270);
    }
    if (c.count == 1) m.a().shot("mainMenu-badges");
  }
}

TEST(MainMenu, TheSocialBadgeFollowsRepliesWhileOnScreen) {
  MenuApp m("menu-badge-follow", 11);
  onlineMenu(m);
  // Checked first so that the "1" below can come only from the pushed line. Unlike the test above,
  // the scene is never left: push() sends on connection 0 and advances 1100 ms, long enough for a
  // poll to read it.
  EXPECT_FALSE(badge(m, "socialBadge").shown);
  m.push({{"m", "e"}, {"u", "cy"}, {"i", 8}});  // an incoming friend request
  EXPECT_EQ(badge(m, "socialBadge").count, "1");
}

TEST(MainMenu, GuardedButtonsTestTheServerTextThenTheLink) {
  struct Case {
    const char* button;
    // A pointer to member, so each row names the error-table field that blocks its button and one
    // loop body can set any of them.
    std::optional<std::string> ErrorTable::*text;
    const char* scene;
    const char* event;
  };
  const Case cases[] = {{"rankingButton", &ErrorTable::ranking, "ranking", "mainMenu - goto ranking"},
                        {"friendsButton", &ErrorTable::friends, "friends", "mainMenu - goto friends"},
                        {"marketButton", &ErrorTable::market, "marketplace", "mainMenu - goto market"},
                        {"earnCoinsButton", &ErrorTable::earnCoins, "earnCoins", "mainMenu - goto earnCoins"}};
  for (const Case& c : cases) {
    for (int variant = 0; variant < 3; ++variant) {  // 0 blocked (link up), 1 link down, 2 open
      MenuApp m("menu-guard", 12);
      if (variant == 1) {
        m.storeAccount();
        m.loadToMainMenu();  // no login reply: the link is not connected
      } else {
        onlineMenu(m);
      }
      // Member access binds tighter than .*, so this reads as errorTable.*(c.text). The link is up
      // in this variant, so the server text alone has to stop the button.
      if (variant == 0) m.ctx().errorTable.*c.text = "Switched off";
      m.ctx().database->getMarketNotification()->number = 3;
      // Taken before the tap, since the login line is already in the list. Index linesBefore is
      // therefore the first line that the tap causes.
      const size_t linesBefore = m.server().lines(0).size();
      m.tap(c.button);
      if (variant == 0) {
        EXPECT_TRUE(m.alertIs("Server message", "Switched off")) << c.button;
        EXPECT_EQ(m.current(), "mainMenu");
      } else if (variant == 1) {
        EXPECT_TRUE(m.alertIs(m.l("No connection"), m.l("Trying to reconnect"))) << c.button;
        EXPECT_EQ(m.current(), "mainMenu");
      } else {
        EXPECT_FALSE(m.h().topAlert()) << c.button;
        EXPECT_EQ(m.current(), c.scene);
        EXPECT_TRUE(m.a().logged(c.event));
        const bool friends = std::string(c.scene) == "friends";
        if (friends) {
          // The line crosses a real socket, so its arrival is waited for. The other buttons expect
          // no keep-alive, and for them the settle below gives a stray one time to show up.
          ASSERT_TRUE(m.server().waitForLines(0, linesBefore + 1));
        }
        m.a().settle(50);
        // The menu itself sends only the friends' keep-alive; the screen it opens may ask for
        // its own data after it.
        const auto& lines = m.server().lines(0);
        const auto keepAlives = std::count(lines.begin() + static_cast<std::ptrdiff_t>(linesBefore), lines.end(),
                                           std::string(R"({"m":"m"})"));
        EXPECT_EQ(keepAlives, friends ? 1 : 0) << c.button;
        if (friends) {
          EXPECT_EQ(lines.at(linesBefore), R"({"m":"m"})");
        }
        // Only opening the marketplace clears the new-items count; the other three scenes must
        // leave the 3 set above untouched.
        EXPECT_EQ(m.ctx().database->getMarketNotification()->number, std::string(c.scene) == "marketplace" ? 0 : 3);
      }
    }
  }
}

TEST(MainMenu, SettingsAndPlayAreNeverBlocked) {
  MenuApp m("menu-unblocked", 13);
  m.storeAccount();
  m.loadToMainMenu();
  // Both texts are set, yet Play still opens its menu. They block the quick play and host buttons
  // inside that menu, not the way into it.
  m.ctx().errorTable.friends = m.ctx().errorTable.quickplay = "Off";
  m.tap("settingsButton");
  EXPECT_EQ(m.current(), "settings");
  EXPECT_TRUE(m.a().logged("mainMenu - goto settings"));
  m.a().go("mainMenu");
  // Re-entering the menu starts the arming delay again, and a tap before the buttons are armed
  // would do nothing. loadToMainMenu() waits the same 250 ms after the first entry.
  m.h().advance(250);
  m.tap("playButton");
  EXPECT_EQ(m.current(), "playMenu");
  EXPECT_TRUE(m.a().logged("mainMenu - goto playMenu"));
}

TEST(MainMenu, TheCheckEventOnlyWithoutALoginReplyAndWithoutAnAlert) {
  const std::string event = "mainMenu - no connection, reconnecting";
  struct Case {
    const char* what;
    bool loginDuringLoading, loginAfter, alert, sent;
  };
  for (const Case& c : {Case{"silent", false, false, false, true}, Case{"login while loading", true, false, false, false},
                        Case{"login on screen", false, true, false, false},
                        Case{"an alert closed", false, false, true, false}}) {
    MenuApp m("menu-check", 14);
    m.storeAccount();
    m.enterLoading();
    // Forty frames of about 33.3 ms are roughly 1333 ms after loading begins. The 6000 ms check is
    // counted from this entry, not from the start of loading.
    const double entered = m.h().now() + 40 * eng::Runtime::kFrameMs;  // the main menu's entry
    m.h().advance(300);  // the main menu is built at 267 ms and opens the link
    if (c.loginDuringLoading) {
      ASSERT_TRUE(m.server().waitForLines(0, 1));
      m.server().sendLine(0, {{"m", "l"}, {"a", 1}});
    }
    // Together with the 300 ms above this makes 1400 ms, just past the entry at about 1333 ms.
    m.h().advance(1100);
    ASSERT_EQ(m.current(), "mainMenu");
    m.h().advance(250);
    if (c.loginAfter) m.answerLogin();
    if (c.alert) {
      // With no login reply the link is down, so this tap raises the "No connection" alert.
      // Closing it again does not bring the check event back: one alert during the visit is enough
      // to suppress it.
      m.tap("rankingButton");
      ASSERT_TRUE(m.h().pressAlert(1));
    }
    // Measured from the entry because the cases have used up different times by now; answerLogin
    // alone adds 1100 ms. It stops 40 ms short of the check, and the 80 ms below end 40 ms past
    // it, which pins the event to about one frame either side.
    m.h().advance(entered + 6000 - m.h().now() - 40);
    EXPECT_FALSE(m.a().logged(event)) << c.what;
    m.h().advance(80);
    EXPECT_EQ(m.a().logged(event), c.sent) << c.what;
  }
}

TEST(MainMenu, TheServerTextIsShownOnceARun) {
  MenuApp m("menu-server-text", 15);
  m.storeAccount();
  m.ctx().errorTable.server = "Maintenance tonight";
  m.loadToMainMenu();
  EXPECT_TRUE(m.alertIs("Server message", "Maintenance tonight"));
  EXPECT_EQ(m.h().engine().alerts().buttons(m.h().topAlert()), std::vector<std::string>{"Ok"});
  // The alert has to be closed first, or the check after the second entry would find this one
  // still on top. showServerError turning false is what marks the text as shown.
  m.h().pressAlert(1);
  m.a().go("settings");
  m.a().go("mainMenu");
  EXPECT_FALSE(m.h().topAlert());
  EXPECT_FALSE(m.ctx().errorTable.showServerError);
}

TEST(MainMenu, ATooOldClientIsSentToTheUpdateSceneOnEveryEntry) {
  MenuApp m("menu-too-old", 16);
  m.storeAccount();
  m.enterLoading();
  m.h().advance(300);
  ASSERT_TRUE(m.server().waitForLines(0, 1));
  m.server().sendLine(0, {{"m", "l"}, {"a", 3}});  // during loading: acted on at the first entry
  m.h().advance(1100);
  EXPECT_EQ(m.current(), "updateScene");
  EXPECT_TRUE(m.ctx().gotoUpdateScene);
  EXPECT_TRUE(m.ctx().enterMainMenu);
  // gotoUpdateScene stays set, so asking for the main menu ends in the update scene again without
  // another server reply.
  m.a().go("mainMenu");
  EXPECT_EQ(m.current(), "updateScene");
}

TEST(MainMenu, TheTutorialStartRacesThePlayerAloneOnTheTutorialMap) {
  MenuApp m("menu-tutorial", 17);
  m.storeAccount("abcd", 9);
  m.ctx().config->tutorial = true;
  // Two stale entrants make the check meaningful: expectTutorialRace wants exactly one, so the
  // start must replace the list and not append to it.
  m.ctx().gameDataTable.playerListNames = {{"old1", {2, 2, 2, 2}}, {"old2", {3, 3, 3, 3}}};  // a race before
  m.loadToMainMenu();
  auto* overlay = m.h().find("tutorialOverlay");
  ASSERT_NE(overlay, nullptr);
  EXPECT_EQ(overlay->alpha, 0);
  m.h().tap(240, 180);
  m.h().frames(1);
  EXPECT_EQ(overlay->alpha, 1);
  EXPECT_TRUE(m.a().showsText(m.l("LoadingGame")));
  m.a().shot("mainMenu-tutorialOverlay");
  // Nothing under the overlay takes a touch now.
  EXPECT_FALSE(m.armedButton("settingsButton"));
  // This is where the settings button sits. The raw tap goes through hit testing, so it shows that
  // the overlay takes the touch.
  m.h().tap(50, 290);
  EXPECT_NE(m.current(), "settings");
  m.h().advance(100);
  twtest::expectTutorialRace(m, "abcd");
  EXPECT_FALSE(m.a().logged("mainMenu - goto playMenu"));
  EXPECT_EQ(m.h().find("tutorialOverlay"), nullptr) << "removed when the scene is left";
}

TEST(MainMenu, TheTutorialRaceStarts100msAfterPlayNotAFrameBefore) {
  MenuApp m("menu-tutorial-time", 26);
  m.storeAccount();
  m.ctx().config->tutorial = true;
  m.loadToMainMenu();
  m.h().tap(240, 180);  // Play, released in this frame
  const double released = m.h().now();
  // Two frames are 66.7 ms and the third reaches 100 ms, so the race must begin on that third
  // frame.
  m.h().frames(2);
  EXPECT_NEAR(m.h().now() - released, 66.7, 0.05);
  EXPECT_EQ(m.current(), "mainMenu") << "a frame before 100 ms";
  m.h().frames(1);
  EXPECT_NEAR(m.h().now() - released, 100, 0.05);
  twtest::expectTutorialRace(m, "ada");
}

TEST(MainMenu, TheTutorialStepEndsWithTheVisit) {
  MenuApp m("menu-tutorial-left", 18);
  m.storeAccount();
  m.ctx().config->tutorial = true;
  m.loadToMainMenu();
  m.tap("playButton");
  m.a().go("settings");  // left within the 100 ms (say, through a banner)
  // Well beyond the 100 ms step, so a timer that survived the scene change would have pulled the
  // player into the race by now.
  m.h().advance(500);
  EXPECT_EQ(m.current(), "settings");
}

TEST(MainMenu, KeptBetweenVisitsAndItsLoginWatchOutlivesNoScene) {
  MenuApp m("menu-kept", 19);
  m.storeAccount();
  m.loadToMainMenu();
  eng::Scene* first = m.a().scenes().get("mainMenu");
  m.a().go("settings");
  m.a().go("mainMenu");
  // The same pointer shows that the scene was kept and not rebuilt, and the single connection
  // shows that coming back did not open a second link.
  EXPECT_EQ(m.a().scenes().get("mainMenu"), first);
  EXPECT_EQ(m.server().connectionCount(), 1u);
  // Discarded while its login watch is the callback (built off-screen, never entered).
  m.a().go("settings");
  // The first discard removes the menu that was entered. load() then builds a new one without
  // showing it, and the second discard destroys that one while the link still has a login to
  // report.
  m.a().scenes().discard("mainMenu");
  m.a().scenes().load("mainMenu");
  m.a().scenes().discard("mainMenu");
  m.h().frames(1);
  m.answerLogin();  // reaches the dropped watch: nothing happens
  EXPECT_EQ(m.current(), "settings");
}
