// The start screen's local sign-out, its three ways in, and the sign-out paths that end on it.
#include <gtest/gtest.h>

#include "context/sign_out.h"
#include "data/database.h"
#include "scenes/entry/entry_fixture.h"
#include "net/comm.h"
#include "scenes/entry/lib_facebook.h"
#include "ui/gui.h"

using namespace game;
using twtest::EntryApp;

namespace {

// What a previous run left in the store, in memory and on disk.
void seed(EntryApp& a) {
  // Each value differs from what a reset leaves or is checked to survive one: the avatar is 3, 4,
  // 5, 6 rather than 1, 1, 1, 1, and the money 500 rather than 0.
  Database& db = *a.ctx().database;
  db.setPlayerInformation("ada", 42, "secret-token");
  db.setFacebookId("123456789");
  db.setAvatarData({3, 4, 5, 6});
  db.setSound(0);
  db.setDeviceSyncState(1);
  db.usedAds();
  db.getMarketNotification();
  db.resetMarketNotification();
  db.addFriend("bob", 7);
  db.addFriendRequest("cy", 8);
  db.setMoney(500);
  // The context holds its own player, friends, invites and tutorial flag beside the store, so
  // sign-out has to clear both places.
  a.ctx().playerInfo = db.getPlayerInformation();
  a.ctx().onlineFriends = {{7, "bob"}};
  a.ctx().gameInvites[7] = GameInvite{"bob", 7, "g1", "127.0.0.1"};
  a.ctx().config->tutorial = true;
}

}  // namespace

TEST(StartScreen, EntrySignsTheDeviceOutAndKeepsTheDeviceSettings) {
  EntryApp a("start-seeded");
  ASSERT_EQ(a.current(), "startScreen");
  seed(a);
  // Read after seeding, because seed() calls usedAds(); the file must still give this time after
  // the sign-out.
  const int64_t adTime = a.ctx().database->getLastTimeAds();
  // The app opened on the start screen before the data was seeded, so that entry had nothing to
  // clear. Leaving, discarding the scene and going back makes the entry run again, now against the
  // seeded data.
  a.go("loadingScene");
  a.scenes().discard("startScreen");
  a.go("startScreen");

  AppContext& ctx = a.ctx();
  EXPECT_FALSE(ctx.playerInfo);
  EXPECT_TRUE(ctx.onlineFriends.empty());
  EXPECT_TRUE(ctx.gameInvites.empty());
  EXPECT_FALSE(ctx.config->tutorial);
  EXPECT_TRUE(ctx.database->getFriends().empty());
  EXPECT_EQ(ctx.database->getNumberOfFriendRequests(), 0u);
  EXPECT_EQ(ctx.database->getMoney(), 0);

  // Read the file afresh, with nothing cached.
  StoreState fresh;
  Database disk(fresh, *ctx.config, a.dir());
  EXPECT_FALSE(disk.getPlayerInformation());
  EXPECT_FALSE(disk.getFacebookId());
  EXPECT_EQ(*disk.getAvatarData(), (AvatarSelection{1, 1, 1, 1}));
  // From here on the seeded values must survive: sound, sync state and ad time belong to the
  // device, not to the player.
  EXPECT_EQ(disk.getSound(), 0);
  EXPECT_EQ(disk.getDeviceSyncState(), 1);
  EXPECT_EQ(disk.getLastTimeAds(), adTime);
  EXPECT_EQ(disk.getMarketNotification()->number, 0) << "the badge row stays";
  EXPECT_TRUE(a.logged("Enter startScene"));
}

TEST(StartScreen, FirstLaunchStoresTheDefaultAvatar) {
  EntryApp a("start-first");
  StoreState fresh;
  Database disk(fresh, *a.ctx().config, a.dir());
  EXPECT_EQ(*disk.getAvatarData(), (AvatarSelection{1, 1, 1, 1}));
  // Opening the app enters the start screen once, which gives one event; a second would mean a
  // repeated entry.
  EXPECT_EQ(a.analytics().size(), 1u);
}

TEST(StartScreen, ButtonsArmAfter200msAndLeadToTheirScenes) {
  struct Case {
    const char* button;
    const char* scene;
    const char* event;
  };
  for (const Case& c : {Case{"facebookButton", "facebookScene", "startScene - facebook"},
                        Case{"registerButton", "registerScene", "startScene - register"},
                        Case{"loginButton", "loginScene", "startScene - login"}}) {
    // A working tap leaves the start screen for good, so each button gets its own app and its own
    // store name.
    EntryApp a(std::string("start-") + c.button);
    a.h().advance(60);
    a.tapObject(c.button);
    EXPECT_EQ(a.current(), "startScreen") << "inert before 200 ms";
    // 60 + 150 = 210 ms since the start, just past the 200 ms limit, so the same tap that did
    // nothing before must now work.
    a.h().advance(150);
    a.tapObject(c.button);
    EXPECT_EQ(a.current(), c.scene);
    EXPECT_FALSE(a.scenes().exists("startScreen"));
    EXPECT_TRUE(a.logged(c.event));
  }
}

