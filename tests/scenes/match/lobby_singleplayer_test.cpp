// The practice map picker: walls built at once up to the remembered one and the rest one every
// 50 ms, arrows and the remembered wall, coming-soon maps, and one start on the last map tapped.
#include <gtest/gtest.h>

#include "engine/services/analytics.h"
#include "scenes/match/lobby_fixture.h"
#include "scenes/match/lobby_singleplayer.h"
#include "support/slide_watch.h"
#include "support/timeline.h"

using twtest::LobbyApp;

namespace {

// Drives the practice map picker with taps and the back key and checks its state at given times on
// the test clock. A press that should count comes only after the 200 ms in which the controls are
// inert. The remembered wall in gameDataTable carries over from one visit to the next: an arrow
// writes it, and a newly made picker reads it to choose how many walls to build at once and where
// the strip stands.
constexpr double kMapX[3] = {96, 240, 384};
// Three columns by two rows give six spots, and the same positions serve whichever wall the strip
// has brought into view.
constexpr double kMapY[2] = {64, 179.2};

// Looked up afresh on each call, because leaving the scene destroys the picker and a kept pointer
// would dangle.
game::LobbySingleplayer* picker(LobbyApp& f) {
  return dynamic_cast<game::LobbySingleplayer*>(f.scenes().get("lobbySingleplayer"));
}

std::vector<std::string> events(LobbyApp& f) {
  auto* a = dynamic_cast<eng::LocalAnalytics*>(f.ctx().analytics.get());
  // Held in a local so that both iterators come from the same container.
  auto lines = a->lines();
  return {lines.begin(), lines.end()};
}

void enterPicker(LobbyApp& f) {
  f.ctx().gameType = game::GameType::Practice;
  f.scenes().goTo("lobbySingleplayer");
}

TEST(LobbySingleplayer, TheWallMovedToIsWhereTheNextVisitOpens) {
  LobbyApp f("practiceWalls", 30);
  enterPicker(f);
  EXPECT_EQ(picker(f)->wallsBuilt(), 1);  // a first visit: wall 1, the rest following
  EXPECT_EQ(f.h.find("arrowLeft1"), nullptr);
  // 300 ms outlasts both the arming and the last of the five later builds, due at 250 ms.
  f.h.advance(300);
  EXPECT_EQ(picker(f)->wallsBuilt(), 6);
  f.h.tap(480 - 12.5, 160);  // right on wall 1
  f.h.advance(600);
  EXPECT_EQ(f.ctx().gameDataTable.selectedPracticeWall, 1);
  f.h.tap(480 - 12.5, 160);  // right on wall 2
  f.h.advance(600);
  EXPECT_EQ(f.ctx().gameDataTable.selectedPracticeWall, 2);
  // The remembered wall counts from zero, so wall 3 is index 2 and the strip stands at 2 * -530.
  EXPECT_DOUBLE_EQ(f.h.find("wallStrip")->x, -1060);

  f.h.tap(kMapX[0], kMapY[0]);  // SugarSlope, the race
  f.h.advance(200);
  EXPECT_EQ(f.scenes().current(), "gamePlay");
  EXPECT_EQ(f.ctx().gameDataTable.mapSelected, 7);
  // Retry: back on wall 3 with walls 1 to 3 built at once.
  f.scenes().goTo("lobbySingleplayer");
  EXPECT_EQ(picker(f)->wallsBuilt(), 3);
  EXPECT_DOUBLE_EQ(f.h.find("wallStrip")->x, -1060);
  f.h.advance(300);
  EXPECT_EQ(picker(f)->wallsBuilt(), 6);
  f.h.tap(12.5, 160);  // left on wall 3
  f.h.advance(600);
  EXPECT_EQ(f.ctx().gameDataTable.selectedPracticeWall, 1);
}

TEST(LobbySingleplayer, TheWallsAfterTheRememberedOneFollowOneEvery50ms) {
  struct Case {
    std::optional<int> remembered;
    std::vector<std::pair<double, int>> built;  // walls built, by ms after the picker is made
  };
  // Builds fall due every 50 ms but show on frames of 33.3 ms: the one due at 50 is seen at 66.7,
  // the one due at 150 at 166.7. Index 3 starts with four walls, so only two remain.
  for (const Case& c : {Case{std::nullopt, {{0, 1}, {66.7, 2}, {100, 3}, {166.7, 4}, {200, 5}, {266.7, 6}}},
                        Case{3, {{0, 4}, {66.7, 5}, {100, 6}}}}) {
    LobbyApp f("practiceBuildTimes", 36);
    f.ctx().gameDataTable.selectedPracticeWall = c.remembered;
    const double made = f.h.now();
    enterPicker(f);
    EXPECT_EQ(twtest::timeline(f.h, made, 400, [&] { return picker(f)->wallsBuilt(); }), c.built)
        << c.remembered.value_or(-1);
  }
}

TEST(LobbySingleplayer, AMapTapStartsTheRace100msLaterNotAFrameBefore) {
  LobbyApp f("practiceStartTime", 37);
  enterPicker(f);
  f.h.advance(300);
  f.h.tap(kMapX[0], kMapY[0]);  // SunsetValley, released in this frame
  const double released = f.h.now();
  EXPECT_EQ(twtest::timeline(f.h, released, 200, [&] { return f.scenes().current(); }),
            (std::vector<std::pair<double, std::string>>{{0, "lobbySingleplayer"}, {100, "gamePlay"}}));
}

TEST(LobbySingleplayer, AnArrowSlidesTheStrip530PxIn500msInEqualSteps) {
  LobbyApp f("practiceSlide", 31);
  enterPicker(f);
  f.h.advance(300);
  auto* strip = f.h.find("wallStrip");
  ASSERT_NE(strip, nullptr);
  f.h.tap(480 - 12.5, 160);  // right on wall 1
  const twtest::Slide slide = twtest::watchSlideX(f.h, *strip);
  EXPECT_DOUBLE_EQ(slide.to, -530);
  // A strip already moved when watching begins has taken a step that is not in the list, so it is
  // added here. 500 ms at 33.3 ms a frame make 15 steps of about -35.3 px.
  const size_t frames = slide.steps.size() + (slide.from < 0 ? 1 : 0);
  EXPECT_EQ(frames, 15u) << "500 ms";
  for (double step : slide.steps) EXPECT_NEAR(step, -530 * eng::Runtime::kFrameMs / 500, 0.01);
}

TEST(LobbySingleplayer, TwoTapsWithin100MsStartOneRaceOnTheLastMap) {
  LobbyApp f("practiceTwoTaps", 31);
  enterPicker(f);
  f.h.advance(300);
  f.h.tap(kMapX[0], kMapY[0]);  // SunsetValley
  EXPECT_TRUE(f.shown("loadingGame"));
  // The picker still takes taps during the 100 ms wait, so this one replaces the map while the
  // pending start stays the only one.
  f.h.tap(kMapX[2], kMapY[1]);  // MountainView, within 100 ms
  f.h.advance(300);
  EXPECT_EQ(f.scenes().current(), "gamePlay");
  EXPECT_EQ(f.ctx().gameDataTable.mapSelected, 6);
  EXPECT_FALSE(f.scenes().exists("lobbySingleplayer"));
  const auto log = events(f);
  EXPECT_EQ(std::count(log.begin(), log.end(), "practice - start level6"), 1);
  // Matches by prefix, so a start logged for the first map would be counted here as a second one.
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& e) { return e.rfind("practice - start", 0) == 0; }), 1);
}

