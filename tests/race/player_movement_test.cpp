// The racer's movement on the rig's track: acceleration to top speed, jumping, the surfaces
// (bounce, ice, slides, mud), the air check and the run animation's time scale.
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "race/racer_rig.h"

namespace {

using game::ElementFlags::kBoost;
using game::ElementFlags::kBoost2;
using game::ElementFlags::kBounce;
using game::ElementFlags::kMapElement;
using game::ElementFlags::kSlow;
using racertest::RacerRig;

struct Sample {
  double t, vx;
};

// Runs a race from standstill and records the speed at each tick. The first acceleration step only
// sets the starting time, so the speed is 0 at the first tick and 100 at the second. The 900 ms to
// top speed therefore count from the first tick, not from the start of the rig.
TEST(RacerMovement, ReachesTopSpeedAboutNineTenthsOfASecondAfterTheFirstTickAndHoldsIt) {
  RacerRig rig;
  rig.floor(0, 3200, kMapElement);
  auto racer = rig.add(1, true);
  std::vector<Sample> ticks;
  rig.startTick([&] { ticks.push_back({rig.now(), racer->velocity().x}); });
  rig.runFor(3000);
  ASSERT_GE(ticks.size(), 20u);
  const double first = ticks[0].t;
  EXPECT_DOUBLE_EQ(ticks[0].vx, 0) << "the first step adds nothing";
  EXPECT_NEAR(ticks[1].vx, 100, 0.5) << "well below 70 px/s: four steps of 25";
  // The first tick at which the racer runs at 350.
  auto top = std::find_if(ticks.begin(), ticks.end(), [](const Sample& s) { return s.vx >= 349.5; });
  ASSERT_NE(top, ticks.end());
  EXPECT_NEAR(top->t - first, 900, 1);
  // Walks from the first tick at top speed to the last, so an overshoot that later settles or a
  // dip below 350 fails as well.
  for (auto it = top; it != ticks.end(); ++it) EXPECT_NEAR(it->vx, 350, 1) << "at " << it->t;
  EXPECT_NEAR(racer->velocity().x, 350, 1) << "between ticks too";
}

// The jump multiplies the running speed by 0.7: 350 x 0.7 = 245, and the ghost body has to get the
// same speed or it would drift away from the shown racer.
TEST(RacerMovement, AJumpFromFullSpeedLeavesAtSevenTenthsAndPeaksBetween55And75PxUp) {
  RacerRig rig;
  auto racer = rig.runningRacer(3200, 1500);
  ASSERT_NEAR(racer->velocity().x, 350, 1);
  ASSERT_TRUE(racer->canJump());
  const double groundY = racer->position().y;
  racer->jump();
  racer->onGround = false;  // as the race scene does after a jump
  EXPECT_NEAR(racer->velocity().x, 245, 0.01);
  EXPECT_NEAR(rig.physics().velocityPxPerS(racer->ghostBody()).x, 245, 0.01) << "the ghost jumps too";
  EXPECT_FALSE(racer->canJump());
  double peak = groundY;
  // Three frames make 100 ms, so 45 frames cover 1.5 s of flight. Height grows as y falls, which
  // is why the peak is the smallest y seen.
  for (int i = 0; i < 45; ++i) {
    rig.frames(1);
    peak = std::min(peak, racer->position().y);
  }
  EXPECT_GE(groundY - peak, 55);
  EXPECT_LE(groundY - peak, 75);
  rig.runFor(1000);
  EXPECT_NEAR(racer->position().y, groundY, 1) << "back on the ground";
  EXPECT_TRUE(racer->onGround);
}

// The factor depends on speed and surface: 60 is slow enough to stay 60, 300 on normal ground
// becomes 300 x 0.7 = 210, and 300 on mud becomes 300 x 0.8 = 240.
TEST(RacerMovement, JumpKeepsASlowSpeedAndTakesEightTenthsFromMud) {
  struct Case {
    double vx;
    uint32_t surface;
    double expected;
  };
  for (Case c : {Case{60, kMapElement, 60}, Case{300, kMapElement, 210}, Case{300, kMapElement | kSlow, 240}}) {
    RacerRig rig;
    rig.floor(0, 1600, c.surface);
    auto racer = rig.add(1, true);
    rig.frames(1);
    racer->accelerate();
    rig.frames(3);  // standing: the contacts began again as the body turned dynamic
    // The speed is set right before the jump with no frame between, so neither friction nor an
    // acceleration step can shift the value the factor is applied to.
    rig.physics().setVelocityPxPerS(racer->body(), {c.vx, 0});
    racer->jump();
    EXPECT_NEAR(racer->velocity().x, c.expected, 0.01) << c.vx;
  }
}

// A bounce reverses the fall and multiplies it by 1.3, so 400 down becomes 520 up. The 50 px/s
// across becomes 50 x 0.7 = 35.
TEST(RacerMovement, ADropOntoABounceTileAt400TurnsToMinus520InTheContactHandler) {
  RacerRig rig;
  rig.floor(0, 1600, kMapElement | kBounce);
  auto racer = rig.add(1, true, {1, 1, 1, 1}, 0, 200);
  // Falling at 400 px/s, the feet just touching the tile: the contact begins in the next step.
  rig.place(*racer, {400, RacerRig::kStandY - 0.01}, {50, 400});
  // The ghost is a body of its own and needs the same fall speed, since it is expected to leave
  // the tile at -520 too.
  rig.physics().setVelocityPxPerS(racer->ghostBody(), {50, 400});
  rig.frames(1);
  EXPECT_NEAR(racer->velocity().y, -520, 0.01);
  EXPECT_NEAR(racer->velocity().x, 35, 0.01) << "horizontal speed x 0.7 for a hard landing";
  EXPECT_NEAR(rig.physics().velocityPxPerS(racer->ghostBody()).y, -520, 0.01);
  EXPECT_EQ(racer->surfaceKind(), game::Player::kNormal);
}

// Three landings show the limits of the rule. 400 gives 400 x 1.3 = 520; 600 would give 780 but is
// capped at 700; 80 gives 104 and counts as a soft landing, so the speed across stays 100 instead
// of dropping to 70.
TEST(RacerMovement, BounceRule) {
  struct Case {
    double vy, vx, outVy, outVx;
  };
  for (Case c : {Case{400, 100, -520, 70}, Case{600, 100, -700, 70}, Case{80, 100, -104, 100}}) {
    RacerRig rig;
    rig.floor(0, 1600, kMapElement | kBounce);
    auto racer = rig.add(1, true);
    rig.place(*racer, {400, RacerRig::kStandY - 0.01}, {c.vx, c.vy});
    rig.frames(1);
    EXPECT_NEAR(racer->velocity().y, c.outVy, 0.01) << c.vy;
    EXPECT_NEAR(racer->velocity().x, c.outVx, 0.01) << c.vy;
  }
}

// Runs a racer at top speed over `count` tiles of a surface starting at x 1200, then normal
// ground, sampling its speed every frame.
struct Stretch {
  // Samples taken on the run-up before x 1200 go into neither list.
  std::vector<Sample> onSurface, after;
  double topSpeed = 0;
};

Stretch runOver(uint32_t surface, int count) {
  RacerRig rig;
  const double end = 1200 + count * RacerRig::kTile;
  rig.floor(0, 1200, kMapElement);
  rig.floor(1200, end, kMapElement | surface);
  rig.floor(end, end + 4000, kMapElement);
  auto racer = rig.add(1, true);
  rig.startTick();
  Stretch s;
  // The clock limit ends the run when a racer gets stuck, so a broken surface fails the
  // expectations instead of hanging the test. The 1500 px after the surface give the speed time to
  // return to normal.
  while (racer->position().x < end + 1500 && rig.now() < 20000) {
    rig.frames(1);
    const double x = racer->position().x;
    if (x > 1200 && x < end) s.onSurface.push_back({rig.now(), racer->velocity().x});
    if (x >= end) s.after.push_back({rig.now(), racer->velocity().x});
  }
  s.topSpeed = racer->topSpeedX();
  return s;
}

// An empty list gives -1e9, which would pass any upper limit, so callers also check that the
// surface was sampled at all.
double maxOf(const std::vector<Sample>& v) {
  double m = -1e9;
  for (const Sample& s : v) m = std::max(m, s.vx);
  return m;
}

// One sample within 1 px/s is enough, because a speed between two surface steps may last only a
// few frames. An empty list gives false.
bool reached(const std::vector<Sample>& v, double speed) {
  return std::any_of(v.begin(), v.end(), [&](const Sample& s) { return std::abs(s.vx - speed) < 1; });
}

// Ice multiplies the speed by 1.3 tile by tile: 350 becomes 455, and the next tile would make it
// 591.5 but the cap holds it at 525. The racer's own top speed stays 350, which is what lets the
// acceleration step bring it back on normal ground.
TEST(RacerMovement, IceRaisesTheSpeedByAThirdUpTo525AndNormalGroundBringsItBack) {
  Stretch s = runOver(kBoost, 4);
  ASSERT_FALSE(s.onSurface.empty());
  EXPECT_TRUE(reached(s.onSurface, 455)) << "350 x 1.3 on the first ice tile";
  EXPECT_TRUE(reached(s.onSurface, 525)) << "capped on the next";
  EXPECT_LE(maxOf(s.onSurface), 525.5);
  EXPECT_DOUBLE_EQ(s.topSpeed, 350);
  ASSERT_FALSE(s.after.empty());
  EXPECT_GT(s.after.front().vx, 450) << "the ice speed is carried onto normal ground";
  EXPECT_NEAR(s.after.back().vx, 350, 1) << "the acceleration step brings it down";
}

// Slides use a factor of 1.5: 350 becomes 525, and then 787.5 is cut to the cap of 700.
TEST(RacerMovement, SlidesRaiseTheSpeedByHalfUpTo700WithTopSpeedStill350) {
  Stretch s = runOver(kBoost2, 4);
  EXPECT_TRUE(reached(s.onSurface, 525));
  EXPECT_TRUE(reached(s.onSurface, 700));
  EXPECT_LE(maxOf(s.onSurface), 700.5);
  EXPECT_DOUBLE_EQ(s.topSpeed, 350);
  EXPECT_NEAR(s.after.back().vx, 350, 1);
}

// Steps of 0.8 alone would take 350 to 280, 224, 179 and 143, and the next one, 115, is lifted to
// the floor of 140. Eight tiles leave room to see the floor reached and then held.
TEST(RacerMovement, MudSlowsToItsFloorAndHoldsIt) {
  Stretch s = runOver(kSlow, 8);
  EXPECT_TRUE(reached(s.onSurface, 280)) << "350 x 0.8";
  EXPECT_TRUE(reached(s.onSurface, 140));
  for (const Sample& v : s.onSurface) EXPECT_GE(v.vx, 139.5);
  EXPECT_NEAR(s.onSurface.back().vx, 140, 1) << "held at the floor";
  EXPECT_NEAR(s.after.back().vx, 350, 1);
}

TEST(RacerMovement, OnAirTheAccelerationStepCountsFourTenths) {
  RacerRig rig;
  auto racer = rig.add(1, true, {1, 1, 1, 1}, 0, 0);
  // The first step adds no speed and only starts the clock for the second one.
  racer->accelerate();
  // Cleared by hand so that the second step counts as one in the air: 100 ms on the ground would
  // add 100, and 0.4 of that is 40.
  racer->onGround = false;
  rig.frames(3);  // 100 ms
  racer->accelerate();
  EXPECT_NEAR(racer->velocity().x, 40, 0.01);
}

TEST(RacerMovement, LeavingTheGroundShowsTheAirPoseAfter300msAndLandingResumes) {
  RacerRig rig;
  rig.floor(0, 800, kMapElement);
  // The second floor starts 80 px on and lies 60 px lower, so the racer is still falling when the
  // 300 ms check runs and lands soon after it.
  rig.floor(880, 4000, kMapElement, RacerRig::kFloorTop + 60);
  auto racer = rig.add(1, true);
  rig.startTick();
  while (racer->position().x < 820) rig.frames(1);
  EXPECT_TRUE(racer->onGround) << "the check waits 300 ms";
  EXPECT_FALSE(racer->spriteIsInAir());
  rig.runFor(340);
  EXPECT_FALSE(racer->onGround);
  EXPECT_TRUE(racer->spriteIsInAir());
  EXPECT_FALSE(racer->parts().body->isPlaying());
  EXPECT_EQ(racer->parts().body->frame(), 4);
  rig.runFor(300);
  EXPECT_TRUE(racer->onGround);
  EXPECT_FALSE(racer->spriteIsInAir());
  EXPECT_TRUE(racer->parts().body->isPlaying());
}

// The scale is the speed divided by 350, so 175 plays at half pace. Running backwards would make
// it negative, so those cases get the smallest allowed scale instead.
TEST(RacerMovement, TheRunAnimationNeverGetsAZeroNegativeOrEndlessTimeScale) {
  struct Case {
    double vx;
    bool slowest;
  };
  for (Case c : {Case{175, false}, Case{-100, true}, Case{-300, true}}) {
    RacerRig rig;
    rig.floor(0, 1600, kMapElement);
    auto racer = rig.add(1, true);
    racer->accelerate();
    rig.frames(1);
    rig.physics().setVelocityPxPerS(racer->body(), {c.vx, 0});
    racer->accelerate();
    // Read after the acceleration step, because the step changes the speed and the expected scale
    // is worked out from the changed one.
    const double vx = racer->velocity().x;
    for (auto* s : {racer->parts().body.get(), racer->parts().boots.get(), racer->parts().hat.get()}) {
      const double scale = s->timeScale();
      EXPECT_TRUE(std::isfinite(scale) && scale > 0) << c.vx;
      EXPECT_NEAR(scale, c.slowest ? eng::Sprite::kMinTimeScale : vx / 350, 1e-9) << c.vx;
    }
  }
}

// Once a goal time is set, a tick multiplies the speed by 0.55 instead of accelerating. 350 falls
// to about 192 in the first 100 ms and below 1 after about ten ticks, well inside the 2 s that
// follow.
TEST(RacerMovement, RollOutAfterTheGoalStopsTheRacer) {
  RacerRig rig;
  auto racer = rig.runningRacer(3200, 1500);
  racer->setPlayerGoalTime(12345);
  const double before = racer->velocity().x;
  rig.runFor(100);
  EXPECT_NEAR(racer->velocity().x, before * 0.55, 1);
  rig.runFor(2000);
  EXPECT_LT(racer->velocity().x, 1);
}

// The boost multiplies top speed and step by 1.5, giving 525 and 37.5. Its end restores the top
// speed of 350 but sets the step to 30, not back to 37.5 / 1.5 = 25.
TEST(RacerMovement, SpeedBoostRaisesTopSpeedAndStepThenLeaves30) {
  RacerRig rig;
  auto racer = rig.runningRacer(6400, 1500);
  racer->speedPowerUp();
  EXPECT_TRUE(racer->speedActive());
  EXPECT_DOUBLE_EQ(racer->topSpeedX(), 525);
  EXPECT_DOUBLE_EQ(racer->accelerateX(), 37.5);
  EXPECT_TRUE(racer->parts().speed->isVisible);
  // The effect lasts 8 x 500 = 4000 ms, so the checks at 3900 and 4100 ms stand on both sides of
  // its end.
  rig.runFor(3900);
  EXPECT_TRUE(racer->speedActive());
  rig.runFor(200);
  EXPECT_FALSE(racer->speedActive()) << "the effect's 8 passes of 500 ms are over";
  EXPECT_DOUBLE_EQ(racer->topSpeedX(), 350);
  EXPECT_DOUBLE_EQ(racer->accelerateX(), 30);
  EXPECT_FALSE(racer->parts().speed->isVisible);
}

TEST(RacerMovement, TiltFollowsTheRecentVelocity) {
  RacerRig rig;
  auto racer = rig.add(1, true, {1, 1, 1, 1}, 0, 0);
  racer->accelerate();
  for (int i = 0; i < 4; ++i) {
    rig.physics().setVelocityPxPerS(racer->body(), {100, 100});
    racer->calculateRotation();
  }
  EXPECT_NEAR(racer->parts().avatarGroup->rotation, 45, 0.01);
  // The limit looks at the speed across, not the total: 40 is below 50 although the racer falls at
  // 900. Counted as a sample, this steep fall would pull the angle well above 45.
  rig.physics().setVelocityPxPerS(racer->body(), {40, 900});
  racer->calculateRotation();
  EXPECT_NEAR(racer->parts().avatarGroup->rotation, 45, 0.01) << "slower than 50 px/s: no sample";
}

// Racer n owns the five channels from (n - 1) x 5 + 1, so racer 4 has 16 to 20 and its sixth sound
// wraps round to 16. Setting the volume has to reach all five and leave channel 15, the last one
// of racer 3, alone.
TEST(RacerMovement, SoundsCycleOverTheRacersFiveChannels) {
  RacerRig rig;
  rig.add(1, true);
  auto racer = rig.add(4, false);
  for (int i = 0; i < 6; ++i) racer->playSound("jump");
  ASSERT_EQ(rig.sounds.size(), 6u);
  const int expected[] = {16, 17, 18, 19, 20, 16};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(rig.sounds[static_cast<size_t>(i)].channel, expected[i]);
  racer->setSoundVolume(0.25);
  for (int c = 16; c <= 20; ++c) EXPECT_DOUBLE_EQ(rig.engine().audio().volume(c), 0.25);
  EXPECT_DOUBLE_EQ(rig.engine().audio().volume(15), 1);
}

}  // namespace
