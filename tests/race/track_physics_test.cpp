// The track's physical scale against a body of the racer's size and density: how high and how
// long the jump force carries it from full running speed, and which steps it clears.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/physics/physics.h"
#include "engine/testing/harness.h"

using namespace eng;

namespace {

constexpr double kRunSpeed = 350, kJumpForce = -200;

struct Runner {
  Harness h;
  Physics& p = h.engine().physics();
  BodyId racer;
  Runner() {
    p.setGravityPxPerS2({0, 20 * Physics::kPxPerMetre});
    p.setIterations(2, 4);
    p.start();
  }
  // Ground tiles (80 x 50) along row `row` from column `from` to `to`.
  void tiles(int row, int from, int to) {
    for (int c = from; c <= to; ++c) {
      FixtureDef f = FixtureDef::box(80, 50);
      f.densityKgPerM2 = 2;
      f.friction = 0.2;
      f.filter = {2, 21};
      p.createBody(BodyDef{.type = BodyType::Static, .positionPx = {80.0 * c, 50.0 * row}}, std::span(&f, 1));
    }
  }
  // The racer's three fixtures, friction 0, bounce 0.1; only the body has mass.
  void place(Vec2 at) {
    auto poly = [](std::vector<Vec2> v, double density, CollisionFilter filter) {
      FixtureDef f = FixtureDef::polygon(std::move(v));
      f.densityKgPerM2 = density;
      f.friction = 0;
      f.bounce = 0.1;
      f.filter = filter;
      return f;
    };
    std::vector<FixtureDef> f{
        poly({{15, -9}, {15, 7}, {-15, 7}, {-15, -9}}, 1.27, {16, 2}),
        poly({{12, 12}, {9, 15}, {4, 17}, {-4, 17}, {-9, 15}, {-12, 12}, {-15, 7}, {15, 7}}, 0, {1, 10}),
        poly({{-15, -9}, {-4, -18}, {4, -18}, {15, -9}}, 0, {16, 2})};
    racer = p.createBody(BodyDef{.type = BodyType::Dynamic, .positionPx = at, .velocityPxPerS = {kRunSpeed, 0},
                                 .fixedRotation = true, .sleepingAllowed = false},
                         f);
    ASSERT_TRUE(racer) << p.lastError();
  }
  // Runs at full speed (as the acceleration step holds it) and jumps as the racer does: the
  // horizontal speed times 0.7, the vertical speed 0, the force for one step.
  void jump() {
    Vec2 v = p.velocityPxPerS(racer);
    p.setVelocityPxPerS(racer, {v.x * 0.7, 0});
    p.applyForceN(racer, {0, kJumpForce}, p.positionPx(racer));
  }
  void frames(int n, bool holdSpeed) {
    for (int i = 0; i < n; ++i) {
      if (holdSpeed && i % 3 == 0) p.setVelocityPxPerS(racer, {kRunSpeed, p.velocityPxPerS(racer).y});
      h.runtime().step();
    }
  }
};

}  // namespace

TEST(TrackPhysics, AJumpFromFullSpeedPeaksAndLandsAsTheTrackExpects) {
  Runner r;
  r.tiles(8, 1, 60);                   // ground top at y 375
  r.place({200, 375 - 17.5});
  r.frames(30, true);                  // settle and run
  double takeOff = r.p.positionPx(r.racer).y;
  r.jump();
  double peak = takeOff;
  int airborne = 0;
  bool landed = false;
  for (int i = 1; i <= 60 && !landed; ++i) {
    r.h.runtime().step();
    double y = r.p.positionPx(r.racer).y;
    peak = std::min(peak, y);
    if (i > 3 && std::abs(y - takeOff) < 1 && r.p.velocityPxPerS(r.racer).y >= 0) {
      airborne = i;
      landed = true;
    }
  }
  ASSERT_TRUE(landed);
  EXPECT_GE(takeOff - peak, 55);
  EXPECT_LE(takeOff - peak, 75);
  EXPECT_GE(airborne / 30.0, 0.8);
  EXPECT_LE(airborne / 30.0, 1.1);
}

TEST(TrackPhysics, AJumpClimbsAOneRowStepAndNotATwoRowStep) {
  for (int rows : {1, 2}) {
    Runner r;
    r.tiles(8, 1, 12);                 // ground top at y 375 up to x 1000
    r.tiles(8 - rows, 13, 40);         // the step's face at x 1000
    for (int k = 1; k < rows; ++k) r.tiles(8 - k, 13, 40);
    r.tiles(8, 13, 40);
    r.place({300, 375 - 17.5});
    r.frames(30, true);
    while (r.p.positionPx(r.racer).x < 1000 - 110) r.frames(1, true);
    r.jump();
    r.frames(60, false);
    Vec2 at = r.p.positionPx(r.racer);
    if (rows == 1) {
      EXPECT_GT(at.x, 1010) << "over the edge";
      EXPECT_NEAR(at.y, 325 - 17.5, 2) << "standing on the step";
    } else {
      EXPECT_LT(at.x, 1000) << "stopped by the wall";
    }
  }
}