TEST(LobbySingleplayer, ComingSoonMapsStartNothing) {
  LobbyApp f("practiceComingSoon", 32);
  f.ctx().gameDataTable.serverVersion = 24;  // FrostingFields needs 25
  f.ctx().gameDataTable.selectedPracticeWall = 2;
  enterPicker(f);
  f.h.advance(300);
  f.h.tap(kMapX[1], kMapY[1]);  // FrostingFields, coming soon
  // Longer than the 100 ms between a tap and its race, so a wrongly accepted tap would have left
  // the picker by now.
  f.h.advance(300);
  EXPECT_EQ(f.scenes().current(), "lobbySingleplayer");
  EXPECT_FALSE(f.shown("loadingGame"));
  EXPECT_FALSE(f.ctx().gameDataTable.mapSelected.has_value());
}

TEST(LobbySingleplayer, HomeAndTheBackKey) {
  struct Case { bool back; const char* to; };
  for (Case c : {Case{false, "mainMenu"}, Case{true, "playMenu"}}) {
    LobbyApp f(std::string("practiceLeave") + (c.back ? "Back" : "Home"), c.back ? 33 : 34);
    enterPicker(f);
    if (c.back) f.h.key("back");
    else f.h.tap(50, 290);
    f.h.frames(2);
    EXPECT_EQ(f.scenes().current(), "lobbySingleplayer") << "not armed before 200 ms";
    f.h.advance(300);
    if (c.back) f.h.key("back");
    else f.h.tap(50, 290);
    f.h.frames(2);
    EXPECT_EQ(f.scenes().current(), c.to);
    EXPECT_FALSE(f.scenes().exists("lobbySingleplayer"));
  }
}

TEST(LobbySingleplayer, Screens) {
  LobbyApp f("practiceScreens", 35);
  f.ctx().gameDataTable.serverVersion = 28;  // the fall and snow maps are not offered yet
  enterPicker(f);
  f.h.advance(300);
  f.screenshot("lobbySingleplayer-wall1.png");
  f.scenes().goTo("mainMenu");
  // Discarded so that the next entry makes a new picker, which reads the remembered index 5, the
  // sixth wall.
  f.scenes().discard("lobbySingleplayer");
  f.ctx().gameDataTable.selectedPracticeWall = 5;
  enterPicker(f);
  f.h.advance(300);
  auto* snow = f.h.findAs<eng::Image>("mapSnowsetValley");
  ASSERT_NE(snow, nullptr);
  EXPECT_EQ(snow->path(), "images/map/ComingSoon.png");
  EXPECT_EQ(f.h.findAs<eng::Image>("mapSunsetValley")->path(), "images/map/SunsetValley.png");
  f.screenshot("lobbySingleplayer-wall6-comingSoon.png");
}

}  // namespace
