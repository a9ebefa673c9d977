#include "ui/scroll_view.h"

#include <gtest/gtest.h>

#include "engine/testing/harness.h"

using namespace game;

namespace {

struct ViewFixture {
  eng::Harness h;
  std::shared_ptr<ScrollView> view;

  explicit ViewFixture(double contentHeight, ScrollViewOptions o = {}) {
    view = newScrollView(h.engine(), o);
    h.stage().root().insert(view);
    if (contentHeight > 0) {
      auto r = h.stage().newRect(view.get(), 0, 0, 480, contentHeight);
      r->anchorX = r->anchorY = 0;
    }
  }
  // Drags from y0 through the given points, one frame each, and lifts at the last.
  void drag(double y0, std::initializer_list<double> ys) {
    h.down(240, y0);
    double last = y0;
    for (double y : ys) h.move(240, last = y);
    h.up(240, last);
  }
};

}  // namespace

TEST(DragMotion, ZeroTimeStepCountsAsTenMs) {
  eng::Harness h;
  auto view = newScrollView(h.engine());
  DragMotion motion(h.engine(), Axis::Y, 0.01);
  motion.setTarget(view);
  motion.begin(100, h.now());
  motion.move(105, -1000, 1000);
  motion.sampleFrame(h.now());  // the same time as the touch-down
  EXPECT_DOUBLE_EQ(motion.velocity, 5.0 / 10.0);
  motion.stop();
}

TEST(DragMotion, FrictionPerFrameAndWholePixels) {
  eng::Harness h;
  auto view = newScrollView(h.engine());
  DragMotion motion(h.engine(), Axis::Y, 0.01);
  motion.setTarget(view);
  motion.velocity = 1.0;
  motion.release(0);
  motion.momentumFrame(25);  // a frame of 25 ms
  EXPECT_DOUBLE_EQ(motion.velocity, 0.9);
  EXPECT_EQ(view->y, std::floor(0.9 * 25));
  motion.momentumFrame(75);  // a long frame: friction still once, distance by its length
  EXPECT_DOUBLE_EQ(motion.velocity, 0.81);
  EXPECT_EQ(view->y, std::floor(22 + 0.81 * 50));
  motion.stop();
}

TEST(ScrollView, FlingPastTheLowerLimitSpringsBackToItIn400Ms) {
  ViewFixture f(1000);  // lower limit 320 - 1000 = -680
  f.view->y = -600;
  f.drag(300, {200, 100});
  EXPECT_EQ(f.view->y, -750);  // the second move started beyond the limit: half of it
  f.h.frames(1);                // the momentum frame that crosses nothing new but lies beyond
  ASSERT_LT(f.view->y, -680);
  double from = f.view->y;
  EXPECT_EQ(f.view->y, std::floor(f.view->y));
  EXPECT_TRUE(f.view->tween());
  EXPECT_EQ(f.view->velocity(), 0);
  EXPECT_FALSE(f.view->motion().coasting());
  f.h.advance(200);
  EXPECT_NEAR(f.view->y, from + (-680 - from) * 0.75, 1e-6);
  f.h.advance(200);
  EXPECT_EQ(f.view->y, -680);
  EXPECT_EQ(f.h.runtime().frameListenerCount(), 0u);
}

TEST(ScrollView, PastTopFollowsAtHalfAndSpringsBackToTop) {
  ViewFixture f(1000);
  f.h.down(240, 100);
  f.h.move(240, 140);
  EXPECT_EQ(f.view->y, 40);  // the move that crosses top is still whole
  f.h.move(240, 180);
  EXPECT_EQ(f.view->y, 60);
  f.h.up(240, 180);
  f.h.frames(1);
  EXPECT_GT(f.view->y, 0);
  f.h.advance(400);
  EXPECT_EQ(f.view->y, 0);
}

TEST(ScrollView, ShortContentMovesAtHalfAndAlwaysReturnsToTop) {
  ViewFixture f(100);  // lower limit 220 lies below top 0
  f.drag(80, {60, 40});
  EXPECT_EQ(f.view->y, -20);
  f.h.advance(500);
  EXPECT_EQ(f.view->y, 0);
}

TEST(ScrollView, TouchDuringSpringBackStopsItWhereItIs) {
  ViewFixture f(1000);
  f.drag(100, {160, 220});
  f.h.advance(100);
  ASSERT_TRUE(f.view->tween());
  f.h.down(240, 200);
  double held = f.view->y;
  f.h.advance(500);
  EXPECT_EQ(f.view->y, held);
  EXPECT_GT(held, 0);
  f.h.up(240, 200);
  f.h.advance(500);
  EXPECT_EQ(f.view->y, 0);
}

