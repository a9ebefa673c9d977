// The armor of the user's racer.
#include "race/pu_armor.h"

namespace game {

std::shared_ptr<PowerUpObject> PuArmor::create(int user, Racers& racers) {
  if (Player* racer = racers.at(user)) racer->armorPowerUp();
  return std::make_shared<PowerUpObject>();
}

}  // namespace game
