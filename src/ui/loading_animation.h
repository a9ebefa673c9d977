#pragma once
// `loadingAnimation`: the busy spinner. One 40 x 40 image that turns by 45 degrees (clockwise)
// every 100 ms while started; hidden and still while stopped. Stopping and starting keep the angle.
#include <memory>

#include "engine/engine.h"
#include "engine/core/owner.h"

namespace game {

class LoadingAnimation {
 public:
  static constexpr const char* kImage = "images/gui/loading/loader.png";
  static constexpr int kTickMs = 100;
  static constexpr double kStepDegrees = 45;

  explicit LoadingAnimation(eng::Engine& engine);
  LoadingAnimation(const LoadingAnimation&) = delete;
  LoadingAnimation& operator=(const LoadingAnimation&) = delete;

  // Hidden when made, at the centre of the content area; callers move it and insert it.
  std::shared_ptr<eng::Group> displayGroup;
  // Centred on the group's origin, so it turns about its own centre.
  std::shared_ptr<eng::Image> loadingAnimation;

  // Shows the spinner and (re)starts the one rotation timer.
  void startLoader();
  // While the timer runs: hides the spinner and cancels the timer; otherwise nothing.
  void stopLoader();
  // The running rotation timer, or none.
  eng::TimerId rotateTimer() const { return rotateTimer_; }

 private:
  eng::Owner owner_;
  eng::TimerId rotateTimer_;
};

// Returns a spinner that is hidden and still. Destroying it cancels its timer.
std::shared_ptr<LoadingAnimation> newLoadingAnimation(eng::Engine& engine);

}  // namespace game
