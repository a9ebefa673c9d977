// The trap wind-up of the user's racer.
#include "race/pu_trap_animation.h"

namespace game {

std::shared_ptr<PowerUpObject> PuTrapAnimation::create(int user, Racers& racers) {
  if (Player* racer = racers.at(user)) racer->createTrapAnimation();
  return std::make_shared<PowerUpObject>();
}

}  // namespace game
