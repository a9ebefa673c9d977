#pragma once
// The way out of a screen: the Home button at the bottom left and the back key. Both are inert
// when built; a visit arms them 200 ms after entry if the screen is still current. The back key's
// release is consumed from entry on and acted on, once armed, at the next frame; a second release
// before the screen has gone does nothing.
#include <functional>
#include <memory>
#include <string>

#include "app/app_context.h"
#include "engine/core/owner.h"

namespace game {

class Button;

class LeaveControls {
 public:
  static constexpr int kArmMs = 200;

  // Builds the Home button in `view`; `leave` runs on its release or the back key.
  LeaveControls(AppContext& app, eng::Group& view, std::function<void()> leave);
  ~LeaveControls();
  LeaveControls(const LeaveControls&) = delete;
  LeaveControls& operator=(const LeaveControls&) = delete;

  // The visit's back-key listener and arming timer (through the visit's owner).
  void enter(eng::Owner& visit, const std::string& sceneName);
  // Disarms both and removes the listener.
  void exit();
  // Home again on top of `view`.
  void raise(eng::Group& view);
  bool armed() const { return armed_; }

 private:
  AppContext& app_;
  std::function<void()> leave_;
  std::shared_ptr<Button> home_;
  eng::ListenerId backKey_;
  bool armed_ = false, leaving_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace game
