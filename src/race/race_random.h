#pragma once
// The race's gameplay draws: uniform whole numbers in a closed range. Racers, corpse throws and
// ninja targets draw through one of these, so a test can script what the race rolls; the race
// itself hands out the engine's gameplay stream.
#include <cstdint>

#include "engine/core/random.h"

namespace game {

class RaceRandom {
 public:
  virtual ~RaceRandom() = default;
  // lo..hi, both included; lo when hi < lo.
  virtual int64_t between(int64_t lo, int64_t hi) = 0;
};

// Draws from an engine stream.
class StreamRandom final : public RaceRandom {
 public:
  explicit StreamRandom(eng::Random& stream) : stream_(stream) {}
  int64_t between(int64_t lo, int64_t hi) override { return stream_.between(lo, hi); }

 private:
  eng::Random& stream_;
};

}  // namespace game
