// The speed boost of the user's racer.
#include "race/pu_speed.h"

namespace game {

std::shared_ptr<PowerUpObject> PuSpeed::create(int user, Racers& racers) {
  if (Player* racer = racers.at(user)) racer->speedPowerUp();
  return std::make_shared<PowerUpObject>();
}

}  // namespace game
