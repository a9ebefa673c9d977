/*
 * Starts a video package, requests and hides its videos, and turns its status reports into events
 * and a reward callback. init registers onStatus, which moves phase_ from ShowRequested through
 * Playing to Closed and notes in watched_ whether the video ran to its end. That result is held
 * back until the close, when the outcome is reported.
 */
#include "ads/impact_module.h"

namespace game {

ImpactModule::ImpactModule(VideoServices services, eng::IVideoNetworkB& package, bool& loaded)
    : services_(std::move(services)), package_(package), loaded_(loaded) {}

ImpactModule::~ImpactModule() { *alive_ = false; }

void ImpactModule::init(double chance) {
  chance_ = videoChance(chance);
  if (loaded_) return;
  available_ = false;
  if (!services_.isSimulator) {
    const std::string& gameId = services_.isAndroid ? services_.config.impactAndroid : services_.config.impactiOS;
    eng::VideoBOptions options;
    options.debugMode = false;
    options.testMode = false;
    options.allowWebViews = true;
    // The package may report after this module is gone; the weak flag makes such a late status do
    // nothing.
    std::weak_ptr<bool> alive = alive_;
    package_.start(gameId, options, [this, alive](eng::VideoBStatus status) {
      if (auto a = alive.lock(); a && *a) onStatus(status);
    });
  }
  loaded_ = true;
}

void ImpactModule::show(bool mute) {
  if (!loaded_) return;
  watched_ = false;
  if (phase_ == ShowRequested) available_ = false;  // the previous request never started a video
  phase_ = ShowRequested;
  package_.show(mute, false);
}

void ImpactModule::closeVideo() {
  if (phase_ == Playing) package_.hide();
}

void ImpactModule::emit(const char* event) {
  if (callback_) callback_(event);
}

void ImpactModule::onStatus(eng::VideoBStatus status) {
  using S = eng::VideoBStatus;
  switch (status) {
    case S::CampaignsAvailable: available_ = true; break;
    case S::FetchFailed: available_ = false; break;
    case S::VideoStarted: phase_ = Playing; break;
    case S::VideoCompleted: watched_ = true; break;
    case S::VideoSkipped: watched_ = false; break;
    // A repeated close is dropped. Started, Completed, Closed emits videoClose and then calls
    // viewedWholeVideo if set; Started, Skipped, Closed emits videoClose and then abortedVideo.
    case S::Closed: {
      if (phase_ == Closed) break;
      phase_ = Closed;
      std::weak_ptr<bool> alive = alive_;
      emit("videoClose");
      if (alive.expired()) break;
      if (watched_) {
        watched_ = false;
        if (services_.viewedWholeVideo) services_.viewedWholeVideo();
      } else {
        emit("abortedVideo");
      }
      break;
    }
  }
}

}  // namespace game
