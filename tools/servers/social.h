#pragma once
// The social server of the local stand-in servers: the signed-in link of every running game on
// TCP 6787, one JSON object a line both ways.
//
// A connection counts for nothing until its login line {"m":"l",u,p,t,v} names a player whose
// stored token matches and whose registered name is `u` (in any letter case); only keep-alives
// are answered before that. A second login of the same account sends the older connection
// {"m":"l","a":2} and closes it. Signed in, every request of the social catalogue is answered:
// friends and friend requests (with pushes to the other player while connected), game invitations
// (forwarded between friends only), the game-server address, three rankings, the shop (owned
// items, buying with the catalogue's prices, the worn avatar) and two counted daily challenges.
//
// Its own tables, made when it starts (the players table is the store's):
//   social_friends(player_id, friend_id)          -- one row each way
//   social_friend_requests(from_id, to_id, at_ms) -- pending requests
//   social_owned_items(player_id, item_id, at_ms) -- bought items (the four free ones never stored)
//   social_paid_challenges(player_id, day, challenge) -- day: whole UTC days since 1970
// The daily challenges and the weekly list count the game server's races table, one row a racer
// a race (player_id, quick, place, racers, at_ms); it is made here as well when it is missing.
// A win is first place in a race of two or more. The weekly list ranks this week's quick-play
// wins (since Monday 00:00 UTC) and shows them as each entry's number; the top and friends lists
// show the rating. No videos are offered, so a watched-video report changes nothing.
//
// Bad input (not JSON, nested past the reader's limit, wrong types, numbers out of range, unknown
// codes) gets no reply and changes nothing; with --strict each line out of the protocol's form
// (field names and types, the keep-alive byte for byte, LF line ends) is named. Tokens are never
// printed.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "avatar/accessories.h"
#include "engine/storage/sqlite_db.h"
#include "servers/loop.h"
#include "servers/server_settings.h"
#include "servers/store.h"
#include "servers/strict.h"

namespace tws {

// One daily challenge: a counted row of the challenges list. Its texts are plain English: the game
// looks them up as text keys and shows a text its localization lacks as it stands.
struct DailyChallenge {
  int number = 0;          // 1, 2: its key in the paid table
  const char* title = "";  // shown on the list and on the completed banner
  const char* description = "";
  int64_t coins = 0;  // what it pays, once a day
  int goal = 0;
  bool wins = false;  // counts wins; otherwise every online race
};

class Social : public LineService {
 public:
  static constexpr int kTopListSize = 50;
  static constexpr int kWeeklyListSize = 50;
  static constexpr int64_t kDayMs = 86'400'000;
  static constexpr int64_t kWeekMs = 7 * kDayMs;

  // Creates its tables; status() tells whether that worked.
  Social(Loop& loop, Store& store, const ServerSettings& settings);

  const eng::Status& status() const { return status_; }

  void onOpen(ConnId conn) override {}
  void onLine(ConnId conn, const std::string& line) override;
  bool keepsCarriageReturn() const override { return true; }
  // Lines --strict found out of form.
  uint64_t strictCount() const { return strict_.count(); }
  void onClose(ConnId conn) override;

  // The game server stored race results for these players: completed daily challenges are paid
  // (each once a day) and announced to their players with "s".
  void racesStored(const std::vector<int64_t>& playerIds);

  // Where the player's social link is signed in from (IPv4, network order): only while it is
  // signed in with the token the account holds now. The game server admits a join by it.
  std::optional<uint32_t> signedInFrom(int64_t playerId);

  // The two challenges every day.
  static const std::vector<DailyChallenge>& dailyChallenges();

  // Wall-clock helpers (UTC milliseconds): the start of the day, of the week (Monday 00:00).
  static int64_t dayStartMs(int64_t wallMs);
  static int64_t weekStartMs(int64_t wallMs);
  // Whole minutes until `endMs`, rounded up.
  static int64_t minutesUntil(int64_t nowMs, int64_t endMs);

 private:
  struct Session {
    int64_t playerId = 0;
    std::string name;
    std::string tokenHash;  // of the token it signed in with
    uint32_t peer = 0;      // the address it signed in from
  };

  Loop& loop_;
  Store& store_;
  StrictLog strict_;
  std::string gameServerAddress_;
  int protocolLevel_;  // `b` of the login reply: the game's own first protocol level
  game::Accessories catalogue_;
  eng::Status status_;
  std::map<ConnId, Session> sessions_;  // signed-in connections
  std::map<int64_t, ConnId> online_;    // player id -> its signed-in connection

  eng::Status createTables();
  void handle(ConnId conn, const nlohmann::json& message);
  void send(ConnId conn, const nlohmann::json& message);
  // Sends to the player's connection when the player is signed in.
  void push(int64_t playerId, const nlohmann::json& message);

  void login(ConnId conn, const nlohmann::json& message);
  void signOff(ConnId conn);

  void friendRequest(const Session& me, ConnId conn, const nlohmann::json& message);
  void friendAccept(const Session& me, ConnId conn, const nlohmann::json& message);
  void friendDecline(const Session& me, ConnId conn, const nlohmann::json& message);
  void onlineFriends(const Session& me, ConnId conn);
  void friendRemove(const Session& me, ConnId conn, const nlohmann::json& message);
  void gameInvite(const Session& me, const nlohmann::json& message);
  void topList(const Session& me, ConnId conn);
  void friendRanking(const Session& me, ConnId conn);
  void weeklyList(const Session& me, ConnId conn);
  void ownedItems(const Session& me, ConnId conn);
  void buyItem(const Session& me, ConnId conn, const nlohmann::json& message);
  void avatarUpdate(const Session& me, ConnId conn, const nlohmann::json& message);
  void challenges(const Session& me, ConnId conn);

  // Reads of the store; a failed read reads as empty.
  nlohmann::json friendMap(const char* sql, int64_t playerId);
  bool areFriends(int64_t a, int64_t b);
  bool requestPending(int64_t from, int64_t to);
  std::optional<int64_t> coins(int64_t playerId);
  nlohmann::json avatarOf(int64_t playerId);
  std::vector<int> ownedIds(int64_t playerId);
  // The catalogue entry of an id, when the catalogue holds it.
  std::optional<game::ItemInfo> catalogueItem(int64_t id) const;
  // Ranking entries {u, r, a, s} of the rows of `sql`, which selects (name, rating, avatar, wins,
  // games, kills, deaths, suicides) and, with `countAsRating`, a count shown in place of the rating.
  nlohmann::json rankingEntries(std::string_view sql, std::initializer_list<eng::Value> params,
                                bool countAsRating);
  // The player's own entry; `rating` replaces the stored rating (the weekly list's wins).
  std::optional<nlohmann::json> ownEntry(int64_t playerId, std::optional<int64_t> rating = std::nullopt);
  // Today's online races and wins of a player.
  std::pair<int64_t, int64_t> todaysRaces(int64_t playerId, int64_t nowMs);
};

}  // namespace tws
