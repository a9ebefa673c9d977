#pragma once
// The two interstitial-ad packages, as the game uses them, each with a local stand-in that
// behaves like the package (everything it reports arrives later, on the loop) and that tests
// script and read back. No id or signature is ever printed.
//
// Network A: started once with a media id for each platform; each load request makes a new
// full-screen ad object whose listener hears whether an ad was received; the ad is then shown
// and hidden by its handle.
//
// Network B: configured with an app id, an app signature, a delegate and the app's package
// identifier, then started; it caches an interstitial on request, says whether one is cached and
// shows it. The delegate answers its questions and hears its notifications.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/owner.h"

namespace eng {

// ---- Network A -------------------------------------------------------------------------------

struct FullscreenAdId {
  uint64_t value = 0;  // {} means none
  explicit operator bool() const { return value != 0; }
  bool operator==(const FullscreenAdId&) const = default;
};

enum class FullscreenAdEvent {
  Received,     // the ad has loaded and can be shown
  NotReceived,  // no ad came (no fill, no network, package not started)
  Shown,
  Clicked,      // the player tapped it; it leaves the screen
  Closed,       // the player closed it with its own control
};

using FullscreenAdListener = std::function<void(FullscreenAdEvent)>;

class IInterstitialNetworkA {
 public:
  virtual ~IInterstitialNetworkA() = default;
  // Media ids by platform name ("Android", "iPhone OS"); the package uses its platform's.
  virtual void start(const std::map<std::string, std::string>& mediaIdsByPlatform) = 0;
  // Asks for a new full-screen ad, which starts loading at once.
  virtual FullscreenAdId createFullscreen(FullscreenAdListener listener) = 0;
  // Shows a received ad; an ad not (yet) received, shown before, or shown while another is on
  // screen is not shown.
  virtual void show(FullscreenAdId ad) = 0;
  // Takes the ad off the screen (no event). Harmless for an ad not on screen.
  virtual void hide(FullscreenAdId ad) = 0;
};

class LocalInterstitialNetworkA final : public IInterstitialNetworkA {
 public:
  // `platform` names the id start() uses.
  explicit LocalInterstitialNetworkA(Runtime& rt, std::string platform = "Android");

  void start(const std::map<std::string, std::string>& mediaIdsByPlatform) override;
  FullscreenAdId createFullscreen(FullscreenAdListener listener) override;
  void show(FullscreenAdId ad) override;
  void hide(FullscreenAdId ad) override;

  // --- scripting ---
  void setLatencyMs(int ms) { latencyMs_ = ms; }  // how long a load takes (0: the next frame)
  void setFill(bool fill) { fill_ = fill; }       // false: every load reports NotReceived
  void failNextLoad() { failNext_ = true; }       // the next load only
  void playerClicks();                            // on the ad on screen: Clicked, off screen
  void playerCloses();                            // on the ad on screen: Closed, off screen

  // --- reading back ---
  bool started() const { return started_; }
  const std::map<std::string, std::string>& mediaIds() const { return mediaIds_; }
  int loadRequests() const { return loadRequests_; }
  bool isReceived(FullscreenAdId ad) const;
  FullscreenAdId onScreen() const { return onScreen_; }
  int shownCount() const { return shown_; }
  const std::vector<std::string>& calls() const { return calls_; }  // "start", "load", "show", "hide"
  size_t pendingEvents() const { return deliveries_.liveTimers(); }

 private:
  enum class AdState { Loading, Received, NotReceived, Shown, Done };
  struct Ad {
    AdState state = AdState::Loading;
    FullscreenAdListener listener;
  };
  std::string platform_;
  std::map<std::string, std::string> mediaIds_;
  bool started_ = false, fill_ = true, failNext_ = false;
  int latencyMs_ = 0, loadRequests_ = 0, shown_ = 0;
  uint64_t nextAd_ = 1;
  std::map<uint64_t, Ad> ads_;
  FullscreenAdId onScreen_;
  std::vector<std::string> calls_;
  Owner deliveries_;

