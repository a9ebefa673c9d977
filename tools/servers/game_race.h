#pragma once
// A race's results: places, coins and rating by place, and their storage. Every racer of a race
// gets one row in the races table and its totals in the players table, all in one transaction.
//
//   races(player_id INTEGER, quick INTEGER, place INTEGER, racers INTEGER, at_ms INTEGER)
//
// quick is 1 for a quick-play race, 0 for a custom game; at_ms the wall time (UTC ms) the results
// were stored. The weekly ranking and the daily challenges count from it.
#include <cstdint>
#include <optional>
#include <vector>

#include "servers/store.h"

namespace tws {

struct RacerResult {
  int64_t playerId = 0;
  // The race time the racer's finish reported; none for a racer who left without finishing.
  std::optional<double> finishMs;
  int64_t resultOrder = 0;  // when the result came (finish or leave), rising
  int kills = 0, deaths = 0, suicides = 0;
};

struct RacerAward {
  int64_t playerId = 0;
  int place = 0;  // 1 = winner
  int coins = 0;  // 50, 30, 20, 10 by place
  int rating = 0;  // 10 * (racers + 1 - 2 * place)
};

// Places: finishers by their time (equal times by who reported first), then those who left, the
// one who stayed longest first. One award per racer, in the order of `results`.
std::vector<RacerAward> awardRace(const std::vector<RacerResult>& results);

struct StoredTotals {
  int64_t playerId = 0;
  int64_t rating = 0, ratingChange = 0, coins = 0, coinsWon = 0;
};

// Creates the races table when it is missing.
eng::Status createRaceTables(Store& store);

// Adds every racer's coins, rating, win, game, kills, deaths and suicides to the players table
// and one races row each, in one transaction; `totals` gets each known player's balances after
// it (a racer whose player row is gone is skipped). On failure nothing is stored.
eng::Status storeRace(Store& store, bool quick, int64_t atMs, const std::vector<RacerResult>& results,
                      std::vector<StoredTotals>& totals);

}  // namespace tws
