// The update screen (a dead end that opens the store page) and the help pages (four pages, the
// Next slide, the back key).
#include <gtest/gtest.h>

#include "support/slide_watch.h"

#include "context/sign_out.h"
#include "scenes/entry/menu_fixture.h"
#include "scenes/entry/tutorial.h"

using namespace game;
using twtest::MenuApp;

TEST(UpdateScene, EveryPressOpensThePlatformsStorePageAndTheBackKeyIsIgnored) {
  for (const bool android : {false, true}) {
    MenuApp m("update", 40);
    m.ctx().globals.isAndroid = android;
    m.a().go("updateScene");
    m.backRelease();  // before arming
    m.h().frames(2);
    EXPECT_EQ(m.current(), "updateScene");
    m.h().advance(250);
    m.backRelease();  // after
    m.h().frames(2);
    m.backRelease();
    m.h().frames(2);
    EXPECT_EQ(m.current(), "updateScene");
    for (int i = 0; i < 3; ++i) m.tap("updateButton");
    const auto& urls = m.h().engine().system().openedURLs();
    const std::string link = android ? m.ctx().config->storeLinkAndroid : m.ctx().config->storeLinkIOS;
    EXPECT_EQ(urls, std::vector<std::string>(3, link)) << android;
    EXPECT_EQ(m.current(), "updateScene");
    EXPECT_TRUE(m.a().showsText(m.l("NewerVersion")));
    if (!android) m.a().shot("updateScene");
  }
}

namespace {

void toHelp(MenuApp& m) {
  m.storeAccount();
  m.loadToMainMenu();
  m.a().go("settings");
  m.h().advance(250);
  m.tap("helpButton");
  ASSERT_EQ(m.current(), "tutorial");
  EXPECT_TRUE(m.a().logged("settings - goto tutorial"));
  m.h().advance(250);
}

Tutorial& help(MenuApp& m) { return *dynamic_cast<Tutorial*>(m.a().scenes().get("tutorial")); }

}  // namespace

TEST(Tutorial, NextSlidesOnePageIn300msAndIgnoresPressesMeanwhile) {
  MenuApp m("help-next", 41);
  toHelp(m);
  auto* pages = m.h().find("pages");
  ASSERT_NE(pages, nullptr);
  EXPECT_EQ(pages->x, 0);
  EXPECT_EQ(m.h().findAs<eng::Text>("pageTitle1")->y + pages->y, 40);
  m.a().shot("tutorial-page1");
  m.tap("nextButton");
  m.tap("nextButton");  // within 100 ms: ignored
  EXPECT_EQ(help(m).page(), 2);
  m.h().advance(100);
  EXPECT_GT(pages->x, -480);
  m.h().advance(250);
  EXPECT_EQ(pages->x, -480) << "one page, not two";
  m.a().shot("tutorial-page2");
  for (int page = 3; page <= 4; ++page) {
    m.tap("nextButton");
    m.h().advance(350);
    EXPECT_EQ(help(m).page(), page);
    EXPECT_EQ(pages->x, -480 * (page - 1));
    m.a().shot("tutorial-page" + std::to_string(page));
  }
  m.tap("nextButton");  // the fourth: back to settings, not a fifth page
  EXPECT_EQ(m.current(), "settings");
  EXPECT_FALSE(m.a().scenes().exists("tutorial"));
}

TEST(Tutorial, APageSlides480PxIn300msInEqualSteps) {
  MenuApp m("help-slide", 42);
  toHelp(m);
  auto* pages = m.h().find("pages");
  ASSERT_NE(pages, nullptr);
  m.tap("nextButton");
  const twtest::Slide slide = twtest::watchSlideX(m.h(), *pages);
  EXPECT_DOUBLE_EQ(slide.to, -480);
  // Over 300 ms: nine frames of 53.3 px (the tap's own frame may have made the first).
  const size_t frames = slide.steps.size() + (slide.from < 0 ? 1 : 0);
  EXPECT_EQ(frames, 9u);
  for (double step : slide.steps) EXPECT_NEAR(step, -480 * eng::Runtime::kFrameMs / 300, 0.01);
}

TEST(Tutorial, TheBackKeyOnAnyPageLeadsToANewSettings) {
  MenuApp m("help-back", 42);
  toHelp(m);
  m.tap("nextButton");
  m.h().advance(350);
  ASSERT_EQ(help(m).page(), 2);
  m.backRelease();
  m.h().frames(2);
  EXPECT_EQ(m.current(), "settings");
  EXPECT_FALSE(m.a().scenes().exists("tutorial"));
  // A new visit starts on page 1.
  m.h().advance(250);
  m.tap("helpButton");
  EXPECT_EQ(help(m).page(), 1);
  EXPECT_EQ(m.h().find("pages")->x, 0);
}

// What a visit starts ends with it: the bar, the slide and the roll stop when their scene is left.
TEST(MenuScenes, LeavingEndsTheVisitsTweensAndTimers) {
  MenuApp m("menus-leave", 43);
  m.storeAccount();
  auto& tweens = m.h().engine().tweens();
  // Help pages: left by the back key in the middle of a slide.
  m.loadToMainMenu();
  m.a().go("settings");
  m.h().advance(250);
  m.tap("helpButton");
  m.h().advance(250);
  m.tap("nextButton");
  ASSERT_GT(tweens.count(), 0u);
  m.backRelease();
  m.h().frames(3);
  ASSERT_EQ(m.current(), "settings");
  EXPECT_EQ(tweens.count(), 0u) << "the slide";
  // Settings: left in the middle of the credits roll.
  m.h().advance(5100);
  ASSERT_GT(tweens.count(), 0u);
  const double y = m.h().find("creditsList")->y;
  m.tap("homeButton");
  ASSERT_EQ(m.current(), "mainMenu");
  m.h().frames(1);
  EXPECT_EQ(tweens.count(), 0u) << "the roll";
  EXPECT_LT(y, -10);
  // Loading: left by a sign-out while the bar grows; nothing of its visit fires afterwards.
  signOutToStart(m.ctx());
  m.storeAccount();
  m.enterLoading();
  ASSERT_GT(tweens.count(), 0u);
  signOutToStart(m.ctx());
  m.h().frames(1);  // a cancelled tween leaves the running set at the next frame
  EXPECT_EQ(tweens.count(), 0u) << "the bar";
  m.h().advance(2000);
  EXPECT_EQ(m.current(), "startScreen");
  EXPECT_FALSE(m.a().scenes().exists("mainMenu"));
}
