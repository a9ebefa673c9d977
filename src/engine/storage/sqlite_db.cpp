/*
 * Runs SQL on one SQLite connection and reports failures as a Status with a message. open has to
 * succeed before exec, query or execScript can do anything; exec and query both go through run,
 * which prepares one statement, binds its parameters, steps through the rows and finalizes it. db_
 * is null exactly while no connection is held, and open, close and the moves keep to that.
 */
#include "engine/storage/sqlite_db.h"

#include "engine/storage/files.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

namespace eng {

namespace {

// Lets run return early from any step with the statement still finalized.
struct StatementDeleter {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// Accepts a semicolon and blanks after a statement, but not a comment such as "-- x", which fails
// at its first dash.
bool onlyBlanks(const char* tail) {
  for (; tail && *tail; ++tail) {
    if (*tail != ' ' && *tail != '\t' && *tail != '\n' && *tail != '\r' && *tail != ';') return false;
  }
  return true;
}

}  // namespace

std::optional<int64_t> asInteger(const Value& v) {
  if (const auto* i = std::get_if<int64_t>(&v)) return *i;
  return std::nullopt;
}

std::optional<std::string> asText(const Value& v) {
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  if (const auto* b = std::get_if<Blob>(&v)) return b->bytes;
  return std::nullopt;
}

bool isNull(const Value& v) { return std::holds_alternative<std::monostate>(v); }

Status ensurePrivateDirectory(const std::filesystem::path& dir) {
  std::string error = makePrivateDirectory(dir);
  return error.empty() ? Status::success() : Status::failure(std::move(error));
}

SqliteDb::~SqliteDb() {
  if (db_) sqlite3_close_v2(db_);
}

// The source is left with a null handle, so its destructor closes nothing.
SqliteDb::SqliteDb(SqliteDb&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), readOnly_(std::exchange(other.readOnly_, false)) {}

SqliteDb& SqliteDb::operator=(SqliteDb&& other) noexcept {
  if (this != &other) {
    if (db_) sqlite3_close_v2(db_);
    db_ = std::exchange(other.db_, nullptr);
    readOnly_ = std::exchange(other.readOnly_, false);
  }
  return *this;
}

// sqlite3_errmsg tells of the latest call on the connection, so this has to run before any further
// SQLite call, a finalize or close included.
Status SqliteDb::failure(std::string_view what) const {
  std::string msg(what);
  msg += ": ";
  msg += db_ ? sqlite3_errmsg(db_) : "no open database";
  return Status::failure(std::move(msg));
}

Status SqliteDb::open(const std::filesystem::path& file) {
  if (db_) {
    Status closed = close();
    if (!closed) return closed;
  }
  // Open the file ourselves first so that it is private from the first byte (SQLite gives its
  // journal files the mode of the database file) and so that a link in its place is refused.
  PrivateFile checked = openPrivateFile(file, O_RDWR, /*readOnlyFallback=*/true);
  if (!checked) return Status::failure("open: " + checked.error);
  ::close(checked.fd);

  sqlite3* db = nullptr;
  // SQLITE_OPEN_CREATE is not needed: the check above has already made a missing file, and SQLite
  // takes an empty file as a new database.
  const int flags = (checked.readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOFOLLOW;
  const int rc = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite can hand back a handle even when opening fails; it holds the message and must still
    // be closed. It is null when there was no memory for one.
    std::string msg = std::string("open: ") + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close_v2(db);
    return Status::failure(std::move(msg));
  }
  db_ = db;
  readOnly_ = checked.readOnly;
  sqlite3_extended_result_codes(db_, 1);
  return Status::success();
}

Status SqliteDb::close() {
  if (!db_) return Status::success();
  const int rc = sqlite3_close(db_);
  if (rc != SQLITE_OK) {
    // sqlite3_close refuses while statements are unfinished and leaves the connection open, so its
    // message can still be read here. The object then lets go of it anyway, and a later open
    // starts afresh.
    Status s = failure("close");
    sqlite3_close_v2(db_);  // released once whatever still holds it is finished
    db_ = nullptr;
    readOnly_ = false;
    return s;
  }
  db_ = nullptr;
  readOnly_ = false;
  return Status::success();
}

Status SqliteDb::exec(std::string_view sql, std::span<const Value> params) {
  return run(sql, params, nullptr);
}

Status SqliteDb::query(std::string_view sql, std::span<const Value> params,
                       const std::function<void(const Row&)>& onRow) {
  return run(sql, params, &onRow);
}

Status SqliteDb::execScript(std::string_view sql) {
  if (!db_) return Status::failure("exec: no open database");
  // sqlite3_exec needs a terminating NUL, which a string_view doesn't promise. It stops at the
  // first failing statement; the ones before it have already run.
  const std::string text(sql);
  char* error = nullptr;
  const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error);
  if (rc != SQLITE_OK) {
    std::string msg = std::string("exec: ") + (error ? error : sqlite3_errstr(rc));
    sqlite3_free(error);
    return Status::failure(std::move(msg));
  }
  sqlite3_free(error);
  return Status::success();
}

// With a null onRow, as from exec, rows are stepped over and the statement still runs to its end.
// With query, rows read before a later failure have already been handed out.
Status SqliteDb::run(std::string_view sql, std::span<const Value> params,
                     const std::function<void(const Row&)>* onRow) {
  if (!db_) return Status::failure("prepare: no open database");
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &raw, &tail) != SQLITE_OK) {
    return failure("prepare");
  }
  Statement stmt(raw);
  // Blank or comment-only SQL prepares without an error but yields no statement.
  if (!stmt) return Status::failure("prepare: empty statement");
  const char* end = sql.data() + sql.size();
  // The tail is copied to gain the NUL that onlyBlanks stops at; sql itself may have none.
  if (tail && tail < end && !onlyBlanks(std::string(tail, end).c_str())) {
    return Status::failure("prepare: more than one statement");
  }
  // The count is the highest parameter index: a statement using ?1 twice takes one value, one
  // using only ?3 takes three.
  const int expected = sqlite3_bind_parameter_count(stmt.get());
  if (expected != static_cast<int>(params.size())) {
    return Status::failure("bind: the statement takes " + std::to_string(expected) + " parameters, " +
                           std::to_string(params.size()) + " given");
  }
  for (size_t i = 0; i < params.size(); ++i) {
    const int index = static_cast<int>(i) + 1;
    const Value& v = params[i];
    int rc = SQLITE_OK;
    if (std::holds_alternative<std::monostate>(v)) {
      rc = sqlite3_bind_null(stmt.get(), index);
    } else if (const auto* n = std::get_if<int64_t>(&v)) {
      rc = sqlite3_bind_int64(stmt.get(), index, *n);
    } else if (const auto* d = std::get_if<double>(&v)) {
      rc = sqlite3_bind_double(stmt.get(), index, *d);
    } else if (const auto* s = std::get_if<std::string>(&v)) {
      rc = sqlite3_bind_text64(stmt.get(), index, s->data(), s->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    } else if (const auto* b = std::get_if<Blob>(&v)) {
      // data() is never null, so an empty blob binds as a zero-length blob, not as NULL.
      rc = sqlite3_bind_blob64(stmt.get(), index, b->bytes.data(), b->bytes.size(), SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK) return failure("bind");
  }
  for (;;) {
    const int rc = sqlite3_step(stmt.get());
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) return failure("step");
    if (!onRow) continue;
    const int columns = sqlite3_column_count(stmt.get());
    Row row;
    row.reserve(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c) {
      switch (sqlite3_column_type(stmt.get(), c)) {
        case SQLITE_INTEGER: row.emplace_back(static_cast<int64_t>(sqlite3_column_int64(stmt.get(), c))); break;
        case SQLITE_FLOAT: row.emplace_back(sqlite3_column_double(stmt.get(), c)); break;
        case SQLITE_TEXT: {
          // The text is fetched before its length, since fetching may convert the value and change
          // the byte count. Null for a column of type text means memory ran out.
          const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), c));
          if (!p) return failure("column");
          row.emplace_back(std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt.get(), c))));
          break;
        }
        case SQLITE_BLOB: {
          const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt.get(), c));
          const int n = sqlite3_column_bytes(stmt.get(), c);
          // SQLite gives a null pointer for a zero-length blob, so only null together with a
          // length is a failure.
          if (!p && n > 0) return failure("column");
          row.emplace_back(Blob{p ? std::string(p, static_cast<size_t>(n)) : std::string()});
          break;
        }
        default: row.emplace_back(std::monostate{}); break;
      }
    }
    (*onRow)(row);
  }
  // release keeps the deleter from finalizing the statement a second time.
  if (sqlite3_finalize(stmt.release()) != SQLITE_OK) return failure("finalize");
  return Status::success();
}

}  // namespace eng
