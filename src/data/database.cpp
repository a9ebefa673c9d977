/*
 * Keeps the account, avatar, sound, device-sync, ad-time, social id and shop-badge records in a
 * SQLite file, with a copy in the shared StoreState. Each file operation opens and closes the
 * database for itself through withFile, which also reports failures. Getters of stored values
 * answer from the copy when it is filled and read the table otherwise; their setters write the row
 * with id 1 and update the copy even if the write failed, so the run goes on with the new value.
 * Friends, requests, items and money live in memory only. setupTables has to come first, because
 * the other operations expect their tables to exist.
 */
#include "data/database.h"

#include "data/plain_text.h"
#include "data/console.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

#include <nlohmann/json.hpp>

#include "engine/storage/sqlite_db.h"

namespace game {

namespace {

using eng::Row;
using eng::Status;
using eng::Value;

// IF NOT EXISTS lets this run at each start without touching stored rows, but it also means that a
// column changed here does not reach a table that already exists. SQLite enforces neither the
// VARCHAR lengths nor the INTEGER types, so the readers below check what each column really holds.
constexpr const char* kCreateTables =
    "CREATE TABLE IF NOT EXISTS user_settings (id INTEGER PRIMARY KEY, username VARCHAR(15), "
    "playerId INTEGER, token VARCHAR(64));"
    "CREATE TABLE IF NOT EXISTS user_avatar (id INTEGER PRIMARY KEY, avatar INTEGER, hat INTEGER, "
    "item INTEGER, boots INTEGER);"
    "CREATE TABLE IF NOT EXISTS settings (id INTEGER PRIMARY KEY, sound INTEGER);"
    "CREATE TABLE IF NOT EXISTS deviceSync (id INTEGER PRIMARY KEY, value INTEGER);"
    "CREATE TABLE IF NOT EXISTS facebook (id INTEGER PRIMARY KEY, facebookId INTEGER);"
    "CREATE TABLE IF NOT EXISTS adTime (id INTEGER PRIMARY KEY, value INTEGER);"
    "CREATE TABLE IF NOT EXISTS marketNotification (id INTEGER PRIMARY KEY, version INTEGER, "
    "number INTEGER);";

// Every read goes through all rows of its table and keeps the last one.
Status lastRow(eng::SqliteDb& db, std::string_view sql, std::optional<Row>& out) {
  // Cleared first, so that an empty table gives nullopt and not a row left over from an earlier
  // call.
  out.reset();
  return db.query(sql, {}, [&](const Row& row) { out = row; });
}

// The range is tested before the cast: 3000000000 fits the 64-bit column but not an int, so it
// gives nullopt and not some other number.
std::optional<int> smallInt(const Value& v) {
  const auto n = eng::asInteger(v);
  if (!n || *n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(*n);
}

// A digit id that SQLite keeps as an exact integer and gives back with the same digits goes in as
// an integer; anything else (longer than 64 bits, leading zeros, other text) goes in as a blob,
// which SQLite never converts, so every id comes back byte for byte.
Value facebookIdValue(const std::string& id) {
  // The round trip through text is the test: "007" parses to 7, which prints as "7", so the id
  // goes in as a blob. As plain text, the INTEGER column would turn it into 7.
  if (auto n = parsePlayerId(id); n && std::to_string(*n) == id) return *n;
  return eng::Blob{id};
}

// The way back from facebookIdValue: an integer becomes its digits and text is passed on
// unchanged. A REAL with a fraction, such as 1.5, gives nullopt, which getFacebookId reports and
// ignores.
std::optional<std::string> facebookIdFromValue(const Value& v) {
  if (auto n = eng::asInteger(v)) return std::to_string(*n);
  if (auto s = eng::asText(v)) return s;
  if (const auto* d = std::get_if<double>(&v)) {
    // A number stored as REAL is exact only while it is whole and within 2^53.
    if (std::isfinite(*d) && std::floor(*d) == *d && std::fabs(*d) <= 9007199254740992.0) {
      return std::to_string(static_cast<int64_t>(*d));
    }
  }
  return std::nullopt;
}

// A stored account row (username, playerId, token); a row without all three reads as none.
std::optional<PlayerInformation> accountFromRow(const std::optional<Row>& row) {
  // The three columns are read by position, so each SELECT that feeds this must name username,
  // playerId and token in that order.
  if (!row || row->size() != 3) return std::nullopt;
  auto name = eng::asText((*row)[0]);
  auto id = eng::asInteger((*row)[1]);
  if (!id) {
    if (auto text = eng::asText((*row)[1])) id = parsePlayerId(*text);
  }
  auto token = eng::asText((*row)[2]);
  if (!name || !id || !token) return std::nullopt;
  return PlayerInformation{*id, *name, *token};
}

// The map is sorted by key, so the list comes out in ascending player id. It is a copy; later
// changes to the map don't reach it.
std::vector<FriendEntry> entries(const std::map<int64_t, std::string>& m) {
  std::vector<FriendEntry> out;
  out.reserve(m.size());
  for (const auto& [id, name] : m) out.push_back({id, name});
  return out;
}

// Fills `target` from a JSON object of player id text -> user name; bad entries are skipped.
void fillFromJson(std::map<int64_t, std::string>& target, const nlohmann::json& source, const char* operation) {
  // The new list replaces the old one and is not merged into it. Clearing comes before the type
  // check, so null or a value of the wrong type also leaves the target empty; only null does so
  // without a console line.
  target.clear();
  if (!source.is_object()) {
    if (!source.is_null()) consoleLine(std::string(operation) + ": not an object of player ids; nothing stored");
    return;
  }
  // Bad entries are counted and reported in one line per kind, however many there are. An entry
  // with both a bad id and a bad name counts as a bad id.
  std::size_t badIds = 0, badNames = 0;
  for (const auto& [key, value] : source.items()) {
    const auto id = parsePlayerId(key);
    if (!id) {
      ++badIds;
    } else if (!value.is_string()) {
      ++badNames;
    } else {
      // Keys that parse to the same id, such as "7" and "07", share one entry, and the one read
      // later wins.
      target[*id] = capServerName(value.get_ref<const std::string&>());
    }
  }
  if (badIds) consoleLine(std::string(operation) + ": skipped " + std::to_string(badIds) + " entries whose player id is not a whole number");
  if (badNames) consoleLine(std::string(operation) + ": skipped " + std::to_string(badNames) + " entries whose user name is not a text");
}

std::optional<int64_t> idOrComplain(std::string_view text, const char* operation) {
  auto id = parsePlayerId(text);
  if (!id) consoleLine(std::string(operation) + ": skipped, the player id is not a whole number");
  return id;
}

}  // namespace

// The whole text must be an optional sign followed by digits: "+5" gives 5, while "", "-", " 5"
// and "5a" give nullopt.
std::optional<int64_t> parsePlayerId(std::string_view text) {
  if (text.empty()) return std::nullopt;
  bool negative = false;
  size_t i = 0;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    i = 1;
  }
  if (i == text.size()) return std::nullopt;
  // Accumulate as a negative number, whose range reaches one further than the positive one.
  int64_t value = 0;
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    const int digit = c - '0';
    // Tested before the multiplication, because signed overflow is undefined. Division rounds
    // toward zero, which makes the limit exact: at -922337203685477580 a digit 8 passes and gives
    // the minimum itself, while for a digit 9 the limit is -922337203685477579 and the text is
    // refused.
    if (value < (kMin + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (!negative) {
    // The minimum has no positive counterpart, so "9223372036854775808" is refused although the
    // same digits after a minus sign are accepted.
    if (value == kMin) return std::nullopt;
    value = -value;
  }
  return value;
}

std::optional<int64_t> playerIdFromJson(const nlohmann::json& value) {
  // Unsigned comes first because is_number_integer is true for unsigned values too, and one above
  // the int64_t maximum would come out of that branch as a wrong id. Floating-point numbers, even
  // 5.0, give nullopt.
  if (value.is_number_unsigned()) {
    const auto u = value.get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(u);
  }
  if (value.is_number_integer()) return value.get<int64_t>();
  if (value.is_string()) return parsePlayerId(value.get_ref<const std::string&>());
  return std::nullopt;
}

// A message that is no object, a missing key and an unusable value all give nullopt; the caller
// can't tell them apart.
std::optional<int64_t> playerIdMember(const nlohmann::json& message, const char* key) {
  if (!message.is_object()) return std::nullopt;
  const auto it = message.find(key);
  if (it == message.end()) return std::nullopt;
  return playerIdFromJson(*it);
}

// No file is touched here. `file_` is built from `dir_`, so `dir_` must stay declared before it in
// the class: members are initialised in declaration order.
Database::Database(StoreState& state, const Config& config, std::filesystem::path documentsDir,
                   DatabaseHooks hooks)
    : state_(state),
      newItems_(config.newItems),
      dir_(std::move(documentsDir)),
      file_(dir_ / kFileName),
      hooks_(std::move(hooks)) {}

namespace {

// Opens the file, runs `body`, closes it. On the first failure prints one line and gives false.
bool withFile(const std::filesystem::path& dir, const std::filesystem::path& file, const char* operation,
              const std::function<Status(eng::SqliteDb&)>& body) {
  Status status = eng::ensurePrivateDirectory(dir);
  eng::SqliteDb db;
  if (status) status = db.open(file);
  if (status) status = body(db);
  // The close runs even after a failed step. Its own error counts only if everything before it
  // succeeded, so it can't hide the first cause, and a write whose close fails is reported as
  // failed.
  Status closed = db.close();
  if (status && !closed) status = closed;
  if (!status) consoleLine(std::string("database ") + operation + " failed: " + status.message);
  return status.ok;
}

}  // namespace

int64_t Database::nowSeconds() const {
  double s;
  if (hooks_.wallClock) {
    s = hooks_.wallClock();
  } else {
    s = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  }
  // Casting NaN or infinity to an integer is undefined, so such a clock reads as 0, as does a time
  // before 1970. usedAds then caches 0, which getLastTimeAds treats as not cached.
  if (!std::isfinite(s) || s < 0) return 0;
  return static_cast<int64_t>(std::floor(s));
}

void Database::setupTables() {
  withFile(dir_, file_, "setupTables", [](eng::SqliteDb& db) { return db.execScript(kCreateTables); });
}

void Database::setPlayerInformation(const std::string& username, int64_t playerId, const std::string& token) {
  std::optional<Row> row;
  const bool ok = withFile(dir_, file_, "setPlayerInformation", [&](eng::SqliteDb& db) {
    // The fixed id 1 makes this overwrite the previous account's row instead of adding a second
    // one; the other setters work the same way.
    Status s = db.exec("INSERT OR REPLACE INTO user_settings (id, username, playerId, token) VALUES (1, ?, ?, ?)",
                       {Value(username), Value(playerId), Value(token)});
    if (!s) return s;
    // Read back while the file is still open, so the cached account is what the table now holds.
    return lastRow(db, "SELECT username, playerId, token FROM user_settings", row);
  });
  if (!ok) {
    // Not stored: keep the account for this run at least.
    data().playerInformation = PlayerInformation{playerId, username, token};
    return;
  }
  data().playerInformation = accountFromRow(row);
}

std::optional<PlayerInformation> Database::getPlayerInformation() {
  if (data().playerInformation) return data().playerInformation;
  std::optional<Row> row;
  if (!withFile(dir_, file_, "getPlayerInformation", [&](eng::SqliteDb& db) {
        return lastRow(db, "SELECT username, playerId, token FROM user_settings", row);
      })) {
    return std::nullopt;
  }
  // Without a usable stored account the cache stays empty, so the next call reads the file again.
  data().playerInformation = accountFromRow(row);
  return data().playerInformation;
}

void Database::setAvatarData(const AvatarSelection& selection) {
  // The four indexes below rely on this check. A refused selection changes neither the file nor
  // the cache.
  if (selection.size() != 4) {
    consoleLine("database setAvatarData refused: a selection has four entries, got " + std::to_string(selection.size()));
    return;
  }
  const AvatarSelection copy = selection;  // `selection` may be the cached record itself
  withFile(dir_, file_, "setAvatarData", [&](eng::SqliteDb& db) {
    return db.exec("INSERT OR REPLACE INTO user_avatar (id, avatar, hat, item, boots) VALUES (1, ?, ?, ?, ?)",
                   {Value(int64_t{copy[0]}), Value(int64_t{copy[1]}), Value(int64_t{copy[2]}), Value(int64_t{copy[3]})});
  });
  // A new cached record: handles given out before stay valid with the old values but no longer
  // reach the cache, so an edit through one of them cannot overwrite the selection just stored.
  data().avatarData = std::make_shared<AvatarSelection>(copy);
}

// Hands out the cached record itself, so an edit through the pointer shows up in later calls
// without being stored. With no usable row, or after a failed read, an empty selection is cached
// and the file isn't read again until the cache is cleared.
std::shared_ptr<AvatarSelection> Database::getAvatarData() {
  if (data().avatarData) return data().avatarData;
  std::optional<Row> row;
  withFile(dir_, file_, "getAvatarData", [&](eng::SqliteDb& db) {
    return lastRow(db, "SELECT avatar, hat, item, boots FROM user_avatar", row);
  });
  auto selection = std::make_shared<AvatarSelection>();
  if (row && row->size() == 4) {
    AvatarSelection read;
    for (const Value& v : *row) {
      // A skipped column shifts the later ones, which is why the count is tested afterwards: 5,
      // NULL, 7, 2 leaves three entries, and the selection stays empty rather than mixed up.
      if (auto n = smallInt(v)) read.push_back(*n);
    }
    if (read.size() == 4) *selection = std::move(read);  // NULL or non-integer columns: no row
  }
  data().avatarData = selection;
  return selection;
}

void Database::setSound(int value) {
  // Other values are dropped without a message, leaving file and cache as they were.
  if (value != 0 && value != 1) return;
  withFile(dir_, file_, "setSound", [&](eng::SqliteDb& db) {
    return db.exec("INSERT OR REPLACE INTO settings (id, sound) VALUES (1, ?)", {Value(int64_t{value})});
  });
  state_.soundState = value;
}

int Database::getSound() {
  if (state_.soundState) return *state_.soundState;
  std::optional<Row> row;
  withFile(dir_, file_, "getSound", [&](eng::SqliteDb& db) { return lastRow(db, "SELECT sound FROM settings", row); });
  // Sound is on by default. The default is cached even after a failed read, so the file is asked
  // at most once until setSound.
  int sound = 1;
  if (row && row->size() == 1) {
    if (auto n = eng::asInteger((*row)[0]); n && *n == 0) sound = 0;  // anything but 0 or 1 reads as 1
  }
  state_.soundState = sound;
  return sound;
}

void Database::setDeviceSyncState(int value) {
  if (value != 1 && value != 2) return;
  withFile(dir_, file_, "setDeviceSyncState", [&](eng::SqliteDb& db) {
    return db.exec("INSERT OR REPLACE INTO deviceSync (id, value) VALUES (1, ?)", {Value(int64_t{value})});
  });
  state_.deviceSyncState = value;
}

int Database::getDeviceSyncState() {
  if (state_.deviceSyncState) return *state_.deviceSyncState;
  std::optional<Row> row;
  withFile(dir_, file_, "getDeviceSyncState",
           [&](eng::SqliteDb& db) { return lastRow(db, "SELECT value FROM deviceSync", row); });
  // 0 means that no valid state is stored. The setter refuses it, so it arises only here, and once
  // cached it is returned without another read.
  int value = 0;
  if (row && row->size() == 1) {
    if (auto n = eng::asInteger((*row)[0]); n && (*n == 1 || *n == 2)) value = static_cast<int>(*n);
  }
  state_.deviceSyncState = value;
  return value;
}

void Database::usedAds() {
  // Taken once, so that the file and the cache hold the same second.
  const int64_t now = nowSeconds();
  withFile(dir_, file_, "usedAds", [&](eng::SqliteDb& db) {
    return db.exec("INSERT OR REPLACE INTO adTime (id, value) VALUES (1, ?)", {Value(now)});
  });
  state_.adsTable.time = now;
}

int64_t Database::getLastTimeAds() {
  // 0 stands for both "not read yet" and "no ad shown", so while the table is empty each call
  // reads it again.
  if (state_.adsTable.time > 0) return state_.adsTable.time;
  std::optional<Row> row;
  withFile(dir_, file_, "getLastTimeAds", [&](eng::SqliteDb& db) { return lastRow(db, "SELECT value FROM adTime", row); });
  int64_t value = 0;
  if (row && row->size() == 1) {
    if (auto n = eng::asInteger((*row)[0])) value = *n;
  }
  state_.adsTable.time = value;
  return value;
}

void Database::setFacebookId(const std::string& facebookId) {
  withFile(dir_, file_, "setFacebookId", [&](eng::SqliteDb& db) {
    return db.exec("INSERT OR REPLACE INTO facebook (id, facebookId) VALUES (1, ?)", {facebookIdValue(facebookId)});
  });
  data().facebookId = facebookId;
}

std::optional<std::string> Database::getFacebookId() {
  if (data().facebookId) return data().facebookId;
  std::optional<Row> row;
  if (!withFile(dir_, file_, "getFacebookId",
                [&](eng::SqliteDb& db) { return lastRow(db, "SELECT facebookId FROM facebook", row); })) {
    // A failed read caches nothing, so a later call tries again.
    return std::nullopt;
  }
  if (!row || row->size() != 1 || eng::isNull((*row)[0])) return std::nullopt;
  auto id = facebookIdFromValue((*row)[0]);
  if (!id) {
    consoleLine("database getFacebookId: the stored id is not exact; ignored");
    return std::nullopt;
  }
  data().facebookId = id;
  return id;
}

std::shared_ptr<MarketNotification> Database::getMarketNotification() {
  if (data().marketNotification) return data().marketNotification;
  std::optional<Row> row;
  const bool read = withFile(dir_, file_, "getMarketNotification", [&](eng::SqliteDb& db) {
    return lastRow(db, "SELECT version, number FROM marketNotification", row);
  });
  MarketNotification stored;  // version 0, number 0 without a row
  if (row && row->size() == 2) {
    auto version = eng::asInteger((*row)[0]);
    auto number = eng::asInteger((*row)[1]);
    if (version && number) stored = MarketNotification{*version, *number};
  }
  auto badge = std::make_shared<MarketNotification>(stored);
  // A new release in the settings restarts the badge. With release 4 and number 5, an empty table
  // reads as version 0, so the badge becomes 4 and 5 and is stored. Once resetMarketNotification
  // has set the number to 0, the versions match and it stays 0 until the release changes.
  if (stored.version != newItems_.version) {
    *badge = MarketNotification{newItems_.version, newItems_.number};
    // After a failed read the file is not usable; the badge is shown but not written.
    if (read) {
      withFile(dir_, file_, "getMarketNotification", [&](eng::SqliteDb& db) {
        return db.exec("INSERT OR REPLACE INTO marketNotification (id, version, number) VALUES (1, ?, ?)",
                       {Value(badge->version), Value(badge->number)});
      });
    }
  }
  data().marketNotification = badge;
  return badge;
}

void Database::resetMarketNotification() {
  withFile(dir_, file_, "resetMarketNotification",
           [](eng::SqliteDb& db) { return db.exec("UPDATE marketNotification SET number = 0"); });
  // Changed in place, unlike the avatar record, so handles given out earlier see the 0 too.
  if (data().marketNotification) data().marketNotification->number = 0;
}

bool Database::reset() {
  // The cached account goes first, whatever happens to the file, and friends, requests, items and
  // money go with it. Sound, device-sync state and ad time lie outside this record and survive, as
  // do their tables and the badge's.
  state_.databaseData = DatabaseData{};
  withFile(dir_, file_, "reset", [](eng::SqliteDb& db) {
    // All or nothing: a sign-out never leaves half an account behind.
    return db.execScript(
        "BEGIN; DELETE FROM user_settings; DELETE FROM facebook; DELETE FROM user_avatar; COMMIT;");
  });
  return true;
}

// A known id gets the new name, so a friend is listed once.
void Database::addFriend(const std::string& username, int64_t playerId) { data().friends[playerId] = username; }

// An unreadable id changes nothing and prints one console line; the other overloads that take the
// id as text do the same.
void Database::addFriend(const std::string& username, std::string_view playerId) {
  if (auto id = idOrComplain(playerId, "addFriend")) addFriend(username, *id);
}

void Database::setFriends(const std::map<int64_t, std::string>& friends) { data().friends = friends; }

void Database::setFriends(const nlohmann::json& friends) { fillFromJson(data().friends, friends, "setFriends"); }

void Database::removeFriend(int64_t playerId) { data().friends.erase(playerId); }

void Database::removeFriend(std::string_view playerId) {
  if (auto id = idOrComplain(playerId, "removeFriend")) removeFriend(*id);
}

std::vector<FriendEntry> Database::getFriends() const { return entries(data().friends); }

std::optional<FriendEntry> Database::getFriend(int64_t playerId) const {
  auto it = data().friends.find(playerId);
  if (it == data().friends.end()) return std::nullopt;
  return FriendEntry{it->first, it->second};
}

// An unreadable id and an unknown friend both give nullopt, but only the first prints a line.
std::optional<FriendEntry> Database::getFriend(std::string_view playerId) const {
  auto id = idOrComplain(playerId, "getFriend");
  return id ? getFriend(*id) : std::nullopt;
}

void Database::addFriendRequest(const std::string& username, int64_t playerId) {
  data().friendRequests[playerId] = username;
}

void Database::addFriendRequest(const std::string& username, std::string_view playerId) {
  if (auto id = idOrComplain(playerId, "addFriendRequest")) addFriendRequest(username, *id);
}

void Database::setFriendRequests(const std::map<int64_t, std::string>& requests) { data().friendRequests = requests; }

void Database::setFriendRequests(const nlohmann::json& requests) {
  fillFromJson(data().friendRequests, requests, "setFriendRequests");
}

void Database::deleteFriendRequest(int64_t playerId) { data().friendRequests.erase(playerId); }

void Database::deleteFriendRequest(std::string_view playerId) {
  if (auto id = idOrComplain(playerId, "deleteFriendRequest")) deleteFriendRequest(*id);
}

std::vector<FriendEntry> Database::getFriendRequests() const { return entries(data().friendRequests); }

std::size_t Database::getNumberOfFriendRequests() const { return data().friendRequests.size(); }

std::size_t Database::getNumberOfGameInvites() const {
  // Invites are not kept in this class; the count comes from the hook, and without one it is 0.
  return hooks_.gameInviteCount ? hooks_.gameInviteCount() : 0;
}

void Database::setItems(const OwnedItems& items) { data().items = items; }

// A reference to the live record: later setItems and addItem calls show through it, so copy it to
// keep a snapshot.
const OwnedItems& Database::getItems() const { return data().items; }

void Database::addItem(int category, int itemId) {
  if (category < 1 || category > 4) {
    consoleLine("database addItem refused: the category must be 1 to 4, got " + std::to_string(category));
    return;
  }
  // Categories count from 1 and the array from 0, so category 4 goes to index 3. Duplicates are
  // not filtered: adding an item twice lists it twice.
  data().items[static_cast<size_t>(category - 1)].push_back(itemId);
}

void Database::setMoney(std::optional<int64_t> coins) { data().money = coins; }

void Database::decreaseMoney(int64_t amount) {
  int64_t result = 0;
  // Unknown money counts as 0, and the balance may go negative: 30 less 50 gives -20. A negative
  // amount adds coins. On overflow the result stops at the end of the range it was heading for,
  // the minimum when subtracting and the maximum when adding.
  if (__builtin_sub_overflow(data().money.value_or(0), amount, &result)) {
    result = amount > 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  }
  data().money = result;
}

// A balance that was never set reads the same as an empty one.
int64_t Database::getMoney() const { return data().money.value_or(0); }

}  // namespace game
