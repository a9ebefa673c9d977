// The Box2D adapter: the only file that sees Box2D. Pixels become metres here and nowhere else.
#include "engine/physics/physics.h"

#include <algorithm>
#include <numbers>
#include <set>
#include <utility>

#include "engine/core/runtime.h"
#include "engine/display/display_object.h"
#include "engine/physics/fixture_shapes.h"

namespace eng {

using physics_detail::finite;
using physics_detail::toMetres;
using physics_detail::toPx;

namespace {

// Used both ways: radians times this give degrees, degrees divided by it give radians, so 90
// becomes about 1.5708.
constexpr double kDegPerRad = 180.0 / std::numbers::pi;

// Box2D keeps single-precision metres, so 336 px comes back as 335.99998. A value the game set
// is remembered with what Box2D made of it, and read back exactly as long as Box2D still holds it.
template <class Stored, class Given>
struct Exact {
  Stored stored{};
  Given given{};
  bool valid = false;
  void set(Stored s, Given g) { stored = s, given = g, valid = true; }
  // Equality has no tolerance: once a step changes the float at all, `now` differs from `stored`
  // and the converted value is returned instead.
  Given read(Stored now, Given (*convert)(Stored)) const { return valid && stored == now ? given : convert(now); }
};

Vec2 metresToPx(b2Vec2 m) { return toPx(m); }
double radiansToDegrees(float r) { return static_cast<double>(r) * kDegPerRad; }

}  // namespace

// The slot table and the contact queue behind Physics. Box2D bodies and fixtures carry slot and
// fixture numbers as user data, so its callbacks can be traced back to a slot; events then go from
// record() to `pending` and, outside the step, through deliver() to the listeners.
struct Physics::Impl final : b2ContactListener {
  struct Slot {
    // Starts at 1 because 0 marks an empty BodyId; freeSlot() raises it, which makes the ids
    // handed out for the earlier body stale.
    uint32_t gen = 1;
    b2Body* body = nullptr;  // null: free
    UserData user;
    std::vector<b2Fixture*> fixtures;
    std::vector<UserData> fixtureUser;
    ContactListener listener;
    bool bound = false;
    std::weak_ptr<DisplayObject> object;
    BindOptions bindOptions;
    Exact<b2Vec2, Vec2> position, velocity;
    Exact<float, double> angle;
    Vec2 positionPx() const { return position.read(body->GetPosition(), metresToPx); }
    Vec2 velocityPxPerS() const { return velocity.read(body->GetLinearVelocity(), metresToPx); }
    double angleDegrees() const { return angle.read(body->GetAngle(), radiansToDegrees); }
  };
  // Holds copies of both sides, so delivery needs neither the b2Contact nor the bodies to exist
  // still.
  struct Pending {
    ContactPhase phase;
    ContactSide a, b;
  };
  // One side of a touch whose beginning was reported to that side; only these report an end.
  struct TouchKey {
    uint32_t slot, gen;
    int fixture;
    uint32_t otherSlot, otherGen;
    int otherFixture;
    // Gives std::set its ordering; all six fields take part, so the two sides of one touch are two
    // separate keys.
    auto operator<=>(const TouchKey&) const = default;
  };

  explicit Impl(Runtime& r) : rt(r) {}

  Runtime& rt;
  std::unique_ptr<b2World> world;
  bool paused = false;
  // 294 px/s² downward, as y grows down; toMetres turns it into 9.8 m/s² for Box2D.
  Vec2 gravity{0, 9.8 * kPxPerMetre};
  int velocityIterations = 8, positionIterations = 3;
  std::string error;
  // Indexed by BodyId::slot - 1. Creating a body can grow the vector and move its elements, so a
  // Slot pointer or reference must not be used after anything that may run game code.
  std::vector<Slot> slots;
  std::vector<uint32_t> freeSlots;
  size_t live = 0;
  std::vector<Pending> pending;
  std::set<TouchKey> touching;
  bool delivering = false;

  Slot* find(BodyId id) {
    // With three slots, ids 1 to 3 map to elements 0 to 2, while 0 and 4 answer null. A slot in
    // range still fails when its body is gone or its generation has moved on.
    if (id.slot == 0 || id.slot > slots.size()) return nullptr;
    Slot& s = slots[id.slot - 1];
    return s.body && s.gen == id.gen ? &s : nullptr;
  }
  const Slot* find(BodyId id) const { return const_cast<Impl*>(this)->find(id); }
  b2Body* body(BodyId id) const {
    const Slot* s = find(id);
    return s ? s->body : nullptr;
  }
  b2Fixture* fixture(BodyId id, int index) const {
    const Slot* s = find(id);
    if (!s || index < 0 || index >= static_cast<int>(s->fixtures.size())) return nullptr;
    return s->fixtures[static_cast<size_t>(index)];
  }

