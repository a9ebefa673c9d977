#pragma once
// 2D rigid-body physics in track pixels: a world that is started, paused and stopped, bodies of
// polygon and circle fixtures, category/mask filters, sensors, static and dynamic bodies,
// velocities, forces and impulses, contact events, and display objects that follow their bodies.
//
// Units: lengths and positions in track pixels (x right, y down), velocities in px/s, gravity in
// px/s², angles in degrees clockwise on screen (as DisplayObject::rotation). Mass, density, force
// and impulse are in the simulation's own units: kg, kg/m², N and N·s, where one metre is
// kPxPerMetre pixels. A force acts during the next step only (one step per frame).
//
// Ids: a body is reached by a BodyId. After the body is destroyed (or the world stopped) its id is
// stale: every call with it does nothing and every query answers the zero value.
//
// Contacts: the world is never changed while it steps. Contacts that begin or end during a step
// (or when a body is destroyed, switched between static and dynamic, or refiltered) are queued and
// delivered after the step, where handlers may create, change and destroy bodies freely. Each
// contact carries both bodies' velocities as they were when it was recorded, so a handler can act
// on the speed a body arrived with although the solver has already stopped it.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/display/geometry.h"

namespace eng {

class Runtime;
class DisplayObject;

struct BodyId {
  uint32_t slot = 0, gen = 0;  // {} means none
  explicit operator bool() const { return gen != 0; }
  bool operator==(const BodyId&) const = default;
};

enum class BodyType { Static, Dynamic };

// Two fixtures meet when each one's category is in the other's mask.
struct CollisionFilter {
  uint16_t categoryBits = 0x0001;
  uint16_t maskBits = 0xFFFF;
  bool operator==(const CollisionFilter&) const = default;
};

// The game's own tag for a body or a fixture: an id it maps to its objects, and flags it defines.
struct UserData {
  uint64_t id = 0;
  uint32_t flags = 0;
  bool operator==(const UserData&) const = default;
};

struct FixtureDef {
  enum class Shape { Polygon, Circle };
  Shape shape = Shape::Polygon;
  std::vector<Vec2> verticesPx;  // polygon: 3 to 8 points around a convex shape, body-relative
  double radiusPx = 0;           // circle
  Vec2 centerPx{};               // circle centre, body-relative
  double densityKgPerM2 = 1;
  double friction = 0.2;
  double bounce = 0;             // restitution, 0 = none, 1 = perfectly elastic
  CollisionFilter filter{};
  bool sensor = false;           // reports contacts, never pushes
  UserData user{};

  static FixtureDef polygon(std::vector<Vec2> verticesPx);
  static FixtureDef box(double widthPx, double heightPx, Vec2 centerPx = {});
  static FixtureDef circle(double radiusPx, Vec2 centerPx = {});
};

struct BodyDef {
  BodyType type = BodyType::Static;
  Vec2 positionPx{};
  double angleDegrees = 0;
  Vec2 velocityPxPerS{};
  bool fixedRotation = false;
  bool sleepingAllowed = true;
  UserData user{};
};

// One side of a contact, as seen by a body's contact listener.
struct ContactSide {
  BodyId body;
  int fixture = 0;           // index into the fixtures the body was created with
  UserData bodyData;         // as they were when the contact was recorded
  UserData fixtureData;
  bool sensor = false;
  // The body's velocity, px/s, read inside the step when the contact was recorded: for a Began
  // contact, before the solver acted on it (a body landing at 400 px/s reads 400 here although it
  // stands still once the step is over). A static body reads {0, 0}.
  Vec2 velocityPxPerS{};
};

enum class ContactPhase { Began, Ended };

struct Contact {
  ContactPhase phase = ContactPhase::Began;
  ContactSide self, other;  // self: the listening body
};

using ContactListener = std::function<void(const Contact&)>;

struct BindOptions {
  bool rotation = true;               // copy the body's angle into the object's rotation
  bool destroyBodyWithObject = false; // the body goes when the object is removed or destroyed
};

class Physics {
 public:
  static constexpr double kPxPerMetre = 30.0;
  static constexpr double kStepSeconds = 1.0 / 30.0;
  static constexpr int kMaxPolygonVertices = 8;

  explicit Physics(Runtime& rt);
  ~Physics();
  Physics(const Physics&) = delete;
  Physics& operator=(const Physics&) = delete;

  // The world. start() makes an empty world when there is none and resumes a paused one; stop()
  // destroys the world with every body in it (their ids go stale) and drops undelivered contacts.
  // Gravity and iterations are kept across stop and start.
  void start();
  void pause();
  void stop();
  bool started() const;
  bool paused() const;
  void setGravityPxPerS2(Vec2 gravity);
  Vec2 gravityPxPerS2() const;
  void setIterations(int velocityIterations, int positionIterations);

  // Bodies. createBody answers {} with lastError() set when the world is not started or a
  // definition is unusable (bad polygon, non-positive radius, negative or non-finite number).
  BodyId createBody(const BodyDef& def, std::span<const FixtureDef> fixtures);
  void destroyBody(BodyId id);
  bool alive(BodyId id) const;
  size_t bodyCount() const;
  const std::string& lastError() const;

  Vec2 positionPx(BodyId id) const;
  void setPositionPx(BodyId id, Vec2 positionPx);
  double angleDegrees(BodyId id) const;
  void setAngleDegrees(BodyId id, double degrees);
  Vec2 velocityPxPerS(BodyId id) const;
  void setVelocityPxPerS(BodyId id, Vec2 velocity);  // ignored by static bodies
  double angularVelocityDegreesPerS(BodyId id) const;
  double massKg(BodyId id) const;
  void applyForceN(BodyId id, Vec2 forceN, Vec2 atPx);         // dynamic bodies; next step
  void applyForceAtCentreN(BodyId id, Vec2 forceN);
  void applyImpulseNs(BodyId id, Vec2 impulseNs, Vec2 atPx);   // dynamic bodies; at once

  BodyType type(BodyId id) const;
  void setType(BodyId id, BodyType type);   // velocities reset; its contacts end and re-begin
  void setFixedRotation(BodyId id, bool fixed);
  void setSleepingAllowed(BodyId id, bool allowed);
  bool awake(BodyId id) const;

  int fixtureCount(BodyId id) const;
  CollisionFilter filter(BodyId id, int fixture) const;
  void setFilter(BodyId id, int fixture, CollisionFilter filter);
  UserData userData(BodyId id) const;
  void setUserData(BodyId id, UserData data);
  UserData fixtureUserData(BodyId id, int fixture) const;

  // One listener a body; an empty function removes it. It ends with the body.
  void setContactListener(BodyId id, ContactListener listener);

  // The object takes the body's position (and rotation) now, after every step and at every
  // setPositionPx/setAngleDegrees, until the body is destroyed, the object is removed or destroyed,
  // or unbind() is called. One object a body. Move a bound object through its body: its own x, y
  // (and rotation) are overwritten. Its x, y are taken as track pixels: its parent is the track
  // layer (which may itself be moved by a camera).
  void bind(BodyId id, const std::shared_ptr<DisplayObject>& object, BindOptions options = {});
  void unbind(BodyId id);

  // The loop's two phases: one step of kStepSeconds while started and not paused, then the
  // queued contacts; and the bound objects' positions from their bodies.
  void step();
  void syncBindings();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace eng
