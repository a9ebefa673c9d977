#pragma once
// `puArmor`: starts armor of the user's racer (`armorPowerUp`), on every device, so remote racers
// show it too.
#include <memory>

#include "race/power_up_object.h"

namespace game {

struct PuArmor {
  // `new` (user, racers).
  static std::shared_ptr<PowerUpObject> create(int user, Racers& racers);
};

}  // namespace game
