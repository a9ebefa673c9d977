#pragma once
// What the racer reads of the track on contact: the element flags (the track's own), the flags of
// the racers' own bodies, and the lookup of a touched element's record.
#include <cstdint>
#include <functional>
#include <memory>

#include "race/map_elements_controller.h"

namespace game {

namespace elementflags = ElementFlags;

// Flags on the racers' own bodies (user data id = racer index); bits the track leaves free.
namespace racerflags {
inline constexpr uint32_t kRacer = 1u << 16;
inline constexpr uint32_t kGhost = 1u << 17;
}  // namespace racerflags

// The record of the element whose body carries that id, or none.
using ElementLookup = std::function<std::shared_ptr<MapElement>(uint64_t elementId)>;

}  // namespace game
