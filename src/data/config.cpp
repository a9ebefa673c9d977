#include "data/config.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string_view>

#include "engine/core/json_reader.h"
#include "data/console.h"
#include "engine/storage/files.h"

namespace game {

namespace {

// Refused keys, each named on its own line up to a few; the rest are counted in one line, so a
// file of a million bad keys can't flood the console.
class Refusals {
 public:
  static constexpr int kNamed = 5;
  void operator()(std::string_view key, std::string_view why) {
    if (++count_ <= kNamed) consoleLine("settings: key \"" + printableText(key) + "\" refused: " + std::string(why));
  }
  int count() const { return count_; }
  void finish() const {
    if (count_ > kNamed) consoleLine("settings: " + std::to_string(count_ - kNamed) + " more keys refused");
  }

 private:
  int count_ = 0;
};

// What the build decides and a deployment can't change.
constexpr const char* kBuildKeys[] = {"version", "fullVersion", "serverVersion", "newItems", "tutorial"};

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

// The text settings a deployment may set: addresses, keys and ids.
constexpr TextKey kTextKeys[] = {
    {"tcpSocial", &Config::tcpSocial},
    {"httpClient", &Config::httpClient},
    {"httpReserveClient", &Config::httpReserveClient},
    {"httpCaFile", &Config::httpCaFile},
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
    {"gameLinkSharedString", &Config::gameLinkSharedString},
    {"storeLinkAndroid", &Config::storeLinkAndroid},
    {"storeLinkIOS", &Config::storeLinkIOS},
    {"socialPageHost", &Config::socialPageHost},
    {"socialPageName", &Config::socialPageName},
};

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
  c.gameLinkSharedString = "tarnwick-placeholder-game-link-shared-string-000051";
  c.storeLinkAndroid = "market://details?id=com.tarnwick.game";
  c.storeLinkIOS = "https://apps.apple.com/app/id100000001";
  c.socialPageHost = "facebook.com/";
  c.socialPageName = "tarnwickgame";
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
  Refusals refuse;

  // The test-mode switch comes first, so that addresses named in the same object win over it.
  if (auto it = overrides.find("testMode"); it != overrides.end()) {
    if (it->is_boolean()) {
      next.testMode = it->get<bool>();
      pointAddresses(next, next.testMode);
    } else {
      refuse("testMode", "expected true or false");
    }
  }

  for (const auto& [key, value] : overrides.items()) {
    if (key == "testMode") continue;
    const TextKey* text = nullptr;
    for (const TextKey& t : kTextKeys)
      if (key == t.name) text = &t;
    if (text) {
      if (value.is_string() && key == "gameLinkSharedString" && value.get_ref<const std::string&>().size() != 51) {
        refuse(key, "expected exactly 51 bytes");
      } else if (value.is_string() && key == "httpCaFile" && !value.get_ref<const std::string&>().empty() &&
                 !std::filesystem::path(value.get_ref<const std::string&>()).is_absolute()) {
        // A relative path would depend on where the game happens to be started.
        refuse(key, "expected an absolute path");
      } else if (value.is_string()) {
        next.*(text->field) = value.get<std::string>();
      } else {
        refuse(key, "expected a text");
      }
    } else if (std::find(std::begin(kBuildKeys), std::end(kBuildKeys), key) != std::end(kBuildKeys)) {
      refuse(key, "set by the build, not by a settings file");
    } else {
      refuse(key, "unknown key");
    }
  }

  refuse.finish();
  if (refuse.count() > 0) {
    consoleLine("settings: overrides not applied");
    return false;
  }
  config = std::move(next);
  return true;
}

bool loadOverrideFile(Config& config, const std::filesystem::path& file) {
  std::string text;
  // The size is checked before anything is parsed: a huge file can't cost memory or time.
  if (std::string error = eng::readRegularFile(file, kMaxSettingsFileBytes, text); !error.empty()) {
    consoleLine("settings: the settings file can't be used: " + error + "; nothing applied");
    return false;
  }
  // Parse without exceptions: a parse error's message quotes the file's text, which may be a key.
  std::optional<nlohmann::json> read = eng::readJson(text);
  if (!read) {
    consoleLine("settings: the settings file is not valid JSON or is nested too deep; nothing applied");
    return false;
  }
  return applyOverrides(config, *read);
}

}  // namespace game