  void tell(FullscreenAdId ad, FullscreenAdEvent event, bool forget);
  void leaveScreen(FullscreenAdEvent why);
};

// ---- Network B -------------------------------------------------------------------------------

// The package asks its delegate before it requests or shows anything, and tells it what happened.
// The notifications do nothing unless overridden.
class IInterstitialBDelegate {
 public:
  virtual ~IInterstitialBDelegate() = default;
  virtual bool shouldRequestInterstitial() = 0;
  virtual bool shouldDisplayInterstitial() = 0;
  virtual bool shouldRequestInterstitialsInFirstSession() = 0;
  virtual bool shouldRequestMoreApps() = 0;
  virtual bool shouldDisplayMoreApps() = 0;
  virtual bool shouldDisplayLoadingViewForMoreApps() = 0;
  virtual bool shouldRequestMoreAppsInFirstSession() = 0;

  virtual void didCacheInterstitial() {}
  virtual void didFailToLoadInterstitial() {}
  virtual void didShowInterstitial() {}
  virtual void didClickInterstitial() {}
  virtual void didCloseInterstitial() {}
  virtual void didDismissInterstitial() {}  // it left the screen (closed or clicked)
};

class IInterstitialNetworkB {
 public:
  virtual ~IInterstitialNetworkB() = default;
  // The package holds the delegate weakly: once its owner drops it, it is asked and told nothing.
  virtual void configure(std::string_view appId, std::string_view appSignature,
                         std::weak_ptr<IInterstitialBDelegate> delegate, std::string_view packageId) = 0;
  virtual void start() = 0;
  virtual void cacheInterstitial() = 0;
  virtual bool hasCachedInterstitial() const = 0;
  virtual void showInterstitial() = 0;
  // Takes the interstitial on screen away (the delegate hears it dismissed); harmless without one.
  virtual void dismissInterstitial() = 0;
};

class LocalInterstitialNetworkB final : public IInterstitialNetworkB {
 public:
  explicit LocalInterstitialNetworkB(Runtime& rt);

  void configure(std::string_view appId, std::string_view appSignature,
                 std::weak_ptr<IInterstitialBDelegate> delegate, std::string_view packageId) override;
  void start() override;
  void cacheInterstitial() override;
  bool hasCachedInterstitial() const override { return cached_; }
  void showInterstitial() override;
  void dismissInterstitial() override;

  // --- scripting ---
  void setLatencyMs(int ms) { latencyMs_ = ms; }
  void setFill(bool fill) { fill_ = fill; }
  void failNextLoad() { failNext_ = true; }
  // An interstitial is cached (true) or the cached one is gone (false), without a request.
  void setReady(bool ready) { cached_ = ready; }
  void setFirstSession(bool first) { firstSession_ = first; }  // the app's first start
  void playerClicks();  // on the interstitial on screen: dismissed, then clicked
  void playerCloses();  // on the interstitial on screen: dismissed, then closed

  // --- reading back ---
  bool started() const { return started_; }
  const std::string& appId() const { return appId_; }
  const std::string& appSignature() const { return appSignature_; }
  const std::string& packageId() const { return packageId_; }
  int cacheRequests() const { return cacheRequests_; }
  bool onScreen() const { return onScreen_; }
  int shownCount() const { return shown_; }
  const std::vector<std::string>& calls() const { return calls_; }  // "configure", "start", "cache", "show"
  size_t pendingEvents() const { return deliveries_.liveTimers(); }

 private:
  std::string appId_, appSignature_, packageId_;
  std::weak_ptr<IInterstitialBDelegate> delegate_;
  bool configured_ = false, started_ = false, fill_ = true, failNext_ = false, cached_ = false;
  bool loading_ = false, onScreen_ = false, firstSession_ = false;
  int latencyMs_ = 0, cacheRequests_ = 0, shown_ = 0;
  std::vector<std::string> calls_;
  Owner deliveries_;

  using Note = void (IInterstitialBDelegate::*)();
  bool ask(bool (IInterstitialBDelegate::*question)());
  void notify(std::vector<Note> notes);         // on the loop
  void sendNow(const std::vector<Note>& notes);  // from inside a delivery

};

}  // namespace eng
