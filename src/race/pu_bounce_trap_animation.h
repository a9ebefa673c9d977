#pragma once
// `puBounceTrapAnimation`: the bounce trap wind-up on the user's racer
// (`createBounceTrapAnimation`); it makes nothing else. The real power-up follows 200 ms later as a
// use of its own.
#include <memory>

#include "race/power_up_object.h"

namespace game {

struct PuBounceTrapAnimation {
  // `new` (user, racers).
  static std::shared_ptr<PowerUpObject> create(int user, Racers& racers);
};

}  // namespace game
