/*
 * Runs the SQLite wrapper and the private directory helper against real files in a temporary
 * directory. Each test makes its own TempDir, and the database tests their own SqliteDb, so
 * nothing carries over from one test to the next. Results come back as a Status with ok and
 * message, while rows arrive one at a time through a callback. Steps that later checks depend on
 * use ASSERT, so a failed setup ends the test there.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "engine/storage/sqlite_db.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using eng::Blob;
using eng::Row;
using eng::SqliteDb;
using eng::Value;

namespace {

using TempDir = twtest::TempDir;

using twtest::modeOf;

// A failed query is only recorded, because ASSERT cannot be used in a function that returns a
// value. The caller still gets the rows gathered so far, so it has to check the size or index with
// at().
std::vector<Row> all(SqliteDb& db, std::string_view sql) {
  std::vector<Row> rows;
  EXPECT_TRUE(db.query(sql, {}, [&](const Row& r) { rows.push_back(r); }).ok);
  return rows;
}

}  // namespace

TEST(SqliteDb, BoundValuesComeBackWithTheirTypes) {
  TempDir dir;
  SqliteDb db;
  ASSERT_TRUE(db.open(dir.path() / "t.sqlite3").ok);
  // The columns have no declared type, so SQLite keeps each value in the type it was bound with. A
  // typed column could convert it and spoil the comparison.
  ASSERT_TRUE(db.exec("CREATE TABLE t (n, v)").ok);
  using namespace std::string_literals;
  // The s suffix takes the literal's full length, so "a\0b"s holds three characters. A plain C
  // string would end at the zero byte.
  const Value values[] = {
      Value(std::numeric_limits<int64_t>::max()), Value(std::numeric_limits<int64_t>::min()), Value(0.25),
      Value("it's; DROP TABLE t; --"s), Value("a\0b"s), Value(std::monostate{}), Value(Blob{"\x01\x00\x02"s}),
      Value(Blob{""}), Value(""s)};
  // Numbers the rows from 0, so ORDER BY n returns them in array order and row i can be compared
  // with values[i].
  int64_t n = 0;
  for (const Value& v : values) {
    ASSERT_TRUE(db.exec("INSERT INTO t (n, v) VALUES (?, ?)", {Value(n++), v}).ok);
  }
  const auto rows = all(db, "SELECT v FROM t ORDER BY n");
  ASSERT_EQ(rows.size(), std::size(values));
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].at(0), values[i]) << "value " << i;
  // The text that looks like SQL was stored as a value; the table is still there.
  EXPECT_EQ(all(db, "SELECT count(*) FROM t").at(0).at(0), Value(int64_t{9}));
  EXPECT_TRUE(db.close().ok);
}

TEST(SqliteDb, ParametersFilterQueries) {
  TempDir dir;
  SqliteDb db;
  ASSERT_TRUE(db.open(dir.path() / "t.sqlite3").ok);
  // Takes execScript because exec refuses more than one statement.
  ASSERT_TRUE(db.execScript("CREATE TABLE t (k TEXT, v INTEGER); INSERT INTO t VALUES ('a', 1); "
                            "INSERT INTO t VALUES ('b', 2);").ok);
  std::vector<Row> rows;
  ASSERT_TRUE(db.query("SELECT v FROM t WHERE k = ?", {Value(std::string("b"))},
                       [&](const Row& r) { rows.push_back(r); }).ok);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(eng::asInteger(rows[0][0]), 2);
  EXPECT_FALSE(eng::asText(rows[0][0]).has_value());  // no conversion between types
}

TEST(SqliteDb, FailuresComeBackAsStatusWithSqliteMessage) {
  TempDir dir;
  SqliteDb db;
  EXPECT_FALSE(db.exec("SELECT 1").ok);  // not open
  ASSERT_TRUE(db.open(dir.path() / "t.sqlite3").ok);
  ASSERT_TRUE(db.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, v NOT NULL)").ok);

  struct Case { const char* name; eng::Status status; const char* messagePart; };
  // The initialisers run in order on one connection, before the loop looks at any result. Had a
  // failing INSERT left a row with id 1, the valid INSERT after the loop would hit the primary
  // key.
  const Case cases[] = {
      {"syntax", db.exec("SELEC nonsense"), "syntax error"},
      {"missing table", db.exec("SELECT * FROM nowhere"), "no such table"},
      {"too few parameters", db.exec("INSERT INTO t (id, v) VALUES (?, ?)", {Value(int64_t{1})}), "parameters"},
      {"too many parameters", db.exec("SELECT 1", {Value(int64_t{1})}), "parameters"},
      {"constraint", db.exec("INSERT INTO t (id, v) VALUES (1, ?)", {Value(std::monostate{})}), "NOT NULL"},
      {"two statements", db.exec("SELECT 1; SELECT 2"), "more than one statement"},
      {"script", db.execScript("CREATE TABLE u (a); bogus;"), "syntax error"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(c.status.ok) << c.name;
    EXPECT_NE(c.status.message.find(c.messagePart), std::string::npos) << c.name << ": " << c.status.message;
  }
  // A failed statement leaves the connection usable.
  EXPECT_TRUE(db.exec("INSERT INTO t (id, v) VALUES (1, 'x')").ok);
  EXPECT_TRUE(db.close().ok);
  EXPECT_TRUE(db.close().ok);  // closing twice is harmless
}

TEST(SqliteDb, BoundValuesNeverAppearInMessages) {
  TempDir dir;
  SqliteDb db;
  ASSERT_TRUE(db.open(dir.path() / "t.sqlite3").ok);
  ASSERT_TRUE(db.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT UNIQUE)").ok);
  ASSERT_TRUE(db.exec("INSERT INTO t (v) VALUES (?)", {Value(std::string("SECRET-TOKEN"))}).ok);
  // The UNIQUE column rejects the repeated value, so the error arises while that value is bound.
  const eng::Status dup = db.exec("INSERT INTO t (v) VALUES (?)", {Value(std::string("SECRET-TOKEN"))});
  EXPECT_FALSE(dup.ok);
  EXPECT_EQ(dup.message.find("SECRET"), std::string::npos) << dup.message;
}

TEST(SqliteDb, CorruptedFileFailsOnFirstStatement) {
  TempDir dir;
  const fs::path file = dir.path() / "bad.sqlite3";
  // The unnamed stream closes at the end of this statement, so the text is on disk before the
  // database opens the file.
  std::ofstream(file) << "this is not a database file, just some text that is long enough to matter....";
  SqliteDb db;
  // Opening succeeds because SQLite does not read the header until a statement needs the file.
  ASSERT_TRUE(db.open(file).ok);
  const eng::Status s = db.exec("CREATE TABLE IF NOT EXISTS t (a)");
  EXPECT_FALSE(s.ok);
  EXPECT_NE(s.message.find("not a database"), std::string::npos) << s.message;
  EXPECT_TRUE(db.close().ok);
}

TEST(SqliteDb, NewFileIsPrivateWhateverTheUmask) {
  TempDir dir;
  // With a umask of 0 the system removes no permission bits, so 0600 must come from open itself.
  // The umask belongs to the whole process and is put back before an ASSERT can leave the test.
  const mode_t old = ::umask(0);
  SqliteDb db;
  const eng::Status opened = db.open(dir.path() / "new.sqlite3");
  ::umask(old);
  ASSERT_TRUE(opened.ok) << opened.message;
  ASSERT_TRUE(db.exec("CREATE TABLE t (a)").ok);
  EXPECT_TRUE(db.close().ok);
  EXPECT_EQ(modeOf(dir.path() / "new.sqlite3"), 0600u);
}

TEST(SqliteDb, ExistingFileReadableByOthersIsNarrowed) {
  TempDir dir;
  const fs::path file = dir.path() / "old.sqlite3";
  std::ofstream(file).close();
  // Sets mode 0644, so open has to take the read bit from both group and others.
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                            fs::perms::others_read);
  SqliteDb db;
  ASSERT_TRUE(db.open(file).ok);
  EXPECT_EQ(modeOf(file), 0600u);
}

TEST(SqliteDb, OpenFailsOnDirectoryOrMissingParent) {
  TempDir dir;
  SqliteDb db;
  EXPECT_FALSE(db.open(dir.path()).ok);
  EXPECT_FALSE(db.open(dir.path() / "missing" / "x.sqlite3").ok);
  EXPECT_FALSE(db.isOpen());
}

TEST(EnsurePrivateDirectory, CreatesNestedDirectoriesWithMode0700) {
  TempDir dir;
  const fs::path nested = dir.path() / "a" / "b";
  const mode_t old = ::umask(0);
  const eng::Status s = eng::ensurePrivateDirectory(nested);
  ::umask(old);
  ASSERT_TRUE(s.ok) << s.message;
  EXPECT_EQ(modeOf(nested), 0700u);
  EXPECT_TRUE(eng::ensurePrivateDirectory(nested).ok);  // already there

  const fs::path file = dir.path() / "plain";
  std::ofstream(file) << "x";
  // A plain file is refused both as the directory itself and as a parent of it.
  EXPECT_FALSE(eng::ensurePrivateDirectory(file).ok);
  EXPECT_FALSE(eng::ensurePrivateDirectory(file / "below").ok);
}
