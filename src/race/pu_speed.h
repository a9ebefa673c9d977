#pragma once
// `puSpeed`: starts the speed boost of the user's racer (`speedPowerUp`), on every device, so
// remote racers show it too.
#include <memory>

#include "race/power_up_object.h"

namespace game {

struct PuSpeed {
  // `new` (user, racers).
  static std::shared_ptr<PowerUpObject> create(int user, Racers& racers);
};

}  // namespace game
