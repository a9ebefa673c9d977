// Settings: the texts, the buttons' labels and places by the link and device-sync state, the sound
// toggle, the log-out with the social-network login active, inactive or silent, the credits roll.
#include <gtest/gtest.h>

#include "scenes/entry/lib_facebook.h"
#include "scenes/entry/settings.h"
#include "scenes/entry/menu_fixture.h"
#include "ui/table_view.h"

using namespace game;
using twtest::MenuApp;
using Outcome = eng::LocalSocialSdk::LoginOutcome;

namespace {

std::string text(MenuApp& m, const std::string& name) {
  auto* t = m.h().findAs<eng::Text>(name);
  return t ? t->text() : "<none>";
}

// Anything settings should reflect, such as the sound or the sync state, has to be stored before
// this call. It returns 250 ms after the tap, with the buttons armed; the credits test subtracts
// exactly that time to find the entry.
void toSettings(MenuApp& m) {
  m.storeAccount();
  m.loadToMainMenu();
  m.tap("settingsButton");
  ASSERT_EQ(m.current(), "settings");
  m.h().advance(250);
}

ListView* credits(MenuApp& m) { return m.h().findAs<ListView>("creditsList"); }

}  // namespace

TEST(Settings, LabelsAndPlacesFollowTheLinkAndTheSyncState) {
  struct Case {
    bool linked;
    int sync;
    const char* last;
    bool connect;
    double helpX, lastX;
    const char* shot;
  };
  // Only sync state 1 gives "Password"; 0 and 2 both give "LogOut". The link decides the rest: a
  // linked account hides Connect and draws the outer buttons in from 144 and 336 to 175.2 and
  // 304.8.
  for (const Case& c : {Case{false, 1, "Password", true, 144, 336, "settings-unlinked"},
                        Case{false, 2, "LogOut", true, 144, 336, nullptr}, Case{false, 0, "LogOut", true, 144, 336, nullptr},
                        Case{true, 2, "LogOut", false, 175.2, 304.8, "settings-linked"}}) {
    MenuApp m("settings-labels", 30);
    m.storeAccount();
    if (c.linked) m.ctx().database->setFacebookId("55");
    // A zero is not written, so that case runs on the store's own initial state.
    if (c.sync) m.ctx().database->setDeviceSyncState(c.sync);
    m.loadToMainMenu();
    m.tap("settingsButton");
    EXPECT_EQ(text(m, "lastButtonLabel"), m.l(c.last)) << c.sync;
    auto* connect = m.h().find("connectButton");
    ASSERT_NE(connect, nullptr);
    EXPECT_EQ(connect->isVisible, c.connect);
    EXPECT_EQ(m.h().find("connectButtonLabel")->isVisible, c.connect);
    // Connect keeps its place in the linked case too, where it is merely invisible.
    EXPECT_EQ(connect->x, 240);
    EXPECT_DOUBLE_EQ(m.h().find("helpButton")->x, c.helpX);
    EXPECT_DOUBLE_EQ(m.h().find("lastButton")->x, c.lastX);
    EXPECT_EQ(text(m, "usernameLabel"), m.l("Username"));
    EXPECT_EQ(text(m, "usernameText"), "ada");
    EXPECT_EQ(text(m, "titleText"), "Hoplet - Multiplayer Race");
    EXPECT_EQ(text(m, "versionText"), "Version 2.3");
    EXPECT_EQ(text(m, "hashtagText"), "# hoplet");
    EXPECT_EQ(text(m, "pageNameText"), m.ctx().config->socialPageName);
    EXPECT_EQ(m.h().find("pageHostText")->rotation, -5.5);
    EXPECT_EQ(m.h().find("pageNameText")->rotation, -2);
    EXPECT_EQ(m.h().find("hashtagText")->rotation, 2.5);
    if (c.shot) {
      m.h().advance(250);
      m.a().shot(c.shot);
    }
  }
}

