// The magnet's pull.
#include "race/pu_magnet.h"

namespace game {

std::shared_ptr<PowerUpObject> PuMagnet::create(const PowerUpEnv& env, int user,
                                                const std::string& username, Racers& racers) {
  for (int i = 1; i <= racers.size(); ++i) {
    if (i == user) continue;
    auto racer = racers.get(i);  // held: a hit may change the list's holders
    if (!racer || racer->startedClean()) continue;
    if (env.practice() || drivenHere(*racer, username)) racer->onCollisionPowerUp(user, kMagnet);
  }
  return std::make_shared<PowerUpObject>();
}

}  // namespace game
