// The bounce trap on the track.
#include "race/pu_bounce_trap.h"

namespace game {

// A spring sprite is placed with a solid box 23 px wide and a 9 px trigger along the box's left
// side. Contacts then use two one-shot flags, one for the racer with mobileUser and one for the
// others in practice, to limit the knocks.
std::shared_ptr<PuBounceTrap> PuBounceTrap::create(const PowerUpEnv& env, int user,
                                                   Player* userRacer, double x, double y,
                                                   eng::Group& gameLayer, Racers& racers) {
  auto trap = std::make_shared<PuBounceTrap>(env, racers);
  trap->user_ = user;
  if (Player* owner = racers.at(user)) owner->removeBounceTrapAnimation();
  const eng::Vec2 at = userRacer
                           ? eng::Vec2{userRacer->position().x + kOffsetX, userRacer->position().y}
                           : eng::Vec2{x, y};
  trap->placeSprite(gameLayer, env.set(&Animations::bounceTrapSet), at,
                    trapFixtures(env, {{29.5, -5}, {29.5, 19}, {6.5, 19}, {6.5, -5}},
                                 {{15.5, -5}, {15.5, 19}, {6.5, 19}, {6.5, -5}}),
                    kLifeMs);
  return trap;
}

void PuBounceTrap::contactBegan(const eng::Contact& contact) {
  Player* racer = racerOfBody(racers_, contact.other);
  if (!racer) return;
  if (racer->id == user_ && sparing_) return;
  if (racer->mobileUser) {
    // The flag is cleared before the hit, so a contact raised during the hit cannot knock again.
    if (ownFlag_) {
      ownFlag_ = false;
      racer->onCollisionPowerUp(user_, kBounceTrap);
    }
  } else if (env_.practice() && practiceFlag_) {
    practiceFlag_ = false;
    racer->onCollisionPowerUp(user_, kBounceTrap);
  }
  // This runs even when the flags are used up: in practice a second bot sees the spring move but
  // is not knocked.
  snap("play", "reset");
}

}  // namespace game
