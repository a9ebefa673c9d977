// The daily challenges in the running app, against the stand-in social server on 127.R.23.x and
// the rewarded-video package stand-ins, on the simulated clock.
#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <filesystem>
#include <thread>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ads/impact_module.h"
#include "ads/video_module.h"
#include "engine/services/rewarded_video.h"
#include "net/app_link.h"
#include "scenes/social/earn_coins.h"
#include "support/peers/loopback.h"
#include "support/scene_fixture.h"
#include "ui/table_view.h"

namespace {

using nlohmann::json;

const json kVideoRow = {{"i", 1}, {"h", "WatchVideo"}, {"b", "WatchVideoText"}, {"c", 50}, {"p", 0}, {"g", 1}};
const json kWinRow = {{"i", 2}, {"h", "WinRaces"}, {"b", "WinRacesText"}, {"c", 100}, {"p", 3}, {"g", 5}};
const json kPlayRow = {{"i", 2}, {"h", "PlayRaces"}, {"b", "PlayRacesText"}, {"c", 200}, {"p", 7}, {"g", 5}};

json challenges(json rows, json t = 125) { return {{"m", "r"}, {"c", 750}, {"l", std::move(rows)}, {"t", std::move(t)}}; }

struct Challenges {
  explicit Challenges(const std::string& name, int x, bool simulator = false, bool wifi = true)
      : link(name, twtest::loopbackAddress(23, x)) {
    ctx().globals.isSimulator = simulator;
    link.h.setWallSeconds(3'000'000);
    b().setLatencyMs(0);
    b().setPlayMs(1000);
    link.signIn({{"m", "l"}, {"a", 1}, {"v", {{"v", 0}, {"i", 1}}}});  // every video from the second
    ctx().wifiOn = wifi;  // after the connect, which tests the network
    link.scenes().goTo("mainMenu");
    link.h.advance(2000);
  }
  game::AppContext& ctx() { return link.ctx(); }
  eng::Harness& h() { return link.h; }
  eng::LocalVideoNetworkB& b() { return dynamic_cast<eng::LocalVideoNetworkB&>(*ctx().videoNetworkB); }
  void enter() {
    link.scenes().goTo("earnCoins");
    ASSERT_TRUE(link.server.waitForLines(0, ++expectedLines));
    EXPECT_EQ(json::parse(link.server.lines(0).back()), (json{{"m", "r"}}));
  }
  // The titles of the rows on screen, in order.
  std::vector<std::string> rows() {
    std::vector<std::string> out;
    auto* list = h().findAs<game::ListView>("challengeList");
    if (!list) return {"<no list>"};
    for (const auto& row : list->getCells()) {
      std::string title;
      for (const auto& c : row->t->children())
        if (c->name == "challengeTitle") title = static_cast<eng::Text&>(*c).text();
      out.push_back(title);
    }
    return out;
  }
  std::string text(const std::string& name) {
    auto* t = h().findAs<eng::Text>(name);
    return t ? t->text() : "<none>";
  }
  std::string t(const char* key) { return ctx().localized->get(key); }
  void tapVideoRow() {
    auto* button = h().findAs<eng::DisplayObject>("videoRowButton");
    ASSERT_NE(button, nullptr);
    const eng::Bounds r = button->contentBounds();
    h().tap((r.xMin + r.xMax) / 2, (r.yMin + r.yMax) / 2);
    h().advance(50);
  }
  // Lets `ms` pass with the server answering like a live one (a keep-alive every second).
  void live(int ms) {
    for (int t = 0; t < ms; t += 1000) {
      link.server.sendLine(0, {{"m", "m"}});
      h().advance(std::min(1000, ms - t));
    }
  }
  // The {"m":"t"} lines the server has, once `expect` are there (waiting a moment for more).
  size_t watchedLines(size_t expect) {
    h().advance(100);
    auto count = [&] {
      size_t n = 0;
      for (const auto& l : link.server.lines(0)) n += json::parse(l) == json{{"m", "t"}};
      return n;
    };
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
    while (count() < expect + 1 && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(count() < expect ? 5 : 30));
    return count();
  }
  twtest::AppLink link;
  size_t expectedLines = 1;  // the login
};

TEST(EarnCoins, TheVideoRowIsOfferedOnlyWhileANetworkHasAVideo) {
  struct Case {
    const char* what;
    bool simulator, wifi;
    int availableAtMs;  // -1: never
    json video;
    std::vector<std::string> at0, at1000, at2000, at3500;
  };
  const std::vector<std::string> all{"WatchVideo", "WinRaces", "PlayRaces"}, without{"WinRaces", "PlayRaces"};
  json done = kVideoRow;
  done["p"] = 1;
  const Case cases[] = {
      {"a video at the reply", false, true, 0, kVideoRow, all, all, all, all},
      {"a video from 1500 ms", false, true, 1500, kVideoRow, {"<no list>"}, without, all, all},
      {"no video", false, true, -1, kVideoRow, {"<no list>"}, without, without, without},
      {"the video row already done", false, true, 0, done, without, without, without, without},
      {"mobile data", false, false, 0, kVideoRow, without, without, without, without},
      {"the simulator", true, true, -1, kVideoRow, all, all, all, all},
  };
  int x = 50;
  for (const Case& c : cases) {
    Challenges s(std::string("challenges-offer-") + std::to_string(x), x, c.simulator, c.wifi);
    ++x;
    if (c.availableAtMs == 0) s.b().setAvailable(true);
    s.enter();
    s.h().advance(100);
    s.link.server.sendLine(0, challenges({c.video, kWinRow, kPlayRow}));
    ASSERT_TRUE(twtest::pumpUntil(s.h(), [&] { return s.text("challengesTime") != ""; })) << c.what;
    EXPECT_EQ(s.rows(), c.at0) << c.what;
    const double t0 = s.h().now();
    auto at = [&](double ms) { s.h().advance(t0 + ms - s.h().now()); };
    if (c.availableAtMs > 0) {
      at(c.availableAtMs);
      s.b().setAvailable(true);
    }
    at(1050);
    EXPECT_EQ(s.rows(), c.at1000) << c.what;
    at(2050);
    EXPECT_EQ(s.rows(), c.at2000) << c.what;
    at(3500);
    EXPECT_EQ(s.rows(), c.at3500) << c.what;
    if (std::string(c.what) == "a video at the reply") {
      s.h().screenshot((std::filesystem::path(TW_TEST_OUTPUT) / "scenes" / "earnCoins-video.png").string());
      twtest::expectNoMissingImages(s.h());
    }
  }
}

// The link reads a line every 50 ms from the entry, and every second again from the exit.
TEST(EarnCoins, ThePollIs50msFromTheEntryAndTheDefaultSecondFromTheExit) {
  Challenges s("challenges-poll", 80, true);
  s.enter();
  EXPECT_EQ(s.link.probeReads(s.h().now(), 3, 300), (std::vector<double>{66.7, 100, 166.7}));
  s.link.scenes().goTo("settings");  // a scene that sets no poll of its own
  EXPECT_EQ(s.link.probeReads(s.h().now(), 1, 1100), (std::vector<double>{1000}));
}

TEST(EarnCoins, CountedRowsShowTheirProgress) {
  Challenges s("challenges-rows", 60, true);
  s.enter();
  json incomplete = {{"i", 2}, {"h", 7}, {"b", "x"}, {"c", 1}};  // a title that is no text
  json noGoal = {{"i", 2}, {"h", "NoGoal"}, {"b", "x"}, {"c", 1}, {"p", 2}};
  json zeroGoal = {{"i", 2}, {"h", "ZeroGoal"}, {"b", "x"}, {"c", 1}, {"g", 0}};
  s.link.push(challenges({kWinRow, kPlayRow, incomplete, noGoal, zeroGoal}));
  s.h().advance(100);
  auto* list = s.h().findAs<game::ListView>("challengeList");
  ASSERT_NE(list, nullptr);
  auto cells = list->getCells();
  ASSERT_EQ(cells.size(), 5u);
  auto part = [&](size_t row, const std::string& name) -> eng::DisplayObject* {
    for (const auto& c : cells[row]->t->children())
      if (c->name == name) return c.get();
    return nullptr;
  };
  auto* fill = dynamic_cast<eng::Rect*>(part(0, "challengeFill"));
  ASSERT_NE(fill, nullptr);
  EXPECT_DOUBLE_EQ(fill->w, 58 * 3 / 5.0);
  EXPECT_EQ(fill->fill, eng::Color::rgb(233, 197, 55));
  EXPECT_EQ(static_cast<eng::Text*>(part(0, "challengeProgress"))->text(), "3 / 5");
  auto* full = dynamic_cast<eng::Rect*>(part(1, "challengeFill"));
  ASSERT_NE(full, nullptr);
  EXPECT_DOUBLE_EQ(full->w, 58);
  EXPECT_EQ(full->fill, eng::Color::rgb(145, 221, 74));
  EXPECT_EQ(static_cast<eng::Text*>(part(1, "challengeProgress"))->text(), "\u2713");
  EXPECT_EQ(cells[2]->t->numChildren(), 0u);           // an empty cell
  EXPECT_EQ(part(3, "challengeBox"), nullptr);         // no goal: no box
  EXPECT_EQ(static_cast<eng::Text*>(part(4, "challengeProgress"))->text(), "\u2713");  // goal 0: full
  EXPECT_EQ(s.text("challengesCoins"), "750");
}

TEST(EarnCoins, ServerTextsArePlainText) {
  Challenges s("challenges-text", 61, true);
  s.enter();
  // A control character, a bidi override and a byte that is no UTF-8, sent as raw bytes.
  s.link.server.send(0, "{\"m\":\"r\",\"l\":[{\"i\":2,\"h\":\"Win\\u0001 \xe2\x80\xaeraces\",\"b\":\"x\",\"c\":1}],\"t\":5}\n");
  ASSERT_TRUE(twtest::pumpUntil(s.h(), [&] { return s.text("challengesTime") != ""; }));
  EXPECT_EQ(s.rows(), (std::vector<std::string>{"Win races"}));
}

TEST(EarnCoins, TheCountdownStepsEachMinuteAndAsksAgainWhenItRunsOut) {
  Challenges s("challenges-countdown", 62, true);
  s.enter();
  s.link.push(challenges({kWinRow}, 125.9));  // counts by its whole minutes
  EXPECT_EQ(s.text("challengesTime"), "2h 4m");
  s.h().advance(58000);
  EXPECT_EQ(s.text("challengesTime"), "2h 4m");
  s.h().advance(3000);  // the next tick of the 1000 ms countdown after a minute
  EXPECT_EQ(s.text("challengesTime"), "2h 3m");
  EXPECT_EQ(game::EarnCoins::countdownText(125), "2h 5m");

  Challenges z("challenges-zero", 63, true);
  z.enter();
  z.link.push(challenges({kWinRow}, 0));
  EXPECT_EQ(z.text("challengesTime"), "0h 0m");
  ASSERT_TRUE(z.link.server.waitForLines(0, 3));
  EXPECT_EQ(json::parse(z.link.server.lines(0).back()), (json{{"m", "r"}}));
}

TEST(EarnCoins, WatchingTheVideoRow) {
  Challenges s("challenges-watch", 64);
  s.b().setAvailable(true);
  s.b().setPlayMs(13000);  // closing later than 12 s after the show: not a failed video
  s.ctx().database->setSound(0);
  s.enter();
  s.link.push(challenges({kVideoRow, kWinRow}));
  s.h().advance(2000);
  // An aborted video: the alert, the row stays.
  s.b().completeNextShow(false);
  s.tapVideoRow();
  ASSERT_EQ(s.b().shows().size(), 1u);
  EXPECT_TRUE(s.b().shows()[0].mute);  // the sound setting is off
  s.live(13100);
  EXPECT_EQ(s.h().alertTitle(), s.t("SponsoredVideo"));
  EXPECT_EQ(s.h().alertMessage(), s.t("MustWatchWholeVideo"));
  s.h().pressAlert(1);
  EXPECT_EQ(s.rows(), (std::vector<std::string>{"WatchVideo", "WinRaces"}));
  EXPECT_EQ(s.watchedLines(0), 0u);
  // Two taps in the same second: one video; played in full, reported once.
  s.ctx().database->setSound(1);
  s.tapVideoRow();
  s.tapVideoRow();
  EXPECT_EQ(s.b().shows().size(), 2u);
  EXPECT_FALSE(s.b().shows()[1].mute);
  s.live(13100);
  EXPECT_EQ(s.watchedLines(1), 1u);
  // The next full play ends about 13 s after that report: not reported; the one after is.
  s.tapVideoRow();
  s.live(13100);
  EXPECT_EQ(s.watchedLines(1), 1u);
  s.tapVideoRow();
  s.live(13100);
  EXPECT_EQ(s.watchedLines(2), 2u);
  EXPECT_FALSE(s.h().topAlert());
}

TEST(EarnCoins, ATapWithNoVideoDropsTheRow) {
  Challenges s("challenges-none", 65, true);  // the simulator: a video row is shown, never played
  s.enter();
  s.link.push(challenges({kVideoRow, kWinRow}));
  s.tapVideoRow();
  EXPECT_EQ(s.h().alertMessage(), s.t("NoVideoAvailable"));
  s.h().advance(300);
  EXPECT_EQ(s.rows(), (std::vector<std::string>{"WinRaces"}));
  EXPECT_EQ(s.b().shows().size(), 0u);
}

TEST(EarnCoins, NothingReachesTheScreenAfterItIsDiscarded) {
  Challenges s("challenges-gone", 66);
  s.b().setAvailable(true);
  s.enter();
  s.link.push(challenges({kVideoRow, kWinRow}));
  s.h().advance(2000);
  s.b().completeNextShow(false);
  s.tapVideoRow();
  s.h().advance(300);
  s.h().tap(50, 290);  // Home, with the video still playing
  s.h().advance(50);
  EXPECT_EQ(s.link.scenes().current(), "mainMenu");
  EXPECT_FALSE(s.link.scenes().exists("earnCoins"));
  EXPECT_FALSE(s.ctx().videoModule->hasCallback());
  s.h().advance(75000);  // the video's end, the close timer, the countdown
  EXPECT_FALSE(s.h().topAlert());
}

TEST(RewardedVideos, TheLoginReplyStartsTheNetworksOnWifiOutsideTheSimulatorOnly) {
  struct Case {
    const char* what;
    bool wifi, simulator;
    bool aStarted, bStarted;
  };
  const Case cases[] = {
      {"Wi-Fi", true, false, true, true},
      {"mobile data", false, false, false, false},
      {"the simulator", true, true, false, false},
  };
  int x = 70;
  for (const Case& c : cases) {
    twtest::AppLink link(std::string("videos-login-") + std::to_string(x), twtest::loopbackAddress(23, x));
    ++x;
    link.ctx().globals.isSimulator = c.simulator;
    link.signIn();
    link.ctx().wifiOn = c.wifi;
    link.push({{"m", "l"}, {"a", 1}, {"v", {{"v", 0.3}, {"i", 0.7}}}});
    link.h.advance(100);
    auto& a = dynamic_cast<eng::LocalVideoNetworkA&>(*link.ctx().videoNetworkA);
    auto& b = dynamic_cast<eng::LocalVideoNetworkB&>(*link.ctx().videoNetworkB);
    EXPECT_EQ(a.started(), c.aStarted) << c.what;
    EXPECT_EQ(b.started(), c.bStarted) << c.what;
    EXPECT_EQ(link.ctx().vungleLoaded, c.aStarted) << c.what;
    EXPECT_EQ(link.ctx().impactLoaded, c.wifi) << c.what;  // marked in the simulator too
    EXPECT_DOUBLE_EQ(link.ctx().impactModule->getChanceForVideo(), c.wifi ? 0.7 : 0) << c.what;
  }
}

}  // namespace

// Challenges whose title and description are 100,000 characters each: both are cut to 300 as
// they are read, so the list is drawn at once and the frames go on at their pace.
TEST(EarnCoins, HugeServerTextsAreCutWhenReadAndTheFramesGoOn) {
  Challenges s("challenges-huge", 63, true);
  s.enter();
  const std::string title(100000, 'T'), text(100000, 'd');
  s.link.push(challenges({{{"i", 2}, {"h", title}, {"b", text}, {"c", 1}}}));
  ASSERT_TRUE(twtest::pumpUntil(s.h(), [&] { return s.rows().size() == 1; }));
  EXPECT_EQ(s.rows(), (std::vector<std::string>{std::string(300, 'T')}));
  auto* shown = s.h().findAs<eng::Text>("challengeText");
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->text(), std::string(300, 'd'));
  const int64_t before = s.h().runtime().frameCount();
  s.live(2000);
  EXPECT_EQ(s.h().runtime().frameCount() - before, 60);
}
