/*
 * Picks a network for each show, starts its video and watches how it ends. showVideo samples both
 * wrappers, and their events come back through one handler to onEvent, which judges an early close
 * before passing the event on.
 */
#include "ads/video_module.h"

#include <cmath>

namespace game {

VideoModule::VideoModule(eng::Engine& engine, VideoWrapper& first, VideoWrapper& second, bool& videoLoaded)
    : engine_(engine), first_(first), second_(second), videoLoaded_(videoLoaded), owner_(engine) {
  std::weak_ptr<bool> alive = alive_;
  auto handler = [this, alive](const std::string& event) {
    if (auto a = alive.lock(); a && *a) onEvent(event);
  };
  first_.setCallback(handler);
  second_.setCallback(handler);
  lastShow_ = wallSeconds();
}

VideoModule::~VideoModule() {
  *alive_ = false;
  first_.setCallback({});
  second_.setCallback({});
}

int64_t VideoModule::wallSeconds() const {
  return static_cast<int64_t>(std::floor(engine_.runtime().wallSeconds()));
}

VideoWrapper* VideoModule::network(int id) {
  if (id == first_.getId()) return &first_;
  if (id == second_.getId()) return &second_;
  return nullptr;
}

void VideoModule::showVideo(bool mute) {
  const int64_t now = wallSeconds();
  // With a last show at second 100, a call at 101 is dropped and one at 102 goes through.
  if (now < lastShow_ + kDebounceSeconds) return;
  const double firstChance = first_.getChanceForVideo();
  if (firstChance == 1) preferFirst_ = true;
  else if (second_.getChanceForVideo() == 1) preferSecond_ = true;
  firstAvailable_ = first_.checkIfVideoAvailable();
  secondAvailable_ = second_.checkIfVideoAvailable();
  owner_.cancel(closeTimer_);
  lastShow_ = now;
  // The network is looked up when the timer fires; with current_ still 0 and wrapper ids 1 and 2,
  // nothing is closed.
  closeTimer_ = owner_.after(kCloseTimerMs, [this] {
    if (VideoWrapper* w = network(current_)) w->closeVideo();
  });
  VideoWrapper* chosen = nullptr;
  if (preferFirst_ && firstAvailable_) chosen = &first_;
  else if (preferSecond_ && secondAvailable_) chosen = &second_;
  else if (firstAvailable_ && secondAvailable_) chosen = engine_.runtime().random().uniform() < firstChance ? &first_ : &second_;
  else if (secondAvailable_) chosen = &second_;
  else if (firstAvailable_) chosen = &first_;
  if (!chosen) {
    // lastShow_ is already stamped here, so a try that finds no video also holds off the next one.
    if (callback_) callback_("noVideo");
    return;
  }
  current_ = chosen->getId();
  chosen->show(mute);
}

bool VideoModule::isVideoAvailable() {
  firstAvailable_ = secondAvailable_ = false;
  firstAvailable_ = first_.checkIfVideoAvailable();
  secondAvailable_ = second_.checkIfVideoAvailable();
  videoLoaded_ = firstAvailable_ || secondAvailable_;
  return videoLoaded_;
}

void VideoModule::onEvent(const std::string& event) {
  // A close 11 seconds after the show disables the network; one at 12 does not.
  if (event == "videoClose" && wallSeconds() - lastShow_ < kFailedCloseSeconds)
    if (VideoWrapper* w = network(current_)) w->disableVideo();
  if (callback_) {
    VideoCallback keep = callback_;  // the screen may set another handler from inside its own
    keep(event);
  }
}

}  // namespace game
