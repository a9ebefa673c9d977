// Every shipped track can be raced: a body of the racer's size and mass, moved by the racer's
// acceleration steps and surface rules (computed from the contact's velocities) and jumping when
// a step or a gap is ahead, gets from the start past the goal in 40 to 90 seconds (the tutorial
// in less), and never stands stuck.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "race/map_elements_controller.h"
#include "track_fixture.h"
#include "track_geometry.h"

using namespace game;

namespace {

// Stands in for the racer on one map: contacts set the surface and ground state, which accelerate
// and jump then read. The surface stays in force after the contact ends, until another contact or
// a jump changes it.
struct Runner {
  twtest::TrackFixture& f;
  const twtest::Track& shape;
  eng::Physics& p;
  eng::BodyId body;
  bool onGround = true;
  double groundTime = 0, timeBase = 0, lastJump = -1000;
  int surface = 1;  // normal 1, boost 3, slow 4
  static constexpr double top = 350;
  std::vector<eng::TimerId> timers;
  // Pending timers capture this runner, while the fixture and its clock live on for the next map,
  // so they must not outlast it.
  ~Runner() {
    for (auto t : timers) f.h.runtime().cancel(t);
  }

  Runner(twtest::TrackFixture& fx, const twtest::Track& s, double startY) : f(fx), shape(s), p(fx.h.engine().physics()) {
    auto poly = [](std::vector<eng::Vec2> v, double density, eng::CollisionFilter filter) {
      eng::FixtureDef d = eng::FixtureDef::polygon(std::move(v));
      d.densityKgPerM2 = density;
      d.friction = 0;
      d.bounce = 0.1;
      d.filter = filter;
      return d;
    };
    // Only the first polygon has density, so it alone gives the body mass. The second is the lower
    // part, reaching 17 px below the centre. Mask 10 is bits 2 and 8, so both masks accept
    // category 2.
    std::vector<eng::FixtureDef> fx3{
        poly({{15, -9}, {15, 7}, {-15, 7}, {-15, -9}}, 1.27, {16, 2}),
        poly({{12, 12}, {9, 15}, {4, 17}, {-4, 17}, {-9, 15}, {-12, 12}, {-15, 7}, {15, 7}}, 0, {1, 10}),
        poly({{-15, -9}, {-4, -18}, {4, -18}, {15, -9}}, 0, {16, 2})};
    body = p.createBody(eng::BodyDef{.type = eng::BodyType::Dynamic, .positionPx = {336, startY},
                                     .fixedRotation = true, .sleepingAllowed = false},
                        fx3);
    p.setContactListener(body, [this](const eng::Contact& c) { contact(c); });
  }

  void contact(const eng::Contact& c) {
    uint32_t flags = c.other.bodyData.flags;
    if (!(flags & ElementFlags::kMapElement)) return;
    double now = f.h.now();
    if (c.phase == eng::ContactPhase::Ended) {
      // Leaving the ground is delayed by 300 ms so that passing from one piece to another does not
      // count as a fall. If a contact ends at 1000 and another starts at 1100, the check at 1300
      // is not past 1400 and the runner stays grounded.
      timers.push_back(f.h.runtime().after(300, [this] {
        if (f.h.now() > groundTime + 300) onGround = false;
      }));
      return;
    }
    onGround = true;
    groundTime = now;
    eng::Vec2 v = c.self.velocityPxPerS;
    if (flags & ElementFlags::kBounce) {
      if (std::abs(v.y) > 100) v.x *= 0.7;
      // Up is negative, so the rebound is 1.3 times the impact speed, limited to 700: 400 gives
      // -520, and 600 gives -700 instead of -780.
      p.setVelocityPxPerS(body, {v.x, std::max(-std::abs(1.3 * v.y), -700.0)});
      surface = 1;
    } else if (flags & (ElementFlags::kBoost | ElementFlags::kBoost2)) {
      const bool slide = flags & ElementFlags::kBoost2;
      const double cap = slide ? 700 : 525;
      // At 350 a boost gives 455, and the next contact gives 525 instead of 591.5. Backward motion
      // is damped to 0.7, and a speed at or above the cap is left alone.
      if (v.x < cap) p.setVelocityPxPerS(body, {std::min(v.x < 0 ? v.x * 0.7 : v.x * (slide ? 1.5 : 1.3), cap), v.y});
      surface = 3;
    } else if (flags & ElementFlags::kSlow) {
      // Slows to no less than 140: 350 becomes 280, while 160 becomes 140 instead of 128.
      if (v.x > 140) p.setVelocityPxPerS(body, {std::max(v.x * 0.8, 140.0), v.y});
      surface = 4;
    } else {
      surface = 1;
    }
  }

