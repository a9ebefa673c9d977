/*
 * Drives an interstitial package through start, cache, show and dismiss. initAds has to get past
 * its guard once before preloadAds or showAds does anything; a show then marks the ads table
 * active, which blocks another show until hideAds clears it. adIsLoaded_ only tracks that a load
 * was requested, while readiness to show is asked of the package itself.
 */
#include "ads/chartboost_module.h"

namespace game {

class ChartboostModule::Delegate final : public eng::IInterstitialBDelegate {
 public:
  explicit Delegate(bool& adIsLoaded) : adIsLoaded_(adIsLoaded) {}
  bool shouldRequestInterstitial() override { return true; }
  bool shouldDisplayInterstitial() override { return true; }
  bool shouldRequestInterstitialsInFirstSession() override { return true; }
  bool shouldRequestMoreApps() override { return true; }
  bool shouldDisplayMoreApps() override { return true; }
  bool shouldDisplayLoadingViewForMoreApps() override { return true; }
  bool shouldRequestMoreAppsInFirstSession() override { return true; }
  void didFailToLoadInterstitial() override { adIsLoaded_ = false; }

 private:
  bool& adIsLoaded_;  // the module's own flag; the module outlives its delegate
};

ChartboostModule::ChartboostModule(eng::IInterstitialNetworkB& package, AdNetworkState state)
    : package_(package), state_(state), delegate_(std::make_shared<Delegate>(adIsLoaded_)) {}

void ChartboostModule::initAds(double chance) {
  chance_ = chance;
  // With ads switched off shouldInitAds_ stays true, so a later call can still start the package;
  // the new chance is kept either way.
  if (!state_.adsTable.use || !shouldInitAds_) return;
  shouldInitAds_ = false;
  adIsStarted_ = true;
  const Config& c = state_.config;
  package_.configure(state_.isAndroid ? c.cbIdAndroid : c.cbIdOS,
                     state_.isAndroid ? c.cbSignartureAndroid : c.cbSignartureOS, delegate_, kPackageId);
  package_.start();
}

void ChartboostModule::preloadAds() {
  if (!adIsStarted_ || adIsLoaded_) return;
  package_.cacheInterstitial();
  adIsLoaded_ = true;
}

void ChartboostModule::showAds() {
  if (!adIsStarted_ || state_.adsTable.active || !package_.hasCachedInterstitial()) return;
  package_.showInterstitial();
  state_.adsTable.active = true;
  state_.database.usedAds();
  // The cached interstitial is spent, so the next preloadAds may request another.
  adIsLoaded_ = false;
}

void ChartboostModule::hideAds() {
  if (adIsStarted_) package_.dismissInterstitial();
  state_.adsTable.active = false;
}

}  // namespace game
