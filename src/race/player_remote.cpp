// Racers driven by other devices: the status a racer gives for sending, applying a received state
// to the ghost, the per-frame pull toward the ghost and the snap onto it, whether a received use
// may be honoured, and the disconnected state.
#include <cmath>

#include "race/player.h"

namespace game {

namespace {
constexpr double kSlack = 0.005;
}  // namespace

RacerStatus Player::getPlayerStatus() const {
  const eng::Vec2 p = position();
  const eng::Vec2 v = velocity();
  return {floorHundredths(p.x), floorHundredths(p.y), floorHundredths(v.x), floorHundredths(v.y), std::nullopt};
}

RacerStatus Player::getPlayerFinish() const {
  RacerStatus s = getPlayerStatus();
  s.s = currentGameTime_;
  return s;
}

void Player::corrigateOtherPlayers(double px, double py, double vX, double vY, char kind,
                                   std::optional<int64_t> sequence) {
  if (startedClean_) return;
  if (!std::isfinite(px) || !std::isfinite(py) || !std::isfinite(vX) || !std::isfinite(vY)) return;
  if (sequence) {
    if (*sequence <= currentUDID_) return;  // older or repeated
    currentUDID_ = *sequence;
  }
  auto& physics = engine_.physics();
  physics.setVelocityPxPerS(ghostBody_, {vX, vY});
  physics.setPositionPx(ghostBody_, {px, py});
  if (kind == 'i')
    forcePlayer();
  else
    physics.setVelocityPxPerS(body_, {vX, vY});
}

void Player::interpolation() {
  if (startedClean_ || isLocal() || goalTime_ > 0 || services_.app.gameType == GameType::Practice) return;
  auto& physics = engine_.physics();
  const eng::Vec2 p = position();
  const eng::Vec2 g = ghostPosition();
  const double dx = p.x - g.x, dy = p.y - g.y;
  if (playerDead_) {
    const double nx = std::abs(dx) < 2 ? g.x : p.x + (dx > 0 ? -1 : 1);
    physics.setPositionPx(body_, {nx, p.y});
    return;
  }
  // Body positions are kept in single precision: distances count to the hundredth a status
  // carries, so a racer reported exactly 100 px ahead is pulled, not snapped.
  if (std::abs(dy) > 50 + kSlack || std::abs(dx) > 100 + kSlack) {
    forcePlayer();
  } else if (p.x < g.x + 20) {
    physics.applyForceAtCentreN(body_, {3, 0});
  } else if (p.x > g.x + 20) {
    physics.applyForceAtCentreN(body_, {-3, 0});
  }
}

void Player::forcePlayer() {
  if (startedClean_ || isLocal()) return;
  auto& physics = engine_.physics();
  const eng::Vec2 v = physics.velocityPxPerS(ghostBody_);
  physics.setPositionPx(body_, ghostPosition());
  physics.setVelocityPxPerS(body_, v);
}

bool Player::canOtherPlayerUsePU() const {
  return services_.app.gameDataTable.serverVersion < 33 || services_.app.gameType == GameType::Practice ||
         heldPowerUp_ > 0;
}

void Player::setDisconnected() {
  if (startedClean_) return;
  setVelocityBoth({0, 0});
  disconnected_ = true;
  playerInvulnerable_ = true;
  alpha = 0.5;
  parts_.disconnectedIcon->isVisible = true;
  later(10, [](Player& p) { p.engine_.physics().setType(p.body_, eng::BodyType::Static); });
}

}  // namespace game
