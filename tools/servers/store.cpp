/*
 * Opens the one SQLite file that the services share, makes the players table in it, and offers a
 * transaction wrapper and lookups by player id. Call open first and go on only if it succeeds,
 * since the rest relies on its connection and table. The lookups drop the query's status, so a
 * failed read looks the same as an unknown player: nullopt.
 */
#include "servers/store.h"

#include <sys/stat.h>

#include <exception>

#include "servers/secrets.h"

namespace tws {

eng::Status Store::open(const std::filesystem::path& file) {
  // SQLite follows a link planted in place of its journal (or its WAL files) and writes through
  // it: such a file is refused by its name before the database is touched.
  for (const char* suffix : {"-journal", "-wal", "-shm"}) {
    const std::filesystem::path side = file.string() + suffix;
    struct stat st {};
    // lstat examines the link itself; stat would follow it, and the link test below would never
    // match.
    if (::lstat(side.c_str(), &st) != 0) continue;
    if (S_ISLNK(st.st_mode))
      return eng::Status::failure(side.string() + ": a symbolic link in place of the database's journal; remove it");
    if (!S_ISREG(st.st_mode))
      return eng::Status::failure(side.string() + ": not a regular file in place of the database's journal");
  }
  eng::Status st = db_.open(file);
  if (!st) return eng::Status::failure(file.string() + ": " + st.message);
  if (db_.isReadOnly()) return eng::Status::failure(file.string() + ": can't be written");
  st = db_.execScript(
      // A reader of the file (a developer's sqlite3 shell) delays a write briefly, not fails it.
      "PRAGMA busy_timeout = 2000;"
      "PRAGMA foreign_keys = ON;"
      "CREATE TABLE IF NOT EXISTS players("
      " id INTEGER PRIMARY KEY,"
      " name TEXT NOT NULL,"
      " name_key TEXT NOT NULL UNIQUE,"
      " email TEXT NOT NULL DEFAULT '',"
      " salt BLOB, password_hash BLOB,"
      " facebook_id TEXT UNIQUE,"
      " token_hash BLOB,"
      " coins INTEGER NOT NULL DEFAULT 1000,"
      " rating INTEGER NOT NULL DEFAULT 0,"
      " wins INTEGER NOT NULL DEFAULT 0,"
      " games INTEGER NOT NULL DEFAULT 0,"
      " kills INTEGER NOT NULL DEFAULT 0,"
      " deaths INTEGER NOT NULL DEFAULT 0,"
      " suicides INTEGER NOT NULL DEFAULT 0,"
      " avatar TEXT NOT NULL DEFAULT '[100,200,300,400]',"
      " created_ms INTEGER NOT NULL)");
  if (!st) return eng::Status::failure(file.string() + ": " + st.message);
  return eng::Status::success();
}

eng::Status Store::transaction(const std::function<eng::Status()>& work) {
  // Takes the write lock before `work` reads, so no other connection can change those rows before
  // it writes. SQLite doesn't nest BEGIN: a transaction call inside `work` fails here without
  // running its own work.
  eng::Status st = db_.exec("BEGIN IMMEDIATE");
  if (!st) return st;
  eng::Status result;
  try {
    result = work();
  } catch (const std::exception& e) {
    result = eng::Status::failure(e.what());
  } catch (...) {
    result = eng::Status::failure("unknown failure");
  }
  if (result) {
    st = db_.exec("COMMIT");
    if (st) return result;
    // A failed COMMIT can leave the transaction open, so its status becomes the result and control
    // falls through to ROLLBACK.
    result = st;
  }
  db_.exec("ROLLBACK");
  return result;
}

std::optional<std::string> Store::nameForToken(int64_t playerId, const std::string& token) {
  std::optional<std::string> name;
  std::optional<std::string> stored;
  db_.query("SELECT name, token_hash FROM players WHERE id = ?1", {playerId},
            [&](const eng::Row& row) {
              name = eng::asText(row[0]);
              stored = eng::asText(row[1]);
            });
  // An unknown id and a wrong token give the same answer.
  if (!name || !stored || token.empty() || !sameBytes(*stored, sha256(token))) return std::nullopt;
  return name;
}

std::optional<std::string> Store::tokenHash(int64_t playerId) {
  std::optional<std::string> stored;
  db_.query("SELECT token_hash FROM players WHERE id = ?1", {playerId},
            [&](const eng::Row& row) { stored = eng::asText(row[0]); });
  return stored;
}

std::optional<std::string> Store::playerName(int64_t playerId) {
  std::optional<std::string> name;
  // `id` is the primary key, so the callback runs at most once.
  db_.query("SELECT name FROM players WHERE id = ?1", {playerId},
            [&](const eng::Row& row) { name = eng::asText(row[0]); });
  return name;
}

}  // namespace tws
