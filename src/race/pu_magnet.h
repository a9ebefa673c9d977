#pragma once
// `puMagnet`: at once, every racer but the user whose hits this device decides is pulled toward the
// user, however far (the racer turns the hit into the tug).
#include <memory>
#include <string>

#include "race/power_up_object.h"

namespace game {

struct PuMagnet {
  // `new` (user, this device's user name, racers).
  static std::shared_ptr<PowerUpObject> create(const PowerUpEnv& env, int user,
                                               const std::string& username, Racers& racers);
};

}  // namespace game
