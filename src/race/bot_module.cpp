// The practice bot's driver: its tick (jumps, power-up uses, the position history and the stuck
// test), its messages to the race scene and its finish.
#include "race/bot_module.h"

#include <cmath>
#include <utility>

#include "data/console.h"
#include "race/power_up_object.h"

namespace game {

namespace {

nlohmann::json statusJson(const RacerStatus& s) {
  return {{"x", s.x}, {"y", s.y}, {"vX", s.vX}, {"vY", s.vY}};
}

// The local racer's x, when the race has one.
std::optional<double> localX(Racers& racers) {
  // Racer numbers start at 1 and a slot may be empty, so each one is tested before use.
  for (int i = 1; i <= racers.size(); ++i)
    if (Player* r = racers.at(i); r && r->isLocal() && !r->startedClean()) return r->position().x;
  return std::nullopt;
}

}  // namespace

std::unique_ptr<BotModule> BotModule::create(Player& racer, RaceServices& services) {
  return std::make_unique<BotModule>(racer, services);
}

std::function<std::unique_ptr<BotDriver>(Player&)> BotModule::maker(RaceServices& services) {
  return
      [&services](Player& racer) -> std::unique_ptr<BotDriver> { return create(racer, services); };
}

BotModule::BotModule(Player& racer, RaceServices& services)
    : racer_(std::static_pointer_cast<Player>(racer.self())),
      services_(services),
      owner_(services.app.engine) {
  tick_ = owner_.after(
      kTickMs, [this] { tick(); }, 0);
}

BotModule::~BotModule() = default;

void BotModule::setGameFunction(RaceMessageHandler handler, double startTime) {
  handler_ = std::move(handler);
  startTime_ = startTime;
}

void BotModule::botDied() {
  jumpBlocked_ = false;
  lastForcedJumpY_ = kNoForcedJump;
  owner_.cancel(blockTimer_);
}

void BotModule::cleanBot() {
  cleaned_ = true;
  owner_.cancelAll();
  // The ids do not empty themselves when the Owner cancels its timers, and `ticking` reads
  // `tick_`.
  tick_ = blockTimer_ = {};
}

void BotModule::tick() {
  // Held for the tick: the handler may change who holds the racer.
  std::shared_ptr<Player> racer = racer_.lock();
  if (!racer || racer->startedClean()) {
    cleanBot();
    return;
  }
  const eng::Vec2 v = racer->velocity();
  // The first tick that sees forward speed starts the race for the bot; until then it neither
  // jumps nor uses a power-up.
  if (v.x > 0 && phase_ == kWaiting) phase_ = kRacing;

  // When no forced jump is due, the draw below is made before `mayJump` is tested, so the random
  // stream advances even while jumping is not allowed. About one draw in twenty lies above 0.95.
  const bool mayJump = phase_ == kRacing && !jumpBlocked_;
  if (v.x < kForcedJumpBelow && mayJump) {
    jumpAttempt(*racer, true);
    ticksSinceJump_ = 0;
  } else if (static_cast<double>(services_.random.between(0, 999999)) * 1e-6 > kFreeJumpAbove &&
             mayJump) {
    jumpAttempt(*racer, false);
    ticksSinceJump_ = 0;
  } else {
    ++ticksSinceJump_;
  }
  // Three ticks (600 ms) with no attempt drop the remembered height, so the next forced jump is
  // not measured against it.
  if (ticksSinceJump_ == 3) lastForcedJumpY_ = kNoForcedJump;

  // Makes room for one more entry: at most 12 are left before a push, so the history holds no more
  // than 13.
  if (history_.size() > kHistory - 1) history_.pop_back();
  // The count is back at 1 when such a tick ends, so while racing this branch runs on each sixth
  // tick (1200 ms).
  if (phase_ == kRacing && powerUpCount_ > 5) {
    if (racer->canJump()) history_.push_front(racer->position().x);
    powerUpCount_ = 0;
    usePowerUp(*racer);
    if (racer->startedClean() || phase_ != kRacing) return;
  }
  ++powerUpCount_;
  stuckTest(*racer);
}

void BotModule::jumpAttempt(Player& racer, bool forced) {
  if (!racer.canJump()) return;
  const double y = racer.position().y;
  // y grows downward. After a forced jump at y 300 the racer must have climbed to 280 or higher to
  // jump again; at 290 the attempt instead blocks both kinds of jump for 1800 ms. With no forced
  // jump remembered the limit is 999979, which lets the jump through.
  if (y > lastForcedJumpY_ - kClimbToJumpAgain) {
    jumpBlocked_ = true;
    owner_.cancel(blockTimer_);
    blockTimer_ = owner_.after(kJumpBlockMs, [this] {
      blockTimer_ = {};
      jumpBlocked_ = false;
      lastForcedJumpY_ = kNoForcedJump;
    });
    return;
  }
  racer.jump();
  ++jumps_;
  if (forced) lastForcedJumpY_ = y;
}

void BotModule::usePowerUp(Player& racer) {
  const int code = racer.getPowerUp();
  if (code <= 0) return;
  sendUse(racer, code);
  racer.usedPowerUp();
  if (code > kWindUpOffset && !cleaned_) {  // the handler may have torn the race down
    owner_.after(kWindUpDelayMs, [this, real = code - kWindUpOffset] {
      if (auto r = racer_.lock(); r && !r->startedClean()) sendUse(*r, real);
    });
  }
}

void BotModule::sendUse(Player& racer, int code) {
  if (!handler_) return;
  const eng::Vec2 at = racer.position();
  const nlohmann::json message = {{"m", "h"},
                                  {"i", racer.id},
                                  {"p", {{"t", code}, {"x", at.x}, {"y", at.y}}},
                                  {"s", statusJson(racer.getPlayerStatus())}};
  RaceMessageHandler handler = handler_;  // the handler may replace itself
  handler(message);
}

void BotModule::stuckTest(Player& racer) {
  // Eleven positions are needed, taken at least 1200 ms apart, so a racer counts as stuck only
  // after some 12 s within 30 px of its newest position.
  if (history_.size() <= 10) return;
  const double newest = history_.front();
  for (double x : history_)
    if (std::abs(x - newest) > kStuckWithin) return;
  consoleLine("stuck");
  auto& physics = services_.app.engine.physics();
  physics.applyForceAtCentreN(racer.body(), kStuckForce);
  // Out of view the racer follows its ghost every frame: the ghost must get free as well.
  const std::optional<double> local = localX(services_.racers);
  if (!local || !inViewWindow(racer.position().x, *local))
    physics.applyForceAtCentreN(racer.ghostBody(), kStuckForce);
}

void BotModule::inGoal() {
  std::shared_ptr<Player> racer = racer_.lock();
  if (handler_ && racer && !racer->startedClean() && phase_ == kRacing) {
    // Set before the handler runs, so a repeated call falls through to the end and reports
    // nothing.
    phase_ = kFinished;
    cleanBot();
    nlohmann::json status = statusJson(racer->getPlayerStatus());
    // Rounded to whole ms: a start at 12000 and a finish at 75432.4 give 63432.
    status["s"] = std::llround(services_.app.engine.runtime().now() - startTime_);
    RaceMessageHandler handler = handler_;
    handler({{"m", "j"}, {"i", racer->id}, {"s", status}});
    return;
  }
  phase_ = kFinished;
  cleanBot();
}

}  // namespace game
