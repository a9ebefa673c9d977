// The jump power-up.
#include "race/pu_jump.h"

namespace game {

// The racer gets a push of 100 along x plus an upward one chosen by its vertical speed: -200 gives
// 250, 150 gives 400, and -140 to 100 inclusive gives 300.
eng::Vec2 PuJump::forceFor(double vy) {
  if (vy < -140) return {100, -250};
  if (vy > 100) return {100, -400};
  return {100, -300};
}

std::shared_ptr<PowerUpObject> PuJump::create(const PowerUpEnv& env, int user, Racers& racers) {
  Player* racer = racers.at(user);
  if (racer && !racer->startedClean()) {
    racer->playPowerUpJumpEffect();
    auto& physics = env.engine().physics();
    physics.applyForceAtCentreN(racer->body(), forceFor(racer->velocity().y));
  }
  return std::make_shared<PowerUpObject>();
}

}  // namespace game
