// The rewarded-video chooser over two scripted networks, and both wrappers over the engine's
// package stand-ins, on the simulated clock.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "ads/impact_module.h"
#include "ads/video_module.h"
#include "ads/vungle_module.h"
#include "data/config.h"
#include "engine/services/rewarded_video.h"
#include "engine/testing/harness.h"

namespace {

using game::VideoModule;

// A network the test scripts directly.
struct FakeNetwork final : game::VideoWrapper {
  // The id is what tells the two networks apart, while the chance set here stands until the
  // chooser or a test calls init with another.
  FakeNetwork(int id, double chance) : id(id), chance(chance) {}
  void init(double c) override { chance = c; }
  void setCallback(game::VideoCallback c) override { callback = std::move(c); }
  void show(bool m) override {
    ++shows;
    mutes.push_back(m);
  }
  bool checkIfVideoAvailable() override { return available; }
  void disableVideo() override { available = false; }
  void closeVideo() override { ++closes; }
  int getId() const override { return id; }
  double getChanceForVideo() const override { return chance; }
  // Plays the package's part: hands an event to whatever callback is installed at that moment.
  // With none installed it does nothing, so a test can report at any point in the chooser's life.
  void report(const std::string& event) {
    if (callback) callback(event);
  }
  int id;
  double chance;
  bool available = true;
  int shows = 0, closes = 0;
  // One entry per show that got through, in order, so a refused show leaves no trace here.
  std::vector<bool> mutes;
  game::VideoCallback callback;
};

// One chooser with its engine, two networks and event log. The module is declared after the
// harness and the networks, so it is destroyed before them and can still reach the networks to
// take its callbacks off.
struct Chooser {
  explicit Chooser(double first, double second) : a(1, first), b(2, second) {
    // The wall clock has to be set before the module is built, because the wait before the first
    // show is measured on it from that moment.
    h.setWallSeconds(1'000'000);
    module = std::make_unique<VideoModule>(h.engine(), a, b, videoLoaded);
    module->setCallback([this](const std::string& e) { events.push_back(e); });
    h.advance(2000);  // the first show is allowed 2 s after the chooser is made
  }
  eng::Harness h;
  FakeNetwork a, b;
  // The module gets this flag at construction and writes its availability result into it, so it
  // must outlive the module.
  bool videoLoaded = false;
  std::unique_ptr<VideoModule> module;
  std::vector<std::string> events;
};

TEST(VideoChooser, PicksByPreferenceChanceAndAvailability) {
  struct Case {
    const char* what;
    double first, second;
    bool firstAvailable, secondAvailable;
    int firstShows, secondShows;
  };
  // Availability outranks chance: in the third case the first network has chance 1 but no video,
  // so the second takes all 20; in the fourth the first has chance 0 and still takes all 20.
  const Case cases[] = {
      {"both chances 1: the first every time", 1, 1, true, true, 20, 0},
      {"second only (first chance 0)", 0, 0.7, true, true, 0, 20},
      {"only the second has a video", 1, 0.5, false, true, 0, 20},
      {"only the first has a video", 0, 1, true, false, 20, 0},
  };
  for (const Case& c : cases) {
    Chooser t(c.first, c.second);
    t.a.available = c.firstAvailable;
    t.b.available = c.secondAvailable;
    for (int k = 0; k < 20; ++k) {
      t.module->showVideo(false);
      // Shows less than two seconds apart are dropped, so without this step the counts would fall
      // short of 20.
      t.h.advance(2000);
    }
    EXPECT_EQ(t.a.shows, c.firstShows) << c.what;
    EXPECT_EQ(t.b.shows, c.secondShows) << c.what;
    // Starting a video sends the screen nothing by itself; events come from the networks or from
    // having nothing to show.
    EXPECT_TRUE(t.events.empty()) << c.what;
  }
}

TEST(VideoChooser, TheFirstNetworksShareFollowsItsChanceFromTheGamesGenerator) {
  Chooser t(0.3, 0.7);
  // Seeded after the chooser is built and its first two seconds have run, so the 1000 draws start
  // from a known state whatever was drawn before.
  t.h.runtime().random().seed(4242);
  for (int k = 0; k < 1000; ++k) {
    t.module->showVideo(false);
    t.h.advance(2000);
  }
  // The shows add up to the number of calls, so no draw ended without a network.
  EXPECT_EQ(t.a.shows + t.b.shows, 1000);
  // With chance 0.3 over 1000 draws the expected count is 300 and the standard deviation about
  // 14.5, so 45 allows roughly three deviations.
  EXPECT_NEAR(t.a.shows, 300, 45);
  // The same seed gives the same draws.
  Chooser again(0.3, 0.7);
  again.h.runtime().random().seed(4242);
  for (int k = 0; k < 1000; ++k) {
    again.module->showVideo(false);
    again.h.advance(2000);
  }
  EXPECT_EQ(again.a.shows, t.a.shows);
}

TEST(VideoChooser, ShowsWithinTwoWallClockSecondsAreIgnored) {
  Chooser t(1, 0);
  // The fraction matters because whole seconds are compared: the tries fall at .1, .9, then 1.9
  // and 2.9 seconds past 2'000'000, which are whole-second gaps of 0, 1 and 2 from the first show.
  t.h.setWallSeconds(2'000'000.1);
  t.module->showVideo(false);
  t.h.advance(800);  // the same whole second
  t.module->showVideo(false);
  t.h.advance(1000);  // one second later: still under 2
  t.module->showVideo(false);
  EXPECT_EQ(t.a.shows, 1);
  t.h.advance(1000);
  // Refused tries don't restart the wait. If they did, this one would be only a second after the
  // last try and be dropped too.
  t.module->showVideo(true);
  EXPECT_EQ(t.a.shows, 2);
  EXPECT_EQ(t.a.mutes, (std::vector<bool>{false, true}));
  // Right after the chooser is made, too.
  eng::Harness h;
  FakeNetwork a(1, 1), b(2, 0);
  bool loaded = false;
  VideoModule fresh(h.engine(), a, b, loaded);
  // No time has passed since construction, so even an available network with chance 1 gets
  // nothing.
  fresh.showVideo(false);
  EXPECT_EQ(a.shows, 0);
}

TEST(VideoChooser, AViewClosedWithinTwelveSecondsDisablesThatNetworkUntilItReportsAVideo) {
  Chooser t(1, 0.5);
  t.module->showVideo(false);
  // Eleven seconds is under the twelve-second limit, so the close counts as a failed video and the
  // chooser calls disableVideo on the network that showed it.
  t.h.advance(11000);
  t.a.report("videoClose");
  EXPECT_FALSE(t.a.available);
  EXPECT_TRUE(t.b.available);
  EXPECT_EQ(t.events, (std::vector<std::string>{"videoClose"}));  // passed on all the same
  t.module->showVideo(false);
  EXPECT_EQ(t.b.shows, 1);  // the second while the first has none
  t.h.advance(13000);
  t.b.report("videoClose");
  EXPECT_TRUE(t.b.available);  // 13 s after its show: a real video
  t.a.available = true;        // its package reports a video again
  // The chooser goes by what the network says now and keeps no ban of its own, so the first is
  // preferred again as soon as it is available.
  t.module->showVideo(false);
  EXPECT_EQ(t.a.shows, 2);
}

TEST(VideoChooser, NothingToShowTellsTheScreenAndTheCloseTimerCutsTheVideoOff) {
  Chooser t(0.5, 0.5);
  t.a.available = t.b.available = false;
  EXPECT_FALSE(t.module->isVideoAvailable());
  EXPECT_FALSE(t.videoLoaded);
  // With no video on either side the call ends in a "noVideo" event instead of a show, so the
  // screen isn't left waiting.
  t.module->showVideo(false);
  EXPECT_EQ(t.events, (std::vector<std::string>{"noVideo"}));
  t.b.available = true;
  // The question also refreshes the shared flag: it was false above and turns true with one
  // network available.
  EXPECT_TRUE(t.module->isVideoAvailable());
  EXPECT_TRUE(t.videoLoaded);
  t.h.advance(2000);
  t.module->showVideo(false);
  EXPECT_EQ(t.b.shows, 1);
  // 69,900 ms and then 200 ms more bracket the close timer, which runs for 70 seconds from the
  // show. Only the network that is showing gets the close.
  t.h.advance(69900);
  EXPECT_EQ(t.b.closes, 0);
  t.h.advance(200);
  EXPECT_EQ(t.b.closes, 1);
  EXPECT_EQ(t.a.closes, 0);
  // Without a screen handler events go nowhere; a chooser that is gone is no longer called.
  t.module->setCallback({});
  // The network still holds the chooser's callback here, so the event reaches the chooser and has
  // to stop at its empty handler.
  t.b.report("abortedVideo");
  t.module.reset();
  // The destructor takes the callback off the network; left in place, a late event would call into
  // a destroyed chooser.
  EXPECT_FALSE(t.b.callback);
}

// ---- The wrappers over the package stand-ins ---------------------------------------------------

struct Wrappers {
  explicit Wrappers(bool android, bool simulator = false) : isAndroid(android), isSimulator(simulator) {
    h.setWallSeconds(5'000'000);
    // The last service is the hook for a full play; it stores the simulated time, and the tests
    // count the entries.
    game::VideoServices s{h.engine(), config, isAndroid, isSimulator, [this] { reports.push_back(h.now()); }};
    vungle = std::make_unique<game::VungleModule>(s, a, vungleLoaded);
    impact = std::make_unique<game::ImpactModule>(s, b, impactLoaded);
    vungle->setCallback([this](const std::string& e) { events.push_back(e); });
    impact->setCallback([this](const std::string& e) { events.push_back(e); });
  }
  eng::Harness h;
  game::Config config = game::makeConfig();
  bool isAndroid, isSimulator;
  eng::LocalVideoNetworkA a{h.runtime()};
  eng::LocalVideoNetworkB b{h.runtime()};
  bool vungleLoaded = false, impactLoaded = false;
  std::unique_ptr<game::VungleModule> vungle;
  std::unique_ptr<game::ImpactModule> impact;
  std::vector<std::string> events;
  std::vector<double> reports;
};

TEST(VungleWrapper, StartsWithThePlatformsIdAndReportsAFullPlayByPlatform) {
  for (bool android : {true, false}) {
    Wrappers w(android);
    w.a.setAvailable(true);
    // The package has a video, but the wrapper answers no until its own start has been reported.
    EXPECT_FALSE(w.vungle->checkIfVideoAvailable());  // not started yet
    w.vungle->init(0.4);
    EXPECT_EQ(w.a.appId(), android ? w.config.vungleAndroid : w.config.vungleiOS);
    // The start is reported on the simulated clock, so the loaded flag turns true only once time
    // moves on.
    w.h.advance(50);
    EXPECT_TRUE(w.vungleLoaded);
    EXPECT_TRUE(w.vungle->checkIfVideoAvailable());
    EXPECT_DOUBLE_EQ(w.vungle->getChanceForVideo(), 0.4);
    w.vungle->init(std::numeric_limits<double>::infinity());  // not a finite chance: 0
    EXPECT_DOUBLE_EQ(w.vungle->getChanceForVideo(), 0);
    w.vungle->init(0.4);
    // Scripted this way, the show stays open until finishShow ends it, so the test decides whether
    // it was played in full.
    w.a.scriptNextShow({true, true, -1});
    w.vungle->show(true);
    ASSERT_EQ(w.a.shows().size(), 1u);
    EXPECT_TRUE(w.a.shows()[0].mute);
    w.a.finishShow(true);
    w.h.advance(50);
    // Android: the report at the full play, before the view closes; iOS: at the close.
    EXPECT_EQ(w.reports.size(), 1u) << android;
    EXPECT_EQ(w.events, (std::vector<std::string>{"videoClose"})) << android;
    w.a.scriptNextShow({false, true, -1});
    w.vungle->show(false);
    w.a.finishShow(false);
    w.h.advance(50);
    EXPECT_EQ(w.reports.size(), 1u) << android;
    // Both platforms send the same two events for a skipped video but in opposite order: Android
    // reports the abort while the view is still open, iOS after it has closed.
    EXPECT_EQ(w.events, android ? (std::vector<std::string>{"videoClose", "abortedVideo", "videoClose"})
                                : (std::vector<std::string>{"videoClose", "videoClose", "abortedVideo"}))
        << android;
  }
}

TEST(VungleWrapper, AStartThatNeverReportsIsTriedAgainAndTheSimulatorStartsNothing) {
  Wrappers w(false);
  w.a.setStartFails(true);
  w.vungle->init(1);
  w.vungle->init(1);
  // The first start never reported success, so the second init starts the package again rather
  // than just storing the chance.
  EXPECT_EQ(w.a.startCalls(), 2);
  EXPECT_FALSE(w.vungle->checkIfVideoAvailable());
  Wrappers sim(false, true);
  sim.vungle->init(1);
  sim.impact->init(1);
  EXPECT_EQ(sim.a.startCalls(), 0);
  EXPECT_FALSE(sim.b.started());
  EXPECT_TRUE(sim.impactLoaded);  // marked started in the simulator too
  EXPECT_FALSE(sim.vungle->checkIfVideoAvailable());
}

TEST(ImpactWrapper, FollowsEachVideoThroughItsPhasesAndReportsAFullPlayAfterTheClose) {
  Wrappers w(true);
  w.b.setAvailable(true);
  w.impact->init(0.7);
  EXPECT_EQ(w.b.gameId(), w.config.impactAndroid);
  EXPECT_FALSE(w.b.options().debugMode);
  EXPECT_FALSE(w.b.options().testMode);
  EXPECT_TRUE(w.b.options().allowWebViews);
  w.impact->init(0.2);  // later calls only keep the chance
  EXPECT_DOUBLE_EQ(w.impact->getChanceForVideo(), 0.2);
  w.h.advance(50);
  EXPECT_TRUE(w.impact->checkIfVideoAvailable());
  w.b.setPlayMs(1000);
  w.impact->show(true);
  EXPECT_FALSE(w.b.shows()[0].offerScreen);
  EXPECT_TRUE(w.b.shows()[0].mute);
  // With a play time of 1000 ms, 100 ms in is during the video, and another 1000 ms is past its
  // end.
  w.h.advance(100);
  EXPECT_EQ(w.impact->phase(), game::ImpactModule::Playing);
  w.h.advance(1000);
  EXPECT_EQ(w.impact->phase(), game::ImpactModule::Closed);
  EXPECT_EQ(w.events, (std::vector<std::string>{"videoClose"}));
  EXPECT_EQ(w.reports.size(), 1u);
  // A skipped video: "abortedVideo", no report.
  w.b.completeNextShow(false);
  w.impact->show(false);
  w.h.advance(1200);
  // The close comes before the abort here even though this is Android, unlike in the other
  // wrapper.
  EXPECT_EQ(w.events, (std::vector<std::string>{"videoClose", "videoClose", "abortedVideo"}));
  EXPECT_EQ(w.reports.size(), 1u);
}

TEST(ImpactWrapper, AShowThatNeverStartedMarksTheNetworkEmpty) {
  Wrappers w(false);
  w.impact->init(1);
  w.h.advance(50);  // fetching failed: no videos
  // There is no video to play, so the phase stays at ShowRequested; that leftover phase is what
  // the next show looks at.
  w.impact->show(false);
  EXPECT_EQ(w.impact->phase(), game::ImpactModule::ShowRequested);
  w.b.setAvailable(true);
  w.h.advance(50);
  EXPECT_TRUE(w.impact->checkIfVideoAvailable());
  w.b.scriptNextShow({true, true, -1});
  w.impact->show(false);  // the previous request never started a video
  EXPECT_FALSE(w.impact->checkIfVideoAvailable());
  EXPECT_EQ(w.b.shows().size(), 2u);  // the new request is still made
}

TEST(VideoChooserOverPackages, ANetworkBVideoThatNeverClosesIsHiddenAt70Seconds) {
  Wrappers w(false);
  w.b.setAvailable(true);
  w.impact->init(1);
  bool loaded = false;
  // The first wrapper was never started and so has no video, which sends the show to the second.
  VideoModule chooser(w.h.engine(), *w.vungle, *w.impact, loaded);
  std::vector<std::string> events;
  chooser.setCallback([&](const std::string& e) { events.push_back(e); });
  w.h.advance(2000);
  w.b.scriptNextShow({true, true, -1});
  chooser.showVideo(false);
  // 69,000 ms and then 1,100 ms more put the two checks on either side of the 70-second timer.
  w.h.advance(69000);
  EXPECT_EQ(w.b.hideCalls(), 0);
  w.h.advance(1100);
  EXPECT_EQ(w.b.hideCalls(), 1);
  w.h.advance(50);
  // A video hidden by the timer was not played in full, so the close is followed by the abort.
  EXPECT_EQ(events, (std::vector<std::string>{"videoClose", "abortedVideo"}));
  EXPECT_TRUE(w.impact->checkIfVideoAvailable());  // 70 s after the show: not a failed video
}

}  // namespace
