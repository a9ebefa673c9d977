#pragma once
// Records shared by the local store and the subsystems that read it: the signed-in account, the
// avatar selection, owned items, friends, the store's in-memory part and the interstitial state.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace game {

// The signed-in account, one row of the local store.
struct PlayerInformation {
  int64_t playerId = 0;
  std::string username;  // up to 15 characters
  std::string token;     // up to 64 characters
  bool operator==(const PlayerInformation&) const = default;
};

// [avatar, hat, item, boots] as item indices. A stored selection always has four entries; the
// store hands out an empty one when nothing is stored.
using AvatarSelection = std::vector<int>;

// `ItemCategory`: the catalogue holds one ordered list per category.
enum class ItemCategory { Avatar = 1, Hat = 2, Item = 3, Boots = 4 };

// Four lists of owned item ids, one per ItemCategory: index 0 holds category 1 (Avatar), and so on.
using OwnedItems = std::array<std::vector<int>, 4>;

// A friend, a friend request or an online friend.
struct FriendEntry {
  int64_t playerId = 0;
  std::string username;
  bool operator==(const FriendEntry&) const = default;
};

// The shop's new-items badge: the `newItems` version it belongs to and the count still to show.
struct MarketNotification {
  int64_t version = 0;
  int64_t number = 0;
  bool operator==(const MarketNotification&) const = default;
};

// `DeviceSyncState` as the store keeps it.
enum class DeviceSyncState { None = 0, HalfUser = 1, Synced = 2 };

// The local store's in-memory part. Friends, requests, items and coins live only here (the social
// server refills them on every sign-in); the rest are caches of stored rows.
struct DatabaseData {
  std::map<int64_t, std::string> friends;         // player id -> user name
  std::map<int64_t, std::string> friendRequests;  // requesting player id -> user name
  OwnedItems items{};
  std::optional<int64_t> money;  // read as 0 while absent

  std::optional<PlayerInformation> playerInformation;
  // Shared handles: callers that edit the record in place (the shop) edit the cache. A sign-out
  // (and, for the avatar, every setAvatarData) replaces the handle, so an old one stays valid but
  // no longer reaches the cache.
  std::shared_ptr<AvatarSelection> avatarData;
  std::optional<std::string> facebookId;  // the social-network id as digit text, never a number
  std::shared_ptr<MarketNotification> marketNotification;
};

// Interstitial state of the app context.
struct AdsTable {
  bool use = false;           // an ad configuration has arrived
  bool active = false;        // an interstitial is on screen
  int64_t time = 0;           // wall-clock seconds of the last interstitial (also stored locally)
  int64_t showTime = 4000;    // ms an interstitial stays
  int64_t refreshRate = 72000;  // least seconds between two interstitials
};

// `GameType`: the game being set up, played or last played.
enum class GameType { None = 0, Practice = 1, QuickPlay = 2, CustomHost = 3, CustomGuest = 4 };

// A pending invitation to a friend's custom game. The game id keeps the JSON type the server
// sent (number or text).
struct GameInvite {
  std::string username;
  int64_t playerId = 0;
  nlohmann::json gameId;
  std::string serverAddress;
};

// Server texts that block features: `server` (the general text; while set the social link stays
// closed) and one per blocked feature.
struct ErrorTable {
  std::optional<std::string> server, quickplay, friends, market, ranking, earnCoins;
  bool showServerError = true;
};

}  // namespace game
