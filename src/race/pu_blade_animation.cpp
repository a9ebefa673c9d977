// The blade wind-up of the user's racer.
#include "race/pu_blade_animation.h"

namespace game {

std::shared_ptr<PowerUpObject> PuBladeAnimation::create(int user, Racers& racers) {
  if (Player* racer = racers.at(user)) racer->createBladeAnimation();
  return std::make_shared<PowerUpObject>();
}

}  // namespace game
