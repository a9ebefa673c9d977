// The results screens: the result lines, the counted coins and rating, friend requests, the ways
// out per game type, and the interstitial and back key on both screens.
#include <gtest/gtest.h>

#include <set>

#include "scenes/match/post_lobby.h"
#include "scenes/match/results_board.h"
#include "scenes/match/results_app.h"
#include "support/peers/loopback.h"
#include "support/timeline.h"

namespace {

using game::GameType;
using game::RaceResult;
using game::ResultsBoard;
using twtest::ResultsApp;

// Checks how race results and end-of-race stats become text on the two results screens, and how
// the player leaves them. The line format is tested directly on ResultsBoard; the screen tests
// seed a finished race in the app context, enter the scene and read its objects by name. Stats
// reach the screen either from gameStats at entry or as a line over the game link, which has to be
// opened before the scene is entered. Both paths start the same counters, which run on the test
// clock.
constexpr int64_t kLeft = ResultsBoard::kLeftTime;

// The first place shows its own time and the others their gap to the winner: 13999 - 12345 = 1654
// ms, shown as 1.65. A racer whose time is kLeft gets the disconnected text in place of a time.
// Names of up to 11 characters stay whole; a twelfth makes the name 11 characters and two dots.
TEST(ResultLines, TimesNamesAndLeftRacers) {
  struct Case { int place; std::string name; int64_t ms, winner; std::string line; };
  const std::string gone = " disconnected! :(";
  for (const Case& c : std::vector<Case>{
           {1, "Racer7", 12345, 12345, "1. Racer7 12.34 s"},
           {1, "Me", 0, 0, "1. Me 0.00 s"},
           {1, "Me", 12000, 12000, "1. Me 12.00 s"},
           {1, "Me", 12300, 12300, "1. Me 12.30 s"},
           {1, "Me", 60000, 60000, "1. Me 60.00 s"},
           {2, "Racer9", 13999, 12345, "2. Racer9 + 1.65 s"},
           {2, "Racer9", 60005, 60000, "2. Racer9 + 0.00 s"},
           {2, "Racer9", 12345, 12345, "2. Racer9 + 0.00 s"},
           {3, "Gone", kLeft, 12345, "3. Gone disconnected! :("},
           {4, "Gone2", kLeft, 12345, "4. Gone2 disconnected! :("},
           {1, "TwelveChars1", 1000, 1000, "1. TwelveChars.. 1.00 s"},
           {1, "ElevenChars", 1000, 1000, "1. ElevenChars 1.00 s"},
           // A cut of 11 code points keeps whole characters.
           {1, "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 1000, 1000,
            "1. \xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9.. 1.00 s"},
           // Server names are plain text: controls and bidi overrides go, bad bytes become U+FFFD.
           {1, "Ev\x01il\xe2\x80\xae", 1000, 1000, "1. Evil 1.00 s"},
           {1, "Bad\xff", 1000, 1000, "1. Bad\xef\xbf\xbd 1.00 s"},
       })
    EXPECT_EQ(ResultsBoard::resultLine(c.place, c.name, c.ms, c.winner, gone), c.line) << c.name << " " << c.ms;
}

// The digits past the hundredths are dropped, never rounded up: 999 ms is 0.99, not 1.00.
TEST(ResultLines, SecondsAreCutFromWholeMilliseconds) {
  // Values whose hundredths a floating-point cut shows one low.
  for (auto [ms, shown] : std::vector<std::pair<int64_t, std::string>>{
           {4010, "4.01"}, {8070, "8.07"}, {1150, "1.15"}, {2290, "2.29"}, {16380, "16.38"}, {999, "0.99"},
           {9999999, "9999.99"}})
    EXPECT_EQ(ResultsBoard::seconds(ms), shown) << ms;
}

// The distinct values a text shows, sampled each frame for `ms`.
std::vector<std::string> watch(ResultsApp& app, const std::string& name, int ms) {
  std::vector<std::string> seen;
  // The text is read before the frame runs, so the value at the moment of the call is included.
  // For 1600 ms this takes 49 samples, enough to pass the last counter step at 1400 ms.
  for (int t = 0; t < ms; t += 33) {
    std::string now = app.text(name);
    // Compared with the last entry only, so a value that comes back after another is listed again.
    if (seen.empty() || seen.back() != now) seen.push_back(now);
    app.h.frames(1);
  }
  return seen;
}

TEST(PostLobby, QuickPlayResultsStatsAndFriendRequest) {
  ResultsApp app("postLobby-quick", twtest::loopbackAddress(21, 2));
  app.signIn();
  app.ctx().database->setFriends(std::map<int64_t, std::string>{{7, "Bo"}});
  app.openGameLink();
  // Deliberately out of order: the screen has to sort by time, which puts ada first and the racer
  // who left last.
  app.seedRace(GameType::QuickPlay, {{"Racer9", 13999, 2}, {"ada", 12345, 1}, {"Bo", kLeft, 3}});
  app.scenes().goTo("postLobby");
  EXPECT_EQ(app.text("resultLine1"), "1. ada 12.34 s");
  EXPECT_EQ(app.text("resultLine2"), "2. Racer9 + 1.65 s");
  EXPECT_EQ(app.text("resultLine3"), "3. Bo disconnected! :(");
  EXPECT_EQ(static_cast<eng::LocalAnalytics&>(*app.ctx().analytics).lines().back(), "Enter postLobby");
  // With no stats yet there is nothing to count, so the coin block is absent until the message
  // below.
  EXPECT_FALSE(app.shown("coinBalance"));
  // Only the stranger gets a friend button; the player and the friend get none.
  EXPECT_EQ(app.h.find("friendButton1"), nullptr);
  EXPECT_NE(app.h.find("friendButton2"), nullptr);
  EXPECT_EQ(app.h.find("friendButton3"), nullptr);

  app.fromGame({{"m", "l"}, {"r", 1000}, {"dr", -7}, {"c", 500}, {"dc", 10}, {"b", 1}});
  ASSERT_TRUE(app.shown("coinBalance"));
  EXPECT_EQ(app.text("coinChange"), " + 10");
  EXPECT_EQ(app.text("ratingChange"), "- 7");
  EXPECT_EQ(app.ctx().gameDataTable.gameStats.value("r", 0), 1000);
  // The count starts at the balance before the race, 500 - 10 = 490, and takes three steps. Each
  // adds 10 / 3 cut to 3, and the last one sets 500 exactly, so the remainder lands there.
  EXPECT_EQ(watch(app, "coinBalance", 1600), (std::vector<std::string>{"490", "493", "496", "500"}));
  // Watching the coins has used up the first rating count, so the same stats are sent again to
  // start a new one.
  app.fromGame({{"m", "l"}, {"r", 1000}, {"dr", -7}, {"c", 500}, {"dc", 10}});
  // Five steps from 1000 + 7 = 1007. The step is -7 / 5 rounded down to -2, so the fourth reaches
  // 999, below the target, and the last sets 1000.
  EXPECT_EQ(watch(app, "ratingValue", 1600),
            (std::vector<std::string>{"Rating: 1007", "Rating: 1005", "Rating: 1003", "Rating: 1001", "Rating: 999",
                                      "Rating: 1000"}));

  // The toggle shows the friend buttons; a tap sends one request and hides its button.
  app.h.tap(30, 30);
  ASSERT_TRUE(app.shown("friendButton2"));
  EXPECT_FALSE(app.shown("friendToggle"));
  app.screenshot("postLobby-counted-friends.png");
  app.h.tap(ResultsBoard::kSpots[1].x, ResultsBoard::kSpots[1].y + 30);
  ASSERT_TRUE(app.server.waitForLines(0, 2));
  EXPECT_EQ(nlohmann::json::parse(app.server.lines(0).back()), (nlohmann::json{{"m", "e"}, {"u", "Racer9"}}));
  EXPECT_FALSE(app.shown("friendButton2"));
}

TEST(PostLobby, ASecondStatsMessageReplacesTheBlocksAndTheirCounters) {
  ResultsApp app("postLobby-stats-twice", twtest::loopbackAddress(21, 3));
  app.openGameLink();
  app.seedRace(GameType::QuickPlay, {{"ada", 5000, 1}});
  app.scenes().goTo("postLobby");
  app.fromGame({{"m", "l"}, {"r", 1000}, {"dr", 5}, {"c", 500}, {"dc", 30}});
  app.h.advance(1150);  // the first coin step has run
  app.fromGame({{"m", "l"}, {"r", 50}, {"dr", 0}, {"c", 800}, {"dc", 3}});
  auto* block = app.h.find("coinBlock");
  ASSERT_NE(block, nullptr);
  // Three children are a single set; a second message that added to the old block would leave
  // more.
  EXPECT_EQ(static_cast<eng::Group*>(block)->numChildren(), 3u);
  // No change still carries a plus sign.
  EXPECT_EQ(app.text("ratingChange"), "+ 0");
  // Only the new count from 800 - 3 may appear. A first counter left running would mix in its own
  // values, such as 490.
  EXPECT_EQ(watch(app, "coinBalance", 1600), (std::vector<std::string>{"797", "798", "799", "800"}));
  EXPECT_EQ(app.text("ratingValue"), "Rating: 50");
}

TEST(PostLobby, StatsKnownAtEntryAndPartialStats) {
  struct Case { nlohmann::json stats; bool coins, rating; };
  int n = 0;
  // Each block needs both of its numbers, c and dc for the coins, r and dr for the rating, and one
  // block can be drawn without the other.
  for (const Case& c : std::vector<Case>{
           {{{"m", "l"}, {"r", 10}, {"dr", 0}, {"c", 5}, {"dc", 5}}, true, true},
           {{{"m", "l"}, {"r", 10}, {"dr", 0}, {"c", 5}}, false, true},
           {{{"m", "l"}, {"r", "10"}, {"dr", 0}, {"c", 5}, {"dc", 5}}, true, false},  // a text is no number
           {nlohmann::json::object(), false, false},
       }) {
    ResultsApp app("postLobby-known-" + std::to_string(n++), twtest::loopbackAddress(21, 9));
    app.seedRace(GameType::QuickPlay, {{"ada", 5000, 1}});
    // Set after seedRace, which resets gameStats to an empty object.
    app.ctx().gameDataTable.gameStats = c.stats;
    app.scenes().goTo("postLobby");
    EXPECT_EQ(app.shown("coinBalance"), c.coins) << c.stats.dump();
    EXPECT_EQ(app.shown("ratingValue"), c.rating) << c.stats.dump();
    if (c.coins) {
      EXPECT_EQ(app.text("coinBalance"), "0");
      // The last coin step is due 1360 ms after the draw, so the count from 5 - 5 = 0 is over by
      // then.
      app.h.advance(1500);
      EXPECT_EQ(app.text("coinBalance"), "5");
    }
  }
}

TEST(PostLobby, TheCountersStepOnTheirOwnPeriodsASecondAfterTheStatsAreDrawn) {
  using Steps = std::vector<std::pair<double, std::string>>;
  ResultsApp app("postLobby-count-times", twtest::loopbackAddress(21, 17));
  app.seedRace(GameType::QuickPlay, {{"ada", 5000, 1}});
  app.ctx().gameDataTable.gameStats = {{"m", "l"}, {"r", 1000}, {"dr", 50}, {"c", 500}, {"dc", 30}};
  const double drawn = app.h.now();
  app.scenes().goTo("postLobby");  // drawn and counting from the entry
  // Both texts are sampled in one run, because sampling moves the clock and a second run would
  // start after the counts had ended.
  const auto both = twtest::timeline(app.h, drawn, 1600, [&] {
    return std::pair(app.text("coinBalance"), app.text("ratingValue"));
  });
  Steps coins, rating;
  // A pair is recorded when either text changes, so the unchanged half is dropped here. At 1266.7
  // both change: the steps due at 1240 ms fall between the frames at 1233.3 and 1266.7.
  for (const auto& [at, shown] : both) {
    if (coins.empty() || coins.back().second != shown.first) coins.emplace_back(at, shown.first);
    if (rating.empty() || rating.back().second != shown.second) rating.emplace_back(at, shown.second);
  }
  // Three coin steps due 1120, 1240 and 1360 ms after the draw; five rating steps every 80 ms
  // from 1080 ms. Each shows on the first frame at or after it.
  EXPECT_EQ(coins, (Steps{{0, "470"}, {1133.3, "480"}, {1266.7, "490"}, {1366.7, "500"}}));
  EXPECT_EQ(rating, (Steps{{0, "Rating: 950"},
                           {1100, "Rating: 960"},
                           {1166.7, "Rating: 970"},
                           {1266.7, "Rating: 980"},
                           {1333.3, "Rating: 990"},
                           {1400, "Rating: 1000"}}));
}

TEST(PostLobby, RetryStandsBottomRightAndTheRatingBlockEndsLeftOfIt) {
  ResultsApp app("postLobby-retry-place", twtest::loopbackAddress(21, 18));
  app.seedRace(GameType::QuickPlay, {{"ada", 5000, 1}});
  // Centred on 340, "Rating: 12345" would reach under Retry: it ends 4 px left of it instead.
  app.ctx().gameDataTable.gameStats = {{"m", "l"}, {"r", 12345}, {"dr", 5}, {"c", 500}, {"dc", 30}};
  app.scenes().goTo("postLobby");
  app.h.advance(1600);  // counted up to its widest
  const eng::Bounds retry = app.h.find("retryButton")->contentBounds();
  EXPECT_NEAR(retry.xMin, 392, 0.01);
  EXPECT_NEAR(retry.xMax, 472, 0.01);
  EXPECT_NEAR(retry.yMin, 265, 0.01);
  EXPECT_NEAR(retry.yMax, 315, 0.01);
  EXPECT_NEAR(app.h.find("ratingValue")->contentBounds().xMax, 392 - 4, 0.01);
  // Only an upper limit, since the change text may end further left than the value.
  EXPECT_LE(app.h.find("ratingChange")->contentBounds().xMax, 392 - 4 + 0.01);
}

TEST(PostLobby, TheReceiverLeftInPlaceIgnoresStatsOnceTheScreenIsGone) {
  ResultsApp app("postLobby-host-retry", twtest::loopbackAddress(21, 16));
  app.openGameLink();
  // A custom host's Retry keeps the game link open, so a late message can still reach the receiver
  // the screen installed.
  app.seedRace(GameType::CustomHost, {{"ada", 5000, 1}});
  app.scenes().goTo("postLobby");
  app.h.advance(250);
  auto* retry = app.h.find("retryButton");
  app.h.tap(retry->x, retry->y);
  ASSERT_EQ(app.scenes().current(), "customplay");
  app.h.frames(2);  // the screen's objects are gone
  app.fromGame({{"m", "l"}, {"r", 1}, {"dr", 1}, {"c", 1}, {"dc", 1}});
  // Still the empty object from seedRace: the message was not stored.
  EXPECT_EQ(app.ctx().gameDataTable.gameStats, nlohmann::json::object());
  // The open link shows that the message had a way in and was ignored, not lost with a closed
  // connection.
  EXPECT_FALSE(app.game.tcp().clientClosed(0));
}

TEST(PostLobby, NoResultsShowTheErrorAndStatsStillDraw) {
  // An empty table and one with more than four racers are both refused as a whole: no line is
  // drawn, not even for the first four.
  for (size_t n : {0u, 5u}) {
    ResultsApp app("postLobby-none-" + std::to_string(n), twtest::loopbackAddress(21, 4));
    app.openGameLink();
    std::vector<RaceResult> results;
    for (size_t i = 0; i < n; ++i) results.push_back({"R" + std::to_string(i), 1000 + static_cast<int64_t>(i), 1});
    app.seedRace(GameType::QuickPlay, results);
    app.scenes().goTo("postLobby");
    EXPECT_EQ(app.text("resultsError"), "No results to show.") << n;
    EXPECT_EQ(app.h.find("resultLine1"), nullptr);
    app.fromGame({{"m", "l"}, {"r", 1000}, {"dr", 2}, {"c", 10}, {"dc", 1}});
    EXPECT_TRUE(app.shown("coinBalance")) << n;
    // Messages that are not end-of-race stats change nothing.
    app.fromGame({{"m", "g"}, {"r", 1}});
    EXPECT_EQ(app.ctx().gameDataTable.gameStats.value("r", 0), 1000);
  }
}

TEST(PostLobby, WaysOutPerGameType) {
  // An empty event means the log is not checked, and closes tells whether leaving ends the game
  // link. The host keeps it only on the way to customplay; going home closes it.
  struct Case { GameType type; bool retry; std::string target, event; bool closes; };
  int n = 0;
  for (const Case& c : std::vector<Case>{
           {GameType::QuickPlay, true, "lobbyQuickPlay", "postLobby - goto lobbyQuickPlay", true},
           {GameType::CustomHost, true, "customplay", "postLobby - goto customplay", false},
           {GameType::CustomGuest, true, "lobbyCustomPlay", "postLobby - goto lobbyCustomPlay", true},
           {GameType::CustomHost, false, "mainMenu", "", true},
       }) {
    ResultsApp app("postLobby-out-" + std::to_string(n++), twtest::loopbackAddress(21, 5));
    app.openGameLink();
    app.seedRace(c.type, {{"ada", 5000, 1}});
    app.scenes().goTo("postLobby");
    auto* retry = app.h.find("retryButton");
    app.h.tap(retry->x, retry->y);  // inert for 200 ms
    EXPECT_EQ(app.scenes().current(), "postLobby");
    app.h.advance(250);
    auto* target = app.h.find(c.retry ? "retryButton" : "homeButton");
    app.h.tap(target->x, target->y);
    EXPECT_EQ(app.scenes().current(), c.target);
    if (!c.event.empty()) {
      EXPECT_EQ(static_cast<eng::LocalAnalytics&>(*app.ctx().analytics).lines().back(), c.event);
    }
    if (c.closes) {
      EXPECT_TRUE(app.game.tcp().waitForClientClose(0)) << c.target;
    } else {
      ASSERT_TRUE(app.game.sync());
      EXPECT_FALSE(app.game.tcp().clientClosed(0)) << c.target;
    }
    EXPECT_EQ(app.scenes().get("postLobby"), nullptr);
  }
}

// Three presses: the first comes too early and changes nothing, the second closes only the ad, and
// the third leaves for the main menu. No wait is needed before the third, because arming counts
// from the entry to the screen and not from the closing of the ad.
TEST(PostLobby, BackKeyClosesTheInterstitialFirst) {
  ResultsApp app("postLobby-back", twtest::loopbackAddress(21, 6));
  app.signInWithAds({{"rm", 1}});
  app.seedRace(GameType::QuickPlay, {{"ada", 5000, 1}});
  app.scenes().goTo("postLobby");
  ASSERT_TRUE(app.ctx().adsTable().active);
  app.h.key("back");  // within 200 ms: consumed, ignored
  app.h.frames(2);
  EXPECT_TRUE(app.ctx().adsTable().active);
  app.h.advance(250);
  app.h.key("back");
  app.h.frames(2);
  EXPECT_FALSE(app.ctx().adsTable().active);
  EXPECT_FALSE(app.networkA().onScreen());
  EXPECT_EQ(app.scenes().current(), "postLobby");
  app.h.key("back");
  app.h.frames(2);
  EXPECT_EQ(app.scenes().current(), "mainMenu");
}

TEST(Results, TheChallengeBannerSkipsTheAdOnlyOnTheMultiplayerScreen) {
  for (std::string scene : {"postLobby", "postLobbySingle"}) {
    ResultsApp app("results-banner-" + scene, twtest::loopbackAddress(21, 7));
    app.signInWithAds({{"rm", 1}});
    app.seedRace(scene == "postLobby" ? GameType::QuickPlay : GameType::Practice, {{"ada", 5000, 1}});
    // Set before the scene change, because the choice to show an ad is made on entry; the count is
    // read straight after it.
    app.ctx().showingDailyChallange = true;
    app.scenes().goTo(scene);
    EXPECT_EQ(app.networkA().shownCount(), scene == "postLobby" ? 0 : 1) << scene;
  }
}

TEST(PostLobbySingle, PracticeResultsUnderAnInterstitialThenRetryToThePicker) {
  ResultsApp app("postLobbySingle", twtest::loopbackAddress(21, 8));
  app.signInWithAds({{"cb", 1}, {"s", 3000}});
  // Bot3 left, so it sorts behind Bot4 although it is listed first. Bot2's gap is 47682 - 45678 =
  // 2004 ms, shown as 2.00.
  app.seedRace(GameType::Practice, {{"Bot2", 47682, 2}, {"ada", 45678, 1}, {"Bot3", kLeft, 3}, {"Bot4", 50000, 4}}, 33);
  app.scenes().goTo("postLobbySingle");
  EXPECT_EQ(app.text("resultLine1"), "1. ada 45.67 s");
  EXPECT_EQ(app.text("resultLine2"), "2. Bot2 + 2.00 s");
  EXPECT_EQ(app.text("resultLine4"), "4. Bot3 disconnected! :(");
  EXPECT_EQ(app.h.find("friendToggle"), nullptr);
  ASSERT_TRUE(app.networkB().onScreen());
  app.h.frames(1);
  EXPECT_EQ(app.text("interstitialNetwork"), "Interstitial - network B");
  app.screenshot("postLobbySingle-interstitial.png");
  // The s value of 3000 in the ad configuration is the time in ms after which the ad closes by
  // itself.
  app.h.advance(3000);  // showTime
  EXPECT_FALSE(app.networkB().onScreen());
  EXPECT_FALSE(app.ctx().adsTable().active);
  // The ad's objects are gone only after a further frame.
  app.h.frames(1);
  EXPECT_EQ(app.h.find("interstitial"), nullptr);
  app.screenshot("postLobbySingle-results.png");
  auto* retry = app.h.find("retryButton");
  // The 3 s under the ad count towards arming, so Retry takes this tap without another wait.
  app.h.tap(retry->x, retry->y);
  EXPECT_EQ(app.scenes().current(), "lobbySingleplayer");
  EXPECT_EQ(app.ctx().gameDataTable.playerListNames.size(), 4u);
}

}  // namespace
