/*
 * Checks the loading spinner by stepping simulated time: it is built hidden and without a timer,
 * starting it shows the group and turns the image in fixed steps, and stopping it hides the group
 * and drops the timer. Timers are counted before and after, so a leaked or doubled one shows up.
 */
#include "ui/loading_animation.h"

#include <gtest/gtest.h>

#include "engine/testing/harness.h"

using namespace game;

TEST(LoadingAnimation, HiddenAndStillUntilStarted) {
  eng::Harness h;
  auto spinner = newLoadingAnimation(h.engine());
  EXPECT_EQ(spinner->displayGroup->x, 240);
  EXPECT_EQ(spinner->displayGroup->y, 160);
  EXPECT_EQ(spinner->loadingAnimation->path(), "images/gui/loading/loader.png");
  EXPECT_EQ(spinner->loadingAnimation->width(), 40);
  EXPECT_EQ(spinner->loadingAnimation->height(), 40);
  spinner->displayGroup->x = 100;
  h.stage().root().insert(spinner->displayGroup);
  // Had a timer been running since creation, 500 ms would have given five turns of 45 degrees.
  h.advance(500);
  EXPECT_FALSE(spinner->displayGroup->isVisible);
  EXPECT_FALSE(spinner->rotateTimer());
  EXPECT_EQ(spinner->loadingAnimation->rotation, 0);
  // Its image turns about its own centre: centred on the group's origin.
  auto b = spinner->loadingAnimation->contentBounds();
  // The group was moved to x 100 and the image is 40 wide, so its edges lie at 100 - 20 and 100 +
  // 20.
  EXPECT_EQ(b.xMin, 80);
  EXPECT_EQ(b.xMax, 120);
}

TEST(LoadingAnimation, TurnsFortyFiveDegreesEveryHundredMs) {
  eng::Harness h;
  auto spinner = newLoadingAnimation(h.engine());
  spinner->startLoader();
  EXPECT_TRUE(spinner->displayGroup->isVisible);
  // The eighth turn gives 360, not 0: the angle adds up and is not wrapped after a full circle.
  for (int tick = 1; tick <= 8; ++tick) {
    h.advance(100);
    EXPECT_EQ(spinner->loadingAnimation->rotation, 45.0 * tick) << "tick " << tick;
  }
}

TEST(LoadingAnimation, StopKeepsTheAngleAndRestartGoesOn) {
  eng::Harness h;
  auto spinner = newLoadingAnimation(h.engine());
  size_t before = h.runtime().timers().count();
  spinner->startLoader();
  h.advance(300);
  ASSERT_EQ(spinner->loadingAnimation->rotation, 135);
  spinner->stopLoader();
  EXPECT_FALSE(spinner->displayGroup->isVisible);
  EXPECT_FALSE(spinner->rotateTimer());
  EXPECT_EQ(h.runtime().timers().count(), before);
  h.advance(500);
  EXPECT_EQ(spinner->loadingAnimation->rotation, 135);

  spinner->stopLoader();  // stopping a stopped spinner changes nothing
  EXPECT_FALSE(spinner->displayGroup->isVisible);

  spinner->startLoader();
  spinner->startLoader();  // a running spinner restarted keeps one timer
  EXPECT_EQ(h.runtime().timers().count(), before + 1);
  h.advance(100);
  // One timer adds one step to the kept 135; two timers would have given 225.
  EXPECT_EQ(spinner->loadingAnimation->rotation, 180);
}

TEST(LoadingAnimation, DestroyingARunningSpinnerCancelsItsTimer) {
  eng::Harness h;
  size_t before = h.runtime().timers().count();
  auto spinner = newLoadingAnimation(h.engine());
  // A weak pointer, so that the test itself does not keep the image alive.
  std::weak_ptr<eng::Image> image = spinner->loadingAnimation;
  spinner->startLoader();
  h.advance(100);
  spinner.reset();
  EXPECT_EQ(h.runtime().timers().count(), before);
  h.advance(300);  // nothing fires on the freed spinner
  EXPECT_TRUE(image.expired());
}