  void accelerate() {
    double now = f.h.now();
    eng::Vec2 v = p.velocityPxPerS(body);
    // The gain follows the time since the last call: 100 ms gives 30 px/s. It is 120 below a speed
    // of 70, 60 below 175, and 0.4 of that in the air.
    double step = 30 * (now - timeBase) * 0.01;
    timeBase = now;
    if (v.x < 0.2 * top) step *= 4;
    else if (v.x < 0.5 * top) step *= 2;
    double vx = v.x + (onGround ? step : 0.4 * step);
    // Excess speed is eased off. With a step of 30, 380 is within 45 of the top and snaps to 350,
    // while 485 drops to 436.5. Falling faster than 20 raises the limit to 525.
    if (vx > top && v.y <= 20) vx = vx - top < 1.5 * step ? top : vx * 0.9;
    else if (vx > 1.5 * top && v.y > 0) vx = vx - top < 1.5 * step ? 1.5 * top : vx * 0.9;
    // A boosted speed above the top is kept, and a slow surface gives no acceleration from 140
    // upwards; below 140 every surface accelerates, so the runner can always get going.
    if (surface == 1 || (surface == 3 && vx < top) || v.x < 0.4 * top) p.setVelocityPxPerS(body, {vx, v.y});
  }

  // A step or a gap within reach ahead of the feet.
  bool somethingAhead() const {
    // Probes for a wall 35 to 85 px ahead of the centre, 15 px above the feet, so a low bump is
    // ignored but a 50 px row is seen. A gap is no surface 60 px ahead, or one over 30 px lower.
    eng::Vec2 at = p.positionPx(body);
    const double feet = at.y + 17;
    for (double d = 20; d <= 70; d += 10)
      if (shape.inside(at.x + 15 + d, feet - 15)) return true;
    auto ahead = shape.surfaceBelow(at.x + 60, feet - 10);
    return !ahead || ahead->first > feet + 30;
  }

  void jump() {
    eng::Vec2 v = p.velocityPxPerS(body);
    if (v.x > 0.2 * top) v.x *= surface == 4 ? 0.8 : 0.7;
    // Clearing the vertical speed makes the jump's height independent of any rise or fall before
    // it.
    p.setVelocityPxPerS(body, {v.x, 0});
    p.applyForceN(body, {0, -200}, p.positionPx(body));
    surface = 1;
    // Set at once, not by the delayed contact timer, so the next step uses air acceleration and no
    // second jump follows.
    onGround = false;
    lastJump = f.h.now();
  }
};

}  // namespace

TEST(TrackRun, EveryTrackCanBeRacedInItsTime) {
  twtest::TrackFixture f;
  f.build();
  for (int id = 1; id <= 38; ++id) {
    double startY = f.init(id);
    twtest::Track shape(f.maps->grid(id), f.elements->shapes());
    Runner r(f, shape, startY);
    const double start = f.h.now();
    // Without this the first step would count all the clock time used by earlier maps.
    r.timeBase = start;
    double lastProgressX = 0, lastProgressAt = start;
    bool finished = false, stuck = false;
    int frame = 0;
    while (!finished && !stuck && f.h.now() - start < 100000) {
      if (frame % 3 == 0) r.accelerate();
      if (r.onGround && f.h.now() - r.lastJump > 300 && r.somethingAhead()) r.jump();
      f.h.runtime().step();
      ++frame;
      double x = f.h.engine().physics().positionPx(r.body).x;
      finished = f.track->isInGoal(x);
      // Progress counts only in gains of more than 40 px over the furthest mark, so bouncing back
      // and forth against a wall still ends as stuck after 4 s.
      if (x > lastProgressX + 40) lastProgressX = x, lastProgressAt = f.h.now();
      stuck = f.h.now() - lastProgressAt > 4000;
    }
    double seconds = (f.h.now() - start) / 1000;
    eng::Vec2 at = f.h.engine().physics().positionPx(r.body);
    EXPECT_TRUE(finished) << "map " << id << (stuck ? " stuck" : " too slow") << " at x " << at.x << " y " << at.y;
    // Map 38 must be finished too, but has no time range.
    if (id != 38) {
      EXPECT_GE(seconds, 40) << "map " << id << " is raced in " << seconds << " s";
      EXPECT_LE(seconds, 90) << "map " << id << " is raced in " << seconds << " s";
    }
    // The fixture is shared by all maps, so the track, its two layers and the physics are reset
    // before the next init.
    f.track->clean();
    f.gameLayer->removeAll();
    f.front->removeAll();
    f.h.engine().physics().stop();
    f.h.engine().physics().start();
  }
}