  // Called by Box2D during a step (or while a body is destroyed or retyped): only records.
  void BeginContact(b2Contact* c) override { record(ContactPhase::Began, c); }
  void EndContact(b2Contact* c) override { record(ContactPhase::Ended, c); }

  ContactSide side(b2Fixture* f) const {
    // The pointers hold plain numbers put there by create(): the 1-based slot and the fixture
    // index. The slot must still be in use, which is why destroy() frees it only after DestroyBody
    // has ended the contacts.
    uint32_t slot = static_cast<uint32_t>(f->GetBody()->GetUserData().pointer);
    int index = static_cast<int>(f->GetUserData().pointer);
    const Slot& s = slots[slot - 1];
    Vec2 velocity = f->GetBody()->GetType() == b2_dynamicBody ? s.velocityPxPerS() : Vec2{};
    return ContactSide{BodyId{slot, s.gen}, index, s.user, s.fixtureUser[static_cast<size_t>(index)], f->IsSensor(),
                       velocity};
  }
  void record(ContactPhase phase, b2Contact* c) {
    pending.push_back(Pending{phase, side(c->GetFixtureA()), side(c->GetFixtureB())});
  }

  void deliver() {
    if (delivering) return;  // a nested call: the outer loop takes what was added
    delivering = true;
    // The size is read anew each round: a handler that destroys a body can append Ended events
    // here, and one that stops the world empties the queue, which ends the loop.
    for (size_t i = 0; i < pending.size(); ++i) {
      // A copy, because a push during a handler can reallocate `pending` while this event still
      // has its second side to reach.
      Pending p = pending[i];
      deliverTo(p.phase, p.a, p.b);
      deliverTo(p.phase, p.b, p.a);
    }
    pending.clear();
    delivering = false;
  }

  void deliverTo(ContactPhase phase, const ContactSide& self, const ContactSide& other) {
    Slot* s = find(self.body);
    if (!s) return;  // destroyed since the contact was recorded
    TouchKey key{self.body.slot, self.body.gen, self.fixture, other.body.slot, other.body.gen, other.fixture};
    // A side hears of every touch that happened while it existed, also when the other body was
    // destroyed by a handler meanwhile (its id is then stale, its user data as recorded).
    if (phase == ContactPhase::Began) {
      // Kept even when the side has no listener, so a listener set during the touch still hears
      // its end.
      touching.insert(key);
    } else if (touching.erase(key) == 0) {
      return;  // its beginning was never reported to this side
    }
    if (!s->listener) return;
    ContactListener fn = s->listener;  // the handler may replace or drop its own listener
    Contact contact{phase, self, other};
    // The handler may create bodies and so move the slot table; `s` is not used past this call.
    rt.dispatch([&] { fn(contact); });
  }

  // Returns a slot to the pool. The listener moves to `graveyard` for the caller to drop later,
  // because objects it captured may call back into Physics as they die.
  void freeSlot(uint32_t slot, std::vector<ContactListener>& graveyard) {
    Slot& s = slots[slot - 1];
    graveyard.push_back(std::move(s.listener));
    s.listener = nullptr;
    s.body = nullptr;
    s.fixtures.clear();
    s.fixtureUser.clear();
    s.user = {};
    s.bound = false;
    s.object.reset();
    s.position = {};
    s.velocity = {};
    s.angle = {};
    // After 0xFFFFFFFF the counter wraps to 0, which would read as no body, so it skips to 1.
    if (++s.gen == 0) s.gen = 1;
    freeSlots.push_back(slot);
    --live;
    // Drops only the dead body's own view. Keys where it is the other side stay, because the
    // survivors' queued Ended events still need them to be reported.
    std::erase_if(touching, [&](const TouchKey& k) { return k.slot == slot; });
  }

  void copyToObject(Slot& s) {
    if (!s.bound) return;
    auto object = s.object.lock();
    // The flag stays set for a removed object; syncBindings() clears the binding and applies
    // destroyBodyWithObject.
    if (!object || object->removed()) return;
    Vec2 p = s.positionPx();
    object->x = p.x;
    object->y = p.y;
    if (s.bindOptions.rotation) object->rotation = s.angleDegrees();
  }

