#include <gtest/gtest.h>

#include "engine/testing/harness.h"
#include "ui/touch_focus.h"

using namespace eng;

TEST(TouchFocus, FollowsOneTouchAndGivesBackOnlyItsOwnFocus) {
  Harness h;
  Stage& stage = h.stage();
  auto a = stage.newRect(&stage.root(), 100, 100, 50, 50);
  auto b = stage.newRect(&stage.root(), 300, 100, 50, 50);
  game::TouchFocus focusA(*a), focusB(*b);
  TouchEvent began{7, TouchPhase::Began, 100, 100};
  focusA.take(began);
  EXPECT_TRUE(focusA.held());
  EXPECT_EQ(stage.focusOf(7), a.get());
  EXPECT_TRUE(focusA.follows(TouchEvent{7, TouchPhase::Moved, 120, 100}));
  EXPECT_FALSE(focusA.follows(TouchEvent{8, TouchPhase::Moved, 120, 100}));  // another finger
  // Another control took the same touch's focus meanwhile: releasing leaves theirs alone.
  focusB.take(began);
  focusA.release();
  EXPECT_FALSE(focusA.held());
  EXPECT_FALSE(focusA.follows(TouchEvent{7, TouchPhase::Ended, 120, 100}));
  EXPECT_EQ(stage.focusOf(7), b.get());
  // Released after its control left the stage, and twice: harmless, and the focus is free.
  b->removeSelf();
  focusB.release();
  focusB.release();
  EXPECT_EQ(stage.focusOf(7), nullptr);
}