TEST(ScrollView, ChangeBottomMovesTheLowerLimitAtOnce) {
  ViewFixture f(1000);
  f.view->changeBottom(100);  // lower limit 320 - 1000 - 100
  EXPECT_EQ(f.view->lowerLimit(), -780);
  f.view->y = -780;
  f.drag(200, {150, 100});
  f.h.advance(600);
  EXPECT_EQ(f.view->y, -780);
}

TEST(ScrollView, SlowReleaseEndsAfterOneFrameOnAWholePixel) {
  ViewFixture f(1000);
  f.view->y = -100.5;
  f.h.down(240, 200);
  f.h.frames(2);
  f.h.up(240, 200);
  f.h.frames(1);
  EXPECT_EQ(f.view->y, -101);
  EXPECT_FALSE(f.view->motion().coasting());
  EXPECT_FALSE(f.view->tween());
}

TEST(ScrollView, ScrollBarSizeAndClamps) {
  {
    ViewFixture f(0, {.top = 20, .bottom = 0});
    f.view->addScrollBar();
    ASSERT_TRUE(f.view->scrollBar());
    EXPECT_EQ(f.view->scrollBar()->h, 0);
    EXPECT_FALSE(f.view->scrollBar()->isVisible);
    f.view->y = -500;
    f.view->moveScrollBar();
    EXPECT_EQ(f.view->scrollBar()->y, 25);  // 5 px below top
  }
  ViewFixture f(1000, {.top = 0, .bottom = 20});
  f.view->addScrollBar(10, 20, 30, 200);
  auto bar = f.view->scrollBar();
  double room = 300;
  double b = room * 1000 / (2000 - room);
  EXPECT_DOUBLE_EQ(bar->h, b);
  EXPECT_EQ(bar->w, 5);
  EXPECT_EQ(bar->cornerRadius, 2);
  EXPECT_EQ(bar->contentBounds().xMin, 472);
  EXPECT_EQ(bar->fill, eng::Color::rgb(10, 20, 30, 200));
  EXPECT_EQ(bar->parent(), &f.h.stage().root());  // directly above the view, not inside it
  for (double y : {0.0, -200.0, -5000.0, 300.0}) {
    f.view->y = y;
    f.view->moveScrollBar();
    EXPECT_GE(bar->y - b / 2, 5 - 1e-9) << y;
    EXPECT_LE(bar->y + b / 2, 320 - 20 - 5 + 1e-9) << y;
  }
  f.view->y = -200;
  f.view->moveScrollBar();
  EXPECT_DOUBLE_EQ(bar->y, 200 * b / 1000 + b / 2);
  // It shows while touched and fades after.
  f.h.advance(500);
  EXPECT_EQ(bar->alpha, 0);
  f.h.down(240, 200);
  f.h.advance(200);
  EXPECT_EQ(bar->alpha, 1);
  f.h.up(240, 200);
  f.h.advance(500);
  EXPECT_EQ(bar->alpha, 0);
}

TEST(ScrollView, CleanUpAndDestructionEndTheWork) {
  ViewFixture f(1000);
  f.view->addScrollBar();
  f.drag(100, {160, 220});
  f.h.frames(1);
  ASSERT_TRUE(f.view->tween());
  f.view->cleanUp();
  EXPECT_FALSE(f.view->tween());
  EXPECT_FALSE(f.view->scrollBar());
  EXPECT_EQ(f.h.stage().root().numChildren(), 1u);
  double held = f.view->y;
  f.h.advance(500);
  EXPECT_EQ(f.view->y, held);
  EXPECT_EQ(f.h.runtime().frameListenerCount(), 0u);

  // Dropped while coasting: nothing runs on it afterwards.
  ViewFixture g(1000);
  g.view->addScrollBar();
  g.view->y = -300;
  g.drag(200, {150, 100});
  ASSERT_TRUE(g.view->motion().coasting());
  g.view->removeSelf();
  g.view.reset();
  g.h.advance(600);
  EXPECT_EQ(g.h.runtime().frameListenerCount(), 0u);
  EXPECT_EQ(g.h.stage().root().numChildren(), 0u);  // the bar went with it
}

TEST(ScrollView, DestroyedTogetherWithTheGroupThatHoldsItAndItsBar) {
  eng::Harness h;
  std::weak_ptr<ScrollView> weakView;
  std::weak_ptr<eng::Rect> weakBar;
  {
    // A screen's view group that is never put on the stage and is simply dropped.
    auto screen = h.stage().newGroup();
    auto view = newScrollView(h.engine());
    screen->insert(view);
    auto r = h.stage().newRect(view.get(), 0, 0, 480, 1000);
    r->anchorX = r->anchorY = 0;
    view->addScrollBar();
    view->moveScrollBar();
    ASSERT_EQ(view->scrollBar()->parent(), screen.get());
    view->toFront();  // the screen brings the view back over its bar
    weakView = view;
    weakBar = view->scrollBar();
  }
  EXPECT_TRUE(weakView.expired());
  EXPECT_TRUE(weakBar.expired());
  h.advance(500);
}
