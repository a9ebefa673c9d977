#include <gtest/gtest.h>

#include "race/race_fixture.h"

using racetest::RaceFixture;

TEST(GamePlaySmoke, PracticeRaceEnds) {
  RaceFixture f(3);
  f.practice(7);
  auto* race = f.enter();
  ASSERT_NE(race, nullptr);
  EXPECT_EQ(race->racerCount(), 4);
  for (int i = 0; i < 30 * 150 && f.scenes().current() == "gamePlay"; ++i) f.h.frames(1);
  EXPECT_EQ(f.scenes().current(), "postLobbySingle") << f.h.now();
  for (auto& r : f.ctx().gameDataTable.quickPlayerRankingTable) std::printf("%s %lld\n", r.username.c_str(), (long long)r.goalTime);
}
