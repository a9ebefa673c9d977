#pragma once
// The game servers' protocol as the client speaks it: the join record, every line the client
// sends (the map vote, the start request and the chat line hand-built byte for byte), the
// challenge answer, and typed reads of every message a game server sends. Builders give the line
// without its "\n"; the link adds it.
//
// Numbers in the lines are plain decimal: integral values without a point, others with at most 14
// significant digits, a value that is not finite as 0. Embedded records are JSON objects in a fixed
// key order.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace game {

// ---- Records the race builds ---------------------------------------------------------------

// A racer's position and velocity; the finish form adds `s`, the race time in ms.
struct RacerStatus {
  double x = 0, y = 0, vX = 0, vY = 0;
  std::optional<double> s;
};

// A power-up use: `t` the id or wind-up code, `x`, `y` where its object was made.
struct PowerUpUse {
  int t = 0;
  double x = 0, y = 0;
};

// A hit: `k` the attacker's racer index, `p` the power-up id, `h` the hit result.
struct HitReport {
  int k = 0;
  int p = 0;
  int h = 0;
};

// The largest multiple of 0.01 that is not above v (10.567 gives 10.56, -0.123 gives -0.13).
double floorToHundredths(double v);

// A game id as the server gave it: a whole number or a text (none: std::monostate).
using GameId = std::variant<std::monostate, int64_t, std::string>;

// `JoinRequest`, built by the lobbies.
struct JoinRequest {
  std::string username;
  int64_t playerId = 0;
  std::array<int, 4> avatar{1, 1, 1, 1};  // item indices: animal, hat, item, boots
  std::string version;
  std::string requestType;  // "a" quick play, "b" host a custom game, "c" join a friend's game
  GameId gameId;            // "c" only
};

namespace gamemsg {

// A number as the lines write it.
std::string number(double v);
// A text as a JSON string (bytes that are not UTF-8 become U+FFFD).
std::string quoted(std::string_view text);

std::string encode(const RacerStatus& s);
std::string encode(const PowerUpUse& u);
std::string encode(const HitReport& h);

// The join record: u, p, a (the avatar as four item ids, given), v, m, g (only with a game id),
// c (only with a challenge answer).
std::string joinRecord(const JoinRequest& request, const std::array<int, 4>& itemIds,
                       const std::optional<std::string>& answer = std::nullopt);

std::string statusMessage(int index, const RacerStatus& status, int64_t sequence);                     // "g"
std::string powerUpMessage(int index, const RacerStatus& status, int64_t sequence, const PowerUpUse& use);  // "h"
std::string hitMessage(int index, const std::optional<RacerStatus>& status, const std::optional<HitReport>& hit);  // "i"
std::string finishMessage(int index, const RacerStatus& finishStatus);  // "j"
std::string pickUpMessage(double x, double y, int index, int powerUp);   // "u"
std::string reportMessage(int index, int reason);                        // "v"
std::string udpConfirm();                                                // {"m":"r"}
std::string udpProbe();                                                  // {"m":"s"}

// {"m":L} or {"m":L,"v":N}, the letter unquoted. Nothing unless the letter is one ASCII letter.
std::optional<std::string> lobbyLine(std::string_view letter, std::optional<int64_t> mapId);
// {"m":"o","n":NAME,"t":TEXT}, the name unquoted. Nothing unless the name is ASCII letters and
// digits only (anything else would break the framing or the record).
std::optional<std::string> chatLine(std::string_view name, std::string_view text);
// True when a name may stand unquoted in the chat line.
bool plainName(std::string_view name);

// The answer to a `JoinChallenge`: for method 1 (the number 1) the SHA-512 of the challenge less
// its first and last byte followed by the shared string, as lower-case hexadecimal; for any
// other method the challenge itself.
std::string challengeAnswer(std::string_view challenge, bool digestMethod, std::string_view sharedString);

// ---- Messages a game server sends ----------------------------------------------------------

// `m` when it is a text.
std::optional<std::string> code(const nlohmann::json& message);

struct JoinChallenge {
  std::string c;
  bool digestMethod = false;  // v is the number 1
};
std::optional<JoinChallenge> readJoinChallenge(const nlohmann::json& message);  // "t" with a text c

struct UdpOffer {
  int port = 0;
};
std::optional<UdpOffer> readUdpOffer(const nlohmann::json& message);  // "q" with p in 1..65535

struct LobbyPlayer {
  std::string n;
  std::optional<int64_t> v;    // the vote or the host's choice (0 Random, -1 none yet)
  std::vector<int64_t> a;      // four item ids when the server sent them as whole numbers
};
struct LobbyUpdate {
  std::optional<std::vector<LobbyPlayer>> players;  // entries without a text name are skipped
  std::optional<std::array<int64_t, 2>> maps;
  std::optional<int64_t> t;  // countdown number; 99 while waiting for players
};
// A message without `m` that carries `players`, `maps` or `t`.
std::optional<LobbyUpdate> readLobbyUpdate(const nlohmann::json& message);
std::optional<int64_t> readStart(const nlohmann::json& message);          // mI
std::optional<int64_t> readServerVersion(const nlohmann::json& message);  // client too old
std::optional<std::string> readCountdown(const nlohmann::json& message);  // countdownMessage

struct GameCreated {
  GameId g;  // a whole number or a text, as sent
};
std::optional<GameCreated> readGameCreated(const nlohmann::json& message);  // "b"
std::optional<int64_t> readJoinRefused(const nlohmann::json& message);      // "c": a

struct ChatEntry {
  bool fromServer = false;  // "p" rather than "o"
  std::string n, t;
};
std::optional<ChatEntry> readChat(const nlohmann::json& message);                      // "o" or "p"
std::optional<std::vector<ChatEntry>> readChatHistory(const nlohmann::json& message);  // "n": l

std::optional<RacerStatus> readRacerStatus(const nlohmann::json& value);
std::optional<PowerUpUse> readPowerUpUse(const nlohmann::json& value);
std::optional<HitReport> readHitReport(const nlohmann::json& value);

struct StatusMessage {
  int i = 0;
  RacerStatus s;
  int64_t t = 0;
  std::optional<PowerUpUse> p;  // "h" only
};
std::optional<StatusMessage> readStatus(const nlohmann::json& message);  // "g" or "h"

struct HitMessage {
  int i = 0;
  std::optional<RacerStatus> s;
  std::optional<HitReport> h;
};
std::optional<HitMessage> readHit(const nlohmann::json& message);  // "i"

struct FinishMessage {
  int i = 0;
  RacerStatus s;  // with s.s, the race time
};
std::optional<FinishMessage> readFinish(const nlohmann::json& message);  // "j"

struct PickUpMessage {
  int i = 0;
  double x = 0, y = 0;
  int p = 0;
};
std::optional<PickUpMessage> readPickUp(const nlohmann::json& message);  // "u"
std::optional<int> readPlayerLeft(const nlohmann::json& message);         // "k": i

struct GameStats {
  std::optional<double> r, dr, c, dc, b;
};
std::optional<GameStats> readGameStats(const nlohmann::json& message);  // "l"

}  // namespace gamemsg
}  // namespace game
