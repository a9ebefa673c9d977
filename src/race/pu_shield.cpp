// The shield of the user's racer.
#include "race/pu_shield.h"

namespace game {

std::shared_ptr<PowerUpObject> PuShield::create(int user, Racers& racers) {
  if (Player* racer = racers.at(user)) racer->shieldPowerUp();
  return std::make_shared<PowerUpObject>();
}

}  // namespace game
