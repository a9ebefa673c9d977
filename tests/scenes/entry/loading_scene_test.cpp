// The loading scene: the bar and the stages on the simulated clock, the main menu it builds (the
// social link opened with the stored account), the sets and sounds the race plays, the re-login of
// a linked account and its failure alert, and a sign-out that cuts the run short.
#include <gtest/gtest.h>

#include "context/sign_out.h"
#include "avatar/create_sprite.h"
#include "scenes/entry/lib_facebook.h"
#include "scenes/entry/loading_scene.h"
#include "scenes/entry/menu_fixture.h"

using namespace game;
using twtest::MenuApp;
using Outcome = eng::LocalSocialSdk::LoginOutcome;

namespace {

double barWidth(MenuApp& m) {
  auto* bar = m.h().findAs<eng::Rect>("progressBar");
  return bar ? bar->w : -1;
}

}  // namespace

TEST(LoadingScene, StagesGrowTheBarAndShowTheMainMenuAfter1333ms) {
  MenuApp m("loading-stages", 1);
  m.storeAccount();
  m.enterLoading();
  const double t0 = m.h().now();
  EXPECT_EQ(barWidth(m), 0);
  // Each growth ends 200 ms after its step; the steps stand 8 frames (266.7 ms) apart.
  const double frame = eng::Runtime::kFrameMs;
  for (int k = 1; k <= 5; ++k) {
    const double end = t0 + (k - 1) * 8 * frame + 200;
    m.h().advance(end - m.h().now());
    EXPECT_DOUBLE_EQ(barWidth(m), 40.0 * k) << "growth " << k;
    if (k == 2) m.a().shot("loadingScene-midbar");
    if (k == 1) {
      EXPECT_TRUE(m.ctx().gameDataTable.animations->magnetUse == nullptr) << "nothing before stage 1";
    }
  }
  m.h().advance(t0 + 39 * frame - m.h().now());
  EXPECT_EQ(m.current(), "loadingScene") << "the frame before";
  m.h().frames(1);
  EXPECT_NEAR(m.h().now() - t0, 1333.3, 0.1);
  EXPECT_EQ(m.current(), "mainMenu");
  EXPECT_TRUE(m.a().scenes().exists("playMenu"));
  EXPECT_TRUE(m.a().scenes().exists("loadingScene"));
  // The main menu's building opened the social link with the stored account.
  ASSERT_TRUE(m.server().waitForLines(0, 1));
  const auto login = nlohmann::json::parse(m.server().lines(0)[0]);
  EXPECT_EQ(login.value("m", ""), "l");
  EXPECT_EQ(login.value("u", ""), "ada");
  EXPECT_EQ(m.server().lines(0)[0].find("secret-token") != std::string::npos, true);
  twtest::expectPowerUpSets(m);
  twtest::expectRaceSounds(m);
}

TEST(LoadingScene, ASecondSignInStartsEmptyAndReplacesTheSetsAndSounds) {
  MenuApp m("loading-again", 2);
  m.storeAccount();
  m.loadToMainMenu();
  const eng::FrameSetPtr oldShield = m.ctx().gameDataTable.animations->shieldSpriteSet;
  const eng::SoundId oldJump = m.ctx().gameDataTable.sounds.at("jump");
  const size_t loaded = m.audio().loadedCount();
  signOutToStart(m.ctx());
  ASSERT_EQ(m.current(), "startScreen");
  m.storeAccount("bob", 7);
  m.enterLoading();
  EXPECT_EQ(barWidth(m), 0);
  m.h().advance(1400);
  EXPECT_EQ(m.current(), "mainMenu");
  EXPECT_NE(m.ctx().gameDataTable.animations->shieldSpriteSet, oldShield);
  EXPECT_NE(m.ctx().gameDataTable.sounds.at("jump"), oldJump);
  EXPECT_EQ(m.audio().loadedCount(), loaded) << "the first run's sounds are released";
  twtest::expectPowerUpSets(m);
  twtest::expectRaceSounds(m);
}

TEST(LoadingScene, ASignOutDuringLoadingMakesTheRestAtOnceAndNeverShowsTheMainMenu) {
  // Left after each stage in turn: whatever is left is made at once, nothing comes afterwards.
  for (int stagesRun = 0; stagesRun <= 4; ++stagesRun) {
    MenuApp m("loading-cut", 3);
    m.storeAccount();
    m.enterLoading();
    m.h().advance(stagesRun * 8 * eng::Runtime::kFrameMs + 1);
    signOutToStart(m.ctx());  // login result 2 or 4 while loading runs
    ASSERT_EQ(m.current(), "startScreen") << stagesRun;
    EXPECT_FALSE(m.a().scenes().exists("loadingScene")) << stagesRun;
    twtest::expectPowerUpSets(m);
    twtest::expectRaceSounds(m);
    m.h().advance(2000);
    EXPECT_EQ(m.current(), "startScreen") << stagesRun;
    EXPECT_FALSE(m.a().scenes().exists("mainMenu")) << stagesRun;
    EXPECT_FALSE(m.a().scenes().exists("playMenu")) << stagesRun;
  }
}

TEST(LoadingScene, ReLoginOnlyForALinkedAccountNotLoggedIn) {
  struct Case {
    bool linked, loggedIn;
    size_t logins;  // logins the SDK saw during loading
  };
  for (const Case& c : {Case{false, false, 0}, Case{true, true, 1}, Case{true, false, 1}}) {
    MenuApp m("loading-relogin", 4);
    m.storeAccount();
    if (c.linked) m.ctx().database->setFacebookId("123");
    if (c.loggedIn) {
      m.a().sdk().scriptLogin(Outcome::Success, "TK");
      m.ctx().facebook->login({}, [](const SocialEvent&) {});
      m.h().frames(2);
      ASSERT_TRUE(m.ctx().facebook->isLoggedIn());
    }
    m.a().sdk().scriptLogin(Outcome::Success, "TK");
    m.loadToMainMenu();
    size_t logins = 0;
    for (const auto& call : m.a().sdk().calls()) logins += call.kind == eng::SocialSdkCall::Login;
    EXPECT_EQ(logins, c.logins) << c.linked << c.loggedIn;
    EXPECT_EQ(m.current(), "mainMenu");
    EXPECT_FALSE(m.h().topAlert());
  }
}

TEST(LoadingScene, AFailedReLoginLaterSignsOutFromTheSceneOnScreen) {
  MenuApp m("loading-relogin-late", 5);
  m.storeAccount();
  m.ctx().database->setFacebookId("123");
  m.loadToMainMenu();  // nothing scripted: the SDK's login is still up
  m.a().go("settings");
  m.a().sdk().scriptLogin(Outcome::Cancel);
  m.h().frames(2);
  ASSERT_TRUE(m.alertIs("Error", "Could not login with Facebook."));
  EXPECT_EQ(m.h().engine().alerts().buttons(m.h().topAlert()), std::vector<std::string>{"Ok"});
  ASSERT_TRUE(m.h().pressAlert(1));
  m.h().frames(1);
  EXPECT_EQ(m.current(), "startScreen");
  EXPECT_FALSE(m.a().scenes().exists("settings"));
  EXPECT_FALSE(m.a().scenes().exists("mainMenu"));
  EXPECT_FALSE(m.ctx().database->getPlayerInformation());
  EXPECT_TRUE(m.server().waitForClientClose(0));
}
