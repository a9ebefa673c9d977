// The trap on the track.
#include "race/pu_trap.h"

namespace game {

std::shared_ptr<PuTrap> PuTrap::create(const PowerUpEnv& env, int user, Player* userRacer, double x, double y,
                                       eng::Group& gameLayer, Racers& racers) {
  auto trap = std::make_shared<PuTrap>(env, racers);
  trap->user_ = user;
  auto& engine = env.engine();
  trap->sprite_ = eng::newSprite(engine.stage(), engine.sprites(), nullptr, env.set(&Animations::trapSet));
  trap->sprite_->xScale = trap->sprite_->yScale = kScale;

  const auto fixtures = trapFixtures(env, {{20, 0}, {20, 18}, {-20, 18}, {-20, 0}}, {{26, 0}, {26, 18}, {15, 18}, {15, 0}});

  if (Player* owner = racers.at(user)) owner->removeTrapAnimation();
  const eng::Vec2 at = userRacer ? userRacer->position() : eng::Vec2{x, y};
  trap->place(gameLayer, trap->sprite_, at, fixtures, false, kLifeMs);
  trap->x = at.x;
  trap->y = at.y;

  std::weak_ptr<PowerUpObject> w = trap->weak_from_this();
  trap->sprite_->onEnd = [w](eng::Sprite& sprite, const std::string&) {
    auto self = std::static_pointer_cast<PuTrap>(w.lock());
    if (!self || self->removed_ || !self->closing_) return;
    self->closing_ = false;
    sprite.prepare("open");
    sprite.play();
  };
  return trap;
}

void PuTrap::contactBegan(const eng::Contact& contact) {
  Player* racer = racerOfBody(racers_, contact.other);
  if (!racer) return;
  if (racer->id == user_ && sparing_) return;
  if (armed_ && (racer->mobileUser || env_.practice())) {
    hit(*racer);
    if (removed_) return;
  }
  closing_ = true;
  sprite_->prepare("close");
  sprite_->play();
}

void PuTrap::hit(Player& racer) {
  armed_ = false;
  later(kRearmMs, [](PlacedPowerUp& p) { static_cast<PuTrap&>(p).armed_ = true; });
  racer.onCollisionPowerUp(user_, kTrap);
}

}  // namespace game
