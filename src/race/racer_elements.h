#pragma once
// What the racer reads of the track on contact: the flags a track element's body carries and the
// lookup of an element's display object from its body.
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/physics/physics.h"

namespace game {

namespace elementflags {
inline constexpr uint32_t kMapElement = 1u << 0;  // ground
inline constexpr uint32_t kBounce = 1u << 1;
inline constexpr uint32_t kBoost = 1u << 2;
inline constexpr uint32_t kBoost2 = 1u << 3;      // slides
inline constexpr uint32_t kSlow = 1u << 4;
inline constexpr uint32_t kPowerUp = 1u << 5;     // a power-up box; carries no kMapElement
}  // namespace elementflags

// Flags on the racers' own bodies (user data id = racer index).
namespace racerflags {
inline constexpr uint32_t kRacer = 1u << 16;
inline constexpr uint32_t kGhost = 1u << 17;
}  // namespace racerflags

// The display object of the element whose body this is, or none.
using ElementLookup = std::function<std::shared_ptr<eng::DisplayObject>(eng::BodyId body)>;

}  // namespace game
