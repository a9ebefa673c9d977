#pragma once
// The settings record `config`: versions, server addresses, the ids and keys of the outside
// services, and two flags. It is built once at start-up (build-time defaults, then the optional
// desktop settings file) and never changes afterwards, except `tutorial`, the one run-time flag.
// The app context owns it (a non-const `Config`); code that only reads it takes `const Config&`,
// and `tutorial` is `mutable` so that such code can still clear it.
//
// Addresses, keys and ids are never printed: a refused override names only its key.
#include <cstddef>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace game {

struct NewItems {
  int version = 4;  // the shop's new-items release
  int number = 5;   // how many items the badge shows for it
};

struct Config {
  std::string version;      // client version, sent to both servers
  std::string fullVersion;  // shown on the settings screen
  int serverVersion = 33;   // first protocol level
  NewItems newItems;

  std::string tcpSocial;          // host of the social server
  std::string httpClient;         // account service, https, path /userAPI.php
  std::string httpReserveClient;  // status page, path /status.html (/status.php on the test host)
  // Certificates (PEM) that the account service and the status page are checked against instead
  // of the system's store: an absolute path, for a private server; empty: the system's store.
  std::string httpCaFile;

  std::string flurryAndroid;  // analytics keys: 20 upper-case letters and digits
  std::string flurryiOS;
  std::string facebook;  // social-network application id: 15 digits
  std::string graphBaseUrl;  // the social network's graph interface (https), used by the simulator
  std::string vungleAndroid;  // package identifier
  std::string vungleiOS;      // 9-digit store id
  std::string impactAndroid;  // 5 digits
  std::string impactiOS;
  std::string revmobAndroid;  // 24 hexadecimal digits
  std::string revmobiOS;
  std::string cbIdAndroid;  // 24 hexadecimal digits
  std::string cbIdOS;
  std::string cbSignartureAndroid;  // 40 hexadecimal digits
  std::string cbSignartureOS;
  // The string shared with the game servers for the challenge answer: exactly 51 bytes. Never
  // printed, logged or stored.
  std::string gameLinkSharedString;
  std::string storeLinkAndroid;  // the game's page in each platform's app store
  std::string storeLinkIOS;
  std::string socialPageHost;  // the game's social-network page, as the settings banner shows it
  std::string socialPageName;

  mutable bool tutorial = false;  // the first-race tutorial is pending; never stored
  bool testMode = false;          // the three addresses point at the test host
};

// True when the build was configured with TW_TEST_MODE.
bool buildTestMode();

// The record as the build makes it; `testMode` picks the production or the test addresses.
Config makeConfig(bool testMode);
inline Config makeConfig() { return makeConfig(buildTestMode()); }

// Applies a JSON object of what a deployment sets: the addresses, keys and ids (texts) and
// `testMode`. What the build decides (`version`, `fullVersion`, `serverVersion`, `newItems`,
// `tutorial`), every unknown key and every value of the wrong type is refused with a console line
// naming the key (the first few; then one line with the count of the rest); when anything is
// refused nothing is applied and the result is false. A `testMode` in the object switches the
// three addresses first; addresses given in the object then replace those.
bool applyOverrides(Config& config, const nlohmann::json& overrides);

// The largest settings file read; a larger one is refused before it is parsed.
constexpr size_t kMaxSettingsFileBytes = 64u * 1024;

// Reads the desktop `--settings FILE` and applies it. A missing, unreadable or oversized file, a
// folder, or invalid JSON prints one console line naming the reason, leaves the record unchanged
// and gives false.
bool loadOverrideFile(Config& config, const std::filesystem::path& file);

}  // namespace game