  BodyId create(const BodyDef& def, std::span<const FixtureDef> fixtures) {
    error.clear();
    if (!world) {
      error = "the physics world is not started";
      return {};
    }
    if (!finite(def.positionPx) || !finite(def.velocityPxPerS) || !finite(def.angleDegrees)) {
      error = "the body's position, velocity and angle must be finite";
      return {};
    }
    // All shapes are built before a slot or body is taken, so a bad fixture returns with nothing
    // to undo.
    std::vector<b2PolygonShape> polys(fixtures.size());
    std::vector<b2CircleShape> circles(fixtures.size());
    for (size_t i = 0; i < fixtures.size(); ++i)
      if (!physics_detail::makeShape(fixtures[i], i, polys[i], circles[i], error)) return {};

    uint32_t slot;
    if (!freeSlots.empty()) {
      slot = freeSlots.front();
      freeSlots.erase(freeSlots.begin());
    } else {
      slots.emplace_back();
      slot = static_cast<uint32_t>(slots.size());
    }
    b2BodyDef bd;
    bd.type = def.type == BodyType::Dynamic ? b2_dynamicBody : b2_staticBody;
    bd.position = toMetres(def.positionPx);
    bd.angle = static_cast<float>(def.angleDegrees / kDegPerRad);
    // Box2D keeps a static body's velocity and lets it push what touches it: a static body stands.
    if (def.type == BodyType::Dynamic) bd.linearVelocity = toMetres(def.velocityPxPerS);
    bd.fixedRotation = def.fixedRotation;
    bd.allowSleep = def.sleepingAllowed;
    bd.userData.pointer = slot;

    Slot& s = slots[slot - 1];
    s.body = world->CreateBody(&bd);
    s.user = def.user;
    // Pairs the rounded metres with the given pixels: 336 px is stored as about 11.2 m, and
    // positionPx() answers 336 until Box2D changes it.
    s.position.set(bd.position, def.positionPx);
    s.angle.set(bd.angle, def.angleDegrees);
    if (def.type == BodyType::Dynamic) s.velocity.set(bd.linearVelocity, def.velocityPxPerS);
    for (size_t i = 0; i < fixtures.size(); ++i) {
      const FixtureDef& f = fixtures[i];
      b2FixtureDef fd;
      // The cast gives both branches the common type const b2Shape*. CreateFixture clones the
      // shape, so the local vectors may go when create() returns.
      fd.shape = f.shape == FixtureDef::Shape::Circle ? static_cast<const b2Shape*>(&circles[i]) : &polys[i];
      fd.density = static_cast<float>(f.densityKgPerM2);
      fd.friction = static_cast<float>(f.friction);
      fd.restitution = static_cast<float>(f.bounce);
      fd.isSensor = f.sensor;
      fd.filter.categoryBits = f.filter.categoryBits;
      fd.filter.maskBits = f.filter.maskBits;
      // Must equal the fixture's place in `fixtures` and `fixtureUser`, as side() uses it to index
      // the latter.
      fd.userData.pointer = i;
      s.fixtures.push_back(s.body->CreateFixture(&fd));
      s.fixtureUser.push_back(f.user);
    }
    ++live;
    return BodyId{slot, s.gen};
  }

  void destroy(BodyId id) {
    Slot* s = find(id);
    if (!s) return;
    std::vector<ContactListener> graveyard;
    world->DestroyBody(s->body);  // its touching contacts end here, recorded with its id
    freeSlot(id.slot, graveyard);
  }  // listeners die last, once the slot table is consistent again

