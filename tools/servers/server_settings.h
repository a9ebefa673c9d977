#pragma once
// What every service of the stand-in servers is made with: the loopback address they serve on,
// the data folder, the game's own settings record (for the challenge string shared with the game
// servers), the timing of lobbies and races, which tests shorten, and the relay's network
// conditions, for measurements.
#include <cstdint>
#include <filesystem>
#include <string>

#include "data/config.h"
#include "servers/relay_faults.h"

namespace tws {

constexpr int kSocialPort = 6787;
constexpr int kGamePort = 6789;
constexpr int kAccountPort = 6790;

struct ServerTiming {
  int64_t lobbyCountdownMs = 10000;  // from the second player in a lobby to the race's start
  int64_t raceStartDelayMs = 2000;   // from the start to "3"
  int64_t raceStepMs = 1000;         // "3" to "2", "2" to "1", "1" to "GO!"
  int64_t lobbyRefreshMs = 3000;     // the longest time between two lobby updates
};

struct ServerSettings {
  std::string address = "127.0.0.1";  // IPv4, loopback only
  std::filesystem::path dataDir;
  // Its gameLinkSharedString is the one the game link's challenge answer is made with: the
  // game's own default unless the program is told another (--shared-string-file).
  game::Config config = game::makeConfig();
  ServerTiming timing;
  // --strict: lines, datagrams and forms out of the protocol's form are counted and named.
  bool strict = false;
  RelayConditions relay;  // off: race lines are relayed at once
};

}  // namespace tws
