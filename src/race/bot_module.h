#pragma once
// `botModule`: the driver of a practice bot. Its racer runs forward by itself and takes and rolls
// power-ups from boxes like any racer; the bot only decides when its racer jumps and when it uses
// the power-up it holds, and frees it when it is stuck. It reports its power-up uses and its
// finish as race messages of the online form, handed straight to the race scene's message
// handler, so a practice race runs through the same paths as an online one:
//   use:    {"m":"h","i":index,"p":{"t":code,"x":x,"y":y},"s":{"x":x,"y":y,"vX":vX,"vY":vY}}
//   finish: {"m":"j","i":index,"s":{"x":x,"y":y,"vX":vX,"vY":vY,"s":race time in ms}}
// (`s` is the racer's status, floored to hundredths; a wind-up code is followed 200 ms later by
// the real power-up, code − 50).
//
// One driver a bot racer, made by the racer's constructor through `RaceServices::makeBot` and
// owned by the racer; its ticks (every 200 ms), the wind-up's second message and the end of a
// jump block all belong to its Owner and end at `cleanBot` or with the racer.
#include <deque>
#include <functional>
#include <memory>

#include "engine/core/owner.h"
#include "race/player.h"
#include "race/view_window.h"

namespace game {

class BotModule final : public BotDriver {
 public:
  static constexpr int kTickMs = 200;
  static constexpr int kWindUpDelayMs = 200;
  static constexpr int kJumpBlockMs = 1800;
  static constexpr double kNoForcedJump = 999999;
  static constexpr size_t kHistory = 13;
  static constexpr double kForcedJumpBelow = 80;   // px/s
  static constexpr double kFreeJumpAbove = 0.95;   // of a uniform draw in [0, 1)
  static constexpr double kClimbToJumpAgain = 20;  // px above the last forced jump
  static constexpr double kStuckWithin = 30;       // px
  static constexpr eng::Vec2 kStuckForce{-400, -200};

  enum Phase { kWaiting = 0, kRacing = 1, kFinished = 2 };

  // `new`: starts the tick timer for `racer` (a bot of the race `services` serve).
  static std::unique_ptr<BotModule> create(Player& racer, RaceServices& services);
  // What `RaceServices::makeBot` takes: every bot of the race gets a driver.
  static std::function<std::unique_ptr<BotDriver>(Player&)> maker(RaceServices& services);

  BotModule(Player& racer, RaceServices& services);
  ~BotModule() override;

  // The race scene's message handler and the race start time (ms of the game clock), given at
  // the "Go" of the practice countdown through the racer's `setBotModuleFunction`.
  void setGameFunction(RaceMessageHandler handler, double startTime) override;
  // The racer was killed: lifts the jump block and forgets the last forced jump.
  void botDied() override;
  // Stops the ticks (the racer's `clean`).
  void cleanBot() override;
  // Reports the finish once (the racer's roll-out steps call it).
  void inGoal() override;

  // State, for tests.
  int phase() const { return phase_; }
  bool jumpBlocked() const { return jumpBlocked_; }
  double lastForcedJumpY() const { return lastForcedJumpY_; }
  int powerUpCount() const { return powerUpCount_; }
  const std::deque<double>& history() const { return history_; }
  bool ticking() const { return static_cast<bool>(tick_); }
  int jumps() const { return jumps_; }

 private:
  std::weak_ptr<Player> racer_;
  RaceServices& services_;
  eng::Owner owner_;
  eng::TimerId tick_, blockTimer_;
  RaceMessageHandler handler_;
  double startTime_ = 0;
  int phase_ = kWaiting;
  bool cleaned_ = false;
  bool jumpBlocked_ = false;
  double lastForcedJumpY_ = kNoForcedJump;
  int ticksSinceJump_ = 0;
  int powerUpCount_ = 0;
  int jumps_ = 0;
  std::deque<double> history_;  // x positions, newest first

  void tick();
  void jumpAttempt(Player& racer, bool forced);
  void usePowerUp(Player& racer);
  void sendUse(Player& racer, int code);
  void stuckTest(Player& racer);
};

}  // namespace game
