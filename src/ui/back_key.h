#pragma once
// The back key of a screen that handles it (Escape on the desktop). From install() on, every press
// and release of the key is consumed. Once the screen is armed, a release runs the action at the
// next frame; a second release before then, or before the screen has gone, does nothing.
// Everything ends at remove() (exitScene) or with the object, also a pending frame step.
//
// Two ways to say "armed": a predicate the screen already keeps (install(armed, action)), or the
// key's own flag (install(action), then arm() when the arming timer fires; acting disarms it).
#include <functional>

#include "engine/core/owner.h"

namespace eng {
class Engine;
}

namespace game {

class BackKey {
 public:
  explicit BackKey(eng::Engine& engine);
  ~BackKey() { remove(); }
  BackKey(const BackKey&) = delete;
  BackKey& operator=(const BackKey&) = delete;

  void install(std::function<bool()> armed, std::function<void()> action);
  void install(std::function<void()> action);
  void arm() { armed_ = true; }
  bool armed() const { return armed_; }
  void remove();
  bool installed() const { return static_cast<bool>(listener_); }

 private:
  eng::Engine& engine_;
  eng::Owner owner_;
  eng::ListenerId listener_;
  std::function<bool()> isArmed_;
  std::function<void()> action_;
  bool armed_ = false, pending_ = false;
};

}  // namespace game
