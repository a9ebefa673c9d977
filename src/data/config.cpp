#include "data/config.h"

#include "data/console.h"

#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <string_view>

namespace game {

namespace {

// A key from the file, safe to print: printable ASCII only, and not too long.
std::string printableKey(std::string_view key) {
  std::string out;
  for (char c : key.substr(0, 64)) out.push_back(c >= 0x20 && c < 0x7f ? c : '?');
  if (key.size() > 64) out += "...";
  return out;
}

void refuse(std::string_view key, std::string_view why) {
  consoleLine("settings: key \"" + printableKey(key) + "\" refused: " + std::string(why));
}

// Placeholder values in the forms the services use; real ones come from the settings file.
constexpr const char* kSocialHost = "social.tarnwick.example";
constexpr const char* kAccountUrl = "https://accounts.tarnwick.example/userAPI.php";
constexpr const char* kStatusUrl = "http://status.tarnwick.example/status.html";
constexpr const char* kTestHost = "test.tarnwick.example";
constexpr const char* kTestAccountUrl = "https://test.tarnwick.example/userAPI.php";
constexpr const char* kTestStatusUrl = "https://test.tarnwick.example/status.php";

void pointAddresses(Config& c, bool testMode) {
  c.tcpSocial = testMode ? kTestHost : kSocialHost;
  c.httpClient = testMode ? kTestAccountUrl : kAccountUrl;
  c.httpReserveClient = testMode ? kTestStatusUrl : kStatusUrl;
}

struct TextKey {
  const char* name;
  std::string Config::*field;
};

constexpr TextKey kTextKeys[] = {
    {"version", &Config::version},
    {"fullVersion", &Config::fullVersion},
    {"tcpSocial", &Config::tcpSocial},
    {"httpClient", &Config::httpClient},
    {"httpReserveClient", &Config::httpReserveClient},
    {"flurryAndroid", &Config::flurryAndroid},
    {"flurryiOS", &Config::flurryiOS},
    {"facebook", &Config::facebook},
    {"graphBaseUrl", &Config::graphBaseUrl},
    {"vungleAndroid", &Config::vungleAndroid},
    {"vungleiOS", &Config::vungleiOS},
    {"impactAndroid", &Config::impactAndroid},
    {"impactiOS", &Config::impactiOS},
    {"revmobAndroid", &Config::revmobAndroid},
    {"revmobiOS", &Config::revmobiOS},
    {"cbIdAndroid", &Config::cbIdAndroid},
    {"cbIdOS", &Config::cbIdOS},
    {"cbSignartureAndroid", &Config::cbSignartureAndroid},
    {"cbSignartureOS", &Config::cbSignartureOS},
};

bool readInt(const nlohmann::json& v, int& out) {
  if (v.is_number_unsigned()) {
    const auto u = v.get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<int>::max())) return false;
    out = static_cast<int>(u);
    return true;
  }
  if (v.is_number_integer()) {
    const auto i = v.get<int64_t>();
    if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max()) return false;
    out = static_cast<int>(i);
    return true;
  }
  return false;
}

}  // namespace

bool buildTestMode() {
#ifdef TW_TEST_MODE
  return true;
#else
  return false;
#endif
}

Config makeConfig(bool testMode) {
  Config c;
  c.version = "2.3";
  c.fullVersion = "2.3";
  c.serverVersion = 33;
  c.newItems = NewItems{4, 5};
  pointAddresses(c, testMode);
  c.flurryAndroid = "TWANDROIDKEY00000001";
  c.flurryiOS = "TWIOSKEY000000000001";
  c.facebook = "100000000000001";
  c.graphBaseUrl = "https://graph.social.tarnwick.example";
  c.vungleAndroid = "com.tarnwick.game";
  c.vungleiOS = "100000001";
  c.impactAndroid = "10001";
  c.impactiOS = "10002";
  c.revmobAndroid = "0000000000000000000000a1";
  c.revmobiOS = "0000000000000000000000a2";
  c.cbIdAndroid = "0000000000000000000000b1";
  c.cbIdOS = "0000000000000000000000b2";
  c.cbSignartureAndroid = "00000000000000000000000000000000000000c1";
  c.cbSignartureOS = "00000000000000000000000000000000000000c2";
  c.tutorial = false;
  c.testMode = testMode;
  return c;
}

bool applyOverrides(Config& config, const nlohmann::json& overrides) {
  if (!overrides.is_object()) {
    consoleLine("settings: the overrides are not a JSON object; nothing applied");
    return false;
  }
  Config next = config;
  bool refused = false;

  // The test-mode switch comes first, so that addresses named in the same object win over it.
  if (auto it = overrides.find("testMode"); it != overrides.end()) {
    if (it->is_boolean()) {
      next.testMode = it->get<bool>();
      pointAddresses(next, next.testMode);
    } else {
      refuse("testMode", "expected true or false");
      refused = true;
    }
  }

  for (const auto& [key, value] : overrides.items()) {
    if (key == "testMode") continue;
    bool known = false;
    for (const TextKey& t : kTextKeys) {
      if (key != t.name) continue;
      known = true;
      if (value.is_string()) {
        next.*(t.field) = value.get<std::string>();
      } else {
        refuse(key, "expected a text");
        refused = true;
      }
    }
    if (known) continue;
    if (key == "serverVersion") {
      if (!readInt(value, next.serverVersion)) {
        refuse(key, "expected a whole number");
        refused = true;
      }
    } else if (key == "tutorial") {
      if (value.is_boolean()) {
        next.tutorial = value.get<bool>();
      } else {
        refuse(key, "expected true or false");
        refused = true;
      }
    } else if (key == "newItems") {
      if (!value.is_object()) {
        refuse(key, "expected an object with version and number");
        refused = true;
        continue;
      }
      for (const auto& [sub, subValue] : value.items()) {
        int* target = sub == "version" ? &next.newItems.version
                      : sub == "number" ? &next.newItems.number
                                        : nullptr;
        if (!target) {
          refuse("newItems." + sub, "unknown key");
          refused = true;
        } else if (!readInt(subValue, *target)) {
          refuse("newItems." + sub, "expected a whole number");
          refused = true;
        }
      }
    } else {
      refuse(key, "unknown key");
      refused = true;
    }
  }

  if (refused) {
    consoleLine("settings: overrides not applied");
    return false;
  }
  config = std::move(next);
  return true;
}

bool loadOverrideFile(Config& config, const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    consoleLine("settings: cannot read the settings file " + file.string());
    return false;
  }
  std::stringstream buffer;
  buffer << in.rdbuf();
  // Parse without exceptions: a parse error's message quotes the file's text, which may be a key.
  nlohmann::json parsed = nlohmann::json::parse(buffer.str(), nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) {
    consoleLine("settings: the settings file is not valid JSON; nothing applied");
    return false;
  }
  return applyOverrides(config, parsed);
}

}  // namespace game
