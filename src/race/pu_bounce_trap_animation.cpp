// The bounce-trap wind-up of the user's racer.
#include "race/pu_bounce_trap_animation.h"

namespace game {

std::shared_ptr<PowerUpObject> PuBounceTrapAnimation::create(int user, Racers& racers) {
  if (Player* racer = racers.at(user)) racer->createBounceTrapAnimation();
  return std::make_shared<PowerUpObject>();
}

}  // namespace game
