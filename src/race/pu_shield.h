#pragma once
// `puShield`: starts the shield of the user's racer (`shieldPowerUp`), on every device, so remote
// racers show it too.
#include <memory>

#include "race/power_up_object.h"

namespace game {

struct PuShield {
  // `new` (user, racers).
  static std::shared_ptr<PowerUpObject> create(int user, Racers& racers);
};

}  // namespace game