TEST(Settings, TheSoundToggleShowsOneButtonAndFlipsTheSetting) {
  for (int start : {1, 0}) {
    MenuApp m("settings-sound", 31);
    m.ctx().database->setSound(start);
    toSettings(m);
    EXPECT_EQ(m.h().find("muteButton")->isVisible, start == 1);
    EXPECT_EQ(m.h().find("unmuteButton")->isVisible, start == 0);
    // Both buttons share this place and exactly one is visible, so the same tap mutes the first
    // time and unmutes the second.
    m.h().tap(430, 290);
    m.h().frames(1);
    EXPECT_EQ(m.ctx().database->getSound(), 1 - start);
    EXPECT_EQ(m.h().find("muteButton")->isVisible, start == 0);
    m.h().tap(430, 290);
    m.h().frames(1);
    EXPECT_EQ(m.ctx().database->getSound(), start);
    size_t events = 0;
    // Adds one for each matching line. The event has the same name in both directions, so a full
    // round trip logs it twice.
    for (const auto& line : m.a().analytics()) events += line == "settings - mute";
    EXPECT_EQ(events, 2u);
  }
}

TEST(Settings, TheLogOutGoesOnAtTheWrappersAnswerOrAfter3000ms) {
  enum class Wrapper { LoggedOut, Answers, Silent };
  struct Case {
    Wrapper wrapper;
    double waitMs;  // until the start screen
  };
  for (const Case& c : {Case{Wrapper::LoggedOut, 0}, Case{Wrapper::Answers, 200}, Case{Wrapper::Silent, 3000}}) {
    MenuApp m("settings-logout", 32);
    m.storeAccount();
    m.loadToMainMenu();
    m.answerLogin();
    if (c.wrapper != Wrapper::LoggedOut) {
      // The login runs before any latency is set, so two frames are enough for its answer. Raising
      // the latency earlier would leave the wrapper logged out at the ASSERT.
      m.a().sdk().scriptLogin(Outcome::Success, "TK");
      m.ctx().facebook->login({}, [](const SocialEvent&) {});
      m.h().frames(2);
      ASSERT_TRUE(m.ctx().facebook->isLoggedIn());
    }
    m.tap("settingsButton");
    m.h().advance(250);
    if (c.wrapper == Wrapper::Answers) m.a().sdk().setLatencyMs(100);
    if (c.wrapper == Wrapper::Silent) {
      // Another call holds the wrapper's slot: the logout's listener is dropped.
      m.a().sdk().setLatencyMs(2000);
      // The request stays in flight for 2000 ms and so still holds the slot when the log-out is
      // pressed. With no answer to wait for, only the 3000 ms limit can finish the log-out.
      m.ctx().facebook->request("me", "GET", {}, [](const SocialEvent&) {});
    }
    const double pressed = m.h().now();
    m.tap("lastButton");
    EXPECT_FALSE(m.ctx().database->getPlayerInformation()) << "the store is reset at once";
    EXPECT_TRUE(m.a().logged("settings - goto startScene"));
    EXPECT_TRUE(m.server().waitForClientClose(0));
    if (c.waitMs > 0) {
      EXPECT_EQ(m.current(), "settings");
      // Stops 100 ms before the expected change, and the 150 ms below end 50 ms after it. For the
      // silent wrapper that is 2900 ms and then 3050 ms after the press.
      m.h().advance(pressed + c.waitMs - 100 - m.h().now());
      // Only the silent case is held to its time from below. The 200 ms of the answering case is
      // an upper bound, since the SDK's latency is 100 ms.
      if (c.wrapper == Wrapper::Silent) {
        EXPECT_EQ(m.current(), "settings");
        EXPECT_TRUE(m.armedButton("helpButton"));
      }
      m.h().advance(150);
    }
    EXPECT_EQ(m.current(), "startScreen") << static_cast<int>(c.wrapper);
    EXPECT_FALSE(m.a().scenes().exists("mainMenu"));
    EXPECT_FALSE(m.a().scenes().exists("settings"));
    // When the wrapper answered first, the 3000 ms limit still runs out in this stretch. It must
    // not enter the start screen a second time, which the count of two entries below confirms.
    m.h().advance(3000);  // the other of the two finds the log-out done
    EXPECT_EQ(m.current(), "startScreen");
    size_t enters = 0;
    for (const auto& line : m.a().analytics()) enters += line == "Enter startScene";
    EXPECT_EQ(enters, 2u) << "the first launch and the log-out";
  }
}

