// The racer hit by a power-up: whether a hit counts, its result, shield and armor, death with its
// sequence, blood screen and corpse part, the respawn delay and the invulnerability after it, the
// knocks of magnet and bounce trap, the lightning warning and bolt, and the ninja slash.
#include <algorithm>
#include <limits>

#include "race/player.h"

namespace game {

// Settles a power-up hit on this racer and plays out its consequences. onCollisionPowerUp picks
// the result and passes it to playHitAnimation, which branches to kill, to endArmor or to one of
// the knocks; the report goes out last, so its status is read after the hit has been applied. A
// death runs on two timers: kill sets playerDead_ and playerInvulnerable_ together, respawn clears
// the first, and the timer it starts clears the second. Between kill and respawn the racer's top
// speed waits in tempSpeedX_.
std::optional<int> Player::onCollisionPowerUp(int attacker, int powerUp) {
  if (startedClean_ || goalTime_ != -1 || playerInvulnerable_) return std::nullopt;
  int result = kKilled;
  // The order of the tests is the rule: a shield outranks armor, and both outrank the knock. A
  // magnet that meets armor therefore costs the armor but does not pull the racer.
  if (shieldActive_)
    result = kShield;
  else if (armorActive_)
    result = kArmor;
  else if (powerUp == kMagnet || powerUp == kBounceTrap)
    result = kKnocked;
  playHitAnimation(powerUp, result, attacker);
  if (hitReportFn_) hitReportFn_(getPlayerStatus(), HitReport{attacker, powerUp, result});
  return result;
}

void Player::playHitAnimation(int powerUp, int result, int attacker) {
  // Sounds, bolt and slash play whatever the result, so a shielded racer struck by lightning still
  // gets the bolt. kShield has no branch further down: the shield absorbs the hit and stays on.
  if (startedClean_) return;
  switch (powerUp) {
    case kBlade: playSound("blade_hit"); break;
    case kTrap: playSound("trap_hit"); break;
    case kLightning:
      lightningBolt();
      playSound("lightning_hit");
      break;
    case kNinja:
      playSound("trap_hit");
      ninjaSlash();
      break;
    default: break;
  }
  if (result == kKilled) {
    kill(powerUp, attacker);
  } else if (result == kArmor) {
    endArmor();
  } else if (result == kKnocked) {
    if (powerUp == kMagnet) {
      magnetPull(attacker);
    } else if (powerUp == kBounceTrap) {
      playSound("bounce_hit");
      bounceKnock();
      if (killMessageFn_) killMessageFn_(attacker, kBounceTrap, id);
    }
  }
}

// --- death and respawn ---

int Player::respawnDelay() const {
  // Only the leader can wait longer than 1000 ms, and the closest rival decides how long. At x =
  // 5000 with that rival at 2800 the lead is 2200, giving 1500 ms; with the rival at 2000 it is
  // 3000, giving 2000 ms.
  if (place_ != 1) return 1000;
  const double me = position().x;
  double lead = std::numeric_limits<double>::infinity();
  bool other = false;
  for (int i = 1; i <= services_.racers.size(); ++i) {
    const Player* r = services_.racers.at(i);
    if (!r || r == this) continue;
    other = true;
    const double ox = r->position().x;
    // Also true for a racer level with or ahead of this one, so lead is only ever built from gaps
    // of at least 2000 px.
    if (ox + 2000 > me) return 1000;
    lead = std::min(lead, me - ox);
  }
  if (!other) return 1000;  // nobody to lead
  return lead < 2500 ? 1500 : 2000;
}

void Player::kill(int powerUp, int attacker) {
  if (killMessageFn_) killMessageFn_(attacker, powerUp, id);
  const int delay = respawnDelay();
  playerDead_ = true;
  playerInvulnerable_ = true;
  // Hides the avatar alone. The death sprites sit beside this group in the racer group and stay
  // visible.
  parts_.avatarGroup->alpha = 0;
  if (bot_) bot_->botDied();
  // A new kill replaces whatever respawn and vulnerability end an earlier one left pending.
  owner_.cancel(respawnTimer_);
  owner_.cancel(vulnerableTimer_);
  switch (powerUp) {
    case kBlade:
      playDeath(parts_.bladeDeath);
      bloodScreen();
      later(600, [](Player& p) { p.corpses_->dropBrain(); });
      // May fire after the racer is back, since the shortest respawn delay is 1000 ms; the corpse
      // part runs on its own clock.
      later(1500, [](Player& p) { p.corpses_->readyBrain(); });
      break;
    case kTrap:
    case kNinja:
      playDeath(parts_.trapDeath);
      bloodScreen();
      later(10, [](Player& p) { p.corpses_->dropHead(); });
      later(1500, [](Player& p) { p.corpses_->readyHead(); });
      break;
    case kLightning:
      playDeath(parts_.lightningDeath);
      later(600, [](Player& p) { p.corpses_->dropSkull(); });
      later(1500, [](Player& p) { p.corpses_->readySkull(); });
      // Fades out the whole racer, death sprite included, once the skull has dropped. Every
      // respawn delay is longer than 600 ms, so respawn sets alpha again afterwards.
      later(600, [](Player& p) { p.alpha = 0; });
      break;
    default: break;  // no device sends another kind; the racer still comes back
  }
  respawnTimer_ = later(delay, [](Player& p) { p.respawn(); });
  // Only the picture goes here; speedActive_ stays set so that respawn knows it has a speed effect
  // to end.
  if (speedActive_) parts_.speed->isVisible = false;
  setVelocityBoth({0, 0});
  // A second kill before the respawn finds topSpeedX_ at 0 and must not store it: tempSpeedX_
  // would become 0 and the racer would come back without its speed.
  if (topSpeedX_ > 0) {
    tempSpeedX_ = topSpeedX_;
    topSpeedX_ = 0;
  }
}

void Player::playDeath(const std::shared_ptr<eng::Sprite>& sprite) {
  if (!sprite) return;
  sprite->isVisible = true;
  sprite->prepare("normal");
  // The tilt is applied to the avatar group, which does not contain the death sprites, so it has
  // to be copied over.
  sprite->rotation = parts_.avatarGroup->rotation;
  sprite->play();
}

void Player::respawn() {
  respawnTimer_ = {};
  playerDead_ = false;
  parts_.avatarGroup->alpha = 0.4;
  // Counted from the respawn, not from the death. After a 1000 ms delay the protection ends
  // playerDeadtime_ after the kill; after a 2000 ms delay it ends 1000 ms later than that.
  vulnerableTimer_ = later(playerDeadtime_ - 1000, [](Player& p) {
    p.vulnerableTimer_ = {};
    p.parts_.avatarGroup->alpha = 1;
    if (!p.disconnected_) p.playerInvulnerable_ = false;  // a racer that left stays out of reach
  });
  topSpeedX_ = tempSpeedX_;
  alpha = disconnected_ ? 0.5 : 1;
  if (speedActive_) endSpeed();
}

// --- effects on the user ---

void Player::endEffects() {
  if (shieldActive_) endShield();
  if (armorActive_) endArmor();
  if (speedActive_) endSpeed();
}

void Player::shieldPowerUp() {
  if (startedClean_) return;
  // Must come before the flags are set, because it would switch off the new shield as well. A
  // second shield restarts the first one, and armor or speed gives way to it.
  endEffects();
  shieldActive_ = true;
  shieldStage_ = 1;
  parts_.shield->isVisible = true;
  parts_.shield->prepare("shieldStart");
  parts_.shield->play();
}

void Player::armorPowerUp() {
  if (startedClean_) return;
  endEffects();
  armorActive_ = true;
  parts_.armor->isVisible = true;
  parts_.armor->prepare("normal");
  parts_.armor->play();
}

void Player::endShield() {
  shieldActive_ = false;
  shieldStage_ = 0;
  parts_.shield->isVisible = false;
  parts_.shield->pause();
}

void Player::endArmor() {
  armorActive_ = false;
  parts_.armor->isVisible = false;
  parts_.armor->pause();
}

// --- knocks ---

void Player::magnetPull(int attacker) {
  const Player* user = services_.racers.at(attacker);
  // Without a racer at that index the own position stands in, which makes the comparison below
  // false and pulls the racer backward.
  const double ux = user ? user->position().x : position().x;
  auto& effect = *parts_.magnetEffect;
  if (position().x < ux) {
    applyForceBoth({100, 0});
    effect.x = 40;
    effect.xScale = -0.24;
  } else {
    setVelocityBoth({0, 0});
    applyForceBoth({-400, 0});
    effect.x = -40;
    effect.xScale = 0.24;
  }
  effect.isVisible = true;
  effect.prepare("normal");
  effect.play();
}

void Player::bounceKnock() {
  // Cleared first so that the knock does not depend on how fast the racer was running.
  setVelocityBoth({0, 0});
  applyForceBoth({-300, -150});
}

// --- pictures of hits ---

void Player::lightningBolt() {
  auto& bolt = *parts_.lightningBolt;
  const eng::Vec2 at = position();
  // The bolt lives in the body-parts group, not in the racer group, so it is placed at the racer's
  // position once and does not follow it.
  bolt.x = at.x + 10;
  bolt.y = at.y - 110;
  bolt.isVisible = true;
  bolt.prepare("normal");
  bolt.play();
}

void Player::ninjaSlash() {
  std::vector<std::pair<eng::Vec2, int>> points;
  // Ten points with i = 1, 6, ... 46, running from (-24, 0.2) to (21, 9.2) in the racer's own
  // coordinates.
  for (int i = 1; i <= 46; i += 5) points.push_back({{i - 25.0, i * 10.0 / 50.0}, i});
  for (size_t k = 0; k < points.size(); ++k) {
    const auto [to, i] = points[k];
    // Joins each point to at most four earlier ones, 30 lines in total. The test also keeps the
    // unsigned subtraction from wrapping for small k. Widths grow along the slash, from 0.96 at i
    // = 6 to 7.36 at i = 46.
    const size_t first = k >= 4 ? k - 4 : 0;
    for (size_t j = first; j < k; ++j) {
      auto line = engine_.stage().newLine(this, points[j].first, to);
      line->strokeWidth = 8.0 * i / 50.0;
      std::weak_ptr<eng::Line> wl = line;
      engine_.tweens().value(line->strokeWidth, 0, 150, eng::Easing::Linear, [wl](double w) {
        if (auto l = wl.lock()) l->strokeWidth = w;
      });
      fadeAway(*line, 150);
    }
  }
}

void Player::bloodScreen() {
  if (!isLocal() || !parts_.bloodBL) return;
  playSound("blood");
  bloodCorner();
  // With the direct call above this makes four calls for three corners. If all three start clear,
  // they light up at 0, 125 and 250 ms and the last call finds nothing to do.
  for (int ms : {125, 250, 375}) later(ms, [](Player& p) { p.bloodCorner(); });
  later(800, [](Player& p) {
    for (const auto& corner : {p.parts_.bloodBL, p.parts_.bloodTR, p.parts_.bloodTL}) {
      eng::TweenSpec fade;
      fade.alpha = 0;
      fade.timeMs = 300;
      p.owner_.tween(*corner, std::move(fade));
    }
  });
}

void Player::bloodCorner() {
  for (const auto& corner : {parts_.bloodBL, parts_.bloodTR, parts_.bloodTL})
    if (corner->alpha <= 0) {
      corner->alpha = 1;
      return;
    }
}

// --- the lightning warning ---

void Player::showCloud() {
  if (startedClean_ || !isLocal() || !parts_.lightningBackground) return;
  const double w = eng::Stage::kWidth;
  auto& bg = *parts_.lightningBackground;
  auto& lower = *parts_.cloudBottom;
  auto& upper = *parts_.cloudTop;
  bg.alpha = 0.7;
  eng::TweenSpec bgFade;
  bgFade.alpha = 0;
  bgFade.delayMs = 800;
  bgFade.timeMs = 1200;
  owner_.tween(bg, std::move(bgFade));
  lower.alpha = upper.alpha = 1;
  eng::TweenSpec moveLower;
  moveLower.x = w + 50;
  moveLower.timeMs = 1500;
  owner_.tween(lower, std::move(moveLower));
  eng::TweenSpec moveUpper;
  moveUpper.x = -50;
  moveUpper.timeMs = 1500;
  owner_.tween(upper, std::move(moveUpper));
  for (eng::Image* cloud : {&lower, &upper}) {
    eng::TweenSpec fade;
    fade.alpha = 0;
    fade.delayMs = 1200;
    fade.timeMs = 500;
    owner_.tween(*cloud, std::move(fade));
  }
  // Runs after the longest tween, the background fade that ends at 800 + 1200 = 2000 ms. Putting
  // the clouds back at w and 0 gives the next warning its 50 px of travel again.
  later(2200, [w](Player& p) {
    p.parts_.cloudBottom->alpha = 0;
    p.parts_.cloudBottom->x = w;
    p.parts_.cloudTop->alpha = 0;
    p.parts_.cloudTop->x = 0;
  });
}

}  // namespace game
