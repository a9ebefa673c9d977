// The magnet wind-up of the user's racer.
#include "race/pu_magnet_animation.h"

namespace game {

std::shared_ptr<PowerUpObject> PuMagnetAnimation::create(int user, Racers& racers) {
  if (Player* racer = racers.at(user)) racer->createMagnetAnimation();
  return std::make_shared<PowerUpObject>();
}

}  // namespace game