TEST(Settings, TheLastButtonOfAUserNameOnlyAccountLeadsToDeviceSync) {
  MenuApp m("settings-sync", 33);
  m.ctx().database->setDeviceSyncState(1);
  toSettings(m);
  m.tap("lastButton");
  EXPECT_EQ(m.current(), "syncDevicesScene");
  EXPECT_FALSE(m.a().scenes().exists("settings"));
  EXPECT_TRUE(m.a().logged("settings - goto syncDeviceScene"));
  // Going to device sync keeps the account, whereas the log-out behind the same button clears it.
  EXPECT_TRUE(m.ctx().database->getPlayerInformation());
}

TEST(Settings, TheCreditsRollOnceWhenLeftAtTheirTop) {
  enum class Touch { None, RowTap, DragAway };
  for (Touch t : {Touch::None, Touch::RowTap, Touch::DragAway}) {
    MenuApp m("settings-roll", 34);
    toSettings(m);
    // Takes back the 250 ms that toSettings waited and the one frame between the tap's release and
    // its return, since the roll's 5000 ms count from the entry.
    const double entered = m.h().now() - 250 - eng::Runtime::kFrameMs;
    ListView* list = credits(m);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->x, 320);
    EXPECT_EQ(list->y, -10);
    if (t == Touch::RowTap) m.h().tap(420, 60);
    if (t == Touch::DragAway) {
      m.h().down(420, 200);
      // Fourteen moves of 10, one per frame, take the finger from 200 to 60 in about 467 ms. The
      // 1500 ms after the release let the list come to rest before restY is read, still well short
      // of the 5000 ms start.
      for (int y = 190; y >= 60; y -= 10) {
        m.h().move(420, y);
        m.h().frames(1);
      }
      m.h().up(420, 60);
      m.h().advance(1500);
    }
    const double restY = list->y;
    m.h().advance(entered + 5000 - m.h().now());
    if (t == Touch::None) {
      m.h().advance(10000);
      // The roll runs from -10 to -605 in about 20 seconds, so half way is -307.5. The tolerance
      // of 25 absorbs the frame on which it starts.
      EXPECT_NEAR(list->y, -10 + (-605 + 10) / 2.0, 25) << "half way";
      m.h().advance(10100);
      EXPECT_DOUBLE_EQ(list->y, -605);
      EXPECT_EQ(list->getCells().size(), 26u);
    } else {
      m.h().advance(20100);
      // A touch before the roll begins cancels it for the visit, even a tap on a row that is no
      // drag. The list must still be where the touch left it after the full roll time.
      EXPECT_EQ(list->y, restY) << static_cast<int>(t);
    }
  }
}

TEST(Settings, CreditRowsAreTheTitlesTheNamesAndTheAddress) {
  MenuApp m("settings-rows", 35);
  nlohmann::json credits = {{"names", std::vector<std::string>(14, "N")},
                            {"specialThanks", {"Org", "A", "B", "C"}},
                            {"address", "www.example.org"}};
  const auto rows = Settings::creditRows(credits, *m.ctx().localized);
  // One title, 14 names, a blank row at 15, the second title at 16 and four thanks from 17 account
  // for rows 0 to 20, and the address closes the list at 25. Rows 21 to 24 are covered by the
  // total alone.
  ASSERT_EQ(rows.size(), 26u);
  EXPECT_EQ(rows[0], (nlohmann::json{{"text", m.l("Credits")}, {"size", 28}}));
  EXPECT_EQ(rows[15], (nlohmann::json{{"text", ""}, {"size", 20}}));
  EXPECT_EQ(rows[16], (nlohmann::json{{"text", m.l("SpecialThanks")}, {"size", 28}}));
  EXPECT_EQ(rows[17]["text"], "Org");
  EXPECT_EQ(rows[25], (nlohmann::json{{"text", "www.example.org"}, {"size", 28}}));
}
