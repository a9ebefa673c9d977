// The racer: creation, the movement model (acceleration, surfaces, ground, jump, roll-out, tilt,
// trail, speed boost), sounds and clean-up.
#include "race/player.h"

#include <cmath>
#include <numbers>
#include <utility>

#include "avatar/create_sprite.h"

namespace game {

// --- Racers ---

Player* Racers::at(int index) const { return get(index).get(); }

// Indices start at 1. Null means out of range or a slot that was never filled.
std::shared_ptr<Player> Racers::get(int index) const {
  if (index < 1 || index > size()) return nullptr;
  return list_[static_cast<size_t>(index - 1)];
}

void Racers::put(int index, std::shared_ptr<Player> racer) {
  if (index < 1) return;
  // Growing leaves null slots: putting racer 3 into an empty list makes its size 3 with 1 and 2
  // still null.
  if (index > size()) list_.resize(static_cast<size_t>(index));
  list_[static_cast<size_t>(index - 1)] = std::move(racer);
}

// --- creation ---

Player::Player(eng::Stage& stage, RaceServices& services)
    : eng::Group(stage), services_(services), engine_(services.app.engine), owner_(services.app.engine) {}

Player::~Player() = default;

// Two steps, because build hands out weak references to the racer, and those work only once a
// shared_ptr owns it.
std::shared_ptr<Player> Player::create(RaceServices& services, int index, std::string username,
                                       AvatarSelection& avatar, int startPowerUp, bool isLocal, double startY) {
  auto racer = std::make_shared<Player>(services.app.engine.stage(), services);
  racer->username_ = std::move(username);
  racer->build(index, avatar, startPowerUp, isLocal, startY);
  return racer;
}

// Three convex parts in px around the centre, y downwards: a 30 by 16 torso, tapered feet reaching
// down to 17 and a head reaching up to -18. Only the torso has density, so it alone gives the
// mass. With no friction, running speed comes from the movement code and not from grip on the
// ground.
std::vector<eng::FixtureDef> Player::bodyFixtures(const eng::CollisionFilter& feetFilter,
                                                  const eng::CollisionFilter& otherFilter) {
  auto make = [](std::vector<eng::Vec2> v, double density, const eng::CollisionFilter& filter) {
    eng::FixtureDef f = eng::FixtureDef::polygon(std::move(v));
    f.densityKgPerM2 = density;
    f.friction = 0;
    f.bounce = 0.1;
    f.filter = filter;
    return f;
  };
  return {
      make({{15, -9}, {15, 7}, {-15, 7}, {-15, -9}}, 1.27, otherFilter),
      make({{12, 12}, {9, 15}, {4, 17}, {-4, 17}, {-9, 15}, {-12, 12}, {-15, 7}, {15, 7}}, 0, feetFilter),
      make({{-15, -9}, {-4, -18}, {4, -18}, {15, -9}}, 0, otherFilter),
  };
}

void Player::build(int index, AvatarSelection& avatar, int startPowerUp, bool isLocal, double startY) {
  AppContext& app = services_.app;
  const bool practice = app.gameType == GameType::Practice;
  id = index;
  role_ = isLocal ? Role::Local : (practice ? Role::Bot : Role::Remote);
  // The config may be absent, and its tutorial setting counts only in practice. Such a race starts
  // without a power-up.
  tutorialRace_ = app.config && app.config->tutorial && practice;
  heldPowerUp_ = tutorialRace_ ? 0 : startPowerUp;

  // The corpse store, the display parts and the sets handed to the store.
  const CollisionFilters& filters = app.globals.filters;
  // Static, so the reference taken on the next line stays valid when no animations are loaded.
  static Animations noAnimations;
  const Animations& animations = app.gameDataTable.animations ? *app.gameDataTable.animations : noAnimations;
  DisplayPartsArgs args{index, &avatar, isLocal};
  parts_ = makeDisplayParts(engine_, *app.createSprite, *app.accessories, animations, *this, args);
  corpses_ = std::make_unique<PlayerCorpses>(engine_, parts_.bodyPartsGroup, weak(),
                                             filters.powerUpFilter, services_.random);
  corpses_->addSpriteSet(parts_.lightningDeathSet, parts_.trapDeathSet, parts_.bladeDeathSet);

  // Bodies: the racer stands (static) until its first acceleration step; the ghost is dynamic.
  const eng::Vec2 start{kStartX + kStartStep * index, startY};
  x = start.x;
  y = start.y;
  const eng::CollisionFilter remote = filters.remotePlayerCollisionFilter;
  // Only the feet differ: the local racer, and every racer in practice, gets the local filter
  // there. The other parts, and the whole ghost, use the remote one.
  const eng::CollisionFilter feet = (isLocal || practice) ? filters.localPlayerCollisionFilter : remote;
  auto& physics = engine_.physics();
  eng::BodyDef def;
  def.positionPx = start;
  // The body never turns; the tilt is only drawn, by calculateRotation on avatarGroup.
  def.fixedRotation = true;
  def.sleepingAllowed = false;
  def.type = eng::BodyType::Static;
  def.user = {static_cast<uint64_t>(index), racerflags::kRacer};
  auto fixtures = bodyFixtures(feet, remote);
  body_ = owner_.createBody(def, fixtures);
  def.type = eng::BodyType::Dynamic;
  // Same index as the racer's body but another flag, so a contact can tell the two apart.
  def.user = {static_cast<uint64_t>(index), racerflags::kGhost};
  auto ghostFixtures = bodyFixtures(remote, remote);
  ghostBody_ = owner_.createBody(def, ghostFixtures);
  physics.bind(body_, self(), {.rotation = false});
  physics.bind(ghostBody_, parts_.ghostGroup, {.rotation = false});
  parts_.ghostGroup->x = start.x;
  parts_.ghostGroup->y = start.y;

  // Bots: the driver and a top speed of their own.
  if (role_ == Role::Bot) {
    if (services_.makeBot) bot_ = services_.makeBot(*this);
    // All three speeds are set together, so endSpeed brings a bot back to its own top speed.
    defaultTopSpeed_ = topSpeedX_ = tempSpeedX_ = static_cast<double>(services_.random.between(335, 345));
  }

  // Listeners.
  std::weak_ptr<Player> w = weak();
  owner_.setContactListener(body_, [w](const eng::Contact& c) {
    if (auto p = w.lock()) p->collision(c);
  });
  attachSequenceListeners();

  corpses_->readySkull();
  corpses_->readyHead();
  corpses_->readyBrain();
}

// Runs fn only if the racer still exists and has not begun cleaning, so callers need no checks of
// their own for either.
eng::TimerId Player::later(int ms, std::function<void(Player&)> fn) {
  std::weak_ptr<Player> w = weak();
  return owner_.after(ms, [w, fn = std::move(fn)] {
    auto p = w.lock();
    if (p && !p->startedClean_) fn(*p);
  });
}

// --- reading and writing the bodies ---

eng::Vec2 Player::position() const {
  // Once the body is gone, the display position stands in for it.
  if (engine_.physics().alive(body_)) return engine_.physics().positionPx(body_);
  return {x, y};
}

eng::Vec2 Player::velocity() const { return engine_.physics().velocityPxPerS(body_); }

eng::Vec2 Player::ghostPosition() const {
  if (engine_.physics().alive(ghostBody_)) return engine_.physics().positionPx(ghostBody_);
  return {parts_.ghostGroup->x, parts_.ghostGroup->y};
}

// The racer and its ghost are separate bodies, so each change of speed or force goes to both to
// keep them moving alike.
void Player::setVelocityBoth(eng::Vec2 v) {
  engine_.physics().setVelocityPxPerS(body_, v);
  engine_.physics().setVelocityPxPerS(ghostBody_, v);
}

void Player::applyForceBoth(eng::Vec2 f) {
  engine_.physics().applyForceAtCentreN(body_, f);
  engine_.physics().applyForceAtCentreN(ghostBody_, f);
}

// --- acceleration and the run animation ---

void Player::accelerate() {
  if (startedClean_ || disconnected_) return;
  const double now = engine_.runtime().now();
  if (firstStep_) {
    firstStep_ = false;
    // Makes the first step zero, so the wait before the start does not turn into a burst of speed.
    timeBase_ = now;
    engine_.physics().setType(body_, eng::BodyType::Dynamic);
    if (isLocal() && heldPowerUp_ == kNinja) startRoulette(true);
  }
  const eng::Vec2 v = velocity();
  // Scaled by elapsed milliseconds, so the call rate matters little: an acceleration of 10 over 20
  // ms adds 2 px/s.
  double step = accelerateX_ * (now - timeBase_) * 0.01;
  timeBase_ = now;
  // With a top speed of 340, the step is fourfold below 68 and double below 170. In the air only
  // 40 percent of it counts.
  if (v.x < 0.2 * topSpeedX_)
    step *= 4;
  else if (v.x < 0.5 * topSpeedX_)
    step *= 2;
  double nvx = onGround ? v.x + step : v.x + 0.4 * step;
  // Excess speed fades instead of being cut. With a top speed of 340 and a step of 2, 341 snaps to
  // 340 but 400 becomes 360. A racer falling faster than 20 is left alone up to 1.5 times the top
  // speed.
  if (nvx > topSpeedX_ && v.y <= 20) {
    nvx = nvx - topSpeedX_ < 1.5 * step ? topSpeedX_ : nvx * 0.9;
  } else if (nvx > 1.5 * topSpeedX_ && v.y > 0) {
    nvx = nvx - topSpeedX_ < 1.5 * step ? 1.5 * topSpeedX_ : nvx * 0.9;
  }
  bool write = false;
  // A dead racer is held at zero sideways but still falls. On a boost surface nothing is written
  // at or above top speed, so the gained speed survives. On the slow one the racer is driven only
  // below 40 percent of top speed, 136 out of 340.
  if (playerDead_) {
    nvx = 0;
    write = true;
  } else if (surface_ == kNormal) {
    write = true;
  } else if (surface_ == kBoost && nvx < topSpeedX_) {
    write = true;
  } else if (v.x < 0.4 * topSpeedX_) {
    write = true;
  }
  if (write) setVelocityBoth({nvx, v.y});
  runAnimation(nvx);
}

void Player::runAnimation(double v) {
  if (goalTime_ > 0 || tutorialPause_) return;
  AvatarSprite* sprites[] = {parts_.body.get(), parts_.boots.get(), parts_.hat.get()};
  // The sequence is prepared only on the change to running; later calls just adjust its speed, so
  // the animation does not start over at every step.
  if (!spriteIsRunning_) {
    spriteIsRunning_ = true;
    for (auto* s : sprites)
      if (s) {
        s->prepare("normal");
        s->play();
      }
  }
  // Guards the division below.
  if (topSpeedX_ == 0) return;
  // A racer standing still or moving backwards runs at the slowest time scale there is.
  const double ratio = v / topSpeedX_;
  const double scale = std::isfinite(ratio) && ratio > 0 ? ratio : eng::Sprite::kMinTimeScale;
  for (auto* s : sprites)
    if (s) s->setTimeScale(scale);
}

void Player::pauseSprite() {
  // Makes the next runAnimation prepare and play the sequence again.
  spriteIsRunning_ = false;
  for (auto* s : {parts_.body.get(), parts_.boots.get(), parts_.hat.get()})
    if (s && s->isPlaying()) s->pause();
}

void Player::tutorialPause(bool flag) {
  tutorialPause_ = flag;
  if (flag) pauseSprite();
}

// --- contacts with the track ---

void Player::collision(const eng::Contact& contact) {
  if (startedClean_) return;
  // The mark may sit on the whole body or on the single fixture touched, so both are merged.
  const uint32_t flags = contact.other.bodyData.flags | contact.other.fixtureData.flags;
  if (flags & elementflags::kMapElement) {
    if (contact.phase == eng::ContactPhase::Ended) {
      // Leaving one element often means already standing on the next, so the racer is not put in
      // the air at once; airCheck decides after 300 ms.
      later(300, [](Player& p) { p.airCheck(); });
      return;
    }
    onGround = true;
    landed();
    groundTime_ = engine_.runtime().now();
    // The speed the racer arrived with: the solver has already acted on the body.
    eng::Vec2 v = contact.self.velocityPxPerS;
    if (flags & elementflags::kBounce) {
      if (std::abs(v.y) > 100) v.x *= 0.7;
      // y grows downwards, so the negative result throws the racer up at 1.3 times the impact
      // speed, at most 700: 400 gives -520, 600 gives -700. A hit harder than 100 also costs 30
      // percent of the forward speed.
      v.y = std::max(-std::abs(1.3 * v.y), -700.0);
      setVelocityBoth(v);
      surface_ = kNormal;
    } else if (flags & (elementflags::kBoost | elementflags::kBoost2)) {
      const bool slide = (flags & elementflags::kBoost2) != 0;
      const double cap = slide ? boostMaksSlide_ : boostMaks_;
      // A racer already above the cap keeps its speed. Below it, 200 becomes 300 on a slide and
      // 260 on ice, unless the cap is lower; backward motion is damped to 70 percent.
      if (v.x < cap) {
        v.x = v.x < 0 ? v.x * 0.7 : std::min(v.x * (slide ? 1.5 : 1.3), cap);
        setVelocityBoth(v);
      }
      surface_ = kBoost;
    } else if (flags & elementflags::kSlow) {
      // Loses a fifth per contact but never drops below slowMaks_, and slower racers are
      // untouched.
      if (v.x > slowMaks_) {
        v.x = std::max(v.x * 0.8, slowMaks_);
        setVelocityBoth(v);
      }
      surface_ = kSlow;
    } else {
      surface_ = kNormal;
    }
    return;
  }
  // Only the start of a touch counts, so staying inside a box does not report it again.
  if ((flags & elementflags::kPowerUp) && contact.phase == eng::ContactPhase::Began) boxContact(contact);
}

void Player::landed() {
  if (!spriteIsInAir_ || goalTime_ > 0 || tutorialPause_) return;
  spriteIsInAir_ = false;
  for (auto* s : {parts_.body.get(), parts_.boots.get(), parts_.hat.get()})
    if (s) s->play();
}

void Player::airCheck() {
  // Any ground contact in the last 300 ms cancels the check. If a contact ends at 1000 and another
  // comes at 1100, the check at 1300 finds 1300 <= 1400 and the racer stays grounded.
  if (engine_.runtime().now() <= groundTime_ + 300) return;
  onGround = false;
  if (spriteIsInAir_) return;
  spriteIsInAir_ = true;
  for (auto* s : {parts_.body.get(), parts_.boots.get(), parts_.hat.get()})
    if (s) {
      // Holds one frame while airborne; landed resumes play from there.
      s->setFrame(4);
      s->pause();
    }
}

// --- jump and roll-out ---

void Player::jump() {
  if (startedClean_) return;
  eng::Vec2 v = velocity();
  if (v.x > 0.2 * topSpeedX_) v.x *= surface_ == kSlow ? 0.8 : 0.7;
  // Clearing the vertical speed first gives the same lift whether the racer was rising or falling.
  // onGround is not tested here, so the caller decides when a jump is allowed.
  setVelocityBoth({v.x, 0});
  applyForceBoth({0, -200});
  // Leaves the old surface's rules behind, so accelerate writes the speed again while in the air.
  surface_ = kNormal;
}

void Player::stopPlayer() {
  if (startedClean_) return;
  if (onGround) {
    const eng::Vec2 v = velocity();
    if (v.x <= 0.1) {
      pauseSprite();
      setVelocityBoth({0, v.y});
    } else {
      // Rolls out over repeated calls: 300 goes to 165, then to 90.75, until 0.1 or less stops it.
      // In the air the speed is left as it is.
      const double vx = v.x * 0.55;
      runAnimation(vx);
      setVelocityBoth({vx, v.y});
    }
  }
  if (bot_) bot_->inGoal();
}

// --- tilt and trail ---

void Player::calculateRotation() {
  if (startedClean_) return;
  eng::Vec2 v = velocity();
  // Changes only this copy, to soften the tilt on a steep rise; the body keeps its speed.
  if (v.y < -400) v.y /= 2;
  // Slower racers keep their last angle. Each sample has x above 50, so sx cannot be zero in the
  // division below. Up to four samples are summed to smooth the tilt: equal sums of x and y give
  // 45 degrees.
  if (v.x > 50) {
    samples_.push_front(v);
    while (samples_.size() > 4) samples_.pop_back();
    double sx = 0, sy = 0;
    for (const eng::Vec2& s : samples_) {
      sx += s.x;
      sy += s.y;
    }
    parts_.avatarGroup->rotation = std::atan(sy / sx) * 180.0 / std::numbers::pi;
  }
  if (trailCounter_ % 6 == 0) trailParticle();
  ++trailCounter_;
}

void Player::trailParticle() {
  if (parts_.itemIndex <= 1 || playerDead_ || !parts_.itemSet) return;
  auto particle = eng::newSprite(engine_.stage(), engine_.sprites(), parts_.bodyPartsGroup.get(), parts_.itemSet);
  particle->prepare("normal");
  particle->setFrame(static_cast<int>(services_.cosmetic.between(1, 5)));
  particle->xScale = particle->yScale = 0.5;
  const eng::Vec2 at = position();
  particle->x = at.x;
  particle->y = at.y + static_cast<double>(services_.cosmetic.between(-20, 20));
  fadeAway(*particle, 500, 200);
}

void Player::fadeAway(eng::DisplayObject& object, int timeMs, int delayMs) {
  // The tween may finish after the object is gone, so it is held weakly and removed only if it
  // still exists.
  std::weak_ptr<eng::DisplayObject> wo = object.weak_from_this();
  eng::TweenSpec fade;
  fade.alpha = 0;
  fade.timeMs = timeMs;
  fade.delayMs = delayMs;
  fade.onComplete = [wo] {
    if (auto o = wo.lock()) o->removeSelf();
  };
  owner_.tween(object, std::move(fade));
}

// --- speed boost ---

void Player::speedPowerUp() {
  if (startedClean_) return;
  endEffects();
  speedActive_ = true;
  // Multiplies the current values, 340 becoming 510; the end of the speed sprite's sequence calls
  // endSpeed.
  topSpeedX_ *= 1.5;
  accelerateX_ *= 1.5;
  applyForceBoth({300, 0});
  parts_.speed->isVisible = true;
  parts_.speed->prepare("normal");
  parts_.speed->play();
}

void Player::endSpeed() {
  if (startedClean_) return;
  parts_.speed->pause();
  parts_.speed->isVisible = false;
  speedActive_ = false;
  // Restored from the defaults and not divided back, so no boost or rounding error can remain.
  topSpeedX_ = defaultTopSpeed_;
  tempSpeedX_ = topSpeedX_;
  accelerateX_ = defaultAcceleration_;
}

// --- sequence ends ---

void Player::attachSequenceListeners() {
  std::weak_ptr<Player> w = weak();
  auto on = [w](const std::shared_ptr<eng::Sprite>& sprite, std::function<void(Player&)> fn) {
    if (!sprite) return;
    sprite->onEnd = [w, fn = std::move(fn)](eng::Sprite&, const std::string&) {
      auto p = w.lock();
      if (p && !p->startedClean_) fn(*p);
    };
  };
  // The shield steps through its stages as each sequence ends: the opening leads to
  // "shieldActive", that to "shieldEnd", and the end of that to endShield.
  on(parts_.shield, [](Player& p) {
    if (p.shieldStage_ == 1) {
      p.shieldStage_ = 2;
      p.parts_.shield->prepare("shieldActive");
      p.parts_.shield->play();
    } else if (p.shieldStage_ == 2) {
      p.shieldStage_ = 3;
      p.parts_.shield->prepare("shieldEnd");
      p.parts_.shield->play();
    } else if (p.shieldStage_ == 3) {
      p.endShield();
    }
  });
  for (const auto& death : {parts_.lightningDeath, parts_.bladeDeath, parts_.trapDeath})
    on(death, [sprite = std::weak_ptr<eng::Sprite>(death)](Player&) {
      if (auto s = sprite.lock()) s->isVisible = false;
    });
  on(parts_.lightningBolt, [](Player& p) { p.parts_.lightningBolt->isVisible = false; });
  on(parts_.magnetEffect, [](Player& p) {
    p.parts_.magnetEffect->isVisible = false;
    p.parts_.magnetEffect->pause();
  });
  on(parts_.speed, [](Player& p) {
    if (!p.playerDead_) p.endSpeed();
  });
  on(parts_.magnetUse, [](Player& p) {
    std::weak_ptr<eng::Sprite> use = p.parts_.magnetUse;
    eng::TweenSpec fade;
    fade.alpha = 0;
    fade.timeMs = 200;
    // Paused only after the fade, so the sprite keeps moving while it disappears.
    fade.onComplete = [use] {
      if (auto s = use.lock()) s->pause();
    };
    p.owner_.tween(*p.parts_.magnetUse, std::move(fade));
  });
}

// --- sounds ---

void Player::playSound(const std::string& name) {
  if (startedClean_ || !playSoundFn_) return;
  // Each racer has five channels in turn: nextChannel_ runs from 1 to 5 and back to 1, so a sixth
  // sound takes the channel of the first.
  const int channel = firstChannel() + nextChannel_ - 1;
  nextChannel_ = nextChannel_ % 5 + 1;
  playSoundFn_(name, channel);
}

void Player::setSoundVolume(double volume) {
  // lastVolume_ is empty at first, so the first call gets through; after that only changes reach
  // the audio engine.
  if (lastVolume_ && *lastVolume_ == volume) return;
  lastVolume_ = volume;
  for (int c = firstChannel(); c < firstChannel() + 5; ++c) engine_.audio().setVolume(c, volume);
}

void Player::setBotModuleFunction(RaceMessageHandler handler, double startTime) {
  if (bot_) bot_->setGameFunction(std::move(handler), startTime);
}

// --- clean-up ---

void Player::clean() {
  if (startedClean_) return;
  // Set before anything is torn down, so calls and delayed callbacks arriving during the clean-up
  // do nothing, and a second clean returns at once.
  startedClean_ = true;
  corpses_->startedCleanNow();
  owner_.setContactListener(body_, {});
  for (const auto& s : {parts_.shield, parts_.lightningDeath, parts_.bladeDeath, parts_.trapDeath,
                        parts_.lightningBolt, parts_.magnetEffect, parts_.speed, parts_.magnetUse})
    if (s) s->onEnd = nullptr;
  if (bot_) bot_->cleanBot();
  owner_.cancelAll();  // also destroys both bodies
  // The timers were cancelled with the rest, so their ids must not be used again.
  ninjaMarkTimer_ = rouletteTimer_ = respawnTimer_ = vulnerableTimer_ = {};
  eng::releaseSheet(parts_.effectSheet);
  parts_.ghostGroup->removeSelf();
  removeSelf();
}

double floorHundredths(double v) {
  // NaN and infinity give 0. Rounding goes downwards, so 3.149 gives 3.14 and -1.234 gives -1.24.
  if (!std::isfinite(v)) return 0;
  return std::floor(v * 100) * 0.01;
}

}  // namespace game
