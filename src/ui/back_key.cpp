/*
 * Turns a release of the back key into one deferred call of the screen's action. The key listener
 * consumes presses and releases and asks the armed predicate on release. A one-shot frame listener
 * then runs the action, and pending_ blocks further releases until it does.
 */
#include "ui/back_key.h"

#include <memory>

#include "engine/engine.h"

namespace game {

BackKey::BackKey(eng::Engine& engine) : engine_(engine), owner_(engine) {}

void BackKey::install(std::function<void()> action) {
  install([this] { return armed_; }, std::move(action));
}

void BackKey::install(std::function<bool()> armed, std::function<void()> action) {
  // Also clears armed_, so arm() counts only after install().
  remove();
  isArmed_ = std::move(armed);
  action_ = std::move(action);
  listener_ = engine_.keys().addListener([this](const eng::KeyEvent& e) {
    if (e.keyName != "back") return false;
    if (e.phase != eng::KeyPhase::Up) return true;
    if (pending_ || !isArmed_ || !isArmed_()) return true;
    pending_ = true;
    auto id = std::make_shared<eng::ListenerId>();
    *id = owner_.addFrameListener([this, id](double) {
      owner_.remove(*id);
      pending_ = false;
      armed_ = false;  // the key's own flag: a second release before the screen has gone does nothing
      if (action_) action_();
    });
    return true;
  });
}

void BackKey::remove() {
  if (listener_) engine_.keys().removeListener(listener_);
  listener_ = {};
  owner_.cancelAll();
  armed_ = pending_ = false;
}

}  // namespace game
