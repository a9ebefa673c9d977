/*
 * Turns one video package's notifications into loaded, available and watched state. init starts
 * the package, show begins a play, and onStatus does the rest: it updates those flags, reports
 * full plays and emits the close and abort events to the callback.
 */
#include "ads/vungle_module.h"

#include <cmath>

#include "data/console.h"

namespace game {

double videoChance(double value) { return std::isfinite(value) ? value : 0; }

VungleModule::VungleModule(VideoServices services, eng::IVideoNetworkA& package, bool& loaded)
    : services_(std::move(services)), package_(package), loaded_(loaded) {}

VungleModule::~VungleModule() { *alive_ = false; }

void VungleModule::init(double chance) {
  chance_ = videoChance(chance);
  // Once the package has reported its start, a further init changes only the chance and keeps the
  // known availability.
  if (loaded_) return;
  available_ = false;
  if (services_.isSimulator) {
    consoleLine("vungle: not started in the simulator");
    return;
  }
  const std::string& appId = services_.isAndroid ? services_.config.vungleAndroid : services_.config.vungleiOS;
  std::weak_ptr<bool> alive = alive_;
  // The package may keep this listener longer than the wrapper lives, so the listener holds the
  // flag weakly and tests it before using `this`.
  package_.start(appId, [this, alive](eng::VideoAStatus status) {
    if (auto a = alive.lock(); a && *a) onStatus(status);
  });
}

void VungleModule::show(bool mute) {
  // Cleared for each play, so an earlier full view cannot count for this one.
  watched_ = false;
  package_.playVideo(mute);
}

bool VungleModule::checkIfVideoAvailable() {
  if (!loaded_) {
    available_ = false;
    return false;
  }
  package_.isVideoAvailable();  // asks the package; the answer comes with its notifications
  return available_;
}

void VungleModule::emit(const char* event) {
  if (callback_) callback_(event);
}

void VungleModule::onStatus(eng::VideoAStatus status) {
  using S = eng::VideoAStatus;
  const bool android = services_.isAndroid;
  switch (status) {
    case S::Started: loaded_ = true; break;
    case S::VideoReady: available_ = true; break;
    case S::NoVideo: available_ = false; break;
    case S::PlayedToEnd:
      if (android) {
        if (services_.viewedWholeVideo) services_.viewedWholeVideo();
      } else {
        // Off Android the result is only noted here; ViewClosed then reports either the full view
        // or abortedVideo.
        watched_ = true;
      }
      break;
    case S::PlayedInPart:
      if (android) emit("abortedVideo");
      else watched_ = false;
      break;
    case S::ViewClosed: {
      std::weak_ptr<bool> alive = alive_;
      emit("videoClose");
      if (android || alive.expired()) break;
      if (watched_) {
        if (services_.viewedWholeVideo) services_.viewedWholeVideo();
      } else {
        emit("abortedVideo");
      }
      break;
    }
  }
}

}  // namespace game
