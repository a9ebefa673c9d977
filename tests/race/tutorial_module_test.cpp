// The first-race hints on a racer placed at chosen x: zone bounds, each hint's count, the taps
// that release each hint, the reveals and the end.
#include <gtest/gtest.h>

#include "engine/core/runtime.h"
#include "race/game_play.h"
#include "race/racer_rig.h"
#include "race/tutorial_module.h"

namespace {

using game::TutorialModule;

// Puts a racer at a chosen x and runs the tutorial's update by hand, so that a zone can be entered
// without racing to it. Callbacks count the reveals and the end, while time passes only when a
// test runs frames or milliseconds on the rig. Hints have a limited number of showings and stay
// spent within one HintRig, so the order of calls matters in the longer tests, and the tables of
// bounds take a new rig per case. The last test checks the race volume on its own, without a rig.
struct HintRig {
  HintRig() {
    rig.app.config->tutorial = true;
    rig.floor(0, 5000, game::ElementFlags::kMapElement);
    racer = rig.add(1, true);
    hints.init(rig.engine().stage().root(), rig.physics());
    hints.setFunctions([this] { ++jumpReveals; }, [this] { ++powerUpReveals; });
  }
  void at(double x) {
    rig.place(*racer, {x, racertest::RacerRig::kStandY});
    hints.update(*racer);
  }
  racertest::RacerRig rig;
  std::shared_ptr<game::Player> racer;
  int jumpReveals = 0, powerUpReveals = 0, leaves = 0;
  // Declared last: its initializer needs the built rig, and it is destroyed before the rig and the
  // counters that its callbacks use.
  TutorialModule hints{rig.engine(), [this] { ++leaves; }};
};

TEST(TutorialHints, ZoneBoundsAreExcludedAndEachHintShowsItsCount) {
  HintRig h;
  h.at(599);
  EXPECT_EQ(h.jumpReveals, 0);
  h.at(601);
  EXPECT_EQ(h.jumpReveals, 1);
  // Both outer bounds are tried before 741, because the first jump hint shows once and would
  // otherwise be spent already.
  h.at(740);
  EXPECT_EQ(h.hints.activeHint(), TutorialModule::kNone);
  h.at(800);
  EXPECT_EQ(h.hints.activeHint(), TutorialModule::kNone);
  h.at(741);
  EXPECT_EQ(h.hints.activeHint(), TutorialModule::kFirstJump);
  EXPECT_TRUE(h.rig.physics().paused());
  EXPECT_FALSE(h.hints.puButtonClicked()) << "the power-up tap does not release a jump hint";
  EXPECT_TRUE(h.hints.jumpButtonClicked());
  EXPECT_FALSE(h.rig.physics().paused());
  h.at(760);
  EXPECT_EQ(h.hints.activeHint(), TutorialModule::kNone) << "the first jump hint shows once";

  // The second jump hint: again only more than 300 ms after its dismissal, and twice at most.
  h.at(2270);
  EXPECT_EQ(h.hints.activeHint(), TutorialModule::kSecondJump);
  EXPECT_TRUE(h.hints.jumpButtonClicked());
  // 250 ms is still too soon and the next 100 ms make 350, past the limit of 300. The later wait
  // of 400 ms shows that the count, not the time, holds back a third showing.
  h.rig.runFor(250);
  h.at(2270);
  EXPECT_EQ(h.hints.activeHint(), TutorialModule::kNone);
  h.rig.runFor(100);
  h.at(2270);
  EXPECT_EQ(h.hints.activeHint(), TutorialModule::kSecondJump);
  EXPECT_EQ(h.hints.secondHintCount(), 2);
  EXPECT_TRUE(h.hints.jumpButtonClicked());
  h.rig.runFor(400);
  h.at(2270);
  EXPECT_EQ(h.hints.activeHint(), TutorialModule::kNone) << "never a third time";

  h.at(3501);
  EXPECT_EQ(h.powerUpReveals, 1);
  h.at(3700);
  EXPECT_EQ(h.hints.activeHint(), TutorialModule::kPowerUpHint);
  EXPECT_DOUBLE_EQ(h.hints.arrow()->anchorX, 0) << "the arrow stands over the power-up button";
  EXPECT_FALSE(h.hints.jumpButtonClicked());
  EXPECT_TRUE(h.hints.puButtonClicked());
  h.at(3750);
  EXPECT_EQ(h.hints.activeHint(), TutorialModule::kNone);

  h.at(4301);
  // A second update past 4300 must not time a second end: 1450 ms are too few, 1550 give one
  // leave, and 3000 more add none.
  h.at(4400);
  h.rig.runFor(1450);
  EXPECT_EQ(h.leaves, 0);
  h.rig.runFor(100);
  EXPECT_EQ(h.leaves, 1) << "1500 ms after x 4300, once";
  h.rig.runFor(3000);
  EXPECT_EQ(h.leaves, 1);
}

TEST(TutorialHints, CleaningEndsTheBobbingAndThePendingEnd) {
  HintRig h;
  h.at(741);
  ASSERT_EQ(h.hints.activeHint(), TutorialModule::kFirstJump);
  h.rig.runFor(300);
  const double y = h.hints.arrow()->y;
  EXPECT_GT(y, 220) << "the arrow bobs";
  h.hints.clean();
  h.rig.runFor(600);
  EXPECT_DOUBLE_EQ(h.hints.arrow()->y, y);
  h.hints.jumpButtonClicked();
  h.at(4301);
  // The end was timed after the first clean, so this second call has to cancel it; the 2000 ms
  // that follow would have covered the 1500 ms wait.
  h.hints.clean();
  h.rig.runFor(2000);
  EXPECT_EQ(h.leaves, 0);
}

// Each zone's bounds from inside and outside, on a fresh tutorial each time (each hint shows a
// limited number of times).
TEST(TutorialHints, EachZoneHoldsStrictlyBetweenItsBounds) {
  struct Case {
    double x;
    int hint;
  };
  const Case cases[] = {
      {740, TutorialModule::kNone},         {741, TutorialModule::kFirstJump},
      {799, TutorialModule::kFirstJump},    {800, TutorialModule::kNone},
      {2260, TutorialModule::kNone},        {2261, TutorialModule::kSecondJump},
      {2289, TutorialModule::kSecondJump},  {2290, TutorialModule::kNone},
      {3650, TutorialModule::kNone},        {3651, TutorialModule::kPowerUpHint},
      {3799, TutorialModule::kPowerUpHint}, {3800, TutorialModule::kNone},
  };
  for (const Case& c : cases) {
    HintRig h;
    h.at(c.x);
    EXPECT_EQ(h.hints.activeHint(), c.hint) << "at x " << c.x;
  }
}

TEST(TutorialHints, TheRevealsComePast600And3500AndTheEnd1500msPast4300) {
  struct Case {
    double x;
    int jumpReveals, powerUpReveals;
  };
  // A racer placed straight at 3501 gets both reveals, so they depend on being past a bound and
  // not on having been seen before it.
  for (Case c : {Case{600, 0, 0}, Case{601, 1, 0}, Case{3500, 1, 0}, Case{3501, 1, 1}}) {
    HintRig h;
    h.at(c.x);
    EXPECT_EQ(h.jumpReveals, c.jumpReveals) << "at x " << c.x;
    EXPECT_EQ(h.powerUpReveals, c.powerUpReveals) << "at x " << c.x;
  }
  {
    HintRig h;
    h.at(4300);
    h.rig.runFor(3000);
    EXPECT_EQ(h.leaves, 0) << "x 4300 is not past the end";
  }
  HintRig h;
  h.at(4301);
  // The loop stops one frame short of 1500 ms. With frames of about 33.3 ms that is after 44
  // frames, at 1466.7, and the next one reaches 1500. The 1e-6 keeps rounding errors from adding a
  // frame.
  const double at = h.rig.now();
  while (h.rig.now() + 1e-6 < at + 1500 - eng::Runtime::kFrameMs) h.rig.frames(1);
  EXPECT_EQ(h.leaves, 0) << "a frame before 1500 ms";
  h.rig.frames(1);
  EXPECT_EQ(h.leaves, 1) << "at 1500 ms";
}

// The second jump hint comes back only more than 300 ms after its dismissal: not in the frame
// before 300 ms, in the frame after.
TEST(TutorialHints, TheSecondJumpHintReturnsOnlyMoreThan300msAfterItsDismissal) {
  HintRig h;
  h.at(2270);
  ASSERT_EQ(h.hints.activeHint(), TutorialModule::kSecondJump);
  ASSERT_TRUE(h.hints.jumpButtonClicked());
  const double dismissed = h.rig.now();
  while (h.rig.now() + 1e-6 < dismissed + 300 - eng::Runtime::kFrameMs) h.rig.frames(1);
  h.at(2270);
  EXPECT_EQ(h.hints.activeHint(), TutorialModule::kNone) << "a frame before 300 ms after the dismissal";
  // Two frames, because the first lands on 300 ms itself and the hint needs more than that; the
  // second reaches about 333.
  h.rig.frames(2);
  h.at(2270);
  EXPECT_EQ(h.hints.activeHint(), TutorialModule::kSecondJump) << "a frame after";
}

TEST(TutorialHints, TheArrowBobsFrom220To240AndBackEvery500ms) {
  HintRig h;
  h.at(741);
  ASSERT_EQ(h.hints.activeHint(), TutorialModule::kFirstJump);
  const double shown = h.rig.now();
  auto* arrow = h.hints.arrow();
  EXPECT_EQ(arrow->y, 220);
  EXPECT_EQ(arrow->alpha, 1);
  struct Case {
    double ms, y;
  };
  // The arrow covers 20 px in 500 ms, about 1.3 px per frame. A check can come up to a frame late,
  // as at 250 ms, which the tolerance of 1.5 allows.
  for (Case c : {Case{250, 230}, Case{500, 240}, Case{750, 230}, Case{1000, 220}, Case{1500, 240}}) {
    while (h.rig.now() + 1e-6 < shown + c.ms) h.rig.frames(1);
    EXPECT_NEAR(arrow->y, c.y, 1.5) << c.ms << " ms after the hint";
  }
}

TEST(RaceVolume, ByDistanceFromThePlayer) {
  struct Case {
    double d, volume;
  };
  // A bound belongs to the quieter band: 479 is still 0.9 and 480 already 0.7. Both argument
  // orders are tried, so the sign of the distance must not matter.
  for (Case c : {Case{0, 0.9}, Case{479, 0.9}, Case{480, 0.7}, Case{500, 0.7}, Case{959, 0.7}, Case{960, 0.4},
                 Case{1919, 0.4}, Case{1920, 0}, Case{2000, 0}}) {
    EXPECT_DOUBLE_EQ(game::GamePlay::volumeByDistance(1000, 1000 + c.d), c.volume) << c.d;
    EXPECT_DOUBLE_EQ(game::GamePlay::volumeByDistance(1000 + c.d, 1000), c.volume) << c.d;
  }
}

}  // namespace
