/*
 * Drives the pixel-based physics world through a whole headless engine and checks what game code
 * can observe: motion, contacts, bindings, body lifetimes and refused definitions. A test builds a
 * World, which sets gravity and starts physics, creates bodies through it, runs frames and then
 * reads state back through the physics object. Contact tests install listeners that copy what they
 * receive into a log, and that log is examined after the frames have run. Expected numbers come
 * from a step of 1/30 s and a scale of 30 px a metre, so gravity of 600 px/s² adds 20 px/s a
 * frame. The last test runs one scene twice and compares the results byte for byte.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/physics/physics.h"
#include "engine/testing/harness.h"

using namespace eng;

namespace {

// One headless engine with its world started; frames run the whole loop, physics phases included.
struct World {
  // Declared before p, because members are initialised in declaration order and p refers to the
  // physics object inside this harness's engine.
  Harness h;
  Physics& p;
  // Starting comes before any body is made, since createBody refuses while the world is stopped.
  // Gravity set here also survives a later stop and start.
  explicit World(Vec2 gravity = {0, 600}) : p(h.engine().physics()) {
    p.setGravityPxPerS2(gravity);
    p.start();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) h.runtime().step();
  }
  // The type and position arguments overwrite those in def, so callers use def for the remaining
  // options only. A refused definition records a failure with its reason but still returns the
  // empty id and lets the test run on; tests that expect a refusal therefore call createBody
  // directly.
  BodyId body(BodyType type, Vec2 pos, FixtureDef f, BodyDef def = {}) {
    def.type = type;
    def.positionPx = pos;
    BodyId id = p.createBody(def, std::span<const FixtureDef>(&f, 1));
    EXPECT_TRUE(id) << p.lastError();
    return id;
  }
};

// Works on its own copy of the fixture, so shape, density and the rest pass through unchanged.
// Leaving sensor out sets it to false, even if the fixture passed in had it on.
FixtureDef withFilter(FixtureDef f, CollisionFilter filter, bool sensor = false) {
  f.filter = filter;
  f.sensor = sensor;
  return f;
}

// Holds the contact by value, so it can still be examined after the callback has returned and the
// bodies in it are gone.
struct Recorded {
  ContactPhase phase;
  Contact contact;
  double atMs;
};

// The listener keeps references to both the log and the harness. The log must therefore stay at
// the same address for as long as contacts can be reported; the harness supplies the time of each
// entry.
ContactListener recordInto(std::vector<Recorded>& log, Harness& h) {
  return [&log, &h](const Contact& c) { log.push_back({c.phase, c, h.now()}); };
}

int countOf(const std::vector<Recorded>& log, ContactPhase phase) {
  int n = 0;
  for (auto& r : log) n += r.phase == phase ? 1 : 0;
  return n;
}

}  // namespace

TEST(Physics, BoxFallsInPixelsLandsOnStaticBoxAndStops) {
  World w;  // 600 px/s² = 20 m/s² at 30 px a metre
  BodyId ground = w.body(BodyType::Static, {100, 300}, FixtureDef::box(200, 40));  // top at y 280
  BodyId box = w.body(BodyType::Dynamic, {100, 100}, FixtureDef::box(30, 30));
  std::vector<double> seenByListener;
  w.h.runtime().addFrameListener([&](double) { seenByListener.push_back(w.p.positionPx(box).y); });

  w.frames(10);
  // Semi-implicit Euler at 1/30 s: v = n·g·dt, y = y0 + g·dt²·n(n+1)/2.
  EXPECT_NEAR(w.p.velocityPxPerS(box).y, 200.0, 1e-3);
  // With n = 10 the sum n(n+1)/2 is 55 and each unit is worth 600/900 = 0.667 px, so the box has
  // fallen 36.7 px to about y 136.7.
  EXPECT_NEAR(w.p.positionPx(box).y, 100 + 600.0 / 900.0 * 55, 1e-3);
  ASSERT_GE(seenByListener.size(), 2u);
  EXPECT_EQ(seenByListener[0], 100.0);  // listeners run before the frame's step
  // The second reading comes after exactly one step: 20 px/s for 1/30 s is 0.667 px.
  EXPECT_NEAR(seenByListener[1], 100 + 600.0 / 900.0, 1e-4);

  // The box's lower edge starts at 115 and the ground's top is at 280. Falling those 165 px takes
  // about 22 frames, so most of these 80 are left for it to settle.
  w.frames(80);
  double rested = w.p.positionPx(box).y;
  EXPECT_NEAR(rested, 265.0, 0.7);  // half a box above the ground's top, within Box2D's skin
  EXPECT_NEAR(w.p.positionPx(box).x, 100.0, 1e-3);
  w.frames(30);
  EXPECT_NEAR(w.p.positionPx(box).y, rested, 0.01);
  EXPECT_NEAR(w.p.velocityPxPerS(box).y, 0.0, 0.5);
  EXPECT_FALSE(w.p.awake(box));  // sleeping is allowed by default
  EXPECT_EQ(w.p.positionPx(ground).y, 300.0);

  // Put back up in the air, a sleeping body wakes and falls again.
  w.p.setPositionPx(box, {100, 100});
  EXPECT_EQ(w.p.positionPx(box).y, 100.0);
  // Five steps from rest fall 0.667 × 15 = 10 px, so passing 105 shows the body is awake and not
  // merely moved.
  w.frames(5);
  EXPECT_GT(w.p.positionPx(box).y, 105.0);
}

TEST(Physics, MassAndForcesUseMetresOfThirtyPixels) {
  World w({0, 0});
  FixtureDef dense = FixtureDef::box(30, 30);  // one square metre
  dense.densityKgPerM2 = 2;
  BodyId box = w.body(BodyType::Dynamic, {0, 0}, dense);
  // A radius of 15 px is half a metre, giving an area of π × 0.25 m². The mass expected below is
  // the same number because the default density is 1.
  FixtureDef disc = FixtureDef::circle(15);
  BodyId ball = w.body(BodyType::Dynamic, {500, 0}, disc);
  EXPECT_NEAR(w.p.massKg(box), 2.0, 1e-5);
  EXPECT_NEAR(w.p.massKg(ball), 3.14159265 * 0.25, 1e-5);

  w.p.applyForceAtCentreN(box, {0, -60});  // 30 m/s² for one step of 1/30 s: 1 m/s
  w.frames(1);
  EXPECT_NEAR(w.p.velocityPxPerS(box).y, -30.0, 1e-4);
  w.frames(1);  // a force lasts one step
  EXPECT_NEAR(w.p.velocityPxPerS(box).y, -30.0, 1e-4);

  // Applied at the body's own position, so it adds no spin. 4 Ns on 2 kg gives 2 m/s, which is 60
  // px/s, and it shows without a step.
  w.p.applyImpulseNs(box, {4, 0}, w.p.positionPx(box));  // 2 m/s at once
  EXPECT_NEAR(w.p.velocityPxPerS(box).x, 60.0, 1e-4);
}

// Drops each of five filter kinds onto each of the five, in 25 separate columns. Two fixtures meet
// only when the first number of each shares a bit with the second number of the other. For
// example, local {1, 10} meets obstacle {2, 21} because 10 & 2 and 21 & 1 are both nonzero, while
// local and remote {16, 2} miss because 10 & 16 is 0.
TEST(Physics, TheFiveFiltersTouchExactlyAsTheirMasksSay) {
  struct Filter {
    const char* name;
    CollisionFilter filter;
    bool sensor;
  };
  const Filter filters[] = {
      {"local", {1, 10}, false},  {"remote", {16, 2}, false}, {"obstacle", {2, 21}, false},
      {"powerUp", {4, 2}, false}, {"sensor", {8, 1}, true},
  };
  // The pairs that meet; every other pair passes through.
  const std::set<std::pair<std::string, std::string>> touching = {
      {"local", "obstacle"}, {"local", "sensor"}, {"remote", "obstacle"}, {"obstacle", "powerUp"}};
  // The set lists each pair in one order only, so both orders are looked up.
  auto meets = [&](const std::string& a, const std::string& b) {
    return touching.count({a, b}) > 0 || touching.count({b, a}) > 0;
  };

  World w;
  // One plate with one faller above it, and the contacts that faller reported.
  struct Column {
    std::string plate, faller;
    BodyId plateId, fallerId;
    std::vector<Recorded> log;
  };
  std::vector<Column> columns;
  columns.reserve(25);
  // Columns stand 300 px apart and plates are 100 px wide, so a body falling straight down cannot
  // reach a neighbour's plate.
  double x = 0;
  for (const Filter& a : filters)
    for (const Filter& b : filters) {
      Column& c = columns.emplace_back();
      c.plate = a.name;
      c.faller = b.name;
      FixtureDef plate = withFilter(FixtureDef::box(100, 20), a.filter, a.sensor);
      plate.user = UserData{7, 0x40};
      // The new column is already in the vector here, so body data runs from 101 to 125 and
      // differs for each plate. A contact reporting the wrong plate's data would be noticed.
      c.plateId = w.body(BodyType::Static, {x, 200}, plate, BodyDef{.user = UserData{100 + columns.size()}});
      c.fallerId = w.body(BodyType::Dynamic, {x, 150}, withFilter(FixtureDef::box(20, 20), b.filter, b.sensor));
      x += 300;
    }
  // Listeners are set only after the vector has stopped growing, because each one keeps a
  // reference to the log inside its column.
  for (Column& c : columns) w.p.setContactListener(c.fallerId, recordInto(c.log, w.h));
  // Unhindered, 45 frames fall about 690 px. A body that passes through ends far below 200, while
  // one that is held rests near 180, so comparing with 200 tells them apart.
  w.frames(45);

  for (const Column& c : columns) {
    bool meet = meets(c.plate, c.faller);
    // A sensor pair meets and reports contacts, yet the faller still goes through, so meeting and
    // being held up are checked separately.
    bool pushes = meet && c.plate != "sensor" && c.faller != "sensor";
    SCOPED_TRACE(c.faller + " falling onto " + c.plate);
    EXPECT_EQ(countOf(c.log, ContactPhase::Began) > 0, meet);
    EXPECT_EQ(w.p.positionPx(c.fallerId).y < 200, pushes);
    for (const Recorded& r : c.log) {
      EXPECT_EQ(r.contact.self.body, c.fallerId);
      EXPECT_EQ(r.contact.other.body, c.plateId);
      EXPECT_EQ(r.contact.other.bodyData, w.p.userData(c.plateId));
      EXPECT_EQ(r.contact.other.fixtureData, (UserData{7, 0x40}));
    }
  }
}

TEST(Physics, SensorReportsBeganAndEndedAndPushesNothing) {
  World w;
  BodyId sensor = w.body(BodyType::Static, {100, 200}, withFilter(FixtureDef::box(60, 60), {8, 1}, true));
  BodyId ball = w.body(BodyType::Dynamic, {100, 100}, withFilter(FixtureDef::circle(10), {1, 10}));
  // Falls from the same height as the ball but at x 400, well clear of the sensor, which spans 70
  // to 130.
  BodyId twin = w.body(BodyType::Dynamic, {400, 100}, withFilter(FixtureDef::circle(10), {1, 10}));
  std::vector<Recorded> ballLog, sensorLog;
  w.p.setContactListener(ball, recordInto(ballLog, w.h));
  w.p.setContactListener(sensor, recordInto(sensorLog, w.h));

  // The ball falls about 547 px in 40 frames, from y 100 to far beyond the sensor's lower edge at
  // 230, so there is time for both the beginning and the end of the contact.
  w.frames(40);
  ASSERT_EQ(ballLog.size(), 2u);
  EXPECT_EQ(ballLog[0].phase, ContactPhase::Began);
  EXPECT_EQ(ballLog[1].phase, ContactPhase::Ended);
  EXPECT_LT(ballLog[0].atMs, ballLog[1].atMs);
  EXPECT_TRUE(ballLog[0].contact.other.sensor);
  EXPECT_FALSE(ballLog[0].contact.self.sensor);
  ASSERT_EQ(sensorLog.size(), 2u);
  EXPECT_EQ(sensorLog[0].contact.other.body, ball);
  EXPECT_TRUE(sensorLog[0].contact.self.sensor);
  // The ball fell through exactly like its twin that met nothing.
  EXPECT_EQ(w.p.positionPx(ball).y, w.p.positionPx(twin).y);
  // Compared exactly, without a tolerance, so that even a tiny push from the sensor would fail the
  // test.
  EXPECT_EQ(w.p.velocityPxPerS(ball).y, w.p.velocityPxPerS(twin).y);
}

// Destroys bodies from inside contact callbacks, both the other body and the listener's own, then
// uses the dead ids in many calls. Those calls must neither disturb the world nor reach a body
// created later.
TEST(Physics, HandlersMayDestroyBodiesAndStaleIdsAreHarmless) {
  World w;
  // Left: the ground destroys whatever lands on it. Right: a box destroys itself when it lands.
  BodyId killer = w.body(BodyType::Static, {100, 300}, FixtureDef::box(200, 40));
  BodyId a = w.body(BodyType::Dynamic, {60, 250}, FixtureDef::box(20, 20));
  BodyId b = w.body(BodyType::Dynamic, {140, 250}, FixtureDef::box(20, 20));
  BodyId floor = w.body(BodyType::Static, {600, 300}, FixtureDef::box(200, 40));
  BodyId self = w.body(BodyType::Dynamic, {600, 250}, FixtureDef::box(20, 20));

  std::vector<Recorded> killerLog, floorLog;
  // The contact is logged before the body is destroyed, so Began is in the log ahead of the Ended
  // that the destruction brings about.
  w.p.setContactListener(killer, [&](const Contact& c) {
    killerLog.push_back({c.phase, c, w.h.now()});
    if (c.phase == ContactPhase::Began) w.p.destroyBody(c.other.body);
  });
  int deadCalls = 0, selfCalls = 0;
  // Counts calls made for a body that is already dead. The ground destroys these two as they land,
  // and their own listeners must not hear of it afterwards.
  for (BodyId id : {a, b})
    w.p.setContactListener(id, [&](const Contact& c) { deadCalls += w.p.alive(c.self.body) ? 0 : 1; });
  // Destroys on whichever phase comes first and does not look at it. A count of exactly one shows
  // that the contact's end is not reported to the destroyed side.
  w.p.setContactListener(self, [&](const Contact& c) {
    ++selfCalls;
    w.p.destroyBody(c.self.body);  // the running listener goes with its body
  });
  w.p.setContactListener(floor, recordInto(floorLog, w.h));
  // The boxes start 20 px above the ground, a fall of about eight frames, which leaves the rest
  // for late or repeated reports to turn up.
  w.frames(30);

  EXPECT_FALSE(w.p.alive(a));
  EXPECT_FALSE(w.p.alive(b));
  EXPECT_FALSE(w.p.alive(self));
  // Only the two static bodies remain.
  EXPECT_EQ(w.p.bodyCount(), 2u);
  EXPECT_EQ(deadCalls, 0);
  EXPECT_EQ(selfCalls, 1);
  // Each touch that began also ends, reported to the side that is still there.
  EXPECT_EQ(countOf(killerLog, ContactPhase::Began), 2);
  EXPECT_EQ(countOf(killerLog, ContactPhase::Ended), 2);
  ASSERT_EQ(floorLog.size(), 2u);
  EXPECT_EQ(floorLog[1].phase, ContactPhase::Ended);
  EXPECT_EQ(floorLog[1].contact.other.body, self);

  // A new body may reuse a slot; the old id never reaches it.
  BodyId fresh = w.body(BodyType::Dynamic, {300, 0}, FixtureDef::box(20, 20), BodyDef{.sleepingAllowed = false});
  EXPECT_NE(fresh, a);
  // A default-made id is tried along with the three dead ones and must behave the same: writes do
  // nothing, and reads give zero.
  for (BodyId stale : {a, b, self, BodyId{}}) {
    w.p.setPositionPx(stale, {999, 999});
    w.p.setVelocityPxPerS(stale, {999, 999});
    w.p.applyForceN(stale, {1e6, 1e6}, {0, 0});
    w.p.setType(stale, BodyType::Static);
    w.p.setContactListener(stale, [](const Contact&) { FAIL(); });
    w.p.bind(stale, w.h.stage().newRect(&w.h.stage().root(), 0, 0, 1, 1));
    w.p.destroyBody(stale);
    EXPECT_EQ(w.p.positionPx(stale).x, 0.0);
    EXPECT_EQ(w.p.fixtureCount(stale), 0);
  }
  EXPECT_TRUE(w.p.alive(fresh));
  EXPECT_EQ(w.p.positionPx(fresh).x, 300.0);
  EXPECT_EQ(w.p.velocityPxPerS(fresh).x, 0.0);
  EXPECT_EQ(w.p.type(fresh), BodyType::Dynamic);
  // Running on gives the listener and binding attached to dead ids a chance to act. Three bodies
  // must remain: the two static ones and the fresh one.
  w.frames(2);
  EXPECT_EQ(w.p.bodyCount(), 3u);
}

TEST(Physics, BodiesSwitchBetweenStaticAndDynamic) {
  World w;
  BodyId ground = w.body(BodyType::Static, {0, 300}, FixtureDef::box(400, 40));
  BodyId box = w.body(BodyType::Dynamic, {0, 0}, FixtureDef::box(20, 20));
  w.frames(10);
  w.p.setType(box, BodyType::Static);
  EXPECT_EQ(w.p.type(box), BodyType::Static);
  Vec2 held = w.p.positionPx(box);
  w.p.setVelocityPxPerS(box, {0, 500});  // a static body has no velocity
  w.frames(10);
  EXPECT_EQ(w.p.positionPx(box).y, held.y);
  EXPECT_EQ(w.p.velocityPxPerS(box).y, 0.0);

  w.p.setType(box, BodyType::Dynamic);
  // One frame of gravity adds 600 / 30 = 20 px/s. Had the body kept the 200 px/s from its first
  // fall, or the 500 set while it was static, the sum would show it.
  w.frames(1);
  EXPECT_NEAR(w.p.velocityPxPerS(box).y, 20.0, 1e-4);  // falls again, from rest

  // A static body made with a velocity stands still.
  BodyId standing = w.body(BodyType::Static, {200, 0}, FixtureDef::box(20, 20), BodyDef{.velocityPxPerS = {50, 50}});
  w.frames(5);
  EXPECT_EQ(w.p.positionPx(standing).x, 200.0);
  EXPECT_EQ(w.p.velocityPxPerS(standing).x, 0.0);

  // Retyping a resting body ends its contacts; they begin again once it is dynamic and touching.
  w.frames(60);
  std::vector<Recorded> log;
  // Installed only once the box is at rest, so the landing itself is not in the log and the first
  // entry is the end caused by the retyping.
  w.p.setContactListener(box, recordInto(log, w.h));
  w.p.setType(box, BodyType::Static);
  w.frames(2);
  // Two static bodies do not collide in Box2D, so nothing follows the Ended entry until the box is
  // dynamic again.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].phase, ContactPhase::Ended);
  EXPECT_EQ(log[0].contact.other.body, ground);
  w.p.setType(box, BodyType::Dynamic);
  w.frames(2);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1].phase, ContactPhase::Began);
}

// Applies the same push in four set-ups. The sideways speed must come out equal in each, and only
// the free body pushed off centre may turn.
TEST(Physics, ForceOffCentreSpinsUnlessRotationIsFixed) {
  struct Case {
    const char* what;
    bool fixedAtCreation, fixedLater;
    double offsetY;
    bool spins;
  };
  for (Case c : {Case{"free, off centre", false, false, 15, true}, Case{"free, at centre", false, false, 0, false},
                 Case{"fixed rotation", true, false, 15, false}, Case{"fixed afterwards", false, true, 15, false}}) {
    SCOPED_TRACE(c.what);
    World w({0, 0});
    BodyId box = w.body(BodyType::Dynamic, {100, 100}, FixtureDef::box(30, 30),
                        BodyDef{.fixedRotation = c.fixedAtCreation, .sleepingAllowed = false});
    if (c.fixedLater) w.p.setFixedRotation(box, true);
    // The point is given in world pixels, not relative to the body. With the box centred at y 100,
    // an offset of 15 is its lower edge and 0 its centre.
    w.p.applyForceN(box, {60, 0}, {100, 100 + c.offsetY});  // pushing the bottom edge to the right
    w.frames(10);
    EXPECT_NEAR(w.p.velocityPxPerS(box).x, 60.0, 1e-3);  // 1 kg: 60 m/s² for 1/30 s
    if (c.spins) {
      // The bottom moves right, the top left: anticlockwise on screen, a falling rotation.
      EXPECT_LT(w.p.angularVelocityDegreesPerS(box), -1.0);
      EXPECT_LT(w.p.angleDegrees(box), -1.0);
    } else {
      // Exactly zero is expected, since a force through the centre has no lever arm and a body of
      // fixed rotation takes no spin.
      EXPECT_EQ(w.p.angleDegrees(box), 0.0);
      EXPECT_EQ(w.p.angularVelocityDegreesPerS(box), 0.0);
    }
  }
}

// Checks that a bound object copies its body's position, and its angle unless told otherwise, from
// the moment of binding. Removing the object ends the following but leaves the body alone, unless
// the binding was made with destroyBodyWithObject.
TEST(Physics, BoundObjectFollowsItsBodyUntilRemoved) {
  World w({0, 0});
  BodyId body = w.body(BodyType::Dynamic, {50, 60}, FixtureDef::box(20, 20),
                       BodyDef{.angleDegrees = 30, .velocityPxPerS = {90, -30}});
  auto rect = w.h.stage().newRect(&w.h.stage().root(), 0, 0, 20, 20);
  auto still = w.h.stage().newRect(&w.h.stage().root(), 0, 0, 20, 20);
  still->rotation = 12;
  BodyId other = w.body(BodyType::Dynamic, {0, 0}, FixtureDef::box(20, 20), BodyDef{.velocityPxPerS = {30, 0}});
  w.p.bind(body, rect);
  w.p.bind(other, still, BindOptions{.rotation = false});
  EXPECT_EQ(rect->x, 50.0);  // at once, not a frame late
  EXPECT_NEAR(rect->rotation, 30.0, 1e-4);

  w.frames(6);
  EXPECT_EQ(rect->x, w.p.positionPx(body).x);
  EXPECT_EQ(rect->y, w.p.positionPx(body).y);
  // Six frames are 0.2 s, so 90 px/s carries it 18 px, from 50 to 68.
  EXPECT_NEAR(rect->x, 50 + 90 * 6 / 30.0, 1e-3);
  EXPECT_EQ(rect->rotation, w.p.angleDegrees(body));
  EXPECT_EQ(still->rotation, 12.0);
  w.p.setPositionPx(body, {10, 10});
  EXPECT_EQ(rect->x, 10.0);

  // The test still holds a pointer to the rectangle, so it is leaving the stage that ends the
  // binding here, not the object's destruction.
  w.h.runtime().dispatch([&] { rect->removeSelf(); });
  double leftAt = rect->x;
  w.frames(6);
  EXPECT_EQ(rect->x, leftAt);
  EXPECT_TRUE(w.p.alive(body));
  EXPECT_GT(w.p.positionPx(body).x, leftAt);

  // An object that is gone altogether is let go; with the option its body goes with it.
  BodyId owned = w.body(BodyType::Dynamic, {0, 0}, FixtureDef::box(10, 10));
  auto piece = w.h.stage().newRect(&w.h.stage().root(), 0, 0, 10, 10);
  w.p.bind(owned, piece, BindOptions{.destroyBodyWithObject = true});
  w.h.runtime().dispatch([&] { still->removeSelf(); });
  // Drops the test's own pointer after the removal, so that the object can go away while its body
  // is still moving.
  still.reset();
  w.h.runtime().dispatch([&] { piece->removeSelf(); });
  piece.reset();
  w.frames(1);
  // Both objects went the same way; only the binding made with the option takes its body along.
  EXPECT_FALSE(w.p.alive(owned));
  EXPECT_TRUE(w.p.alive(other));
}

TEST(Physics, PauseHoldsTheWorldAndStopEmptiesIt) {
  World w;
  BodyId box = w.body(BodyType::Dynamic, {0, 0}, FixtureDef::box(20, 20));
  w.frames(3);
  w.p.pause();
  EXPECT_TRUE(w.p.paused());
  // After three frames the box moves at 60 px/s. Keeping that speed as well as the position lets
  // the fall carry on from where it was paused.
  Vec2 held = w.p.positionPx(box), moving = w.p.velocityPxPerS(box);
  w.frames(10);
  EXPECT_EQ(w.p.positionPx(box).y, held.y);
  EXPECT_EQ(w.p.velocityPxPerS(box).y, moving.y);
  w.p.start();  // resumes, keeping the bodies
  EXPECT_FALSE(w.p.paused());
  w.frames(1);
  EXPECT_NEAR(w.p.velocityPxPerS(box).y, moving.y + 20, 1e-4);

  w.p.stop();
  EXPECT_FALSE(w.p.started());
  EXPECT_FALSE(w.p.alive(box));
  EXPECT_EQ(w.p.bodyCount(), 0u);
  FixtureDef f = FixtureDef::box(20, 20);
  // A stopped world refuses new bodies with an empty id and a reason in lastError.
  EXPECT_FALSE(w.p.createBody(BodyDef{}, std::span<const FixtureDef>(&f, 1)));
  EXPECT_FALSE(w.p.lastError().empty());
  // The loop must keep running with no world started.
  w.frames(2);

  w.p.start();
  BodyId again = w.body(BodyType::Dynamic, {0, 0}, f);
  // Ids are not repeated across stop and start, so one kept from the old world cannot name a body
  // in the new one.
  EXPECT_NE(again, box);
  EXPECT_FALSE(w.p.alive(box));
  w.frames(1);
  EXPECT_NEAR(w.p.velocityPxPerS(again).y, 20.0, 1e-4);  // gravity kept across stop and start
}

TEST(Physics, UnusableDefinitionsAreRefusedWithAReason) {
  auto poly = [](std::vector<Vec2> v) { return FixtureDef::polygon(std::move(v)); };
  FixtureDef negative = FixtureDef::box(10, 10);
  negative.densityKgPerM2 = -1;
  FixtureDef nanBounce = FixtureDef::box(10, 10);
  nanBounce.bounce = std::nan("");
  struct Case {
    const char* what;
    FixtureDef fixture;
  };
  // The thrice-given point varies by 0.01 px, about a third of a millimetre at this scale, so
  // points that nearly coincide must be refused too. Nine vertices is one more than the eight
  // accepted below.
  for (const Case& c : {Case{"two vertices", poly({{0, 0}, {10, 0}})},
                        Case{"nine vertices", poly({{0, 0}, {10, 0}, {20, 5}, {25, 10}, {25, 20}, {20, 25},
                                                    {10, 30}, {0, 25}, {-5, 10}})},
                        Case{"in a line", poly({{0, 0}, {10, 0}, {20, 0}})},
                        Case{"one point thrice", poly({{5, 5}, {5, 5}, {5.01, 5}})},
                        Case{"not finite", poly({{0, 0}, {10, 0}, {0, INFINITY}})},
                        Case{"circle of radius 0", FixtureDef::circle(0)},
                        Case{"negative density", negative}, Case{"bounce not a number", nanBounce}}) {
    SCOPED_TRACE(c.what);
    // A new world for each case, so the error text and body count cannot be left over from the one
    // before.
    World w;
    EXPECT_FALSE(w.p.createBody(BodyDef{.type = BodyType::Dynamic}, std::span<const FixtureDef>(&c.fixture, 1)));
    EXPECT_FALSE(w.p.lastError().empty());
    EXPECT_EQ(w.p.bodyCount(), 0u);
    // Stepping after the refusal checks that no half-made body was left in the world.
    w.frames(2);
  }
  // The largest shape the race uses: eight corners, listed in any turning order.
  World w;
  FixtureDef feet = FixtureDef::polygon(
      {{12, 12}, {9, 15}, {4, 17}, {-4, 17}, {-9, 15}, {-12, 12}, {-15, 7}, {15, 7}});
  EXPECT_TRUE(w.p.createBody(BodyDef{.type = BodyType::Dynamic}, std::span<const FixtureDef>(&feet, 1)));
  EXPECT_TRUE(w.p.lastError().empty());
  EXPECT_FALSE(w.p.createBody(BodyDef{.positionPx = {NAN, 0}}, {}));
}

namespace {

// A small scene with polygons, circles, slopes, bounce and friction; positions and angles after
// 300 frames, in creation order.
std::vector<double> runPile() {
  World w;
  // Part of the fixed setup: both runs must use the same iteration counts, as these affect how the
  // solver resolves contacts.
  w.p.setIterations(2, 4);
  w.body(BodyType::Static, {240, 300}, FixtureDef::box(480, 40));
  w.body(BodyType::Static, {120, 255},
         FixtureDef::polygon({{40, 25}, {-40, 25}, {-40, -12}, {40, -25}}));
  std::vector<BodyId> movers;
  // Shape, size, density, friction and bounce all vary with i. For i = 4 it is a 16 by 18 box of
  // density 1.0, friction 0.1 and bounce 0.4, starting at (172, 40) and moving right at 210 px/s.
  // Speeds run from 610 on the left to -490 on the right, which sends the bodies into each other.
  for (int i = 0; i < 12; ++i) {
    FixtureDef f = i % 3 == 0 ? FixtureDef::circle(6 + i) : FixtureDef::box(12 + i, 10 + 2 * i);
    f.densityKgPerM2 = 0.6 + 0.1 * i;
    f.friction = i % 2 ? 1.0 : 0.1;
    f.bounce = 0.1 * (i % 5);
    movers.push_back(w.body(BodyType::Dynamic, {40.0 + 33 * i, 40.0 - 7 * (i % 4)}, f,
                            BodyDef{.velocityPxPerS = {610.0 - 100 * i, 5}}));
  }
  w.frames(300);
  std::vector<double> out;
  // Reads in creation order, three numbers a body, so the same index means the same quantity in
  // both runs.
  for (BodyId id : movers) {
    out.push_back(w.p.positionPx(id).x);
    out.push_back(w.p.positionPx(id).y);
    out.push_back(w.p.angleDegrees(id));
  }
  return out;
}

}  // namespace

TEST(Physics, SameSetupGivesBitIdenticalPositionsAfter300Frames) {
  std::vector<double> first = runPile(), second = runPile();
  ASSERT_EQ(first.size(), second.size());
  // Compares bytes and not values, so a difference in the last bit fails, as would 0.0 against
  // -0.0. The sizes are asserted equal first because memcmp reads as many bytes from the second
  // run as from the first.
  EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(double)), 0);
  EXPECT_NE(first[0], 40.0);  // something moved
}
