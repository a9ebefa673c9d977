/*
 * Turns a race's results into places, coins and rating changes, and stores them. awardRace ranks
 * the racers without touching the database; storeRace calls it and then, within one transaction,
 * updates each player's totals, adds a races row and reads the new balances back. Both rely on
 * awards and results sharing the same index.
 */
#include "servers/game_race.h"

#include <algorithm>
#include <numeric>

namespace tws {

namespace {
constexpr int kCoinsByPlace[] = {50, 30, 20, 10};
}

std::vector<RacerAward> awardRace(const std::vector<RacerResult>& results) {
  // Indices are sorted rather than the results, so each award can be written back at its racer's
  // own position.
  std::vector<size_t> order(results.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const RacerResult& x = results[a];
    const RacerResult& y = results[b];
    // A racer with a finish time ranks before one without.
    if (x.finishMs.has_value() != y.finishMs.has_value()) return x.finishMs.has_value();
    if (x.finishMs) {
      if (*x.finishMs != *y.finishMs) return *x.finishMs < *y.finishMs;
      return x.resultOrder < y.resultOrder;
    }
    return x.resultOrder > y.resultOrder;  // left later: lasted longer
  });
  const int racers = static_cast<int>(results.size());
  std::vector<RacerAward> awards(results.size());
  for (size_t rank = 0; rank < order.size(); ++rank) {
    const int place = static_cast<int>(rank) + 1;
    RacerAward& a = awards[order[rank]];
    a.playerId = results[order[rank]].playerId;
    a.place = place;
    a.coins = place <= 4 ? kCoinsByPlace[place - 1] : 0;
    // With four racers the changes are 30, 10, -10 and -30; with three, 20, 0 and -20. They add up
    // to zero in each race.
    a.rating = 10 * (racers + 1 - 2 * place);
  }
  return awards;
}

eng::Status createRaceTables(Store& store) {
  return store.db().exec(
      "CREATE TABLE IF NOT EXISTS races(player_id INTEGER, quick INTEGER, place INTEGER, racers INTEGER, "
      "at_ms INTEGER)");
}

eng::Status storeRace(Store& store, bool quick, int64_t atMs, const std::vector<RacerResult>& results,
                      std::vector<StoredTotals>& totals) {
  const std::vector<RacerAward> awards = awardRace(results);
  std::vector<StoredTotals> out;
  eng::Status status = store.transaction([&]() -> eng::Status {
    eng::SqliteDb& db = store.db();
    for (size_t k = 0; k < results.size(); ++k) {
      const RacerResult& r = results[k];
      const RacerAward& a = awards[k];
      // An id without a player row changes nothing and is no error, so the race goes on being
      // stored for the others.
      eng::Status s = db.exec(
          "UPDATE players SET coins = coins + ?1, rating = rating + ?2, wins = wins + ?3, games = games + 1, "
          "kills = kills + ?4, deaths = deaths + ?5, suicides = suicides + ?6 WHERE id = ?7",
          {int64_t{a.coins}, int64_t{a.rating}, int64_t{a.place == 1 ? 1 : 0}, int64_t{r.kills},
           int64_t{r.deaths}, int64_t{r.suicides}, r.playerId});
      if (!s) return s;
      s = db.exec("INSERT INTO races(player_id, quick, place, racers, at_ms) VALUES(?1, ?2, ?3, ?4, ?5)",
                  {r.playerId, int64_t{quick ? 1 : 0}, int64_t{a.place}, static_cast<int64_t>(results.size()), atMs});
      if (!s) return s;
      // Runs inside the same transaction, so it sees the update above. A missing row calls nothing
      // back and adds no totals.
      s = db.query("SELECT rating, coins FROM players WHERE id = ?1", {r.playerId}, [&](const eng::Row& row) {
        auto rating = eng::asInteger(row[0]);
        auto coins = eng::asInteger(row[1]);
        if (rating && coins) out.push_back({r.playerId, *rating, a.rating, *coins, a.coins});
      });
      if (!s) return s;
    }
    return eng::Status::success();
  });
  // The caller's totals change only once the transaction has succeeded; after a failure they are
  // as they were.
  if (status) totals = std::move(out);
  return status;
}

}  // namespace tws
