// The back key of a screen: consumed from install on, acted on once armed at the next frame, once.
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/testing/harness.h"
#include "ui/back_key.h"

namespace {

// Posts the release alone and runs no frame, so a test can put two releases into the same frame.
void release(eng::Harness& h) { h.engine().postKey("back", eng::KeyPhase::Up); }

TEST(BackKey, ActsOnlyOnceArmedAtTheNextFrameAndThenDisarms) {
  eng::Harness h;
  int below = 0, calls = 0;
  // Counts the back events that get past the key; a count above zero also makes the listener
  // report the event as handled.
  h.engine().keys().addListener([&](const eng::KeyEvent& e) { return e.keyName == "back" && ++below; });
  game::BackKey key(h.engine());
  key.install([&] { ++calls; });
  h.key();
  h.frames(2);
  EXPECT_EQ(calls, 0) << "not armed yet";
  EXPECT_EQ(below, 0) << "consumed from install on";
  key.arm();
  release(h);
  release(h);
  h.frames(1);
  // Kept before more frames run, to tell an action at the very next frame from one a frame later.
  const int afterOne = calls;
  h.frames(2);
  EXPECT_EQ(afterOne, 0) << "at the frame after the release, not with it";
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(key.armed());
  h.key();
  h.frames(2);
  EXPECT_EQ(calls, 1) << "a second release before the screen has gone does nothing";
  key.remove();
  h.key();
  EXPECT_EQ(below, 2) << "down and up reach the next listener once removed";
}

TEST(BackKey, WithThePredicateARemoveDropsThePendingStep) {
  eng::Harness h;
  bool armed = true;
  int calls = 0;
  game::BackKey key(h.engine());
  // The caller's flag takes the place of arm(). It stays true after the first step, so the later
  // release would act again were it not for remove().
  key.install([&] { return armed; }, [&] { ++calls; });
  release(h);
  release(h);
  h.frames(3);
  EXPECT_EQ(calls, 1) << "two releases in one frame act once";
  release(h);
  h.frames(1);
  key.remove();
  h.frames(2);
  EXPECT_EQ(calls, 1) << "removed before its frame";
  key.install([&] { return armed; }, [&] { ++calls; });
  // Changed after the install, so the key has to ask the predicate again rather than rely on its
  // value at install time.
  armed = false;
  release(h);
  h.frames(2);
  EXPECT_EQ(calls, 1) << "the screen is not armed";
}

}  // namespace