  void stopWorld() {
    if (!world) return;
    world->SetContactListener(nullptr);
    std::vector<ContactListener> graveyard;
    // The table itself is kept and each freed slot's generation moves on, so ids from this world
    // stay stale after the next start().
    for (uint32_t i = 1; i <= slots.size(); ++i)
      if (slots[i - 1].body) freeSlot(i, graveyard);
    pending.clear();
    touching.clear();
    world.reset();
    paused = false;
  }
};

Physics::Physics(Runtime& rt) : impl_(std::make_unique<Impl>(rt)) {}

Physics::~Physics() { impl_->stopWorld(); }

void Physics::start() {
  if (!impl_->world) {
    impl_->world = std::make_unique<b2World>(toMetres(impl_->gravity));
    impl_->world->SetContactListener(impl_.get());
  }
  impl_->paused = false;
}

void Physics::pause() {
  if (impl_->world) impl_->paused = true;
}

void Physics::stop() { impl_->stopWorld(); }
bool Physics::started() const { return impl_->world != nullptr; }
bool Physics::paused() const { return impl_->world && impl_->paused; }

void Physics::setGravityPxPerS2(Vec2 gravity) {
  if (!finite(gravity)) return;
  // Kept in pixels so the getter answers what was set, and so start() can apply it to a later
  // world.
  impl_->gravity = gravity;
  if (impl_->world) impl_->world->SetGravity(toMetres(gravity));
}

Vec2 Physics::gravityPxPerS2() const { return impl_->gravity; }

void Physics::setIterations(int velocityIterations, int positionIterations) {
  impl_->velocityIterations = std::max(1, velocityIterations);
  impl_->positionIterations = std::max(1, positionIterations);
}

BodyId Physics::createBody(const BodyDef& def, std::span<const FixtureDef> fixtures) {
  return impl_->create(def, fixtures);
}

void Physics::destroyBody(BodyId id) { impl_->destroy(id); }
bool Physics::alive(BodyId id) const { return impl_->find(id) != nullptr; }
size_t Physics::bodyCount() const { return impl_->live; }
const std::string& Physics::lastError() const { return impl_->error; }

Vec2 Physics::positionPx(BodyId id) const {
  const Impl::Slot* s = impl_->find(id);
  return s ? s->positionPx() : Vec2{};
}

void Physics::setPositionPx(BodyId id, Vec2 positionPx) {
  Impl::Slot* s = impl_->find(id);
  if (!s || !finite(positionPx)) return;
  s->body->SetTransform(toMetres(positionPx), s->body->GetAngle());
  // Reads the position back from Box2D so that later reads compare equal to it; the pixel value
  // then survives the float rounding.
  s->position.set(s->body->GetPosition(), positionPx);
  // A body put somewhere new must not stay asleep where it lands (in mid-air, say).
  if (s->body->GetType() == b2_dynamicBody) s->body->SetAwake(true);
  impl_->copyToObject(*s);
}

double Physics::angleDegrees(BodyId id) const {
  const Impl::Slot* s = impl_->find(id);
  return s ? s->angleDegrees() : 0.0;
}

void Physics::setAngleDegrees(BodyId id, double degrees) {
  Impl::Slot* s = impl_->find(id);
  if (!s || !finite(degrees)) return;
  // Handing Box2D its own position back leaves the remembered pixel position matching; only the
  // angle is replaced.
  s->body->SetTransform(s->body->GetPosition(), static_cast<float>(degrees / kDegPerRad));
  s->angle.set(s->body->GetAngle(), degrees);
  if (s->body->GetType() == b2_dynamicBody) s->body->SetAwake(true);
  impl_->copyToObject(*s);
}

Vec2 Physics::velocityPxPerS(BodyId id) const {
  const Impl::Slot* s = impl_->find(id);
  return s ? s->velocityPxPerS() : Vec2{};
}

void Physics::setVelocityPxPerS(BodyId id, Vec2 velocity) {
  Impl::Slot* s = impl_->find(id);
  if (!s || !finite(velocity) || s->body->GetType() != b2_dynamicBody) return;
  s->body->SetLinearVelocity(toMetres(velocity));
  s->velocity.set(s->body->GetLinearVelocity(), velocity);
}

double Physics::angularVelocityDegreesPerS(BodyId id) const {
  b2Body* b = impl_->body(id);
  return b ? static_cast<double>(b->GetAngularVelocity()) * kDegPerRad : 0.0;
}

double Physics::massKg(BodyId id) const {
  b2Body* b = impl_->body(id);
  // Box2D's mass is area times density in metres: a dynamic 60 by 30 px box of density 1 is 2 m by
  // 1 m and weighs 2 kg, while a static body reads 0.
  return b ? static_cast<double>(b->GetMass()) : 0.0;
}

void Physics::applyForceN(BodyId id, Vec2 forceN, Vec2 atPx) {
  b2Body* b = impl_->body(id);
  // Newtons pass through unscaled; only the point becomes metres. A point off the centre of mass
  // also turns the body, and the final true wakes a sleeping one.
  if (b && finite(forceN) && finite(atPx))
    b->ApplyForce(b2Vec2(static_cast<float>(forceN.x), static_cast<float>(forceN.y)), toMetres(atPx), true);
}

void Physics::applyForceAtCentreN(BodyId id, Vec2 forceN) {
  b2Body* b = impl_->body(id);
  if (b && finite(forceN))
    b->ApplyForceToCenter(b2Vec2(static_cast<float>(forceN.x), static_cast<float>(forceN.y)), true);
}

void Physics::applyImpulseNs(BodyId id, Vec2 impulseNs, Vec2 atPx) {
  // Changes velocity by impulse over mass: 10 N·s on a 2 kg body adds 5 m/s, which reads back as
  // 150 px/s.
  b2Body* b = impl_->body(id);
  if (b && finite(impulseNs) && finite(atPx))
    b->ApplyLinearImpulse(b2Vec2(static_cast<float>(impulseNs.x), static_cast<float>(impulseNs.y)),
                          toMetres(atPx), true);
}

BodyType Physics::type(BodyId id) const {
  b2Body* b = impl_->body(id);
  return b && b->GetType() == b2_dynamicBody ? BodyType::Dynamic : BodyType::Static;
}

void Physics::setType(BodyId id, BodyType type) {
  b2Body* b = impl_->body(id);
  if (!b) return;
  b2BodyType want = type == BodyType::Dynamic ? b2_dynamicBody : b2_staticBody;
  // Box2D zeroes the velocity of a body turned static, so a non-zero remembered one stops matching
  // and needs no reset here. Contacts ended by the switch wait for the next deliver().
  if (b->GetType() != want) b->SetType(want);
}

void Physics::setFixedRotation(BodyId id, bool fixed) {
  if (b2Body* b = impl_->body(id)) b->SetFixedRotation(fixed);
}

void Physics::setSleepingAllowed(BodyId id, bool allowed) {
  if (b2Body* b = impl_->body(id)) b->SetSleepingAllowed(allowed);
}

bool Physics::awake(BodyId id) const {
  b2Body* b = impl_->body(id);
  return b && b->IsAwake();
}

int Physics::fixtureCount(BodyId id) const {
  const Impl::Slot* s = impl_->find(id);
  return s ? static_cast<int>(s->fixtures.size()) : 0;
}

CollisionFilter Physics::filter(BodyId id, int fixture) const {
  b2Fixture* f = impl_->fixture(id, fixture);
  // A stale id or bad index answers the default filter, category 0x0001 and mask 0xFFFF, not
  // zeros.
  if (!f) return {};
  return CollisionFilter{f->GetFilterData().categoryBits, f->GetFilterData().maskBits};
}

void Physics::setFilter(BodyId id, int fixture, CollisionFilter filter) {
  b2Fixture* f = impl_->fixture(id, fixture);
  if (!f) return;
  // Starts from the current data so the group index, which CollisionFilter has no field for, is
  // kept.
  b2Filter data = f->GetFilterData();
  data.categoryBits = filter.categoryBits;
  data.maskBits = filter.maskBits;
  f->SetFilterData(data);  // contacts that no longer pass end at the next step
}

UserData Physics::userData(BodyId id) const {
  const Impl::Slot* s = impl_->find(id);
  return s ? s->user : UserData{};
}

void Physics::setUserData(BodyId id, UserData data) {
  // Contacts already queued keep the old tag, since side() copied it when they were recorded.
  if (Impl::Slot* s = impl_->find(id)) s->user = data;
}

UserData Physics::fixtureUserData(BodyId id, int fixture) const {
  const Impl::Slot* s = impl_->find(id);
  if (!s || fixture < 0 || fixture >= static_cast<int>(s->fixtureUser.size())) return {};
  return s->fixtureUser[static_cast<size_t>(fixture)];
}

void Physics::setContactListener(BodyId id, ContactListener listener) {
  Impl::Slot* s = impl_->find(id);
  if (!s) return;
  ContactListener old = std::exchange(s->listener, std::move(listener));
}  // the old listener dies after the slot holds the new one

void Physics::bind(BodyId id, const std::shared_ptr<DisplayObject>& object, BindOptions options) {
  Impl::Slot* s = impl_->find(id);
  if (!s || !object) return;
  s->bound = true;
  s->object = object;
  s->bindOptions = options;
  impl_->copyToObject(*s);
}

void Physics::unbind(BodyId id) {
  Impl::Slot* s = impl_->find(id);
  if (!s) return;
  s->bound = false;
  s->object.reset();
}

void Physics::step() {
  if (!impl_->world) return;
  if (!impl_->paused)
    impl_->world->Step(static_cast<float>(kStepSeconds), impl_->velocityIterations, impl_->positionIterations);
  // Runs while paused too, so contacts ended by destroying or retyping a body then still reach
  // their listeners.
  impl_->deliver();
}

void Physics::syncBindings() {
  for (uint32_t i = 1; i <= impl_->slots.size(); ++i) {
    Impl::Slot& s = impl_->slots[i - 1];
    if (!s.body || !s.bound) continue;
    auto object = s.object.lock();
    if (object && !object->removed()) {
      impl_->copyToObject(s);
      continue;
    }
    // Cleared before the body may go, so a lost object is handled once even when the body stays.
    s.bound = false;
    s.object.reset();
    // Destroying can run a listener's destructor and so game code; `s` is not used after it, and
    // the loop reads the size again each round.
    if (s.bindOptions.destroyBodyWithObject) impl_->destroy(BodyId{i, s.gen});
  }
}

}  // namespace eng
