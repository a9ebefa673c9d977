#pragma once
// What the social screens share at their edges: the Android back key, whose release is consumed
// from entry on and acted on only once the screen is armed, at the next frame; and the button at
// the bottom-left place `backButton` gives.
#include <functional>

#include "app/app_context.h"
#include "engine/core/owner.h"
#include "ui/gui.h"

namespace game {

class SocialBackKey {
 public:
  explicit SocialBackKey(eng::Engine& engine) : engine_(engine) {}
  ~SocialBackKey() { remove(); }
  SocialBackKey(const SocialBackKey&) = delete;
  SocialBackKey& operator=(const SocialBackKey&) = delete;

  // On entry: consumes every release of the back key; once armed, a release runs `onBack` at the
  // next frame (through the visit's owner), once until armed again.
  void install(eng::Owner& visit, std::function<void()> onBack);
  void arm() { armed_ = true; }
  bool armed() const { return armed_; }
  // On exit: the key is no longer taken, nothing is pending, disarmed.
  void remove();

 private:
  eng::Engine& engine_;
  eng::ListenerId key_{};
  bool armed_ = false, pending_ = false;
};

// The options of the button at the bottom-left place of `backButton`, drawn into `view`.
ButtonOptions bottomLeftButton(const AppContext& app, eng::Group& view, const char* image, const char* over);

}  // namespace game
