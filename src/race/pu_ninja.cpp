// The ninja's strike.
#include "race/pu_ninja.h"

#include <cmath>

namespace game {

namespace {

// The victims are chosen in create, by mark, random draw or message, and struck through this
// helper. It ignores null and startedClean racers, so the callers can pass a list lookup straight
// in.
void strike(const std::shared_ptr<Player>& racer, int user) {
  if (racer && !racer->startedClean()) racer->onCollisionPowerUp(user, kNinja);
}

}  // namespace

std::shared_ptr<PowerUpObject> PuNinja::create(const PowerUpEnv& env, int user, double victim,
                                               const std::string& username, Racers& racers) {
  auto object = std::make_shared<PowerUpObject>();
  Player* userRacer = racers.at(user);
  const bool userHere = userRacer && drivenHere(*userRacer, username);
  if (env.practice()) {
    if (userHere) {
      for (int i = 1; i <= racers.size(); ++i) {
        auto racer = racers.get(i);
        if (racer && racer->ninjaMark) strike(racer, user);
      }
    } else {
      strike(racers.get(static_cast<int>(env.random.between(1, 4))), user);
    }
    return object;
  }
  int target = 0;
  // With several marks the last one wins: marks on 2 and 4 give 4.
  if (userHere) {
    for (int i = 1; i <= racers.size(); ++i)
      if (Player* racer = racers.at(i); racer && racer->ninjaMark) target = i;
  } else if (std::isfinite(victim) && victim >= 1 && victim <= racers.size() &&
             victim == std::floor(victim)) {
    // Only a whole index inside the list is accepted: 3.0 among four racers gives 3, while 2.5 or
    // NaN leaves 0.
    target = static_cast<int>(victim);
  }
  // Set before the early return, so a use without a victim answers 0 and not the default 1.
  object->x = target;
  object->y = 1;
  if (target == 0) return object;
  auto racer = racers.get(target);
  if (racer && drivenHere(*racer, username)) strike(racer, user);
  return object;
}

}  // namespace game
