#pragma once
// `adModule`: the interstitial chooser the results screens use. It answers whether an interstitial
// is due (never after a custom game, at most once per `refreshRate` seconds of wall clock, across
// runs through the store), picks a ready network (a network with chance exactly 1 is preferred for
// the rest of the run; two ready networks are drawn evenly), or asks both to load when none is.
#include <functional>

#include "data/database.h"
#include "data/records.h"

namespace game {

class RevmobModule;
class ChartboostModule;

class AdModule {
 public:
  enum class Network { None, First, Second };
  using Draw = std::function<double()>;  // uniform in [0, 1)
  using Clock = std::function<int64_t()>;  // wall clock, whole seconds

  AdModule(RevmobModule& first, ChartboostModule& second, AdsTable& adsTable, Database& database,
           const GameType& gameType, Clock wallSeconds, Draw draw);

  bool shouldShowAds();
  void showAds();
  void hideAds();

  Network current() const { return current_; }

 private:
  RevmobModule& first_;
  ChartboostModule& second_;
  AdsTable& adsTable_;
  Database& database_;
  const GameType& gameType_;
  Clock wallSeconds_;
  Draw draw_;
  bool preferFirst_ = false, preferSecond_ = false;
  Network current_ = Network::None;
};

}  // namespace game
