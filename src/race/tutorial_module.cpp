/*
 * Steers the tutorial by the x of the racer handed to `update`: reveals controls, freezes the
 * world at hint zones and finally schedules the exit. `init` must come first, as it builds the
 * images and resets the state, and `setFunctions` after it. A hint goes through `hold`, which
 * stops physics and starts the arrow bobbing, until the matching button method calls `release`.
 * `paused_` links the two sides, telling `update` whether it may let the racer run.
 */
#include "race/tutorial_module.h"

#include "race/player.h"

namespace game {

TutorialModule::TutorialModule(eng::Engine& engine, std::function<void()> leave)
    : engine_(engine), leave_(std::move(leave)), owner_(engine) {}

TutorialModule::~TutorialModule() = default;

void TutorialModule::init(eng::Group& view, eng::Physics& physics) {
  // Ends tweens and timers of an earlier run before its arrow is replaced; otherwise the old
  // bobbing chain would go on restarting itself.
  owner_.cancelAll();
  bob_ = {};
  endTimer_ = {};
  physics_ = &physics;
  view_ = std::static_pointer_cast<eng::Group>(view.self());
  activeHint_ = kNone;
  firstShown_ = powerUpShown_ = false;
  secondCount_ = 0;
  secondDismissedAt_ = 0;
  paused_ = false;
  jumpRevealPending_ = showPUOnce_ = endPending_ = true;
  // Clearing the callbacks here means that functions set before `init` are lost.
  showJump_ = showPowerUp_ = nullptr;
  auto& stage = engine_.stage();
  dimming_ = stage.newImage(&view, "images/game/black.png", 480, 320);
  dimming_->anchorX = dimming_->anchorY = 0;
  dimming_->alpha = 0;
  dimming_->name = "tutorialDimming";
  arrow_ = stage.newImage(&view, "images/game/arrow.png", 70, 105);
  arrow_->anchorX = arrow_->anchorY = 1;
  arrow_->x = 475;
  arrow_->y = 220;
  arrow_->alpha = 0;
  arrow_->name = "tutorialArrow";
}

void TutorialModule::setFunctions(std::function<void()> showJump, std::function<void()> showPowerUp) {
  showJump_ = std::move(showJump);
  showPowerUp_ = std::move(showPowerUp);
}

void TutorialModule::update(Player& racer) {
  if (!arrow_) return;
  const double x = racer.position().x;
  if (x > kRevealJumpX && jumpRevealPending_) {
    jumpRevealPending_ = false;
    if (showJump_) showJump_();
  }
  if (x > kRevealPowerUpX && showPUOnce_) {
    showPUOnce_ = false;
    if (showPowerUp_) showPowerUp_();
  }
  // `release` has no racer to unpause, so the racer is let go by the first update after it.
  if (!paused_) racer.tutorialPause(false);
  if (x > 740 && x < 800) {
    if (firstShown_) return;
    firstShown_ = true;
    activeHint_ = kFirstJump;
    showArrow(false);
    hold(racer);
  } else if (x > 2260 && x < 2290) {
    const double now = engine_.runtime().now();
    // This hint may show twice. If it is dismissed at 5000 ms with the racer still at x 2270, it
    // can return from just after 5300 ms, but not a third time.
    if (secondCount_ >= 2 || activeHint_ != kNone || now - secondDismissedAt_ <= kSecondHintGapMs) return;
    ++secondCount_;
    activeHint_ = kSecondJump;
    showArrow(false);
    hold(racer);
  } else if (x > 3650 && x < 3800) {
    if (powerUpShown_) return;
    powerUpShown_ = true;
    activeHint_ = kPowerUpHint;
    showArrow(true);
    hold(racer);
  } else if (x > kEndX) {
    if (!endPending_) return;
    endPending_ = false;
    // Physics is not stopped here; the flag only ends the unpausing above while the exit timer
    // runs.
    paused_ = true;
    endTimer_ = owner_.after(kEndDelayMs, [this] {
      if (leave_) leave_();
    });
  }
}

void TutorialModule::showArrow(bool left) {
  if (left) {
    arrow_->anchorX = 0;
    arrow_->anchorY = 1;
    arrow_->x = 10;
  } else {
    arrow_->anchorX = arrow_->anchorY = 1;
    arrow_->x = 475;
  }
  arrow_->y = 220;
  arrow_->alpha = 1;
  arrow_->isVisible = true;
}

void TutorialModule::hold(Player& racer) {
  dimming_->alpha = 0.4;
  if (physics_) physics_->pause();
  racer.tutorialPause(true);
  paused_ = true;
  // Cancels any running bob first, so two chains cannot pull the arrow at once.
  owner_.cancel(bob_);
  bobTo(240);
  arrow_->toFront();
}

void TutorialModule::bobTo(double y) {
  eng::TweenSpec spec;
  spec.y = y;
  spec.timeMs = kBobMs;
  // Each leg starts the opposite one, 220 to 240 and back, without end. `bob_` is replaced on each
  // leg, so cancelling it stops the chain.
  spec.onComplete = [this, y] { bobTo(y == 240 ? 220 : 240); };
  bob_ = owner_.tween(*arrow_, spec);
}

void TutorialModule::release() {
  activeHint_ = kNone;
  dimming_->alpha = 0;
  if (physics_) physics_->start();
  paused_ = false;
  owner_.cancel(bob_);
}

// Returns true when the tap answered a jump hint and false when none was showing, in which case
// nothing changes.
bool TutorialModule::jumpButtonClicked() {
  if (activeHint_ == kFirstJump || activeHint_ == kSecondJump) {
    if (activeHint_ == kSecondJump) secondDismissedAt_ = engine_.runtime().now();
    arrow_->alpha = 0;
    release();
    return true;
  }
  return false;
}

bool TutorialModule::puButtonClicked() {
  if (activeHint_ != kPowerUpHint) return false;
  arrow_->alpha = 0;
  release();
  return true;
}

void TutorialModule::clean() {
  owner_.cancelAll();
  bob_ = {};
  endTimer_ = {};
}

}  // namespace game
