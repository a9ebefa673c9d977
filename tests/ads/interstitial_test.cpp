// Interstitials: started from the login reply's ad configuration, due at most once per refresh
// gap (across restarts), never after custom games, the network chosen by chance and readiness,
// and the stand-ins' full-screen view with its close mark.
#include <gtest/gtest.h>

#include <algorithm>

#include "ads/ad_module.h"
#include "ads/chartboost_module.h"
#include "ads/revmob_module.h"
#include "scenes/match/results_app.h"
#include "support/peers/loopback.h"

namespace {

using game::AdModule;
using game::GameType;
using twtest::ResultsApp;

int count(const std::vector<std::string>& calls, const std::string& call) {
  return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

TEST(Interstitials, DueOnAFreshStoreThenNotWithinTheGapAlsoAfterARestart) {
  ResultsApp app("ads-gap", twtest::loopbackAddress(21, 10));
  app.signInWithAds({{"rm", 1}});
  app.ctx().gameType = GameType::QuickPlay;
  ASSERT_TRUE(app.ads().shouldShowAds());
  app.ads().showAds();
  EXPECT_TRUE(app.networkA().onScreen());
  const int64_t shownAt = app.ctx().adsTable().time;
  EXPECT_EQ(shownAt, static_cast<int64_t>(app.h.engine().runtime().wallSeconds()));
  app.ads().hideAds();
  EXPECT_FALSE(app.networkA().onScreen());
  app.h.setWallSeconds(static_cast<double>(shownAt + 72000));
  EXPECT_FALSE(app.ads().shouldShowAds());

  // A new run on the same data folder reads the stored time.
  eng::Harness h2(twtest::AppLink::options(app.dir));
  game::LaunchOptions launch;
  launch.settingsFile = (app.dir / "settings.json").string();
  game::App second(h2.engine(), launch);
  second.start();
  auto& ctx = second.context();
  ctx.adsTable().use = true;
  ctx.gameType = GameType::Practice;
  h2.setWallSeconds(static_cast<double>(shownAt + 72000));
  EXPECT_FALSE(ctx.adModule->shouldShowAds());
  h2.setWallSeconds(static_cast<double>(shownAt + 72001));
  EXPECT_TRUE(ctx.adModule->shouldShowAds());
}

TEST(Interstitials, NeverForCustomGamesNorWithoutConfiguration) {
  ResultsApp app("ads-types", twtest::loopbackAddress(21, 11));
  app.ctx().gameType = GameType::QuickPlay;
  EXPECT_FALSE(app.ads().shouldShowAds());  // no ad configuration yet
  app.signInWithAds({{"rm", 1}, {"cb", 1}});
  for (auto [type, due] : std::vector<std::pair<GameType, bool>>{{GameType::Practice, true},
                                                                 {GameType::QuickPlay, true},
                                                                 {GameType::CustomHost, false},
                                                                 {GameType::CustomGuest, false}}) {
    app.ctx().gameType = type;
    EXPECT_EQ(app.ads().shouldShowAds(), due) << static_cast<int>(type);
  }
}

TEST(Interstitials, TheNetworkIsChosenByChanceAndReadiness) {
  struct Case { nlohmann::json config; bool aFills, bFills; double draw; std::string shown; };
  int n = 0;
  for (const Case& c : std::vector<Case>{
           {{{"rm", 1}, {"cb", 1}}, true, true, 0.1, "A"},     // the first is preferred
           {{{"rm", 0.5}, {"cb", 1}}, true, true, 0.9, "B"},   // the second is preferred
           {{{"rm", 0.5}, {"cb", 0.5}}, false, true, 0.9, "B"},  // only the second ready
           {{{"rm", 0.5}, {"cb", 0.5}}, true, true, 0.3, "B"},  // a draw below 0.5: the second
           {{{"rm", 0.5}, {"cb", 0.5}}, true, true, 0.5, "A"},  // otherwise the first
           {{{"cb", 0.2}}, true, true, 0.9, "B"},               // the first never started
       }) {
    ResultsApp app("ads-choice-" + std::to_string(n++), twtest::loopbackAddress(21, 12));
    app.networkA().setFill(c.aFills);
    app.networkB().setFill(c.bFills);
    app.signInWithAds(c.config);
    auto& ctx = app.ctx();
    ctx.gameType = GameType::QuickPlay;
    double draw = c.draw;
    AdModule chooser(*ctx.revmobModule, *ctx.chartboostModule, ctx.adsTable(), *ctx.database, ctx.gameType,
                     [] { return int64_t{2'000'000}; }, [draw] { return draw; });
    chooser.showAds();
    EXPECT_EQ(app.networkA().shownCount(), c.shown == "A" ? 1 : 0) << c.config.dump() << " draw " << c.draw;
    EXPECT_EQ(app.networkB().shownCount(), c.shown == "B" ? 1 : 0) << c.config.dump() << " draw " << c.draw;
    EXPECT_TRUE(ctx.adsTable().active);
    chooser.showAds();  // never a second one over it, and the one on screen stays the current one
    EXPECT_EQ(app.networkA().shownCount() + app.networkB().shownCount(), 1);
    // Hiding takes either network's interstitial off the screen.
    chooser.hideAds();
    EXPECT_FALSE(app.networkA().onScreen() || app.networkB().onScreen());
    EXPECT_FALSE(ctx.adsTable().active);
  }
}

TEST(Interstitials, NoneReadyLoadsBothAndTheNextResultsScreenShowsOne) {
  ResultsApp app("ads-none-ready", twtest::loopbackAddress(21, 13));
  app.networkA().setFill(false);
  app.networkB().setFill(false);
  app.signInWithAds({{"rm", 0.5}, {"cb", 0.5}});  // both loads fail
  app.networkA().setFill(true);
  app.networkB().setFill(true);
  app.seedRace(GameType::Practice, {{"ada", 5000, 1}});
  app.scenes().goTo("postLobbySingle");
  EXPECT_FALSE(app.ctx().adsTable().active);
  EXPECT_EQ(app.networkA().loadRequests(), 2);
  EXPECT_EQ(app.networkB().cacheRequests(), 2);
  app.h.advance(250);
  auto* home = app.h.find("homeButton");
  app.h.tap(home->x, home->y);
  app.seedRace(GameType::Practice, {{"ada", 5000, 1}});
  app.scenes().goTo("postLobbySingle");
  EXPECT_TRUE(app.ctx().adsTable().active);
  EXPECT_EQ(app.networkA().shownCount() + app.networkB().shownCount(), 1);
}

TEST(Interstitials, ALaterLoginStartsNoPackageAgain) {
  ResultsApp app("ads-relogin", twtest::loopbackAddress(21, 14));
  app.signInWithAds({{"rm", 0.5}, {"cb", 0.5}});
  app.push({{"m", "l"}, {"a", 1}, {"c", {{"rm", 1}, {"cb", 0.5}}}});
  app.h.advance(100);
  EXPECT_EQ(count(app.networkA().calls(), "start"), 1);
  EXPECT_EQ(count(app.networkB().calls(), "start"), 1);
  EXPECT_EQ(app.networkA().loadRequests(), 1);  // one is still pending
  EXPECT_EQ(app.networkB().cacheRequests(), 1);
  EXPECT_EQ(app.ctx().revmobModule->getChance(), 1);  // the chance is stored again
}

TEST(Interstitials, TheStandInCoversEverySceneAndClosesWithItsOwnMark) {
  ResultsApp app("ads-view", twtest::loopbackAddress(21, 15));
  app.signInWithAds({{"rm", 1}});
  app.ctx().gameType = GameType::QuickPlay;
  app.ads().showAds();
  app.h.frames(1);
  EXPECT_EQ(app.text("interstitialNetwork"), "Interstitial - network A");
  auto& overlay = app.h.stage().overlay();
  EXPECT_EQ(overlay.child(overlay.numChildren() - 1)->name, "interstitial");
  // A tap elsewhere stays on the ad; the close mark closes it as the player would.
  app.h.tap(240, 300);
  EXPECT_TRUE(app.networkA().onScreen());
  app.h.tap(eng::InterstitialView::kCloseX, eng::InterstitialView::kCloseY);
  EXPECT_FALSE(app.networkA().onScreen());
  app.h.frames(1);
  EXPECT_EQ(app.h.find("interstitial"), nullptr);
}

}  // namespace
