// The race's hand-over to the practice results: a practice race against the bots ends on
// `postLobbySingle`, which shows the race's own table, sorted, with the racers on the podium.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "race/race_fixture.h"
#include "scenes/match/results_board.h"
#include "support/scene_fixture.h"

namespace {

// Plays a whole practice race by tapping whenever the local racer is slow, then checks the results
// screen it ends on. The expected lines are computed from the race's own table with the same
// resultLine the screen's format is defined by, so the test holds for whatever times the race
// produces.
TEST(ResultsHandOver, APracticeRaceEndsOnThePracticeResults) {
  racetest::RaceFixture f(2);
  f.practice(7);
  ASSERT_NE(f.enter(), nullptr);
  // At 30 frames a second this allows 170 s; the loop stops sooner once the race object is gone.
  for (int i = 0; i < 30 * 170 && f.race(); ++i) {
    if (i % 6 == 0 && f.race()->localRacer() && f.race()->localRacer()->velocity().x < 80) f.h.tap(405, 245);
    f.h.frames(1);
  }
  ASSERT_EQ(f.scenes().current(), "postLobbySingle");
  // A copy, so sorting by goal time leaves the table in the app context as the race wrote it.
  auto table = f.ctx().gameDataTable.quickPlayerRankingTable;
  ASSERT_EQ(table.size(), 4u);
  std::sort(table.begin(), table.end(), [](const auto& a, const auto& b) { return a.goalTime < b.goalTime; });
  const std::string gone = f.ctx().localized->get("PlayerDisconnected");
  for (size_t i = 0; i < table.size(); ++i) {
    auto* line = f.h.findAs<eng::Text>("resultLine" + std::to_string(i + 1));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), game::ResultsBoard::resultLine(static_cast<int>(i) + 1, table[i].username,
                                                           table[i].goalTime, table[0].goalTime, gone));
    EXPECT_NE(f.h.find("podium" + std::to_string(i + 1)), nullptr);
  }
  auto dir = std::filesystem::path(TW_TEST_OUTPUT) / "scenes";
  std::filesystem::create_directories(dir);
  f.h.frames(1);
  EXPECT_TRUE(f.h.screenshot((dir / "postLobbySingle-after-race.png").string()));
  twtest::expectNoMissingImages(f.h);
}

}  // namespace
