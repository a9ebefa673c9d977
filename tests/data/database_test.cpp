/*
 * Drives Database through its getters and setters while looking at the same SQLite file over a
 * second connection, so that an answer from a cache and a stored row can be told apart. The
 * fixture keeps a StoreState, a Database built over it and a temporary directory; relaunch()
 * replaces the first two on the same directory, which empties the caches and leaves the file.
 * cell() and run() open the file themselves and go past the caches, so a test that changes a row
 * usually has to relaunch before a getter that has already cached its value shows it. Time, invite
 * count and badge setting come from fixture fields, which makes the expected numbers fixed. The
 * last tests put a broken or read-only file under the store and check what it reports and what it
 * still answers.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "data/config.h"
#include "data/database.h"
#include "engine/storage/sqlite_db.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace fs = std::filesystem;
using game::Database;
using game::StoreState;
using nlohmann::json;

namespace {

// Counts newline characters, so text after the last newline is not a line: "a\nb" gives 1.
int countLines(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

// A documents directory of its own per test (not yet created: the store makes it), and a store
// that can be rebuilt over the same directory to stand for the next launch.
class StoreTest : public testing::Test {
 protected:
  void SetUp() override { makeRoot(twtest::TempDir::Where::kTestOutput); }
  void TearDown() override {
    // The store goes before the directory that holds its file.
    db_.reset();
    box_.reset();
  }

  // A fresh root (the old one removed), under the test output or, for a test whose unprivileged
  // body must reach it, under the system's temporary folder; the store relaunched over it.
  void makeRoot(twtest::TempDir::Where where) {
    db_.reset();
    // The new directory is made before the assignment destroys the old one, so both exist for a
    // moment.
    box_ = std::make_unique<twtest::TempDir>("store", where);
    root_ = box_->path();
    // Two levels below the root, neither made here: tests can remove "docs" as a whole, and a user
    // who must reach the file has to get through both.
    docs_ = root_ / "docs" / "tarnwick";
    relaunch();
  }

  // A new run: fresh app-context state, a new store over the same directory, tables set up.
  void relaunch(bool setup = true) {
    // Database works on the StoreState it was given, not on a copy, so it must be gone before that
    // state is replaced.
    db_.reset();
    state_ = std::make_unique<StoreState>();
    game::DatabaseHooks hooks;
    // The hooks read the fields when they are called, so a test can change clock_ or invites_
    // after the store has been built.
    hooks.wallClock = [this] { return clock_; };
    hooks.gameInviteCount = [this] { return invites_; };
    db_ = std::make_unique<Database>(*state_, config_, docs_, hooks);
    if (setup) db_->setupTables();
  }

  // Direct access to the file, as another program would see it.
  eng::Value cell(const std::string& sql) {
    // Gives the first column of the last row the query returns. A query without rows leaves the
    // default eng::Value, which is not the same as a stored 0.
    eng::SqliteDb raw;
    EXPECT_TRUE(raw.open(docs_ / "data.sqlite3").ok);
    eng::Value v;
    EXPECT_TRUE(raw.query(sql, {}, [&](const eng::Row& r) { v = r.at(0); }).ok) << sql;
    return v;
  }
  void run(const std::string& sql) {
    eng::SqliteDb raw;
    // A failed ASSERT leaves run() but not the test that called it. cell() returns a value, which
    // ASSERT does not allow, so it uses EXPECT and goes on.
    ASSERT_TRUE(raw.open(docs_ / "data.sqlite3").ok);
    ASSERT_TRUE(raw.execScript(sql).ok) << sql;
  }

  // Not rebuilt by relaunch(): a test changes it and relaunches to stand for a new release over an
  // old file.
  game::Config config_ = game::makeConfig(false);
  std::unique_ptr<twtest::TempDir> box_;
  fs::path root_, docs_;
  // The fraction shows that ad times are cut to whole seconds: the tests expect 1700000000, where
  // rounding would give 1700000001.
  double clock_ = 1700000000.75;
  std::size_t invites_ = 0;
  std::unique_ptr<StoreState> state_;
  std::unique_ptr<Database> db_;
};

unsigned modeOf(const fs::path& p) {
  struct stat st{};
  // 0xFFFF lies outside the 0777 mask, so a path that can't be examined never equals an expected
  // mode.
  if (::stat(p.c_str(), &st) != 0) return 0xFFFF;
  return st.st_mode & 0777;
}

}  // namespace

TEST_F(StoreTest, FirstLaunchGivesTheDefaults) {
  EXPECT_EQ(db_->getSound(), 1);
  EXPECT_EQ(db_->getDeviceSyncState(), 0);
  EXPECT_EQ(db_->getLastTimeAds(), 0);
  EXPECT_FALSE(db_->getPlayerInformation().has_value());
  EXPECT_FALSE(db_->getFacebookId().has_value());
  // The handle itself is usable when there is no row; absence shows as an empty record, unlike the
  // account and the id, which come back as empty optionals.
  EXPECT_TRUE(db_->getAvatarData()->empty());
  const auto badge = db_->getMarketNotification();
  EXPECT_EQ(*badge, (game::MarketNotification{4, 5}));
  // Read after the getter has run, so this also shows that the badge taken from the setting
  // reached the file.
  EXPECT_EQ(cell("SELECT version || '/' || number FROM marketNotification WHERE id = 1"),
            eng::Value(std::string("4/5")));
  EXPECT_EQ(db_->getMoney(), 0);
  EXPECT_TRUE(db_->getFriends().empty());
  for (const auto& list : db_->getItems()) EXPECT_TRUE(list.empty());
}

TEST_F(StoreTest, TablesAndFileAreCreatedPrivately) {
  EXPECT_EQ(modeOf(docs_), 0700u);
  EXPECT_EQ(modeOf(docs_ / "data.sqlite3"), 0600u);
  // SQLite keeps the text of the CREATE statement, so a changed column name, type or length shows
  // up here.
  EXPECT_EQ(cell("SELECT sql FROM sqlite_master WHERE name = 'user_settings'"),
            eng::Value(std::string("CREATE TABLE user_settings (id INTEGER PRIMARY KEY, username VARCHAR(15), "
                                   "playerId INTEGER, token VARCHAR(64))")));
  EXPECT_EQ(cell("SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master WHERE type = 'table' "
                 "ORDER BY name)"),
            eng::Value(std::string("adTime,deviceSync,facebook,marketNotification,settings,user_avatar,user_settings")));
  // An existing table is never changed.
  run("INSERT INTO settings (id, sound) VALUES (1, 0);");
  // Sets the tables up a second time over a filled one. The default sound is 1, so reading 0
  // proves that the row was kept.
  relaunch();
  EXPECT_EQ(db_->getSound(), 0);
}

TEST_F(StoreTest, ValuesSurviveARelaunch) {
  // The id is 2^53 + 1, which a double can't hold: a trip through floating point would return
  // 9007199254740992.
  db_->setPlayerInformation("alice", 9007199254740993, "tok-64");
  db_->setAvatarData({3, 2, 5, 7});
  db_->setSound(0);
  db_->setDeviceSyncState(2);
  db_->usedAds();
  db_->setFacebookId("100004567890123");
  relaunch();
  EXPECT_EQ(db_->getPlayerInformation(), (game::PlayerInformation{9007199254740993, "alice", "tok-64"}));
  EXPECT_EQ(*db_->getAvatarData(), (game::AvatarSelection{3, 2, 5, 7}));
  EXPECT_EQ(db_->getSound(), 0);
  EXPECT_EQ(db_->getDeviceSyncState(), 2);
  EXPECT_EQ(db_->getLastTimeAds(), 1700000000);
  // The state is new since the relaunch, so this value was put there by the getLastTimeAds() call
  // just above.
  EXPECT_EQ(state_->adsTable.time, 1700000000);
  EXPECT_EQ(db_->getFacebookId(), "100004567890123");
  // A digit id that fits 64 bits is stored as an exact integer.
  EXPECT_EQ(cell("SELECT typeof(facebookId) FROM facebook"), eng::Value(std::string("integer")));
}

TEST_F(StoreTest, GettersAnswerFromTheirCaches) {
  // The calls up to the script fill the caches, by a setter or by a first read. Without them the
  // getters below would find the other program's rows.
  db_->setPlayerInformation("bob", 42, "t1");
  EXPECT_EQ(db_->getSound(), 1);
  EXPECT_EQ(db_->getDeviceSyncState(), 0);
  EXPECT_EQ(db_->getFacebookId(), std::nullopt);
  db_->setFacebookId("77");
  (void)db_->getAvatarData();
  (void)db_->getMarketNotification();
  // Another program changes every row; the caches keep answering what they hold.
  run("INSERT OR REPLACE INTO user_settings VALUES (1, 'eve', 1, 'x');"
      "INSERT OR REPLACE INTO settings VALUES (1, 0); INSERT OR REPLACE INTO deviceSync VALUES (1, 1);"
      "INSERT OR REPLACE INTO facebook VALUES (1, 88); INSERT OR REPLACE INTO user_avatar VALUES (1, 9, 9, 9, 9);"
      "INSERT OR REPLACE INTO marketNotification VALUES (1, 4, 1);");
  EXPECT_EQ(db_->getPlayerInformation()->username, "bob");
  EXPECT_EQ(db_->getSound(), 1);
  EXPECT_EQ(db_->getDeviceSyncState(), 0);
  EXPECT_EQ(db_->getFacebookId(), "77");
  // An empty avatar record counts as cached too, so the row of nines is not noticed.
  EXPECT_TRUE(db_->getAvatarData()->empty());
  EXPECT_EQ(db_->getMarketNotification()->number, 5);
}

// Nothing found is not cached: an account or id stored later (by another run) is found.
TEST_F(StoreTest, AbsentAccountAndIdAreLookedUpAgain) {
  // These first lookups matter: if they left "absent" in the cache, the same store would still
  // answer nothing after the rows are inserted, as there is no relaunch in between.
  EXPECT_FALSE(db_->getPlayerInformation().has_value());
  EXPECT_FALSE(db_->getFacebookId().has_value());
  run("INSERT INTO user_settings VALUES (1, 'fay', 77, 'tk'); INSERT INTO facebook VALUES (1, 4242);");
  EXPECT_EQ(db_->getPlayerInformation(), (game::PlayerInformation{77, "fay", "tk"}));
  EXPECT_EQ(db_->getFacebookId(), "4242");
}

TEST_F(StoreTest, LastAdTimeIsReadFromTheFileOnlyWhileTheCacheIsZero) {
  db_->usedAds();
  run("UPDATE adTime SET value = 5;");
  EXPECT_EQ(db_->getLastTimeAds(), 1700000000);  // from adsTable, file untouched
  // The new state starts with time 0, which stands for "not read yet", so the 5 written by the
  // script is now picked up and cached.
  relaunch();
  EXPECT_EQ(db_->getLastTimeAds(), 5);
  EXPECT_EQ(state_->adsTable.time, 5);
}

TEST_F(StoreTest, SettersIgnoreValuesOutsideTheirRange) {
  // 0 differs from the default 1, so a refused value that fell back to the default would be
  // noticed as well.
  db_->setSound(0);
  db_->setSound(2);
  db_->setSound(-1);
  EXPECT_EQ(state_->soundState, 0);
  EXPECT_EQ(cell("SELECT sound FROM settings"), eng::Value(int64_t{0}));
  db_->setDeviceSyncState(1);
  // 0 is what the getter gives when nothing is stored, yet the setter refuses it: once the state
  // is 1 or 2 it can't be set back this way.
  db_->setDeviceSyncState(0);
  db_->setDeviceSyncState(3);
  EXPECT_EQ(state_->deviceSyncState, 1);
  EXPECT_EQ(cell("SELECT value FROM deviceSync"), eng::Value(int64_t{1}));
}

TEST_F(StoreTest, StrangeStoredValuesReadAsDefaults) {
  // The script to run and the sound and sync state expected from it after a relaunch. The first
  // three cases hold a number out of range, a text and a NULL; the last holds valid values and
  // shows that those do get through.
  struct Case { const char* sql; int sound; int sync; };
  const Case cases[] = {
      {"INSERT INTO settings VALUES (1, 5); INSERT INTO deviceSync VALUES (1, 7);", 1, 0},
      {"INSERT INTO settings VALUES (1, 'off'); INSERT INTO deviceSync VALUES (1, 'x');", 1, 0},
      {"INSERT INTO settings VALUES (1, NULL); INSERT INTO deviceSync VALUES (1, NULL);", 1, 0},
      {"INSERT INTO settings VALUES (1, 0); INSERT INTO deviceSync VALUES (1, 1);", 0, 1},
  };
  for (const Case& c : cases) {
    // The old rows go first, because each case inserts id 1 again.
    run("DELETE FROM settings; DELETE FROM deviceSync;" + std::string(c.sql));
    relaunch();
    EXPECT_EQ(db_->getSound(), c.sound) << c.sql;
    EXPECT_EQ(db_->getDeviceSyncState(), c.sync) << c.sql;
  }
}

TEST_F(StoreTest, AvatarRowWithoutFourIntegersReadsAsNoRow) {
  // The first number is the row id, the other four are the selection. One bad entry discards the
  // whole row: in (1, 1, 'hat', 1, 1) the three good entries are not used either.
  const char* rows[] = {"(1, 1, NULL, 1, 1)", "(1, 1, 'hat', 1, 1)", "(1, 1, 2.5, 1, 1)", "(1, 1, 1, 1, x'01')"};
  for (const char* row : rows) {
    run(std::string("DELETE FROM user_avatar; INSERT INTO user_avatar VALUES ") + row + ";");
    relaunch();
    EXPECT_TRUE(db_->getAvatarData()->empty()) << row;
  }
}

TEST_F(StoreTest, AvatarHandleIsTheCachedRecord) {
  db_->setAvatarData({1, 1, 1, 1});
  auto handle = db_->getAvatarData();
  // Compares the handles, not the contents: both calls must give the same record. The checks that
  // write *handle compare contents.
  EXPECT_EQ(handle, db_->getAvatarData());
  (*handle)[1] = 6;  // the shop edits in place
  EXPECT_EQ((*db_->getAvatarData())[1], 6);
  EXPECT_EQ(cell("SELECT hat FROM user_avatar"), eng::Value(int64_t{1}));  // stored row unchanged
  // setAvatarData replaces the cached record: an earlier handle keeps its values and an edit
  // through it no longer reaches what the rest of the app reads.
  db_->setAvatarData({2, 3, 4, 5});
  EXPECT_EQ(*handle, (game::AvatarSelection{1, 6, 1, 1}));
  auto current = db_->getAvatarData();
  EXPECT_NE(current, handle);
  (*handle)[0] = 9;
  EXPECT_EQ(*db_->getAvatarData(), (game::AvatarSelection{2, 3, 4, 5}));
  EXPECT_EQ(current, db_->getAvatarData());  // the new record is kept until the next replacement
  (*current)[3] = 8;
  // The argument is the very record being replaced, so its values must survive the replacement.
  // The 8 just written has to arrive in the row and in the new record.
  db_->setAvatarData(*current);  // storing the cached record itself
  EXPECT_EQ(cell("SELECT boots FROM user_avatar"), eng::Value(int64_t{8}));
  EXPECT_EQ(*db_->getAvatarData(), (game::AvatarSelection{2, 3, 4, 8}));
}

TEST_F(StoreTest, SelectionOfOtherThanFourEntriesIsRefused) {
  db_->setAvatarData({1, 2, 3, 4});
  // Sizes 0, 3 and 5. Each is refused with one printed line, and the earlier selection stays in
  // both cache and row.
  for (const game::AvatarSelection& bad : {game::AvatarSelection{}, game::AvatarSelection{1, 2, 3},
                                          game::AvatarSelection{1, 2, 3, 4, 5}}) {
    testing::internal::CaptureStdout();
    db_->setAvatarData(bad);
    EXPECT_EQ(countLines(testing::internal::GetCapturedStdout()), 1);
  }
  EXPECT_EQ(*db_->getAvatarData(), (game::AvatarSelection{1, 2, 3, 4}));
  EXPECT_EQ(cell("SELECT avatar || hat || item || boots FROM user_avatar"), eng::Value(std::string("1234")));
}

TEST_F(StoreTest, BadgeFollowsTheSettingVersion) {
  // The script that prepares the row, the version and number the getter must give, and the row as
  // "version/number" afterwards. The setting is 4/5, so a stored 4/0 stays (already looked at in
  // this version) while 3/0 becomes 4/5.
  struct Case { const char* stored; int64_t version, number; const char* after; };
  const Case cases[] = {
      {"", 4, 5, "4/5"},                                             // no row: the setting's badge, written
      {"INSERT INTO marketNotification VALUES (1, 4, 0);", 4, 0, "4/0"},  // same version: kept, nothing written
      {"INSERT INTO marketNotification VALUES (1, 4, 2);", 4, 2, "4/2"},
      {"INSERT INTO marketNotification VALUES (1, 3, 0);", 4, 5, "4/5"},  // older release: replaced
      {"INSERT INTO marketNotification VALUES (1, 4, NULL);", 4, 5, "4/5"},
  };
  for (const Case& c : cases) {
    run(std::string("DELETE FROM marketNotification;") + c.stored);
    relaunch();
    // Called before the file is checked, so that what the getter writes is part of the result.
    const auto badge = db_->getMarketNotification();
    EXPECT_EQ(*badge, (game::MarketNotification{c.version, c.number})) << c.stored;
    EXPECT_EQ(cell("SELECT version || '/' || number FROM marketNotification"), eng::Value(std::string(c.after)))
        << c.stored;
  }
}

TEST_F(StoreTest, BadgeResetStaysAcrossRestartsUntilANewRelease) {
  auto badge = db_->getMarketNotification();
  db_->resetMarketNotification();
  // The handle was taken before the reset and still shows 0: the reset changes the cached record
  // in place, where setAvatarData puts a new one.
  EXPECT_EQ(badge->number, 0);
  relaunch();
  EXPECT_EQ(*db_->getMarketNotification(), (game::MarketNotification{4, 0}));
  // A version other than the stored 4, so the cleared badge gives way to the new one with its 3
  // items.
  config_.newItems = game::NewItems{5, 3};
  relaunch();
  EXPECT_EQ(*db_->getMarketNotification(), (game::MarketNotification{5, 3}));
  // The cached record is the one handed out: a caller's change reaches the cache, not the row.
  db_->getMarketNotification()->number = 1;
  EXPECT_EQ(db_->getMarketNotification()->number, 1);
  EXPECT_EQ(cell("SELECT number FROM marketNotification"), eng::Value(int64_t{3}));
}

TEST_F(StoreTest, ResetSignsOutAndKeepsDeviceSettings) {
  // Fills everything the store holds, with values that differ from the defaults where the default
  // could hide a loss, such as sound 0 and sync state 1.
  db_->setPlayerInformation("carol", 5, "tok");
  db_->setFacebookId("123");
  db_->setAvatarData({2, 2, 2, 2});
  db_->setSound(0);
  db_->setDeviceSyncState(1);
  db_->usedAds();
  (void)db_->getMarketNotification();
  db_->resetMarketNotification();
  db_->addFriend("dave", 7);
  db_->addFriendRequest("erin", 8);
  db_->addItem(2, 201);
  db_->setMoney(300);
  auto oldAvatar = db_->getAvatarData();

  EXPECT_TRUE(db_->reset());

  EXPECT_FALSE(db_->getPlayerInformation().has_value());
  EXPECT_FALSE(db_->getFacebookId().has_value());
  EXPECT_TRUE(db_->getAvatarData()->empty());
  EXPECT_EQ(*oldAvatar, (game::AvatarSelection{2, 2, 2, 2}));  // old handle valid, detached
  // reset() puts a new empty record in the cache instead of clearing the old one, so holders of
  // the old handle see no change.
  EXPECT_NE(oldAvatar, db_->getAvatarData());
  EXPECT_TRUE(db_->getFriends().empty());
  EXPECT_EQ(db_->getNumberOfFriendRequests(), 0u);
  // Item types count from 1 and the lists from 0: the item added under type 2 was in list 1.
  EXPECT_TRUE(db_->getItems()[1].empty());
  EXPECT_EQ(db_->getMoney(), 0);
  EXPECT_EQ(db_->getSound(), 0);
  EXPECT_EQ(db_->getDeviceSyncState(), 1);
  EXPECT_EQ(db_->getLastTimeAds(), 1700000000);
  EXPECT_EQ(db_->getMarketNotification()->number, 0);
  // The rows must be gone as well as the caches: an absent account or id is looked up in the file
  // again, and a row left behind would sign the player back in.
  for (const char* table : {"user_settings", "facebook", "user_avatar"}) {
    EXPECT_EQ(cell(std::string("SELECT count(*) FROM ") + table), eng::Value(int64_t{0})) << table;
  }
  // Until here the kept settings could have come from the caches; now they have to come from the
  // file.
  relaunch();
  EXPECT_EQ(db_->getSound(), 0);
  EXPECT_EQ(db_->getDeviceSyncState(), 1);
  EXPECT_EQ(db_->getLastTimeAds(), 1700000000);
  EXPECT_EQ(*db_->getMarketNotification(), (game::MarketNotification{4, 0}));
}

TEST_F(StoreTest, SocialNetworkIdsKeepEveryDigit) {
  // Each id breaks a simple conversion: 30 digits fit no integer, the next two are the largest
  // 64-bit value and one above it, "0071234" would lose its zeros, 10000000000000001 would be
  // rounded as a double, and the last is no number.
  const std::string ids[] = {"123456789012345678901234567890", "9223372036854775807", "9223372036854775808",
                             "0071234", "10000000000000001", "1", "id:abc"};
  for (const std::string& id : ids) {
    db_->setFacebookId(id);
    // Without this the getter would hand back the cached text and say nothing about how the id was
    // stored.
    relaunch();
    EXPECT_EQ(db_->getFacebookId(), id);
  }
  // A number another program stored as REAL is used while it is exact.
  run("INSERT OR REPLACE INTO facebook VALUES (1, 12345.0);");
  relaunch();
  EXPECT_EQ(db_->getFacebookId(), "12345");
}

TEST_F(StoreTest, FriendsKeyedByNumericPlayerId) {
  db_->setFriends(json{{"12", "zed"}, {"7", "amy"}});
  ASSERT_TRUE(db_->getFriend(12).has_value());
  EXPECT_EQ(db_->getFriend(12)->username, "zed");
  EXPECT_EQ(db_->getFriend("7")->username, "amy");
  auto all = db_->getFriends();
  // The order in which friends are returned is not part of the contract, so they are sorted before
  // comparing.
  std::sort(all.begin(), all.end(), [](auto& a, auto& b) { return a.playerId < b.playerId; });
  EXPECT_EQ(all, (std::vector<game::FriendEntry>{{7, "amy"}, {12, "zed"}}));
  all.clear();  // a copy: the cache keeps its friends
  EXPECT_EQ(db_->getFriends().size(), 2u);

  // Name first, then id, while the JSON above maps id to name. The entry for 12 is overwritten, so
  // "zed" becomes "bo".
  db_->addFriend("bo", "12");  // the same key, from text
  EXPECT_EQ(db_->getFriend(12)->username, "bo");
  db_->removeFriend("12");
  EXPECT_FALSE(db_->getFriend(12).has_value());
  db_->removeFriend(99);  // absent: nothing happens

  db_->setFriendRequests(json{{"3", "x"}, {"-4", "y"}});
  db_->addFriendRequest("z", 5);
  db_->deleteFriendRequest("3");
  // Two from the JSON, one added, one deleted. The negative id -4 counts as a valid key.
  EXPECT_EQ(db_->getNumberOfFriendRequests(), 2u);
  invites_ = 3;
  EXPECT_EQ(db_->getNumberOfGameInvites(), 3u);
}

TEST_F(StoreTest, PlayerIdTextsAreParsedStrictly) {
  testing::internal::CaptureStdout();
  // One good entry, six keys that are not plain 64-bit decimal numbers, and one good key whose
  // name is the number 5. Bad entries are skipped one by one; "12" is still taken.
  db_->setFriends(json{{"12", "ok"}, {"12abc", "a"}, {" 7", "b"}, {"1e3", "c"}, {"99999999999999999999", "d"},
                       {"", "e"}, {"+", "f"}, {"8", 5}});
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(db_->getFriends(), (std::vector<game::FriendEntry>{{12, "ok"}}));
  EXPECT_EQ(countLines(out), 2) << out;  // one for the ids, one for the non-text name
  // The printed line must not quote the rejected ids.
  EXPECT_EQ(out.find("12abc"), std::string::npos);

  struct Case { const char* text; std::optional<int64_t> id; };
  // A sign is accepted, and so are both ends of the 64-bit range; one step past either end gives
  // nothing instead of wrapping. Spaces, fractions, hex and a second sign are refused.
  const Case cases[] = {{"0", 0}, {"-12", -12}, {"+12", 12}, {"9223372036854775807", INT64_MAX},
                        {"-9223372036854775808", INT64_MIN}, {"9223372036854775808", std::nullopt},
                        {"-9223372036854775809", std::nullopt}, {"1.0", std::nullopt}, {"12 ", std::nullopt},
                        {"--1", std::nullopt}, {"0x10", std::nullopt}, {"", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(game::parsePlayerId(c.text), c.id) << '"' << c.text << '"';
  EXPECT_EQ(game::playerIdFromJson(json(42)), 42);
  EXPECT_EQ(game::playerIdFromJson(json("42")), 42);
  // 2^63 is one above the largest int64_t; a plain cast would turn it into a negative id.
  EXPECT_EQ(game::playerIdFromJson(json(uint64_t{1} << 63)), std::nullopt);
  EXPECT_EQ(game::playerIdFromJson(json(4.5)), std::nullopt);

  testing::internal::CaptureStdout();
  db_->addFriend("q", "abc");
  EXPECT_EQ(countLines(testing::internal::GetCapturedStdout()), 1);
  EXPECT_EQ(db_->getFriends().size(), 1u);
}

TEST_F(StoreTest, ItemsAndMoney) {
  db_->setItems({std::vector<int>{100}, {200}, {300}, {400}});
  db_->addItem(3, 305);
  EXPECT_EQ(db_->getItems()[2], (std::vector<int>{300, 305}));
  // The values just outside the accepted types 1 to 4, and a negative one. Each prints one line
  // and adds nothing.
  for (int bad : {0, 5, -1}) {
    testing::internal::CaptureStdout();
    db_->addItem(bad, 101);
    EXPECT_EQ(countLines(testing::internal::GetCapturedStdout()), 1) << bad;
  }
  for (const auto& list : db_->getItems()) EXPECT_EQ(std::count(list.begin(), list.end(), 101), 0);

  db_->decreaseMoney(30);  // an absent balance counts as 0
  // The balance may go below zero: 0 - 30 gives -30, without a floor.
  EXPECT_EQ(db_->getMoney(), -30);
  db_->setMoney(500);
  db_->decreaseMoney(120);
  EXPECT_EQ(db_->getMoney(), 380);
  db_->setMoney(std::nullopt);
  EXPECT_EQ(db_->getMoney(), 0);
  // An unknown balance reads as 0 but is still held as absent, so the two can be told apart in the
  // state.
  EXPECT_FALSE(state_->databaseData.money.has_value());
}

// A broken documents directory or file: nothing throws, each operation prints one line naming it,
// getters give their defaults, setters keep what they were handed for the run, and no secret shows.
TEST_F(StoreTest, BrokenStoreFailsQuietlyWithOneLineEach) {
  // A name for the failure messages and the step that damages the store.
  struct Breakage { const char* name; std::function<void()> apply; };
  const Breakage breakages[] = {
      {"documents path is a file", [&] { fs::create_directories(docs_.parent_path()); std::ofstream(docs_) << "x"; }},
      {"corrupted database file",
       [&] {
         fs::create_directories(docs_);
         // 4096 bytes without the SQLite file header, so the file is there but SQLite refuses it
         // as a database.
         std::ofstream(docs_ / "data.sqlite3", std::ios::trunc) << std::string(4096, 'Z');
       }},
  };
  for (const Breakage& b : breakages) {
    // Clears what the previous breakage left: the plain file at docs_ would stop the next one from
    // creating that directory.
    fs::remove_all(root_ / "docs");
    b.apply();
    testing::internal::CaptureStdout();
    relaunch();  // setupTables
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(countLines(out), 1) << b.name << ": " << out;
    EXPECT_NE(out.find("setupTables"), std::string::npos) << b.name;

    struct Op { const char* name; std::function<void()> call; };
    // The order matters. The getters run first, on empty caches, and must give defaults; the
    // setters then fill the caches with the values checked after the loop. Each name is also
    // looked for in the printed line.
    const Op ops[] = {
        {"getSound", [&] { EXPECT_EQ(db_->getSound(), 1); }},
        {"getDeviceSyncState", [&] { EXPECT_EQ(db_->getDeviceSyncState(), 0); }},
        {"getLastTimeAds", [&] { EXPECT_EQ(db_->getLastTimeAds(), 0); }},
        {"getPlayerInformation", [&] { EXPECT_FALSE(db_->getPlayerInformation()); }},
        {"getFacebookId", [&] { EXPECT_FALSE(db_->getFacebookId()); }},
        {"getAvatarData", [&] { EXPECT_TRUE(db_->getAvatarData()->empty()); }},
        {"getMarketNotification", [&] { EXPECT_EQ(db_->getMarketNotification()->number, 5); }},
        {"setPlayerInformation", [&] { db_->setPlayerInformation("SECRETNAME", 31337, "SECRET-TOKEN"); }},
        {"setFacebookId", [&] { db_->setFacebookId("555000555"); }},
        {"setAvatarData", [&] { db_->setAvatarData({4, 3, 2, 1}); }},
        {"setSound", [&] { db_->setSound(0); }},
        {"setDeviceSyncState", [&] { db_->setDeviceSyncState(2); }},
        {"usedAds", [&] { db_->usedAds(); }},
        {"resetMarketNotification", [&] { db_->resetMarketNotification(); }},
    };
    for (const Op& op : ops) {
      testing::internal::CaptureStdout();
      op.call();
      out = testing::internal::GetCapturedStdout();
      EXPECT_EQ(countLines(out), 1) << b.name << " / " << op.name << ": " << out;
      EXPECT_NE(out.find(op.name), std::string::npos) << b.name << " / " << op.name << ": " << out;
      // Parts of the name, token, player id and social id passed to the setters above; "SECRET"
      // covers both the name and the token.
      for (const char* secret : {"SECRET", "31337", "555000555"}) {
        EXPECT_EQ(out.find(secret), std::string::npos) << b.name << " / " << op.name << ": " << out;
      }
    }
    // The run goes on with what the setters were handed.
    EXPECT_EQ(db_->getPlayerInformation(), (game::PlayerInformation{31337, "SECRETNAME", "SECRET-TOKEN"}));
    EXPECT_EQ(db_->getFacebookId(), "555000555");
    EXPECT_EQ(*db_->getAvatarData(), (game::AvatarSelection{4, 3, 2, 1}));
    EXPECT_EQ(db_->getSound(), 0);
    EXPECT_EQ(db_->getDeviceSyncState(), 2);
    EXPECT_EQ(db_->getLastTimeAds(), 1700000000);
    EXPECT_EQ(db_->getMarketNotification()->number, 0);
    // Cached defaults don't touch the file again: no line per button press.
    testing::internal::CaptureStdout();
    for (int i = 0; i < 3; ++i) (void)db_->getSound();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << b.name;
    testing::internal::CaptureStdout();
    // Reset still reports success and says in one line that the file could not be changed.
    EXPECT_TRUE(db_->reset());
    EXPECT_EQ(countLines(testing::internal::GetCapturedStdout()), 1) << b.name;
  }
}

// A store file that can't be opened for writing still gives what it holds: the account is read,
// and writes fail with their line instead of pretending.
TEST_F(StoreTest, AReadOnlyStoreIsStillRead) {
  makeRoot(twtest::TempDir::Where::kSystemTemp);
  db_->setPlayerInformation("ada", 42, "secret-token");
  // Stored while the file is writable. The later attempt uses 0, so the value left in the row
  // tells which write took effect.
  db_->setSound(1);
  // The store is closed before owner and mode change, so the body has to open the file under the
  // new rules.
  db_.reset();
  const fs::path file = docs_ / "data.sqlite3";
  // The body runs as a user the file's mode binds (see unprivileged.h), who owns folder and file.
  std::error_code ec;
  // Execute without read lets the other user pass through these two folders without listing them.
  // docs_ needs no such change, as it is handed over to that user below.
  fs::permissions(root_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec, ec);
  fs::permissions(root_ / "docs", fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec, ec);
  ASSERT_EQ(::chown(docs_.c_str(), twtest::unprivilegedUser(), twtest::unprivilegedGroup()), 0);
  ASSERT_EQ(::chown(file.c_str(), twtest::unprivilegedUser(), twtest::unprivilegedGroup()), 0);
  ASSERT_EQ(::chmod(file.c_str(), 0400), 0);
  // The body reports by number instead of with EXPECT: 0 is success, and the text at the check
  // below explains the others.
  const int result = twtest::runUnprivileged([&] {
    // Done inside the body so that the file is opened, and the tables set up, as the restricted
    // user.
    relaunch();
    auto player = db_->getPlayerInformation();
    if (!player) return 1;
    if (player->username != "ada" || player->playerId != 42) return 2;
    testing::internal::CaptureStdout();
    db_->setSound(0);
    const std::string out = testing::internal::GetCapturedStdout();
    if (out.find("database setSound failed") == std::string::npos) return 3;
    // SQLite's own message for such a write contains this word, which separates it from a failure
    // to open the file.
    if (out.find("readonly") == std::string::npos) return 4;
    return 0;
  });
  EXPECT_EQ(result, 0) << "1: no account read, 2: a wrong one, 3: the failed write was not reported, "
                          "4: it was reported for another reason";
  // Folder and file go back to the user running the test, and the file becomes writable again,
  // before cell() opens it.
  ASSERT_EQ(::chown(docs_.c_str(), ::geteuid(), ::getegid()), 0);
  ASSERT_EQ(::chown(file.c_str(), ::geteuid(), ::getegid()), 0);
  ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
  EXPECT_EQ(eng::asInteger(cell("SELECT sound FROM settings")), 1);  // the write did not happen
  EXPECT_EQ(modeOf(file), 0600u);
}
