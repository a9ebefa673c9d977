/*
 * Runs one interstitial network from start through request and show to hide. A request or a show
 * does nothing until initAds has started the package, and showing marks the ads table active until
 * hideAds clears it.
 */
#include "ads/revmob_module.h"

namespace game {

RevmobModule::RevmobModule(eng::IInterstitialNetworkA& package, AdNetworkState state)
    : package_(package), state_(state) {}

void RevmobModule::initAds(double chance) {
  chance_ = chance;
  if (!state_.adsTable.use || !shouldInitAds_) return;
  shouldInitAds_ = false;
  adIsStarted_ = true;
  package_.start({{"Android", state_.config.revmobAndroid}, {"iPhone OS", state_.config.revmobiOS}});
}

void RevmobModule::preloadAds() {
  if (!adIsStarted_ || adIsLoaded_) return;
  std::weak_ptr<int> life = life_;
  auto ad = std::make_shared<eng::FullscreenAdId>();
  // The id exists only once createFullscreen returns, so the listener reads it from a shared cell
  // filled afterwards.
  fullscreenAd_ = package_.createFullscreen([this, life, ad](eng::FullscreenAdEvent event) {
    // Only the newest request's failure counts: an older ad's news says nothing about this one.
    if (life.expired() || event != eng::FullscreenAdEvent::NotReceived || *ad != fullscreenAd_) return;
    adIsLoaded_ = false;
  });
  *ad = fullscreenAd_;
  // An ad counts as loaded from the moment it is requested; a later NotReceived takes that back.
  adIsLoaded_ = true;
}

void RevmobModule::showAds() {
  if (!adIsStarted_ || state_.adsTable.active || !fullscreenAd_) return;
  package_.show(fullscreenAd_);
  state_.adsTable.active = true;
  state_.database.usedAds();
  adIsLoaded_ = false;
}

void RevmobModule::hideAds() {
  if (adIsStarted_ && fullscreenAd_ && state_.adsTable.active) package_.hide(fullscreenAd_);
  state_.adsTable.active = false;
}

}  // namespace game
