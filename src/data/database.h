#pragma once
// The local store `database`: what must outlive a run (the account, the avatar selection, the sound
// setting, the device-sync state, the social-network id, the time of the last interstitial and the
// shop's new-items badge) in "data.sqlite3" in the documents directory, plus an in-memory part
// with what the social server reports during a run (friends, requests, owned items, coins).
//
// Every operation on a stored table opens the file, runs its statements with bound parameters and
// closes it again. No operation reports a failure to its caller: a failing SQLite call prints one
// console line naming the operation and SQLite's message (never a value), a getter then gives its
// default, and a setter still updates its cache so the run goes on with the value it was handed.
// Tokens, ids and user names are never printed.
//
// The state the store keeps lives in the app context as one `StoreState` handed to the store by
// reference; only the store's own operations read or write it (other modules read `adsTable`).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "data/config.h"
#include "data/records.h"

namespace game {

// The part of the app context the store owns. Held by the app context, passed to `Database`.
struct StoreState {
  DatabaseData databaseData;
  std::optional<int> soundState;       // 1 on, 0 off; absent until first read or set
  std::optional<int> deviceSyncState;  // a DeviceSyncState value; absent until first read or set
  AdsTable adsTable;                   // the store writes only `time`
};

// A player id given as text (a JSON object key): an optional sign and decimal digits fitting in
// 64 bits, nothing else (no blanks, no fraction, no exponent).
std::optional<int64_t> parsePlayerId(std::string_view text);
// A player id given as a JSON value: a whole number fitting in 64 bits, or text as above.
std::optional<int64_t> playerIdFromJson(const nlohmann::json& value);
// The player id in member `key` of a message, read as above; empty when absent or not an id.
std::optional<int64_t> playerIdMember(const nlohmann::json& message, const char* key);

// What the store needs from the rest of the app context.
struct DatabaseHooks {
  std::function<double()> wallClock;              // seconds since the epoch; the system clock when empty
  std::function<std::size_t()> gameInviteCount;   // entries of `gameInvites`; 0 when empty
};

class Database {
 public:
  static constexpr const char* kFileName = "data.sqlite3";

  // Fixes the file's path; touches nothing on disk (setupTables does). Keeps `newItems` of config.
  Database(StoreState& state, const Config& config, std::filesystem::path documentsDir,
           DatabaseHooks hooks = {});
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  const std::filesystem::path& path() const { return file_; }

  // Creates the seven tables that are missing (the documents directory too, mode 0700).
  void setupTables();

  void setPlayerInformation(const std::string& username, int64_t playerId, const std::string& token);
  std::optional<PlayerInformation> getPlayerInformation();

  // A selection of anything but four entries is refused. The selection becomes a new cached
  // record: handles given out earlier keep the old values and no longer reach the cache.
  void setAvatarData(const AvatarSelection& selection);
  // The cached record itself, the same one on every call until setAvatarData or reset replaces it
  // (an empty list when nothing is stored); edits reach the cache only, not the stored row.
  std::shared_ptr<AvatarSelection> getAvatarData();

  void setSound(int value);  // 1 or 0; any other value changes nothing
  int getSound();            // 1 or 0; 1 when nothing valid is stored

  void setDeviceSyncState(int value);  // 1 or 2; any other value changes nothing
  int getDeviceSyncState();            // 0, 1 or 2

  void usedAds();           // now, in whole seconds, to the adTime row and adsTable.time
  int64_t getLastTimeAds();  // adsTable.time when above 0, else the stored time (also copied there)

  // The id is kept as text end to end, whatever its length.
  void setFacebookId(const std::string& facebookId);
  std::optional<std::string> getFacebookId();

  std::shared_ptr<MarketNotification> getMarketNotification();
  void resetMarketNotification();

  // The sign-out: a fresh in-memory part, and the account, social-network id and avatar rows gone.
  bool reset();

  // In-memory part only. Player ids given as text are parsed strictly; others are skipped with a
  // console line.
  void addFriend(const std::string& username, int64_t playerId);
  void addFriend(const std::string& username, std::string_view playerId);
  void setFriends(const std::map<int64_t, std::string>& friends);
  void setFriends(const nlohmann::json& friends);  // an object: player id text -> user name
  void removeFriend(int64_t playerId);
  void removeFriend(std::string_view playerId);
  std::vector<FriendEntry> getFriends() const;
  std::optional<FriendEntry> getFriend(int64_t playerId) const;
  std::optional<FriendEntry> getFriend(std::string_view playerId) const;

  void addFriendRequest(const std::string& username, int64_t playerId);
  void addFriendRequest(const std::string& username, std::string_view playerId);
  void setFriendRequests(const std::map<int64_t, std::string>& requests);
  void setFriendRequests(const nlohmann::json& requests);
  void deleteFriendRequest(int64_t playerId);
  void deleteFriendRequest(std::string_view playerId);
  std::vector<FriendEntry> getFriendRequests() const;
  std::size_t getNumberOfFriendRequests() const;
  std::size_t getNumberOfGameInvites() const;

  void setItems(const OwnedItems& items);
  const OwnedItems& getItems() const;
  void addItem(int category, int itemId);  // category 1 to 4; others refused

  void setMoney(std::optional<int64_t> coins);  // nothing clears the balance
  void decreaseMoney(int64_t amount);
  int64_t getMoney() const;

 private:
  DatabaseData& data() { return state_.databaseData; }
  const DatabaseData& data() const { return state_.databaseData; }
  int64_t nowSeconds() const;

  StoreState& state_;
  NewItems newItems_;
  std::filesystem::path dir_;
  std::filesystem::path file_;
  DatabaseHooks hooks_;
};

}  // namespace game
