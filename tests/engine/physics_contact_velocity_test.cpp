// Contacts carry the velocities the bodies had when the contact began, before the solver acted:
// the race's surface rules compute from them after the step.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "engine/physics/physics.h"
#include "engine/testing/harness.h"

using namespace eng;

namespace {

// The race's world: 30 px a unit, one 1/30 s step a frame, iterations 2 and 4, gravity 20 units/s².
struct RaceWorld {
  Harness h;
  Physics& p;
  RaceWorld() : p(h.engine().physics()) {
    p.setGravityPxPerS2({0, 20 * Physics::kPxPerMetre});
    p.setIterations(2, 4);
    p.start();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) h.runtime().step();
  }
  BodyId tile(Vec2 centre) {
    FixtureDef f = FixtureDef::box(80, 50);
    f.friction = 0.2;
    return p.createBody(BodyDef{.type = BodyType::Static, .positionPx = centre}, std::span<const FixtureDef>(&f, 1));
  }
  BodyId faller(Vec2 at, Vec2 velocity) {
    FixtureDef f = FixtureDef::box(30, 30);
    f.densityKgPerM2 = 1.27;
    f.friction = 0;
    f.bounce = 0.1;
    return p.createBody(BodyDef{.type = BodyType::Dynamic, .positionPx = at, .velocityPxPerS = velocity,
                                .fixedRotation = true, .sleepingAllowed = false},
                        std::span<const FixtureDef>(&f, 1));
  }
};

// The bounce rule of the race's jelly tiles, applied from the velocity the contact carries.
Vec2 bounced(Vec2 v) {
  if (std::abs(v.y) > 100) v.x *= 0.7;
  return {v.x, std::max(-std::abs(1.3 * v.y), -700.0)};
}

}  // namespace

TEST(PhysicsContactVelocity, DropOntoABounceTileLeavesAtMinus520) {
  // Cases: touching the tile's top as it is thrown down at 400 (the contact begins before the
  // first step's solver), and a fall from rest that meets the tile in the step that brings it to
  // 400 px/s (20 px/s a step; 20 steps fall 140 px, 19 fall 126.7), found by continuous collision.
  struct Case {
    double gapPx;
    double startVy;
    int frames;
  };
  for (Case c : {Case{0, 400, 1}, Case{133, 0, 20}}) {
    SCOPED_TRACE(c.gapPx);
    RaceWorld w;
    BodyId tile = w.tile({400, 300});  // top at y 275
    BodyId racer = w.faller({400, 275 - 15 - c.gapPx}, {0, c.startVy});
    std::optional<Vec2> arrival, seenByRacer;
    int touches = 0;
    // The tile's handler: the bounce rule on the velocity the racer arrived with.
    w.p.setContactListener(tile, [&](const Contact& contact) {
      if (contact.phase != ContactPhase::Began) return;
      ++touches;
      EXPECT_EQ(contact.other.body, racer);
      EXPECT_EQ(contact.self.velocityPxPerS.x, 0.0);  // a static body
      EXPECT_EQ(contact.self.velocityPxPerS.y, 0.0);
      arrival = contact.other.velocityPxPerS;
      EXPECT_LT(std::abs(w.p.velocityPxPerS(racer).y), 60);  // the solver has stopped the body
      w.p.setVelocityPxPerS(racer, bounced(contact.other.velocityPxPerS));
    });
    w.p.setContactListener(racer, [&](const Contact& contact) {
      if (contact.phase == ContactPhase::Began) seenByRacer = contact.self.velocityPxPerS;
    });
    w.frames(c.frames - 1);
    EXPECT_FALSE(arrival);
    w.frames(1);
    ASSERT_TRUE(arrival);
    EXPECT_EQ(touches, 1);
    EXPECT_NEAR(arrival->y, 400, 1e-3);
    ASSERT_TRUE(seenByRacer);
    EXPECT_EQ(seenByRacer->y, arrival->y);  // both sides carry both velocities
    EXPECT_NEAR(w.p.velocityPxPerS(racer).y, -520, 1e-3);  // what the handler set after the step
    w.frames(1);
    EXPECT_NEAR(w.p.velocityPxPerS(racer).y, -500, 1.0);  // one step of gravity later
    EXPECT_LT(w.p.positionPx(racer).y, 275 - 15);         // and it is on its way up
  }
}
