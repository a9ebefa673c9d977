#pragma once
// A small SQLite connection: open a file (created private to the user), run statements with bound
// parameters, read rows, close. Every SQLite return code is checked; failures come back as a Status
// carrying SQLite's own message, nothing is thrown and nothing is printed here. The game uses this
// header instead of sqlite3.h.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;

namespace eng {

// Raw bytes; SQLite never converts a blob to a number, so text that must come back byte for byte
// (very long digit strings, for instance) can be stored as one.
struct Blob {
  std::string bytes;
  bool operator==(const Blob&) const = default;
};

// One SQL value: NULL, INTEGER, REAL, TEXT or BLOB.
using Value = std::variant<std::monostate, int64_t, double, std::string, Blob>;
using Row = std::vector<Value>;

// The outcome of a call: ok, or the reason it failed (SQLite's message, never a bound value).
struct Status {
  bool ok = true;
  std::string message;

  static Status success() { return {}; }
  static Status failure(std::string why) { return {false, std::move(why)}; }
  explicit operator bool() const { return ok; }
};

// Typed reads of a Value; empty when the value has another type (no conversion between types).
std::optional<int64_t> asInteger(const Value& v);
std::optional<std::string> asText(const Value& v);  // TEXT or BLOB bytes
bool isNull(const Value& v);

// Makes sure `dir` is a private folder (makePrivateDirectory): missing ones are created 0700, an
// existing one must be ours and is tightened to 0700. The failure names the path and the reason.
Status ensurePrivateDirectory(const std::filesystem::path& dir);

class SqliteDb {
 public:
  SqliteDb() = default;
  ~SqliteDb();
  SqliteDb(const SqliteDb&) = delete;
  SqliteDb& operator=(const SqliteDb&) = delete;
  SqliteDb(SqliteDb&& other) noexcept;
  SqliteDb& operator=(SqliteDb&& other) noexcept;

  // Opens `file` for reading and writing, creating it with mode 0600 when it is missing (an
  // existing file loses group and others' permissions). A symbolic link in the file's place is
  // refused. A file that can't be opened for writing is opened read-only, so what it holds can
  // still be read; writes then fail with SQLite's message. Closes any connection held before.
  Status open(const std::filesystem::path& file);
  bool isOpen() const { return db_ != nullptr; }
  bool isReadOnly() const { return readOnly_; }

  // Runs one statement with the given parameters (bound as ?1, ?2, ...); rows it yields are skipped.
  Status exec(std::string_view sql, std::span<const Value> params = {});
  Status exec(std::string_view sql, std::initializer_list<Value> params) {
    return exec(sql, std::span<const Value>(params.begin(), params.size()));
  }

  // Runs several statements separated by ';' in one call, without parameters; stops at the first
  // failing one.
  Status execScript(std::string_view sql);

  // Runs one statement and hands each result row to `onRow`, in order.
  Status query(std::string_view sql, std::span<const Value> params,
               const std::function<void(const Row&)>& onRow);
  Status query(std::string_view sql, std::initializer_list<Value> params,
               const std::function<void(const Row&)>& onRow) {
    return query(sql, std::span<const Value>(params.begin(), params.size()), onRow);
  }

  // Closes the connection; a connection that was never opened closes successfully.
  Status close();

 private:
  Status run(std::string_view sql, std::span<const Value> params,
             const std::function<void(const Row&)>* onRow);
  Status failure(std::string_view what) const;

  sqlite3* db_ = nullptr;
  bool readOnly_ = false;
};

}  // namespace eng
