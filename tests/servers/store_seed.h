#pragma once
// Rows written straight into the stand-in servers' store for tests: players with a known token
// ("tok-" and the name), and race rows as the game server stores them.
#include <cctype>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "servers/secrets.h"
#include "servers/store.h"

namespace twtest {

inline std::string tokenOf(const std::string& name) { return "tok-" + name; }

// A player named `name` (coins 1000, the free avatar) with the next free id from 5000000001.
inline int64_t seedPlayer(tws::Store& store, const std::string& name, int64_t rating = 0) {
  int64_t id = 5000000001;
  store.db().query("SELECT COALESCE(MAX(id) + 1, 5000000001) FROM players", {},
                   [&](const eng::Row& r) { id = eng::asInteger(r[0]).value_or(id); });
  const std::string token = tokenOf(name);
  std::string key = name;
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const auto st = store.db().exec(
      "INSERT INTO players(id, name, name_key, token_hash, rating, created_ms) VALUES(?1, ?2, ?3, ?4, ?5, 0)",
      {id, name, key, eng::Blob{tws::sha256(token)}, rating});
  EXPECT_TRUE(st.ok) << st.message;
  return id;
}

inline void addRace(tws::Store& store, int64_t player, bool quick, int place, int racers, int64_t atMs) {
  const auto st = store.db().exec("INSERT INTO races(player_id, quick, place, racers, at_ms) VALUES(?1, ?2, ?3, ?4, ?5)",
                                  {player, int64_t{quick ? 1 : 0}, int64_t{place}, int64_t{racers}, atMs});
  EXPECT_TRUE(st.ok) << st.message;
}

}  // namespace twtest
