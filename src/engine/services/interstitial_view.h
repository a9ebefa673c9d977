#pragma once
// What the two local interstitial stand-ins look like on screen: while either has an ad showing,
// a full-screen panel on top of the overlay (above every scene and banner) names its network and
// carries the package's own close mark at the top right; a tap on the mark closes the ad as the
// player would. The panel follows the packages once a frame.
#include <memory>

#include "engine/core/owner.h"
#include "engine/display/display_object.h"
#include "engine/services/interstitial_ads.h"

namespace eng {

class Engine;

class InterstitialView {
 public:
  static constexpr double kCloseX = 456, kCloseY = 24, kCloseSize = 32;

  InterstitialView(Engine& engine, LocalInterstitialNetworkA& a, LocalInterstitialNetworkB& b,
                   std::string font);
  ~InterstitialView();
  InterstitialView(const InterstitialView&) = delete;
  InterstitialView& operator=(const InterstitialView&) = delete;

  // Brings the panel in line with the packages at once (the frame listener does it every frame).
  void sync();
  bool shown() const { return panel_ != nullptr; }

 private:
  enum class Showing { None, A, B };
  Engine& engine_;
  LocalInterstitialNetworkA& a_;
  LocalInterstitialNetworkB& b_;
  std::string font_;
  Owner owner_;
  Showing showing_ = Showing::None;
  std::shared_ptr<Group> panel_;
};

}  // namespace eng
