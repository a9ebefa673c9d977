/*
 * Answers JSON lines from game clients about login, friends, rankings, the shop and daily
 * challenges. onLine() parses a line, answers the keep-alive itself, gives a login to login() and
 * passes the rest to handle(), which ignores a connection without a session. Two maps must agree:
 * sessions_ goes from connection to player and online_ from player to connection; login() fills
 * both and signOff() clears both. Lasting state is in the store. A handler answers with send() and
 * tells another player with push(). racesStored() is called from the game server's side and pays
 * finished challenges.
 */
#include "servers/social.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>
#include <set>

#include "engine/core/json_reader.h"
#include "servers/fields.h"
#include "servers/secrets.h"

namespace tws {

using nlohmann::json;

namespace {

constexpr const char* kMessageOfTheDay = "Local servers: race a second window on this machine!";
// One free item for each category, at index category - 1. They have no rows in social_owned_items,
// so buyItem() and avatarUpdate() test for them separately. parseAvatar() repeats the same four
// numbers.
constexpr int kFreeItems[4] = {100, 200, 300, 400};
// An item id in a request: a whole number in this range, or the request is ignored.
constexpr int64_t kLargestItemId = 999;

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The player id of a request: a whole positive number (a text never counts).
std::optional<int64_t> playerIdField(const json& message, const char* key) {
  auto id = fields::integer(message, key);
  if (!id || *id <= 0) return std::nullopt;
  return id;
}

int64_t integerAt(const eng::Row& row, size_t k) { return row.size() > k ? eng::asInteger(row[k]).value_or(0) : 0; }
std::string textAt(const eng::Row& row, size_t k) { return row.size() > k ? eng::asText(row[k]).value_or("") : ""; }

// A stored avatar: four whole numbers; anything else reads as the free avatar.
json parseAvatar(const std::string& text) {
  json free = json::array({100, 200, 300, 400});
  std::optional<json> a = eng::readJson(text);
  if (!a || !a->is_array() || a->size() != 4) return free;
  json out = json::array();
  for (const auto& v : *a) {
    auto id = fields::integer(v);
    // One bad entry gives up the whole avatar: [100, 200, "x", 400] comes back as the free one,
    // not as a mix.
    if (!id) return free;
    out.push_back(*id);
  }
  return out;
}

// What in a client's request is not in the form the client must send it.
enum class Kind { Text, Integer, Avatar, GameId };
// The form of one request, for the --strict checks alone; handle() has its own switch. A new
// request has to be added in both places.
struct Request {
  char code;
  const char* name;
  std::vector<std::pair<const char*, Kind>> fields;
};
const std::vector<Request>& requests() {
  static const std::vector<Request> kRequests = {
      {'l', "SocialLogin", {{"u", Kind::Text}, {"p", Kind::Integer}, {"t", Kind::Text}, {"v", Kind::Text}}},
      {'m', "KeepAlive", {}},
      {'a', "GameServerAddress", {}},
      {'e', "FriendRequest", {{"u", Kind::Text}}},
      {'f', "FriendAccept", {{"i", Kind::Integer}}},
      {'j', "FriendDecline", {{"i", Kind::Integer}}},
      {'d', "OnlineFriendsRequest", {}},
      {'g', "FriendRemove", {{"i", Kind::Integer}}},
      {'b', "GameInviteMessage", {{"i", Kind::Integer}, {"g", Kind::GameId}, {"a", Kind::Text}}},
      {'h', "TopList", {}},
      {'i', "FriendRanking", {}},
      {'u', "WeeklyList", {}},
      {'r', "DailyChallenges", {}},
      {'t', "VideoWatched", {}},
      {'n', "MyItems", {}},
      {'o', "BuyItem", {{"i", Kind::Integer}}},
      {'p', "AvatarUpdate", {{"d", Kind::Avatar}}},
  };
  return kRequests;
}

bool ofKind(const json& v, Kind kind) {
  switch (kind) {
    case Kind::Text: return v.is_string();
    case Kind::Integer: return fields::integer(v).has_value();
    case Kind::GameId: return v.is_string() || fields::integer(v).has_value();
    case Kind::Avatar: {
      if (!v.is_array() || v.size() != 4) return false;
      for (const json& id : v)
        if (!fields::integer(id)) return false;
      return true;
    }
  }
  return false;
}

const char* kindName(Kind kind) {
  switch (kind) {
    case Kind::Text: return "a text";
    case Kind::Integer: return "a whole number";
    case Kind::GameId: return "a game id";
    case Kind::Avatar: return "four item ids";
  }
  return "";
}

// Returns one text for each fault, and none for a line in form. A code that isn't exactly one
// known character ends it at once. The keep-alive is compared as raw text, so {"m": "m"} with a
// space is noted even though onLine() answers it.
std::vector<std::string> requestFaults(std::string_view line, const json& message, const std::string& code) {
  const Request* r = nullptr;
  for (const Request& each : requests())
    if (code.size() == 1 && each.code == code[0]) r = &each;
  if (!r) return {"line of a code no client sends"};
  // The keep-alive is the one line whose bytes are given.
  if (r->code == 'm') return line == R"({"m":"m"})" ? std::vector<std::string>{} : std::vector<std::string>{"KeepAlive not byte for byte"};
  std::vector<std::string> out;
  for (const auto& [name, kind] : r->fields) {
    const json* v = fields::member(message, name);
    if (!v)
      out.push_back(std::string(r->name) + " without " + name);
    else if (!ofKind(*v, kind))
      out.push_back(std::string(r->name) + " with " + name + " not " + kindName(kind));
  }
  for (auto it = message.begin(); it != message.end(); ++it) {
    if (it.key() == "m") continue;
    bool known = false;
    for (const auto& f : r->fields) known = known || it.key() == f.first;
    if (!known) out.push_back(std::string(r->name) + " with a field of no name it has");
  }
  return out;
}

}  // namespace

// --- Set-up ---------------------------------------------------------------------------------------

Social::Social(Loop& loop, Store& store, const ServerSettings& settings)
    : loop_(loop), store_(store), strict_(settings.strict, "social"), gameServerAddress_(settings.address),
      protocolLevel_(settings.config.serverVersion) {
  status_ = createTables();
  if (!status_) std::fprintf(stderr, "social: could not create its tables: %s\n", status_.message.c_str());
}

// Each statement has IF NOT EXISTS, so the script can run at every start. A friendship is two
// rows, one in each direction; a request is one row, from asker to asked. The primary keys rule
// out duplicates, and the one on social_paid_challenges lets a player be paid for a challenge once
// a day.
eng::Status Social::createTables() {
  return store_.db().execScript(
      "CREATE TABLE IF NOT EXISTS social_friends("
      "  player_id INTEGER NOT NULL, friend_id INTEGER NOT NULL, PRIMARY KEY(player_id, friend_id));"
      "CREATE TABLE IF NOT EXISTS social_friend_requests("
      "  from_id INTEGER NOT NULL, to_id INTEGER NOT NULL, at_ms INTEGER NOT NULL,"
      "  PRIMARY KEY(from_id, to_id));"
      "CREATE TABLE IF NOT EXISTS social_owned_items("
      "  player_id INTEGER NOT NULL, item_id INTEGER NOT NULL, at_ms INTEGER NOT NULL,"
      "  PRIMARY KEY(player_id, item_id));"
      "CREATE TABLE IF NOT EXISTS social_paid_challenges("
      "  player_id INTEGER NOT NULL, day INTEGER NOT NULL, challenge INTEGER NOT NULL,"
      "  PRIMARY KEY(player_id, day, challenge));"
      // The game server's table, as it makes it (whichever service starts first makes it).
      "CREATE TABLE IF NOT EXISTS races(player_id INTEGER, quick INTEGER, place INTEGER, racers INTEGER, "
      "at_ms INTEGER);"
      "CREATE INDEX IF NOT EXISTS races_by_time ON races(at_ms);");
}

// The fields are number, title, description, coins, goal and whether wins are counted instead of
// races. The number is stored with each payment, so giving a challenge a new one would let it be
// paid twice in a day. The vector has to stay static: racesStored() keeps pointers into it.
const std::vector<DailyChallenge>& Social::dailyChallenges() {
  static const std::vector<DailyChallenge> kChallenges = {
      {1, "Race 3 online races", "Finish three online races today.", 100, 3, false},
      {2, "Win an online race", "Come first in an online race today.", 150, 1, true},
  };
  return kChallenges;
}

// Days are counted in UTC. Division cuts toward zero, so -1 ms would land in day 0; the negative
// remainder moves it to day -1.
int64_t Social::dayStartMs(int64_t wallMs) {
  int64_t day = wallMs / kDayMs;
  if (wallMs % kDayMs < 0) --day;
  return day * kDayMs;
}

int64_t Social::weekStartMs(int64_t wallMs) {
  const int64_t day = dayStartMs(wallMs) / kDayMs;
  // 1 January 1970 was a Thursday: three days after a Monday.
  const int64_t sinceMonday = ((day + 3) % 7 + 7) % 7;
  // Day 4 was a Monday: (4 + 3) % 7 is 0 and the week starts on day 4. Day 0 gives 3 and starts on
  // day -3. Adding 7 keeps the remainder from being negative for earlier days.
  return (day - sinceMonday) * kDayMs;
}

int64_t Social::minutesUntil(int64_t nowMs, int64_t endMs) {
  const int64_t left = std::max<int64_t>(0, endMs - nowMs);
  // Rounds up, so the last part of a minute counts: 1 ms gives 1, 60,000 ms gives 1 and 60,001 ms
  // gives 2. Only a time that is over gives 0.
  return (left + 59'999) / 60'000;
}

// --- Lines ----------------------------------------------------------------------------------------

void Social::send(ConnId conn, const json& message) {
  // An indent of -1 keeps the message on one line, as the line protocol needs. The replace handler
  // puts U+FFFD for invalid UTF-8 in a name, where dump() would otherwise throw.
  loop_.send(conn, message.dump(-1, ' ', false, json::error_handler_t::replace));
}

// Nothing is queued for a player who isn't online. A friend request still reaches them, since
// login() sends the stored ones.
void Social::push(int64_t playerId, const json& message) {
  if (auto it = online_.find(playerId); it != online_.end()) send(it->second, message);
}

void Social::onLine(ConnId conn, const std::string& raw) {
  std::string_view line = raw;
  if (line.ends_with('\r')) {
    line.remove_suffix(1);  // read all the same
    strict_.note("line ended with CR LF");
  }
  const json message = eng::readJson(line).value_or(json());
  if (!message.is_object()) {
    strict_.note("line that is not a JSON object");
    return;
  }
  const auto code = fields::text(message, "m");
  if (!code) {
    strict_.note("line without m");
    return;
  }
  if (strict_.on())
    for (const std::string& fault : requestFaults(line, message, *code)) strict_.note(fault);
  try {
    if (*code == "m") {
      send(conn, json{{"m", "m"}});
    } else if (*code == "l") {
      login(conn, message);
    } else {
      handle(conn, message);
    }
  } catch (const std::exception& e) {
    // Whatever went wrong with one line, the server goes on.
    std::fprintf(stderr, "social: a request failed: %s\n", e.what());
  }
}

void Social::onClose(ConnId conn) { signOff(conn); }

// The game server reaches this through its socialAddress hook. It returns the address taken at
// login, or nothing when the player is offline, the connection is closed or the account's token
// has changed since.
std::optional<uint32_t> Social::signedInFrom(int64_t playerId) {
  auto o = online_.find(playerId);
  if (o == online_.end() || !loop_.isOpen(o->second)) return std::nullopt;
  auto s = sessions_.find(o->second);
  if (s == sessions_.end()) return std::nullopt;
  // Signed in with the token the account holds now: a newer login elsewhere renews it.
  const std::optional<std::string> current = store_.tokenHash(playerId);
  if (!current || !sameBytes(*current, s->second.tokenHash)) return std::nullopt;
  return s->second.peer;
}

void Social::signOff(ConnId conn) {
  auto it = sessions_.find(conn);
  if (it == sessions_.end()) return;
  // The entry is erased only if it still names this connection, so closing an old one can't take a
  // newer one offline. The session goes last because it holds the player id.
  if (auto o = online_.find(it->second.playerId); o != online_.end() && o->second == conn) online_.erase(o);
  sessions_.erase(it);
}

void Social::handle(ConnId conn, const json& message) {
  auto it = sessions_.find(conn);
  if (it == sessions_.end()) return;  // not signed in: ignored
  const Session me = it->second;      // a copy: a handler may change the sessions
  const std::string code = fields::text(message, "m").value_or("");
  // A longer code such as "ab" would otherwise be handled as a.
  if (code.size() != 1) return;
  switch (code[0]) {
    case 'a': send(conn, json{{"m", "a"}, {"a", gameServerAddress_}}); break;
    case 'e': friendRequest(me, conn, message); break;
    case 'f': friendAccept(me, conn, message); break;
    case 'j': friendDecline(me, conn, message); break;
    case 'd': onlineFriends(me, conn); break;
    case 'g': friendRemove(me, conn, message); break;
    case 'b': gameInvite(me, message); break;
    case 'h': topList(me, conn); break;
    case 'i': friendRanking(me, conn); break;
    case 'u': weeklyList(me, conn); break;
    case 'r': challenges(me, conn); break;
    case 'n': ownedItems(me, conn); break;
    case 'o': buyItem(me, conn, message); break;
    case 'p': avatarUpdate(me, conn, message); break;
    case 't': break;  // no videos are offered, so there is nothing to reward
    default: break;
  }
}

// --- Login ------------------------------------------------------------------------------------------

void Social::login(ConnId conn, const json& message) {
  const auto name = fields::text(message, "u");
  const auto id = playerIdField(message, "p");
  const auto token = fields::text(message, "t");
  // A new login on a signed-in connection starts over.
  signOff(conn);
  std::optional<std::string> stored;
  // The store is asked only when all three fields are there. A missing field, a wrong token and a
  // name that doesn't match all get the same answer, 4. By now signOff() has run, so a failed
  // login also ends the session the connection had.
  if (name && id && token) stored = store_.nameForToken(*id, *token);
  if (!stored || lower(*stored) != lower(*name)) {
    send(conn, json{{"m", "l"}, {"a", 4}});
    return;
  }
  // One connection a player. signOff() erases the entry that older points to, so the connection is
  // copied out first. This has to come before online_ is set below. The old connection is told
  // with code 2 and closed, and a later onClose() for it finds no session.
  if (auto older = online_.find(*id); older != online_.end()) {
    const ConnId old = older->second;
    signOff(old);
    send(old, json{{"m", "l"}, {"a", 2}});
    loop_.close(old);
  }
  // The session keeps the stored spelling of the name and a hash of the token, which
  // signedInFrom() compares with the store's. Both maps are set together.
  sessions_[conn] = Session{*id, *stored, sha256(*token), loop_.peerAddress(conn)};
  online_[*id] = conn;
  // r holds the open requests to the player and f the friends, each a map from id to name. The
  // joins leave out ids that have no player row.
  json reply = {{"m", "l"},
                {"a", 1},
                {"r", friendMap("SELECT r.from_id, p.name FROM social_friend_requests r "
                                "JOIN players p ON p.id = r.from_id WHERE r.to_id = ?1",
                                *id)},
                {"f", friendMap("SELECT f.friend_id, p.name FROM social_friends f "
                                "JOIN players p ON p.id = f.friend_id WHERE f.player_id = ?1",
                                *id)},
                {"d", avatarOf(*id)},
                {"b", protocolLevel_},
                {"t", kMessageOfTheDay}};
  send(conn, reply);
}

// --- Reads ------------------------------------------------------------------------------------------

json Social::friendMap(const char* sql, int64_t playerId) {
  json map = json::object();
  store_.db().query(sql, {playerId}, [&](const eng::Row& row) {
    map[std::to_string(integerAt(row, 0))] = textAt(row, 1);
  });
  return map;
}

bool Social::areFriends(int64_t a, int64_t b) {
  bool found = false;
  // One direction is enough, as both rows are written and deleted together.
  store_.db().query("SELECT 1 FROM social_friends WHERE player_id = ?1 AND friend_id = ?2", {a, b},
                    [&](const eng::Row&) { found = true; });
  return found;
}

bool Social::requestPending(int64_t from, int64_t to) {
  bool found = false;
  store_.db().query("SELECT 1 FROM social_friend_requests WHERE from_id = ?1 AND to_id = ?2", {from, to},
                    [&](const eng::Row&) { found = true; });
  return found;
}

std::optional<int64_t> Social::coins(int64_t playerId) {
  std::optional<int64_t> c;
  store_.db().query("SELECT coins FROM players WHERE id = ?1", {playerId},
                    [&](const eng::Row& row) { c = integerAt(row, 0); });
  return c;
}

json Social::avatarOf(int64_t playerId) {
  std::string text;
  store_.db().query("SELECT avatar FROM players WHERE id = ?1", {playerId},
                    [&](const eng::Row& row) { text = textAt(row, 0); });
  return parseAvatar(text);
}

std::vector<int> Social::ownedIds(int64_t playerId) {
  std::vector<int> ids;
  store_.db().query("SELECT item_id FROM social_owned_items WHERE player_id = ?1 ORDER BY at_ms, item_id",
                    {playerId}, [&](const eng::Row& row) { ids.push_back(static_cast<int>(integerAt(row, 0))); });
  return ids;
}

std::optional<game::ItemInfo> Social::catalogueItem(int64_t id) const {
  // The range test also makes the cast to int lossless. Asking the catalogue for the id back then
  // shows whether it really has it: an unknown id comes back as another number.
  if (id < game::Accessories::kFirstItemId || id > kLargestItemId) return std::nullopt;
  const game::ItemInfo info = catalogue_.getItem(static_cast<int>(id));
  // The catalogue reads an id it lacks as the first entry of its range.
  if (catalogue_.getItemId(info.category, info.item) != id) return std::nullopt;
  return info;
}

// --- Friends ----------------------------------------------------------------------------------------

void Social::friendRequest(const Session& me, ConnId conn, const json& message) {
  const auto name = fields::text(message, "u");
  if (!name) return;
  std::optional<int64_t> target;
  std::string targetName;
  store_.db().query("SELECT id, name FROM players WHERE name_key = ?1", {lower(*name)}, [&](const eng::Row& row) {
    target = integerAt(row, 0);
    targetName = textAt(row, 1);
  });
  // Tested in this order: 2 for an unknown name, 6 for the player's own, 3 for a friend already, 1
  // for a request made.
  int result = 1;
  if (!target) result = 2;
  else if (*target == me.playerId) result = 6;
  else if (areFriends(me.playerId, *target)) result = 3;
  if (result == 1) {
    // Asking again leaves the first row and its time as they are, but still answers 1 and tells
    // the other player once more.
    const auto st = store_.db().exec(
        "INSERT OR IGNORE INTO social_friend_requests(from_id, to_id, at_ms) VALUES(?1, ?2, ?3)",
        {me.playerId, *target, loop_.wallMs()});
    if (!st) return;  // nothing stored: no answer, the player may try again
    push(*target, json{{"m", "e"}, {"u", me.name}, {"i", me.playerId}});
  }
  send(conn, json{{"m", "e"}, {"a", result}});
}

void Social::friendAccept(const Session& me, ConnId conn, const json& message) {
  const auto from = playerIdField(message, "i");
  if (!from) return;
  // Friendship is tested before the request, so accepting twice gets 3 and not 2.
  if (areFriends(me.playerId, *from)) {
    send(conn, json{{"m", "f"}, {"a", 3}, {"i", *from}});
    return;
  }
  if (!requestPending(*from, me.playerId)) {
    send(conn, json{{"m", "f"}, {"a", 2}});
    return;
  }
  const auto fromName = store_.playerName(*from);
  // One transaction, so that a request can't vanish without a friendship. Both directions are
  // deleted because the two may have asked each other; a row left over would show up as an open
  // request at the next login.
  const auto st = store_.transaction([&]() -> eng::Status {
    auto& db = store_.db();
    if (auto s = db.exec("DELETE FROM social_friend_requests WHERE (from_id = ?1 AND to_id = ?2) "
                         "OR (from_id = ?2 AND to_id = ?1)",
                         {*from, me.playerId});
        !s)
      return s;
    if (auto s = db.exec("INSERT OR IGNORE INTO social_friends(player_id, friend_id) VALUES(?1, ?2), (?2, ?1)",
                         {*from, me.playerId});
        !s)
      return s;
    return eng::Status::success();
  });
  if (!st || !fromName) {
    send(conn, json{{"m", "f"}, {"a", 4}});
    return;
  }
  send(conn, json{{"m", "f"}, {"a", 1}, {"u", *fromName}, {"i", *from}});
  push(*from, json{{"m", "f"}, {"u", me.name}, {"i", me.playerId}});
}

void Social::friendDecline(const Session& me, ConnId conn, const json& message) {
  const auto from = playerIdField(message, "i");
  if (!from) return;
  if (!requestPending(*from, me.playerId)) {
    send(conn, json{{"m", "j"}, {"a", 2}, {"i", *from}});
    return;
  }
  const auto st = store_.db().exec("DELETE FROM social_friend_requests WHERE from_id = ?1 AND to_id = ?2",
                                   {*from, me.playerId});
  send(conn, st ? json{{"m", "j"}, {"a", 1}, {"i", *from}} : json{{"m", "j"}, {"a", 4}});
}

void Social::onlineFriends(const Session& me, ConnId conn) {
  json online = json::array();
  store_.db().query("SELECT friend_id FROM social_friends WHERE player_id = ?1 ORDER BY friend_id",
                    {me.playerId}, [&](const eng::Row& row) {
                      const int64_t id = integerAt(row, 0);
                      if (online_.count(id)) online.push_back(id);
                    });
  send(conn, json{{"m", "d"}, {"o", online}});
}

void Social::friendRemove(const Session& me, ConnId conn, const json& message) {
  const auto other = playerIdField(message, "i");
  if (!other) return;
  if (!areFriends(me.playerId, *other)) {
    send(conn, json{{"m", "g"}, {"a", 2}, {"i", *other}});
    return;
  }
  // Both rows go in one statement, which keeps the two directions in step.
  const auto st = store_.db().exec(
      "DELETE FROM social_friends WHERE (player_id = ?1 AND friend_id = ?2) OR (player_id = ?2 AND friend_id = ?1)",
      {me.playerId, *other});
  if (!st) return;  // still friends: no answer
  send(conn, json{{"m", "g"}, {"a", 1}, {"i", *other}});
  push(*other, json{{"m", "g"}, {"i", me.playerId}});
}

void Social::gameInvite(const Session& me, const json& message) {
  const auto invitee = playerIdField(message, "i");
  const json* game = fields::member(message, "g");
  const auto address = fields::text(message, "a");
  if (!invitee || !game || !address) return;
  if (!game->is_string() && !game->is_number()) return;
  // Only an online friend can be invited. The sender gets no answer either way, which is why this
  // handler isn't given the connection; g and a are passed on unchanged.
  if (!online_.count(*invitee) || !areFriends(me.playerId, *invitee)) return;
  push(*invitee, json{{"m", "b"}, {"i", me.playerId}, {"g", *game}, {"a", *address}});
}

// --- Rankings ---------------------------------------------------------------------------------------

namespace {
// rankingEntries() reads these by position: 0 name, 1 rating, 2 avatar, 3 to 7 the statistics, 8
// an added count. A new column here would shift them. The query has to name the players table p.
constexpr const char* kEntryColumns =
    "p.name, p.rating, p.avatar, p.wins, p.games, p.kills, p.deaths, p.suicides";
// A win: first place in a race of two or more.
constexpr const char* kWinRow = "place = 1 AND racers >= 2";
}  // namespace

// countAsRating puts column 8 in the place of the rating, so the SQL then has to select one more
// column after kEntryColumns, as weeklyList() does.
json Social::rankingEntries(std::string_view sql, std::initializer_list<eng::Value> params, bool countAsRating) {
  json list = json::array();
  store_.db().query(sql, params, [&](const eng::Row& row) {
    json stats = json::array();
    for (size_t k = 3; k < 8; ++k) stats.push_back(integerAt(row, k));
    list.push_back(json{{"u", textAt(row, 0)},
                        {"r", countAsRating ? integerAt(row, 8) : integerAt(row, 1)},
                        {"a", parseAvatar(textAt(row, 2))},
                        {"s", std::move(stats)}});
  });
  return list;
}

// The player's own line, sent beside a list that may not reach down to them. A given rating
// replaces the stored one, even when it is 0.
std::optional<json> Social::ownEntry(int64_t playerId, std::optional<int64_t> rating) {
  json l = rankingEntries(std::string("SELECT ") + kEntryColumns + " FROM players p WHERE p.id = ?1",
                          {playerId}, false);
  if (l.empty()) return std::nullopt;
  if (rating) l[0]["r"] = *rating;
  return l[0];
}

void Social::topList(const Session& me, ConnId conn) {
  json reply = {{"m", "h"},
                {"l", rankingEntries(std::string("SELECT ") + kEntryColumns +
                                         " FROM players p ORDER BY p.rating DESC, p.id LIMIT ?1",
                                     {int64_t{kTopListSize}}, false)}};
  if (auto own = ownEntry(me.playerId)) reply["s"] = *own;
  send(conn, reply);
}

void Social::friendRanking(const Session& me, ConnId conn) {
  json reply = {{"m", "i"},
                {"l", rankingEntries(std::string("SELECT ") + kEntryColumns +
                                         " FROM players p WHERE p.id = ?1 OR p.id IN "
                                         "(SELECT friend_id FROM social_friends WHERE player_id = ?1) "
                                         "ORDER BY p.rating DESC, p.id",
                                     {me.playerId}, false)}};
  if (auto own = ownEntry(me.playerId)) reply["s"] = *own;
  send(conn, reply);
}

void Social::weeklyList(const Session& me, ConnId conn) {
  const int64_t now = loop_.wallMs();
  const int64_t from = weekStartMs(now), to = from + kWeekMs;
  // Counts quick-play wins for each player; a player without a win has no row and stays off the
  // list. ?1 and ?2 sit in this inner query, so the limit of the outer one is ?3.
  const std::string wins = std::string("SELECT player_id, COUNT(*) AS n FROM races WHERE quick = 1 AND ") +
                           kWinRow + " AND at_ms >= ?1 AND at_ms < ?2 GROUP BY player_id";
  json list = rankingEntries(std::string("SELECT ") + kEntryColumns + ", w.n FROM (" + wins +
                                 ") w JOIN players p ON p.id = w.player_id "
                                 "ORDER BY w.n DESC, p.rating DESC, p.id LIMIT ?3",
                             {from, to, int64_t{kWeeklyListSize}}, true);
  int64_t ownWins = 0;
  // Counted apart from the list because the player may be below its limit or have no win. Here ?1
  // is the player, so the bounds move to ?2 and ?3.
  store_.db().query(std::string("SELECT COUNT(*) FROM races WHERE player_id = ?1 AND quick = 1 AND ") + kWinRow +
                        " AND at_ms >= ?2 AND at_ms < ?3",
                    {me.playerId, from, to}, [&](const eng::Row& row) { ownWins = integerAt(row, 0); });
  // The prizes of the three tiers: first place, places 2 to 10, places 11 to 50.
  const json prizes = json::array({json{{"t", 1}, {"v", 0}}, json{{"t", 2}, {"v", 5000}}, json{{"t", 2}, {"v", 1000}}});
  json reply = {{"m", "u"}, {"l", std::move(list)}, {"t", minutesUntil(now, to)}, {"a", prizes}};
  // ownWins is passed even when it is 0, so r is the week's wins here and never the rating.
  if (auto own = ownEntry(me.playerId, ownWins)) reply["s"] = *own;
  send(conn, reply);
}

// --- Shop -------------------------------------------------------------------------------------------

void Social::ownedItems(const Session& me, ConnId conn) {
  // Four lists for the categories 1 to 4, each at index category - 1. A stored id that the
  // catalogue lacks is left out.
  json lists = json::array({json::array(), json::array(), json::array(), json::array()});
  for (int id : ownedIds(me.playerId))
    if (auto info = catalogueItem(id)) lists[static_cast<size_t>(info->category - 1)].push_back(id);
  send(conn, json{{"m", "n"}, {"p", std::move(lists)}, {"c", coins(me.playerId).value_or(0)}});
}

void Social::buyItem(const Session& me, ConnId conn, const json& message) {
  const auto id = fields::integer(message, "i");
  // A number outside the range is ignored; one inside it that the catalogue lacks is answered with
  // 4.
  if (!id || *id < 0 || *id > kLargestItemId) return;
  const auto info = catalogueItem(*id);
  if (!info) {
    send(conn, json{{"m", "o"}, {"a", 4}});
    return;
  }
  // 1 is bought, 2 too few coins, 3 owned already and 4 failed. It starts at 4, so that an early
  // return of a failure leaves that answer.
  int result = 4;
  int64_t balance = 0;
  // Balance, payment and ownership share one transaction, so coins can't go without the item. Too
  // few coins or an item already owned is no database failure: the lambda returns success and only
  // result tells.
  const auto st = store_.transaction([&]() -> eng::Status {
    auto& db = store_.db();
    bool owned = *id == kFreeItems[info->category - 1];
    if (auto s = db.query("SELECT 1 FROM social_owned_items WHERE player_id = ?1 AND item_id = ?2",
                          {me.playerId, *id}, [&](const eng::Row&) { owned = true; });
        !s)
      return s;
    if (owned) {
      result = 3;
      return eng::Status::success();
    }
    std::optional<int64_t> have;
    if (auto s = db.query("SELECT coins FROM players WHERE id = ?1", {me.playerId},
                          [&](const eng::Row& row) { have = integerAt(row, 0); });
        !s)
      return s;
    if (!have) return eng::Status::failure("no such player");
    if (*have < info->price) {
      result = 2;
      return eng::Status::success();
    }
    if (auto s = db.exec("UPDATE players SET coins = coins - ?2 WHERE id = ?1", {me.playerId, info->price}); !s)
      return s;
    if (auto s = db.exec("INSERT INTO social_owned_items(player_id, item_id, at_ms) VALUES(?1, ?2, ?3)",
                         {me.playerId, *id, loop_.wallMs()});
        !s)
      return s;
    result = 1;
    balance = *have - info->price;
    return eng::Status::success();
  });
  // Overrides a 1 set in the lambda if the transaction still failed after it.
  if (!st) result = 4;
  if (result == 1) send(conn, json{{"m", "o"}, {"a", 1}, {"i", *id}, {"c", balance}});
  else send(conn, json{{"m", "o"}, {"a", result}});
}

void Social::avatarUpdate(const Session& me, ConnId conn, const json& message) {
  const json* d = fields::list(message, "d");
  if (!d || d->size() != 4) return;
  const std::vector<int> owned = ownedIds(me.playerId);
  json avatar = json::array();
  // Slot k takes only an item of category k + 1, free or owned. One bad slot ends the request
  // before anything is stored.
  for (size_t k = 0; k < 4; ++k) {
    const auto id = fields::integer((*d)[k]);
    if (!id) return;
    const auto info = catalogueItem(*id);
    if (!info || info->category != static_cast<int>(k) + 1) return;
    const bool mine = *id == kFreeItems[k] || std::find(owned.begin(), owned.end(), *id) != owned.end();
    if (!mine) return;  // an item not owned: nothing stored, no answer
    avatar.push_back(*id);
  }
  if (!store_.db().exec("UPDATE players SET avatar = ?2 WHERE id = ?1", {me.playerId, avatar.dump()})) return;
  send(conn, json{{"m", "p"}, {"a", 1}, {"d", avatar}});
}

// --- Daily challenges -------------------------------------------------------------------------------

std::pair<int64_t, int64_t> Social::todaysRaces(int64_t playerId, int64_t nowMs) {
  const int64_t from = dayStartMs(nowMs), to = from + kDayMs;
  std::pair<int64_t, int64_t> counts{0, 0};
  // SUM adds 1 for each win, since a comparison is 0 or 1 in SQLite. Over no rows it is NULL,
  // which COALESCE turns into 0. Quick-play and other races both count, unlike in weeklyList().
  store_.db().query(std::string("SELECT COUNT(*), COALESCE(SUM(") + kWinRow +
                        "), 0) FROM races WHERE player_id = ?1 AND at_ms >= ?2 AND at_ms < ?3",
                    {playerId, from, to}, [&](const eng::Row& row) {
                      counts = {integerAt(row, 0), integerAt(row, 1)};
                    });
  return counts;
}

void Social::challenges(const Session& me, ConnId conn) {
  const int64_t now = loop_.wallMs();
  const auto [races, wins] = todaysRaces(me.playerId, now);
  json rows = json::array();
  for (const auto& c : dailyChallenges()) {
    // Cut at the goal: five races show as 3 of 3. The progress comes from the races and not from
    // the payments.
    const int64_t progress = std::min<int64_t>(c.wins ? wins : races, c.goal);
    rows.push_back(json{{"i", 2}, {"h", c.title}, {"b", c.description}, {"c", c.coins}, {"p", progress}, {"g", c.goal}});
  }
  json reply = {{"m", "r"}, {"l", std::move(rows)}, {"t", minutesUntil(now, dayStartMs(now) + kDayMs)}};
  if (auto c = coins(me.playerId)) reply["c"] = *c;
  send(conn, reply);
}

// Has to be called after the rows are in races, because it counts them there.
void Social::racesStored(const std::vector<int64_t>& playerIds) {
  const int64_t now = loop_.wallMs();
  const int64_t day = dayStartMs(now) / kDayMs;
  std::set<int64_t> seen;
  for (int64_t playerId : playerIds) {
    if (!seen.insert(playerId).second) continue;
    // Copies, not structured bindings: the lambda below captures them.
    const auto counts = todaysRaces(playerId, now);
    const auto races = std::get<0>(counts);
    const auto wins = std::get<1>(counts);
    std::vector<const DailyChallenge*> paid;
    const auto st = store_.transaction([&]() -> eng::Status {
      // Cleared at the start so that a second run of the lambda couldn't announce a payment twice.
      paid.clear();
      auto& db = store_.db();
      for (const auto& c : dailyChallenges()) {
        // The third race reaches the goal of 3 and pays 100; the fourth reaches it too but finds
        // the row and pays nothing.
        if ((c.wins ? wins : races) < c.goal) continue;
        bool already = false;
        if (auto s = db.query("SELECT 1 FROM social_paid_challenges WHERE player_id = ?1 AND day = ?2 AND challenge = ?3",
                              {playerId, day, int64_t{c.number}}, [&](const eng::Row&) { already = true; });
            !s)
          return s;
        if (already) continue;
        // The payment row and the coins are written in one transaction: without the row the next
        // race would pay again.
        if (auto s = db.exec("INSERT INTO social_paid_challenges(player_id, day, challenge) VALUES(?1, ?2, ?3)",
                             {playerId, day, int64_t{c.number}});
            !s)
          return s;
        if (auto s = db.exec("UPDATE players SET coins = coins + ?2 WHERE id = ?1", {playerId, c.coins}); !s) return s;
        paid.push_back(&c);
      }
      return eng::Status::success();
    });
    if (!st) {
      std::fprintf(stderr, "social: challenges of a player could not be paid: %s\n", st.message.c_str());
      continue;
    }
    // Sent after the transaction, so no player hears of coins that weren't stored.
    for (const auto* c : paid) push(playerId, json{{"m", "s"}, {"c", c->coins}, {"h", c->title}});
  }
}

}  // namespace tws
