/*
 * Decides whether an interstitial is due and routes each show or hide to one of two network
 * modules. The due check reads the stored time of the last ad; showing picks a ready network and
 * records it in current_, which hiding then follows. showAds doesn't repeat the due check, so
 * callers have to ask shouldShowAds first.
 */
#include "ads/ad_module.h"

#include "ads/chartboost_module.h"
#include "ads/revmob_module.h"

namespace game {

AdModule::AdModule(RevmobModule& first, ChartboostModule& second, AdsTable& adsTable, Database& database,
                   const GameType& gameType, Clock wallSeconds, Draw draw)
    : first_(first), second_(second), adsTable_(adsTable), database_(database), gameType_(gameType),
      wallSeconds_(std::move(wallSeconds)), draw_(std::move(draw)) {}

bool AdModule::shouldShowAds() {
  if (gameType_ == GameType::CustomHost || gameType_ == GameType::CustomGuest) return false;
  if (!adsTable_.use) return false;
  // Strictly later: with the last ad at 1000 and a refreshRate of 60, 1060 is still too early and
  // 1061 is due.
  return wallSeconds_() > database_.getLastTimeAds() + adsTable_.refreshRate;
}

void AdModule::showAds() {
  // One on screen already: no second one, and it stays the current network, so hideAds still
  // reaches the interstitial that is showing.
  if (adsTable_.active) return;
  if (first_.getChance() == 1) preferFirst_ = true;
  else if (second_.getChance() == 1) preferSecond_ = true;
  bool firstReady = first_.isAdReady(), secondReady = second_.isAdReady();
  Network pick = Network::None;
  // A preferred network that isn't ready gives way to the other; with both preferences set, the
  // first wins while it is ready.
  if (preferFirst_ && firstReady) pick = Network::First;
  else if (preferSecond_ && secondReady) pick = Network::Second;
  else if (firstReady && secondReady) pick = draw_() < 0.5 ? Network::Second : Network::First;
  else if (firstReady) pick = Network::First;
  else if (secondReady) pick = Network::Second;
  current_ = pick;
  if (pick == Network::None) {
    second_.preloadAds();
    first_.preloadAds();
    return;
  }
  if (pick == Network::First) first_.showAds();
  else second_.showAds();
}

void AdModule::hideAds() {
  if (current_ == Network::First) first_.hideAds();
  else if (current_ == Network::Second) second_.hideAds();
}

}  // namespace game
