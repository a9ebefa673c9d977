/*
 * Checks the configuration record from the values it is built with to the overrides laid over it.
 * Each test starts from a fresh makeConfig, mostly with the test mode given explicitly so the
 * result doesn't depend on the build. Overrides then come as a JSON object or through a file, and
 * the record is compared with another fresh one to see what changed. A refused override must leave
 * the checked values as they were and name the problem on stdout without repeating the value it
 * was given, so the tests capture stdout around the call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "app/config.h"

namespace fs = std::filesystem;
using game::Config;
using nlohmann::json;

namespace {

// The whole value has to fit the pattern, so one extra character at either end fails.
bool matches(const std::string& value, const char* pattern) { return std::regex_match(value, std::regex(pattern)); }

std::string hostOf(const std::string& url) {
  std::smatch m;
  if (std::regex_match(url, m, std::regex(R"(https?://([^/]+)/.*)"))) return m[1];
  return "";
}

fs::path tempFile(const std::string& name, const std::string& content) {
  fs::path dir = fs::path(TW_TEST_OUTPUT) / "tmp";
  fs::create_directories(dir);
  std::string pattern = (dir / "config-XXXXXX").string();
  // mkdtemp writes the unique name into the buffer it is given, so the pattern must be a writable
  // string. Each call gets its own folder, and files with the same name never meet.
  fs::path made = ::mkdtemp(pattern.data());
  // The stream is a temporary, closed at the end of this statement, so the content is on disk
  // before the path is returned.
  std::ofstream(made / name) << content;
  return made / name;
}

}  // namespace

TEST(Config, BuildTimeValues) {
  const Config c = game::makeConfig();
  EXPECT_EQ(c.version, "2.3");
  EXPECT_EQ(c.fullVersion, "2.3");
  EXPECT_EQ(c.serverVersion, 33);
  EXPECT_EQ(c.newItems.version, 4);
  EXPECT_EQ(c.newItems.number, 5);
  EXPECT_FALSE(c.tutorial);
  EXPECT_EQ(c.testMode, game::buildTestMode());
}

TEST(Config, KeysAndIdsHaveTheirDocumentedForms) {
  const Config c = game::makeConfig(false);
  // The value is a reference into the record, which has to outlive the table.
  struct Case { const char* key; const std::string& value; const char* pattern; };
  const Case cases[] = {
      {"flurryAndroid", c.flurryAndroid, "[A-Z0-9]{20}"},
      {"flurryiOS", c.flurryiOS, "[A-Z0-9]{20}"},
      {"facebook", c.facebook, "[0-9]{15}"},
      {"vungleAndroid", c.vungleAndroid, R"([a-z][a-z0-9]*(\.[a-z][a-z0-9]*){2,})"},
      {"vungleiOS", c.vungleiOS, "[0-9]{9}"},
      {"impactAndroid", c.impactAndroid, "[0-9]{5}"},
      {"impactiOS", c.impactiOS, "[0-9]{5}"},
      {"revmobAndroid", c.revmobAndroid, "[0-9a-f]{24}"},
      {"revmobiOS", c.revmobiOS, "[0-9a-f]{24}"},
      {"cbIdAndroid", c.cbIdAndroid, "[0-9a-f]{24}"},
      {"cbIdOS", c.cbIdOS, "[0-9a-f]{24}"},
      {"cbSignartureAndroid", c.cbSignartureAndroid, "[0-9a-f]{40}"},
      {"cbSignartureOS", c.cbSignartureOS, "[0-9a-f]{40}"},
      {"tcpSocial", c.tcpSocial, R"([a-z0-9-]+(\.[a-z0-9-]+)+)"},
  };
  // Only the key's name is printed on a failure, which keeps the ids themselves out of the test
  // log.
  for (const Case& k : cases) EXPECT_TRUE(matches(k.value, k.pattern)) << k.key;
}

TEST(Config, TestModeSwitchesTheThreeAddresses) {
  const Config prod = game::makeConfig(false);
  const Config test = game::makeConfig(true);
  EXPECT_FALSE(prod.testMode);
  EXPECT_TRUE(test.testMode);
  EXPECT_TRUE(matches(prod.httpClient, R"(https://[^/]+/userAPI\.php)"));
  EXPECT_TRUE(matches(prod.httpReserveClient, R"(http://[^/]+/status\.html)"));
  EXPECT_TRUE(matches(test.httpClient, R"(https://[^/]+/userAPI\.php)"));
  EXPECT_TRUE(matches(test.httpReserveClient, R"(https://[^/]+/status\.php)"));
  // All three point at the one test host, which is none of the production hosts.
  EXPECT_EQ(hostOf(test.httpClient), test.tcpSocial);
  EXPECT_EQ(hostOf(test.httpReserveClient), test.tcpSocial);
  EXPECT_NE(test.tcpSocial, prod.tcpSocial);
  EXPECT_NE(hostOf(prod.httpClient), test.tcpSocial);
  // Nothing else changes.
  EXPECT_EQ(test.facebook, prod.facebook);
  EXPECT_EQ(test.version, prod.version);
  EXPECT_EQ(test.cbSignartureOS, prod.cbSignartureOS);
}

TEST(Config, TutorialIsTheOneFlagWritableOnTheConstRecord) {
  const Config c = game::makeConfig(false);
  const Config& reader = c;
  // This compiles on a const record only because the field is mutable. Dropping that would break
  // the build here before any check runs.
  c.tutorial = true;
  EXPECT_TRUE(reader.tutorial);
}

TEST(Config, OverridesReplaceValues) {
  Config c = game::makeConfig(false);
  const json o = {{"tcpSocial", "127.0.0.1"},
                  {"httpClient", "https://127.0.0.1:8443/userAPI.php"},
                  {"facebook", "999999999999999"},
                  {"serverVersion", 30},
                  {"newItems", {{"version", 6}}}};
  testing::internal::CaptureStdout();
  EXPECT_TRUE(game::applyOverrides(c, o));
  // Accepted overrides are silent; output is kept for refusals.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(c.tcpSocial, "127.0.0.1");
  EXPECT_EQ(c.httpClient, "https://127.0.0.1:8443/userAPI.php");
  EXPECT_EQ(c.facebook, "999999999999999");
  EXPECT_EQ(c.serverVersion, 30);
  EXPECT_EQ(c.newItems.version, 6);
  // Nested objects are merged field by field: naming the version leaves the number at its built-in
  // 5.
  EXPECT_EQ(c.newItems.number, 5);
  EXPECT_EQ(c.httpReserveClient, game::makeConfig(false).httpReserveClient);
}

TEST(Config, TestModeOverrideRepointsAddressesButNamedAddressesWin) {
  Config c = game::makeConfig(false);
  // The JSON object keeps its keys sorted, so "tcpSocial" comes before "testMode". Applied in that
  // order, the test mode would overwrite "localhost"; the mode therefore has to take effect before
  // the named addresses.
  ASSERT_TRUE(game::applyOverrides(c, json{{"testMode", true}, {"tcpSocial", "localhost"}}));
  EXPECT_TRUE(c.testMode);
  EXPECT_EQ(c.tcpSocial, "localhost");
  EXPECT_EQ(c.httpReserveClient, game::makeConfig(true).httpReserveClient);
}

TEST(Config, BadOverridesAreRefusedByKeyWithoutTheirValues) {
  struct Case { const char* name; json overrides; const char* key; };
  const Case cases[] = {
      {"text as number", json{{"serverVersion", "SECRET33"}}, "serverVersion"},
      {"fraction", json{{"serverVersion", 33.5}}, "serverVersion"},
      {"number as text", json{{"facebook", 123456789012345}}, "facebook"},
      {"unknown key", json{{"tcpSocail", "SECRET-host"}}, "tcpSocail"},
      {"bad nested", json{{"newItems", {{"version", "SECRET"}}}}, "newItems.version"},
      {"unknown nested", json{{"newItems", {{"count", 1}}}}, "newItems.count"},
      {"not an object", json{{"newItems", 4}}, "newItems"},
      {"flag", json{{"testMode", "SECRET-yes"}}, "testMode"},
      {"tutorial", json{{"tutorial", 1}}, "tutorial"},
  };
  for (const Case& c : cases) {
    Config config = game::makeConfig(false);
    json o = c.overrides;
    // This key sorts ahead of the bad one in each case, so applying keys while checking them would
    // already have stored it. The whole object has to be checked first.
    o["cbSignartureOS"] = "SECRET-SIGNATURE";  // a good key in the same object is not applied either
    testing::internal::CaptureStdout();
    EXPECT_FALSE(game::applyOverrides(config, o)) << c.name;
    const std::string out = testing::internal::GetCapturedStdout();
    // The key is looked for in quotes, with nested keys written as a dotted path such as
    // "newItems.version".
    EXPECT_NE(out.find(std::string("\"") + c.key + "\""), std::string::npos) << c.name << ": " << out;
    // The offending texts carry this marker, so finding it means a value leaked into the message.
    EXPECT_EQ(out.find("SECRET"), std::string::npos) << c.name << ": " << out;
    EXPECT_EQ(config.cbSignartureOS, game::makeConfig(false).cbSignartureOS) << c.name;
    // A bad number is refused outright: 33.5 is not cut to an integer and text is not read as one.
    EXPECT_EQ(config.serverVersion, 33) << c.name;
  }
}

TEST(Config, OverrideFile) {
  {
    Config c = game::makeConfig(false);
    EXPECT_TRUE(game::loadOverrideFile(c, tempFile("ok.json", R"({"tcpSocial": "10.0.0.2", "impactiOS": "54321"})")));
    EXPECT_EQ(c.tcpSocial, "10.0.0.2");
    EXPECT_EQ(c.impactiOS, "54321");
  }
  struct Case { const char* name; std::string content; };
  const Case bad[] = {
      {"not json", R"({"facebook": SECRET-ID})"},
      {"not an object", R"(["SECRET"])"},
      {"empty", ""},
  };
  for (const Case& b : bad) {
    Config c = game::makeConfig(false);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(game::loadOverrideFile(c, tempFile("bad.json", b.content))) << b.name;
    const std::string out = testing::internal::GetCapturedStdout();
    // One line per refused file. A JSON parser's own message can quote the text it stopped at, so
    // passing it on could print part of a key.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << b.name << ": " << out;
    EXPECT_EQ(out.find("SECRET"), std::string::npos) << b.name << ": " << out;
    EXPECT_EQ(c.facebook, game::makeConfig(false).facebook);
  }
  Config c = game::makeConfig(false);
  testing::internal::CaptureStdout();
  // A path with no file behind it is a refusal with a message, not an empty set of overrides.
  EXPECT_FALSE(game::loadOverrideFile(c, fs::path(TW_TEST_OUTPUT) / "no-such-settings.json"));
  EXPECT_NE(testing::internal::GetCapturedStdout(), "");
}
