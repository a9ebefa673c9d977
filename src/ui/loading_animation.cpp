/*
 * Turns an image with a repeating timer inside a group that starts hidden at the stage centre; the
 * group carries place and visibility, the image the angle.
 */
#include "ui/loading_animation.h"

namespace game {

LoadingAnimation::LoadingAnimation(eng::Engine& engine) : owner_(engine) {
  displayGroup = engine.stage().newGroup();
  displayGroup->x = eng::Stage::kWidth / 2;
  displayGroup->y = eng::Stage::kHeight / 2;
  displayGroup->isVisible = false;
  loadingAnimation = engine.stage().newImage(displayGroup.get(), kImage, 40, 40);
  loadingAnimation->x = 0;
  loadingAnimation->y = 0;
}

void LoadingAnimation::startLoader() {
  displayGroup->isVisible = true;
  // Without this a second start would leave two timers turning the image at twice the speed. Eight
  // ticks of 45 degrees make a full turn in 800 ms.
  owner_.cancel(rotateTimer_);
  // The timer dies with the owner, so it never outlives the image it turns.
  rotateTimer_ = owner_.after(kTickMs, [this] { loadingAnimation->rotation += kStepDegrees; }, 0);
}

void LoadingAnimation::stopLoader() {
  if (!rotateTimer_) return;
  displayGroup->isVisible = false;
  owner_.cancel(rotateTimer_);
}

std::shared_ptr<LoadingAnimation> newLoadingAnimation(eng::Engine& engine) {
  return std::make_shared<LoadingAnimation>(engine);
}

}  // namespace game
