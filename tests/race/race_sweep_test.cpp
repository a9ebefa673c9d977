// Every practice map, raced headless against the three bots: a practice race always ends, every
// time is positive and under 150 s, and the same seed gives the same race.
#include <gtest/gtest.h>

#include "race/race_fixture.h"

namespace {

using racetest::RaceFixture;

constexpr double kLimitMs = 150000;

// Taps the jump area by the bots' rule, checked every 200 ms: a forced jump when the racer has
// almost stopped, otherwise a free jump one time in twenty; a forced jump that would start no
// higher than 20 px above the last one blocks jumping for 1800 ms instead (the racer is under a
// ledge it cannot climb), and three checks without a jump forget the last forced jump.
struct Autopilot {
  explicit Autopilot(uint64_t seed) : random(seed) {}
  static constexpr double kNone = 999999;
  eng::Random random;
  int frame = 0;
  double lastForcedY = kNone, blockedUntil = 0;
  int checksSinceJump = 0;
  void step(RaceFixture& f, game::GamePlay& race) {
    if (++frame % 6 != 0 || !race.state().started) return;
    game::Player* local = race.localRacer();
    if (!local) return;
    if (f.h.now() >= blockedUntil && blockedUntil > 0) {
      blockedUntil = 0;
      lastForcedY = kNone;
    }
    const bool mayJump = blockedUntil == 0;
    const bool forced = local->velocity().x < 80;
    if (mayJump && (forced || random.uniform() > 0.95)) {
      checksSinceJump = 0;
      if (!local->canJump()) return;
      const double y = local->position().y;
      if (y > lastForcedY - 20) {
        blockedUntil = f.h.now() + 1800;
        return;
      }
      f.h.tap(405, 245);
      if (forced) lastForcedY = y;
    } else if (++checksSinceJump == 3) {
      lastForcedY = kNone;
    }
  }
};

struct Outcome {
  std::string scene;
  std::vector<game::RaceResult> results;
  std::vector<int64_t> botTimes;
};

// Races map `mapId` with `seed`; with the autopilot until the results screen, without it until
// every bot has finished.
Outcome race(int mapId, uint64_t seed, bool autopilot) {
  RaceFixture f(seed);
  f.practice(mapId);
  game::GamePlay* race = f.enter();
  EXPECT_NE(race, nullptr);
  Outcome out;
  if (!race) return out;
  Autopilot pilot(seed * 7919 + static_cast<uint64_t>(mapId));
  const double until = f.h.now() + 4000 + kLimitMs + 3000;
  while (f.h.now() < until) {
    game::GamePlay* current = f.race();
    if (!current) break;
    if (autopilot) {
      pilot.step(f, *current);
    } else {
      bool allBots = true;
      for (int i = 2; i <= 4; ++i)
        if (auto* r = current->racers().at(i); !r || r->getPlayerGoalTime() <= 0) allBots = false;
      if (allBots) {
        for (int i = 2; i <= 4; ++i) out.botTimes.push_back(current->racers().at(i)->getPlayerGoalTime());
        break;
      }
    }
    f.h.frames(1);
  }
  out.scene = f.scenes().current();
  out.results = f.ctx().gameDataTable.quickPlayerRankingTable;
  return out;
}

class PracticeSweep : public ::testing::TestWithParam<int> {};

TEST_P(PracticeSweep, WithTheAutopilotEndsInTheResultsWithFourTimes) {
  const int mapId = GetParam();
  const Outcome out = race(mapId, 11, true);
  EXPECT_EQ(out.scene, "postLobbySingle") << "map " << mapId;
  ASSERT_EQ(out.results.size(), 4u) << "map " << mapId;
  for (const auto& r : out.results) {
    EXPECT_GT(r.goalTime, 0) << "map " << mapId << " " << r.username;
    EXPECT_LT(r.goalTime, kLimitMs) << "map " << mapId << " " << r.username;
  }
}

TEST_P(PracticeSweep, WithoutJumpingEveryBotFinishes) {
  const int mapId = GetParam();
  const Outcome out = race(mapId, 5, false);
  ASSERT_EQ(out.botTimes.size(), 3u) << "map " << mapId << ": a bot did not finish within 150 s";
  for (int64_t t : out.botTimes) {
    EXPECT_GT(t, 0) << "map " << mapId;
    EXPECT_LT(t, kLimitMs) << "map " << mapId;
  }
}

INSTANTIATE_TEST_SUITE_P(Maps, PracticeSweep, ::testing::Range(1, 38));

TEST(PracticeSweepRepeat, TheSameSeedGivesTheSameResults) {
  struct Case {
    int mapId;
    uint64_t seed;
  };
  for (Case c : {Case{7, 1}, Case{20, 2}, Case{33, 3}}) {
    const Outcome a = race(c.mapId, c.seed, true), b = race(c.mapId, c.seed, true);
    ASSERT_EQ(a.results.size(), 4u) << "map " << c.mapId;
    ASSERT_EQ(b.results.size(), 4u) << "map " << c.mapId;
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(a.results[i].username, b.results[i].username);
      EXPECT_EQ(a.results[i].goalTime, b.results[i].goalTime) << "map " << c.mapId << " seed " << c.seed;
    }
  }
}

}  // namespace
