#pragma once
// `revmobModule`: the wrapper of the first interstitial package. It starts the package once (while
// ads are configured), asks it for a full-screen ad, shows and hides that ad, and reports its
// readiness and the network's chance.
#include <memory>

#include "ads/ad_network_state.h"
#include "engine/services/interstitial_ads.h"

namespace game {

class RevmobModule {
 public:
  RevmobModule(eng::IInterstitialNetworkA& package, AdNetworkState state);
  RevmobModule(const RevmobModule&) = delete;
  RevmobModule& operator=(const RevmobModule&) = delete;

  void initAds(double chance);
  void preloadAds();
  void showAds();
  void hideAds();
  double getChance() const { return adIsStarted_ ? chance_ : 0; }
  bool isAdReady() const { return adIsStarted_ && fullscreenAd_ && adIsLoaded_; }

  bool shouldInitAds() const { return shouldInitAds_; }
  bool adIsStarted() const { return adIsStarted_; }
  bool adIsLoaded() const { return adIsLoaded_; }

 private:
  eng::IInterstitialNetworkA& package_;
  AdNetworkState state_;
  bool shouldInitAds_ = true, adIsStarted_ = false, adIsLoaded_ = false;
  double chance_ = 0;
  eng::FullscreenAdId fullscreenAd_;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);  // the package's listeners hold it weakly
};

}  // namespace game
