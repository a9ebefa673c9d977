/*
 * Imitates two interstitial ad packages in memory, each with its own ad state and simulated player
 * actions. Network A tracks ads by id and reports to the listener given with each one; Network B
 * holds a single cached ad and reports to a weakly held delegate, which it also asks for
 * permission before loading and showing. Loading succeeds only after a successful start. Events go
 * out through timers, after the state has changed, while B's permission questions are answered
 * inside the call.
 */
#include "engine/services/interstitial_ads.h"

#include <utility>

namespace eng {

// ---- Network A -------------------------------------------------------------------------------

LocalInterstitialNetworkA::LocalInterstitialNetworkA(Runtime& rt, std::string platform)
    : platform_(std::move(platform)), deliveries_(rt) {}

// A start that finds no id leaves started_ false, so a later call with another map can still
// succeed.
void LocalInterstitialNetworkA::start(const std::map<std::string, std::string>& mediaIdsByPlatform) {
  calls_.push_back("start");
  if (started_) return;  // the package starts once
  mediaIds_ = mediaIdsByPlatform;
  auto it = mediaIds_.find(platform_);
  // Without an id for its own platform the package stays unstarted, and every load fails.
  started_ = it != mediaIds_.end() && !it->second.empty();
}

FullscreenAdId LocalInterstitialNetworkA::createFullscreen(FullscreenAdListener listener) {
  calls_.push_back("load");
  ++loadRequests_;
  FullscreenAdId id{nextAd_++};
  ads_[id.value] = Ad{AdState::Loading, std::move(listener)};
  // The outcome is fixed now, not when the timer fires, so a start during the wait doesn't rescue
  // this load. failNext_ is used up by this load even if it would have failed anyway.
  bool fails = !started_ || !fill_ || failNext_;
  failNext_ = false;
  // A failed ad is forgotten once its listener has been told; a received one must stay for show.
  tell(id, fails ? FullscreenAdEvent::NotReceived : FullscreenAdEvent::Received, fails);
  return id;
}

void LocalInterstitialNetworkA::show(FullscreenAdId ad) {
  calls_.push_back("show");
  auto it = ads_.find(ad.value);
  // Being loaded isn't enough: the Received event must have been delivered, since that is what
  // sets the state. One ad can be on screen at a time.
  if (it == ads_.end() || it->second.state != AdState::Received || onScreen_) return;
  it->second.state = AdState::Shown;
  onScreen_ = ad;
  ++shown_;
  tell(ad, FullscreenAdEvent::Shown, false);
}

void LocalInterstitialNetworkA::hide(FullscreenAdId ad) {
  calls_.push_back("hide");
  if (!ad || onScreen_ != ad) return;
  onScreen_ = {};
  // A Shown event still waiting finds no entry and is dropped too.
  ads_.erase(ad.value);  // done: its listener hears nothing more
}

void LocalInterstitialNetworkA::playerClicks() { leaveScreen(FullscreenAdEvent::Clicked); }
void LocalInterstitialNetworkA::playerCloses() { leaveScreen(FullscreenAdEvent::Closed); }

void LocalInterstitialNetworkA::leaveScreen(FullscreenAdEvent why) {
  if (!onScreen_) return;
  // The screen is free at once, but the entry stays until the event is delivered, because the
  // delivery takes the listener from it. Done keeps the ad from being shown again meanwhile.
  FullscreenAdId ad = std::exchange(onScreen_, {});
  if (auto it = ads_.find(ad.value); it != ads_.end()) it->second.state = AdState::Done;
  tell(ad, why, true);
}

bool LocalInterstitialNetworkA::isReceived(FullscreenAdId ad) const {
  auto it = ads_.find(ad.value);
  return it != ads_.end() && it->second.state == AdState::Received;
}

void LocalInterstitialNetworkA::tell(FullscreenAdId ad, FullscreenAdEvent event, bool forget) {
  bool load = event == FullscreenAdEvent::Received || event == FullscreenAdEvent::NotReceived;
  // Only load results wait for the simulated latency; the other events go out with no delay.
  deliveries_.after(load ? latencyMs_ : 0, [this, ad, event, forget] {
    auto it = ads_.find(ad.value);
    if (it == ads_.end()) return;  // hidden meanwhile
    if (event == FullscreenAdEvent::Received) it->second.state = AdState::Received;
    if (event == FullscreenAdEvent::NotReceived) it->second.state = AdState::NotReceived;
    FullscreenAdListener listener = it->second.listener;  // the listener may destroy this object
    // Erased before the call, because no member may be touched after it.
    if (forget) ads_.erase(it);
    if (listener) listener(event);
  });
}

// ---- Network B -------------------------------------------------------------------------------

LocalInterstitialNetworkB::LocalInterstitialNetworkB(Runtime& rt) : deliveries_(rt) {}

// Only stores the values; start is what checks them. The caller must keep the delegate alive, as
// it is held weakly.
void LocalInterstitialNetworkB::configure(std::string_view appId, std::string_view appSignature,
                                          std::weak_ptr<IInterstitialBDelegate> delegate,
                                          std::string_view packageId) {
  calls_.push_back("configure");
  appId_ = appId;
  appSignature_ = appSignature;
  packageId_ = packageId;
  delegate_ = std::move(delegate);
  configured_ = true;
}

void LocalInterstitialNetworkB::start() {
  calls_.push_back("start");
  if (started_) return;
  // Without an app id and signature the package does not start, and every load fails.
  started_ = configured_ && !appId_.empty() && !appSignature_.empty();
}

void LocalInterstitialNetworkB::cacheInterstitial() {
  calls_.push_back("cache");
  ++cacheRequests_;
  // A repeated request is counted but gets no event of its own.
  if (cached_ || loading_) return;  // one interstitial at a time
  if (!started_) {
    notify({&IInterstitialBDelegate::didFailToLoadInterstitial});
    return;
  }
  // A refusal ends the request without any event, and leaves failNext_ set for the next load.
  if (firstSession_ && !ask(&IInterstitialBDelegate::shouldRequestInterstitialsInFirstSession)) return;
  if (!ask(&IInterstitialBDelegate::shouldRequestInterstitial)) return;
  loading_ = true;
  bool fails = !fill_ || failNext_;
  failNext_ = false;
  deliveries_.after(latencyMs_, [this, fails] {
    // The state is settled before the delegate hears of it, so it can show the ad or request
    // another from inside the callback. sendNow comes last because the delegate may destroy this
    // object.
    loading_ = false;
    if (!fails) cached_ = true;
    sendNow({fails ? &IInterstitialBDelegate::didFailToLoadInterstitial : &IInterstitialBDelegate::didCacheInterstitial});
  });
}

void LocalInterstitialNetworkB::showInterstitial() {
  calls_.push_back("show");
  if (!started_ || !cached_ || onScreen_) return;
  if (!ask(&IInterstitialBDelegate::shouldDisplayInterstitial)) return;
  // Cleared on showing, not on closing, so the next ad can be loaded while this one is up.
  cached_ = false;
  onScreen_ = true;
  ++shown_;
  notify({&IInterstitialBDelegate::didShowInterstitial});
}

void LocalInterstitialNetworkB::dismissInterstitial() {
  calls_.push_back("dismiss");
  // Reads and clears the flag in one step, so a second dismissal sends nothing.
  if (!std::exchange(onScreen_, false)) return;
  notify({&IInterstitialBDelegate::didDismissInterstitial});
}

void LocalInterstitialNetworkB::playerClicks() {
  if (!std::exchange(onScreen_, false)) return;
  // Both notes travel in one delivery, which fixes their order: the dismissal is heard before the
  // click.
  notify({&IInterstitialBDelegate::didDismissInterstitial, &IInterstitialBDelegate::didClickInterstitial});
}

void LocalInterstitialNetworkB::playerCloses() {
  if (!std::exchange(onScreen_, false)) return;
  notify({&IInterstitialBDelegate::didDismissInterstitial, &IInterstitialBDelegate::didCloseInterstitial});
}

bool LocalInterstitialNetworkB::ask(bool (IInterstitialBDelegate::*question)()) {
  auto delegate = delegate_.lock();
  return delegate ? ((*delegate).*question)() : true;  // without a delegate the package's own default: yes
}

void LocalInterstitialNetworkB::notify(std::vector<Note> notes) {
  deliveries_.after(0, [this, notes = std::move(notes)] { sendNow(notes); });
}

void LocalInterstitialNetworkB::sendNow(const std::vector<Note>& notes) {
  // Held in a local, so it can still be tested after a note has destroyed this object.
  auto life = deliveries_.life();
  for (Note note : notes) {
    // Locked again for each note, because the previous one may have released or replaced the
    // delegate; the lock also keeps it alive during its own call.
    auto delegate = delegate_.lock();
    if (!delegate) return;
    ((*delegate).*note)();
    if (life.expired()) return;  // the delegate destroyed the package
  }
}

}  // namespace eng
