#pragma once
// `chartboostModule`: the wrapper of the second interstitial package. It configures and starts the
// package once (while ads are configured), asks it to cache an interstitial, shows it and takes it
// away again, and reports its readiness and the network's chance. Its delegate answers yes to
// every question; a failed load clears the pending load.
#include <memory>
#include <string>

#include "ads/ad_network_state.h"
#include "engine/services/interstitial_ads.h"

namespace game {

class ChartboostModule {
 public:
  // The app's package identifier, given to the package at its start.
  static constexpr const char* kPackageId = "org.tarnwick.client";

  ChartboostModule(eng::IInterstitialNetworkB& package, AdNetworkState state);
  ChartboostModule(const ChartboostModule&) = delete;
  ChartboostModule& operator=(const ChartboostModule&) = delete;

  void initAds(double chance);
  void preloadAds();
  void showAds();
  // Clears `active` and also takes the interstitial off the screen, so a results screen's timer
  // and the back key end it as they end the first network's.
  void hideAds();
  double getChance() const { return adIsStarted_ ? chance_ : 0; }
  bool isAdReady() const { return adIsStarted_ && package_.hasCachedInterstitial(); }

  bool shouldInitAds() const { return shouldInitAds_; }
  bool adIsStarted() const { return adIsStarted_; }
  bool adIsLoaded() const { return adIsLoaded_; }

 private:
  class Delegate;
  eng::IInterstitialNetworkB& package_;
  AdNetworkState state_;
  bool shouldInitAds_ = true, adIsStarted_ = false, adIsLoaded_ = false;
  double chance_ = 0;
  std::shared_ptr<Delegate> delegate_;  // the package holds it weakly
};

}  // namespace game
