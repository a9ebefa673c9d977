// The rolling blade.
#include "race/pu_blade.h"

#include <cmath>

namespace game {

// Two stacked images share one body made of a solid octagon and a slightly larger round sensor.
// After create has placed it, a frame listener turns the images, the registry's step calls update
// to correct the speed, and contacts strike racers and may swap the plain image for the bloody
// one.
std::shared_ptr<PuBlade> PuBlade::create(const PowerUpEnv& env, int user, Player* userRacer,
                                         double x, double y, eng::Group& gameLayer,
                                         Racers& racers) {
  auto blade = std::make_shared<PuBlade>(env, racers);
  blade->user_ = user;
  auto& stage = env.engine().stage();
  auto group = stage.newGroup();
  blade->plain_ = stage.newImage(group.get(), kImage, kSize, kSize);
  blade->blood_ = stage.newImage(group.get(), kBloodImage, kSize, kSize);
  blade->blood_->isVisible = false;

  eng::FixtureDef solid = eng::FixtureDef::polygon(
      {{7, 17}, {-7, 17}, {-17, 7}, {-17, -7}, {-7, -17}, {7, -17}, {17, -7}, {17, 7}});
  solid.densityKgPerM2 = 0.6;
  solid.friction = 0.1;
  solid.bounce = 0.5;
  solid.filter = env.filter(&CollisionFilters::powerUpFilter);
  eng::FixtureDef sensor = eng::FixtureDef::circle(18);
  sensor.sensor = true;
  sensor.filter = env.filter(&CollisionFilters::sensorFilter);
  const eng::FixtureDef fixtures[] = {solid, sensor};

  if (Player* owner = racers.at(user)) owner->removeBladeAnimation();
  const eng::Vec2 at =
      userRacer ? eng::Vec2{userRacer->position().x, userRacer->position().y - 2} : eng::Vec2{x, y};
  // Rotation of the body is fixed, so the visible spin comes from turn alone; the velocity can be
  // set only after this call has made the body.
  blade->place(gameLayer, group, at, fixtures, true, kLifeMs);
  env.engine().physics().setVelocityPxPerS(blade->body_, kStartVelocity);

  // The listener belongs to the blade's own owner_, so a strong handle here would make the blade
  // keep itself alive.
  std::weak_ptr<PowerUpObject> w = blade->weak_from_this();
  blade->owner_.addFrameListener([w](double) {
    if (auto self = std::static_pointer_cast<PuBlade>(w.lock())) self->turn();
  });
  return blade;
}

void PuBlade::turn() {
  if (removed_) return;
  // At 610 px/s this gives 30.5 degrees a frame, and a negative speed turns the images the other
  // way.
  const double degrees = kTurnPerPxPerS * env_.engine().physics().velocityPxPerS(body_).x;
  plain_->rotation += degrees;
  blood_->rotation += degrees;
}

void PuBlade::update() {
  if (removed_) return;
  auto& physics = env_.engine().physics();
  eng::Vec2 v = physics.velocityPxPerS(body_);
  // A speed of 590 becomes 630 and is then left alone, -300 becomes -340, and exactly 0 gets no
  // push in either direction.
  if (v.x > -kCruise && v.x < 0)
    v.x -= kSpeedStep;
  else if (v.x > 0 && v.x < kCruise)
    v.x += kSpeedStep;
  else
    return;
  physics.setVelocityPxPerS(body_, v);
}

void PuBlade::contactBegan(const eng::Contact& contact) {
  Player* racer = racerOfBody(racers_, contact.other);
  if (!racer) return;
  if (racer->id == user_ && sparing_) return;
  const std::optional<int> result = racer->onCollisionPowerUp(user_, kBlade);
  // An empty result also differs from kKilled, so only a kill changes the picture.
  if (removed_ || result != kKilled) return;  // the hit may have ended the race meanwhile
  bloody_ = true;
  plain_->isVisible = false;
  blood_->isVisible = true;
}

}  // namespace game
