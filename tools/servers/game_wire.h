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

struct LobbyEntry {
  std::string n;
  int64_t v = 0;
  std::array<int64_t, 4> a{};
};
// {"players":[{n,v,a}...], "maps":[m1,m2] (when given), "t":T (when given)}.
std::string lobbyUpdate(const std::vector<LobbyEntry>& players, const std::optional<std::array<int64_t, 2>>& maps,
                        std::optional<int64_t> t);

std::string challenge(std::string_view text);             // {"m":"t","c":TEXT,"v":1}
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
