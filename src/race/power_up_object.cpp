// Who decides a hit, the racer behind a body, and the life of a power-up object on the track.
#include "race/power_up_object.h"

#include <utility>

namespace game {

// Supplies power-up objects with frame sets and filters, finds the racer behind a touched body,
// and carries an object from placing to removal. placeSprite builds a sprite and hands it to
// place, which creates the body, ties the picture to it and starts the timers; new contacts then
// go to contactBegan, and snap switches the animation. Callbacks hold the object weakly and do
// nothing once removed_ is set, so it must already be owned by a shared_ptr when it is placed.
// Expiry and destruction both end in removeObject.
eng::FrameSetPtr PowerUpEnv::set(eng::FrameSetPtr Animations::*field) const {
  const auto& animations = app.gameDataTable.animations;
  if (animations && (*animations).*field) return (*animations).*field;
  return eng::makeFrameSet(eng::placeholderSheet(1), 1, {.name = "normal"});
}

eng::CollisionFilter PowerUpEnv::filter(CollisionFilter CollisionFilters::*field) const {
  const CollisionFilter& f = app.globals.filters.*field;
  return {f.categoryBits, f.maskBits};
}

// The first fixture gives the trap its weight and lets it rest on things; the second is a sensor
// that reports touches without pushing. Each has its own filter, so they can respond to different
// bodies.
std::array<eng::FixtureDef, 2> trapFixtures(const PowerUpEnv& env, std::vector<eng::Vec2> solid,
                                            std::vector<eng::Vec2> trigger) {
  eng::FixtureDef body = eng::FixtureDef::polygon(std::move(solid));
  body.densityKgPerM2 = 0.6;
  body.friction = 1;
  body.bounce = 0.3;
  body.filter = env.filter(&CollisionFilters::powerUpFilter);
  eng::FixtureDef sensor = eng::FixtureDef::polygon(std::move(trigger));
  sensor.sensor = true;
  sensor.filter = env.filter(&CollisionFilters::obstacleFilter);
  return {body, sensor};
}

bool drivenHere(const Player& racer, const std::string& username) {
  return racer.mobileUser || racer.getUsername() == username;
}

Player* racerOfBody(Racers& racers, const eng::ContactSide& side) {
  if (!(side.bodyData.flags & racerflags::kRacer)) return nullptr;
  // Checked as a 64-bit value before the cast to int, which could otherwise turn a huge id into a
  // valid index.
  if (side.bodyData.id < 1 || side.bodyData.id > static_cast<uint64_t>(racers.size()))
    return nullptr;
  Player* racer = racers.at(static_cast<int>(side.bodyData.id));
  // Comparing the body as well rejects one that carries a racer's flag and id but is not that
  // racer's current body.
  if (!racer || racer->startedClean() || racer->body() != side.body) return nullptr;
  return racer;
}

PlacedPowerUp::PlacedPowerUp(const PowerUpEnv& env, Racers& racers)
    : env_(env), racers_(racers), owner_(env.engine()) {}

PlacedPowerUp::~PlacedPowerUp() {
  // Dropped without removeObject (a registry that was never cleaned): the body and the picture
  // still go with the object.
  removeObject();
}

void PlacedPowerUp::place(eng::Group& layer, std::shared_ptr<eng::DisplayObject> display,
                          eng::Vec2 at, std::span<const eng::FixtureDef> fixtures,
                          bool fixedRotation, int lifeMs) {
  display_ = std::move(display);
  layer.insert(display_);
  auto& physics = env_.engine().physics();
  eng::BodyDef def;
  def.type = eng::BodyType::Dynamic;
  def.positionPx = at;
  def.fixedRotation = fixedRotation;
  body_ = owner_.createBody(def, fixtures);  // the owner destroys it, also without removeObject
  display_->x = x = at.x;
  display_->y = y = at.y;
  // Without a body the picture stays where it was put, and the timers below still run and remove
  // it.
  if (body_) {
    physics.bind(body_, display_, {.rotation = !fixedRotation});
    // A shared pointer here would form a cycle: the object holds owner_, whose listener would hold
    // the object.
    std::weak_ptr<PowerUpObject> w = weak_from_this();
    owner_.setContactListener(body_, [w](const eng::Contact& c) {
      auto self = std::static_pointer_cast<PlacedPowerUp>(w.lock());
      if (self && !self->removed_ && c.phase == eng::ContactPhase::Began) self->contactBegan(c);
    });
  }
  later(kSpareMs, [](PlacedPowerUp& p) { p.sparing_ = false; });
  later(lifeMs, [](PlacedPowerUp& p) { p.removeObject(); });
}

void PlacedPowerUp::placeSprite(eng::Group& layer, const eng::FrameSetPtr& set, eng::Vec2 at,
                                std::span<const eng::FixtureDef> fixtures, int lifeMs) {
  auto& engine = env_.engine();
  sprite_ = eng::newSprite(engine.stage(), engine.sprites(), nullptr, set);
  sprite_->xScale = sprite_->yScale = 0.5;
  place(layer, sprite_, at, fixtures, false, lifeMs);
  std::weak_ptr<PowerUpObject> w = weak_from_this();
  sprite_->onEnd = [w](eng::Sprite& sprite, const std::string&) {
    auto self = std::static_pointer_cast<PlacedPowerUp>(w.lock());
    // Taking followUp_ out before playing makes it run once; otherwise its own end would start it
    // again.
    if (!self || self->removed_ || self->followUp_.empty()) return;
    sprite.prepare(std::exchange(self->followUp_, {}));
    sprite.play();
  };
}

void PlacedPowerUp::snap(const char* sequence, const char* then) {
  if (removed_ || !sprite_) return;
  // Set before play so that the end of this sequence finds it. An empty name cancels an earlier
  // follow-up and leaves the sprite at the end of the sequence.
  followUp_ = then;
  sprite_->prepare(sequence);
  sprite_->play();
}

void PlacedPowerUp::later(int ms, std::function<void(PlacedPowerUp&)> fn) {
  std::weak_ptr<PowerUpObject> w = weak_from_this();
  owner_.after(ms, [w, fn = std::move(fn)] {
    auto self = std::static_pointer_cast<PlacedPowerUp>(w.lock());
    if (self && !self->removed_) fn(*self);
  });
}

void PlacedPowerUp::removeObject() {
  if (removed_) return;
  // Set first, so that callbacks arriving during the teardown are ignored and the destructor's
  // later call returns at once.
  removed_ = true;
  owner_.destroy(body_);  // with its contact listener and display binding
  owner_.cancelAll();
  // The sprite may outlive this object if something else still holds it, so its callback is
  // cleared.
  if (sprite_) sprite_->onEnd = nullptr;
  if (display_) display_->removeSelf();
}

}  // namespace game
