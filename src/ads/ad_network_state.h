#pragma once
// What the two interstitial wrappers share: the app-context state they read and write.
#include "data/config.h"
#include "data/database.h"
#include "data/records.h"

namespace game {

struct AdNetworkState {
  AdsTable& adsTable;  // `use` gates the start; `active` and `time` move with a show or a hide
  Database& database;  // `usedAds` records the moment of a show
  const Config& config;
  bool isAndroid = false;
};

}  // namespace game
