#pragma once
// The stand-in servers' state: one SQLite file, DIR/servers.sqlite3 (0600), opened through the
// engine's storage wrapper. Every service keeps its own tables in it and creates them itself
// (CREATE TABLE IF NOT EXISTS) when it starts; the players table is shared and made here:
//
//   players(id INTEGER PRIMARY KEY,          -- player ids from 5000000001
//           name TEXT NOT NULL,               -- as registered
//           name_key TEXT NOT NULL UNIQUE,    -- the name in lower case
//           email TEXT NOT NULL DEFAULT '',
//           salt BLOB, password_hash BLOB,    -- PBKDF2-HMAC-SHA256; NULL without a password
//           facebook_id TEXT UNIQUE,          -- NULL without a social-network account
//           token_hash BLOB,                  -- SHA-256 of the current token; the token itself is
//                                             -- never stored
//           coins INTEGER NOT NULL DEFAULT 1000,
//           rating INTEGER NOT NULL DEFAULT 0,
//           wins, games, kills, deaths, suicides INTEGER NOT NULL DEFAULT 0,
//           avatar TEXT NOT NULL DEFAULT '[100,200,300,400]',  -- JSON list of four item ids
//           created_ms INTEGER NOT NULL)
//
// Tables of the other services: social (friends, friend requests, owned items, paid challenges),
// game (races: one row a racer a race, with the quick-play flag, the place, the wall time, from
// which the weekly list and the daily challenges count).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "engine/storage/sqlite_db.h"

namespace tws {

class Store {
 public:
  // Opens (creating) the file and makes the players table. Failure: the reason, naming the file.
  eng::Status open(const std::filesystem::path& file);
  eng::SqliteDb& db() { return db_; }

  // Runs `work` inside one transaction (BEGIN IMMEDIATE ... COMMIT); when it returns a failed
  // status, or throws, everything it did is rolled back and the status (or the exception's text)
  // comes back.
  eng::Status transaction(const std::function<eng::Status()>& work);

  // The player with this id and this token (checked against token_hash), or nullopt.
  std::optional<std::string> nameForToken(int64_t playerId, const std::string& token);
  // The stored SHA-256 of the player's current token, or nullopt.
  std::optional<std::string> tokenHash(int64_t playerId);
  // The registered name of a player, or nullopt for an unknown id.
  std::optional<std::string> playerName(int64_t playerId);

 private:
  eng::SqliteDb db_;
};

}  // namespace tws
