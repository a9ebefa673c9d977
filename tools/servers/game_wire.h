#pragma once
// The game server's side of the game link's bytes: reading what a game client sends (JSON lines,
// and the three lines the client builds by hand that are not JSON) and building the lines the
// server sends. Nothing here throws on bad input.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tws::gamewire {

// One line from a game client as the object it stands for: a JSON object as it is, the map vote
// {"m":e,"v":N} and the start request {"m":f} with their letter read as a text, and the chat line
// {"m":"o","n":NAME,"t":TEXT} with its bare name read as a text. Anything else: nullopt.
std::optional<nlohmann::json> readClientLine(std::string_view line);

// The join record's fields, when the line is one: u, p and m present with the right types.
struct Join {
  std::string u;
  int64_t p = 0;
  std::string m;                      // "a", "b" or "c"
  std::optional<int64_t> g;           // the game id of a "c" join
  std::optional<std::string> c;       // the challenge answer
  std::optional<std::array<int64_t, 4>> a;  // four item ids, when given as four whole numbers
};
std::optional<Join> readJoin(const nlohmann::json& message);

// What in a client's line is not in the form the client must send it, one text a fault (empty
// when it is as it must be): the join as a JSON object with its fields and their types, every
// other line byte for byte as the client builds it (embedded records with their fields, in any
// order). `line` is without its "\n"; `message` is what readClientLine made of it.
std::vector<std::string> lineFaults(std::string_view line, const std::optional<nlohmann::json>& message);
// The same for a datagram, whose "\n" is part of it.
std::vector<std::string> datagramFaults(std::string_view bytes, const std::optional<nlohmann::json>& message);

// The records inside race lines, read by field and type.
struct Status {
  double x = 0, y = 0, vX = 0, vY = 0;
  std::optional<double> s;  // the finish form's race time, ms since "GO!"
};
std::optional<Status> readStatus(const nlohmann::json* record);
struct Hit {
  int64_t k = 0;  // the attacker's racer index
  double p = 0;   // power-up id
  int64_t h = 0;  // the hit's result
};
std::optional<Hit> readHit(const nlohmann::json* record);
// {t, x, y}, all numbers.
bool isPowerUpUse(const nlohmann::json* record);

// The challenge's answer as the game server checks it: the SHA-512 digest (lower-case hex) of
// the challenge without its first and last character, followed by the shared string.
std::string challengeDigest(std::string_view challenge, std::string_view sharedString);

struct LobbyEntry {
  std::string n;
  int64_t v = 0;
  std::array<int64_t, 4> a{};
};
// {"players":[{n,v,a}...], "maps":[m1,m2] (when given), "t":T (when given)}.
std::string lobbyUpdate(const std::vector<LobbyEntry>& players, const std::optional<std::array<int64_t, 2>>& maps,
                        std::optional<int64_t> t);

std::string challenge(std::string_view text);             // {"m":"t","c":TEXT,"v":1}
std::string udpProbeEcho();                               // {"m":"s"}
std::string udpOffer(int port);                           // {"m":"q","p":PORT}
std::string gameCreated(int64_t gameId);                  // {"m":"b","g":ID}
std::string joinRefused(int reason);                      // {"m":"c","a":REASON}
std::string start(int64_t mapId);                         // {"mI":MAP}
std::string countdown(std::string_view text);             // {"countdownMessage":TEXT}
std::string playerLeft(int index);                        // {"m":"k","i":INDEX}
std::string chatLine(std::string_view name, std::string_view text);  // {"m":"o","n":NAME,"t":TEXT}

struct ChatRecord {
  std::string n, t;
};
std::string chatHistory(const std::vector<ChatRecord>& lines);  // {"m":"n","l":[{"m":"o",n,t}...]}

struct Stats {
  int64_t r = 0, dr = 0, c = 0, dc = 0;
};
std::string gameStats(const Stats& s);  // {"m":"l","r":..,"dr":..,"c":..,"dc":..,"b":0}

}  // namespace tws::gamewire
