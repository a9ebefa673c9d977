// The bounce trap on the track.
#include "race/pu_bounce_trap.h"

namespace game {

std::shared_ptr<PuBounceTrap> PuBounceTrap::create(const PowerUpEnv& env, int user, Player* userRacer, double x,
                                                   double y, eng::Group& gameLayer, Racers& racers) {
  auto trap = std::make_shared<PuBounceTrap>(env, racers);
  trap->user_ = user;
  auto& engine = env.engine();
  trap->sprite_ = eng::newSprite(engine.stage(), engine.sprites(), nullptr, env.set(&Animations::bounceTrapSet));
  trap->sprite_->xScale = trap->sprite_->yScale = kScale;
  const auto fixtures = trapFixtures(env, {{29.5, -5}, {29.5, 19}, {6.5, 19}, {6.5, -5}},
                                     {{15.5, -5}, {15.5, 19}, {6.5, 19}, {6.5, -5}});

  if (Player* owner = racers.at(user)) owner->removeBounceTrapAnimation();
  const eng::Vec2 at =
      userRacer ? eng::Vec2{userRacer->position().x + kOffsetX, userRacer->position().y} : eng::Vec2{x, y};
  trap->place(gameLayer, trap->sprite_, at, fixtures, false, kLifeMs);
  trap->x = at.x;
  trap->y = at.y;

  std::weak_ptr<PowerUpObject> w = trap->weak_from_this();
  trap->sprite_->onEnd = [w](eng::Sprite& sprite, const std::string&) {
    auto self = std::static_pointer_cast<PuBounceTrap>(w.lock());
    if (!self || self->removed_ || !self->playing_) return;
    self->playing_ = false;
    sprite.prepare("reset");
    sprite.play();
  };
  return trap;
}

void PuBounceTrap::contactBegan(const eng::Contact& contact) {
  Player* racer = racerOfBody(racers_, contact.other);
  if (!racer) return;
  if (racer->id == user_ && sparing_) return;
  if (racer->mobileUser) {
    if (ownFlag_) {
      ownFlag_ = false;
      racer->onCollisionPowerUp(user_, kBounceTrap);
    }
  } else if (env_.practice() && practiceFlag_) {
    practiceFlag_ = false;
    racer->onCollisionPowerUp(user_, kBounceTrap);
  }
  if (removed_) return;
  playing_ = true;
  sprite_->prepare("play");
  sprite_->play();
}

}  // namespace game
