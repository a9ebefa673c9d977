#pragma once
// Private to the physics adapter: pixel/metre conversion and Box2D shapes from fixture
// definitions. Only the adapter's own files include this (it brings in Box2D).
#include <box2d/box2d.h>

#include <cmath>
#include <string>

#include "engine/physics/physics.h"

namespace eng::physics_detail {

inline b2Vec2 toMetres(Vec2 px) {
  return {static_cast<float>(px.x / Physics::kPxPerMetre), static_cast<float>(px.y / Physics::kPxPerMetre)};
}
inline Vec2 toPx(const b2Vec2& m) {
  return {static_cast<double>(m.x) * Physics::kPxPerMetre, static_cast<double>(m.y) * Physics::kPxPerMetre};
}
inline bool finite(double v) { return std::isfinite(v); }
inline bool finite(Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// Fills `poly` or `circle` (by the fixture's shape) in metres. False, with the reason in `error`,
// when the fixture cannot be built: Box2D would otherwise stop on an assertion or quietly put a
// 2 m box in its place.
bool makeShape(const FixtureDef& f, size_t index, b2PolygonShape& poly, b2CircleShape& circle, std::string& error);

}  // namespace eng::physics_detail
