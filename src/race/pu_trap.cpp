// The trap on the track.
#include "race/pu_trap.h"

namespace game {

// A trap sprite is placed with a trigger that reaches 6 px past the right edge of its solid box. A
// contact that strikes disarms the trap until a timer arms it again, while the closing picture
// plays for every racer that passes the sparing check.
std::shared_ptr<PuTrap> PuTrap::create(const PowerUpEnv& env, int user, Player* userRacer, double x,
                                       double y, eng::Group& gameLayer, Racers& racers) {
  auto trap = std::make_shared<PuTrap>(env, racers);
  trap->user_ = user;
  if (Player* owner = racers.at(user)) owner->removeTrapAnimation();
  const eng::Vec2 at = userRacer ? userRacer->position() : eng::Vec2{x, y};
  trap->placeSprite(gameLayer, env.set(&Animations::trapSet), at,
                    trapFixtures(env, {{20, 0}, {20, 18}, {-20, 18}, {-20, 0}},
                                 {{26, 0}, {26, 18}, {15, 18}, {15, 0}}),
                    kLifeMs);
  return trap;
}

void PuTrap::contactBegan(const eng::Contact& contact) {
  Player* racer = racerOfBody(racers_, contact.other);
  if (!racer) return;
  if (racer->id == user_ && sparing_) return;
  // Online, a racer without mobileUser leaves the trap armed and only sets off the picture.
  if (armed_ && (racer->mobileUser || env_.practice())) {
    armed_ = false;
    // Rearming is scheduled before the hit, which may remove the trap; the step then does nothing.
    later(kRearmMs, [](PlacedPowerUp& p) { static_cast<PuTrap&>(p).armed_ = true; });
    racer->onCollisionPowerUp(user_, kTrap);
  }
  snap("close", "open");
}

}  // namespace game