TEST(StartScreen, LaidOutAsAgreed) {
  EntryApp a("start-layout");
  a.arm();
  struct Case {
    const char* name;
    double x;
    std::string label;
  };
  for (const Case& c : {Case{"facebookButton", 50, "Use"}, Case{"registerButton", 240, "Register"},
                        Case{"loginButton", 430, "Login"}}) {
    auto* b = a.h().findAs<Button>(c.name);
    ASSERT_NE(b, nullptr) << c.name;
    EXPECT_DOUBLE_EQ(b->x, c.x);
    EXPECT_DOUBLE_EQ(b->y, 290);
    EXPECT_DOUBLE_EQ(b->w, 80);
    EXPECT_DOUBLE_EQ(b->h, 50);
    // Stops the test here if there is no label, since the next line dereferences it.
    ASSERT_TRUE(b->text);
    // The label is a lookup key, so the expected text comes from the app's own localization and
    // not from a fixed string.
    EXPECT_EQ(b->text->text(), a.ctx().localized->get(c.label));
  }
  auto* use = a.h().findAs<Button>("facebookButton");
  EXPECT_DOUBLE_EQ(use->text->size(), 14);
  // The label is offset from its button by 8 in each direction: 50 + 8 = 58 and 290 - 8 = 282.
  EXPECT_DOUBLE_EQ(use->text->x, 58);
  EXPECT_DOUBLE_EQ(use->text->y, 282);
  a.shot("startScreen-ready");
}

TEST(StartScreen, AnActiveSocialLoginIsLoggedOut) {
  EntryApp a("start-social");
  // The outcome has to be scripted before login() is called; the assertion below then proves there
  // is a session for the start screen to end.
  a.sdk().scriptLogin(eng::LocalSocialSdk::LoginOutcome::Success, "TK");
  a.ctx().facebook->login({}, [](const SocialEvent&) {});
  a.h().frames(2);
  ASSERT_TRUE(a.ctx().facebook->isLoggedIn());
  a.go("loginScene");
  a.scenes().discard("startScreen");
  a.go("startScreen");
  a.h().frames(2);
  EXPECT_FALSE(a.ctx().facebook->isLoggedIn());
  // The flag alone could be cleared locally; the last recorded call shows that the logout reached
  // the SDK.
  EXPECT_EQ(a.sdk().calls().back().kind, eng::SocialSdkCall::Logout);
}

TEST(SignOut, EndsOnALiveStartScreenDiscardingWhatWasLeft) {
  struct Case {
    std::vector<const char*> path;  // scenes visited, the last on screen
    std::vector<const char*> gone;
    std::vector<const char*> kept;
  };
  // Every visited scene appears in exactly one of the two lists. The loading scene goes when it is
  // on screen but stays when left behind by the menus, and friends stays behind addFriend where
  // customplay does not.
  const Case cases[] = {
      {{"loadingScene"}, {"loadingScene"}, {}},
      {{"loadingScene", "mainMenu", "playMenu"}, {"mainMenu", "playMenu"}, {"loadingScene"}},
      {{"mainMenu", "customplay", "chatScene"}, {"mainMenu", "customplay", "chatScene"}, {}},
      {{"mainMenu", "customplay", "addFriend"}, {"mainMenu", "customplay", "addFriend"}, {}},
      {{"mainMenu", "friends", "addFriend"}, {"mainMenu", "addFriend"}, {"friends"}},
  };
  for (const Case& c : cases) {
    EntryApp a("signout");
    for (const char* s : c.path) a.go(s);
    // Set after the visits, since entering the start screen at launch clears the player; the check
    // below then shows what the sign-out did.
    a.ctx().playerInfo = PlayerInformation{42, "ada", "tok"};
    signOutToStart(a.ctx());
    signOutToStart(a.ctx());  // stacked: the second leaves the fresh start screen alone
    a.h().frames(2);
    EXPECT_EQ(a.current(), "startScreen") << c.path.back();
    EXPECT_NE(a.scenes().get("startScreen"), nullptr);
    EXPECT_FALSE(a.ctx().playerInfo);
    for (const char* s : c.gone) EXPECT_FALSE(a.scenes().exists(s)) << s << " after " << c.path.back();
    for (const char* s : c.kept) EXPECT_TRUE(a.scenes().exists(s)) << s << " after " << c.path.back();
    a.arm();
    a.tapObject("loginButton");
    EXPECT_EQ(a.current(), "loginScene") << "the start screen is live";
  }
}

TEST(SignOut, WithTheStartScreenOnScreenNothingMoves) {
  EntryApp a("signout-start");
  a.arm();
  // An entry records an event, so an unchanged count together with the same scene pointer shows
  // that the screen was neither entered again nor rebuilt.
  const size_t events = a.analytics().size();
  eng::Scene* before = a.scenes().get("startScreen");
  signOutToStart(a.ctx());
  a.h().frames(2);
  EXPECT_EQ(a.scenes().get("startScreen"), before);
  EXPECT_EQ(a.analytics().size(), events) << "not entered again";
  // Tapped without arming again: a newly entered screen would still ignore the press.
  a.tapObject("registerButton");
  EXPECT_EQ(a.current(), "registerScene") << "still armed";
}
