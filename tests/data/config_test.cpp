/*
 * Pins the game's settings record: the values fixed at build time, the form of its keys and
 * addresses, the switch between production and test servers, and the overrides laid over it from a
 * JSON object or a file. Tests start from makeConfig and compare with a freshly made record to see
 * what an override left alone. Overrides are taken as a whole or not at all, and a refusal names
 * the key or file on stdout without showing the value, which the tests check by capturing stdout.
 * TempFile gives the file tests a folder of their own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <string>

#include "data/config.h"

namespace fs = std::filesystem;
using game::Config;
using nlohmann::json;

namespace {

// `length` characters (any length when 0), each in `allowed`.
bool ofForm(const std::string& value, std::string_view allowed, size_t length) {
  // Empty text fails even when any length will do; the character search below would find nothing
  // wrong with it.
  if (value.empty() || (length && value.size() != length)) return false;
  return value.find_first_not_of(allowed) == std::string::npos;
}

constexpr std::string_view kDigits = "0123456789";
constexpr std::string_view kUpperDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::string_view kHex = "0123456789abcdef";
constexpr std::string_view kHostChars = "abcdefghijklmnopqrstuvwxyz0123456789.-";

// "scheme://host/path" split into its parts; empty parts when the text has another form.
struct Url { std::string scheme, host, path; };
Url parseUrl(const std::string& url) {
  const size_t sep = url.find("://");
  if (sep == std::string::npos) return {};
  const size_t slash = url.find('/', sep + 3);
  if (slash == std::string::npos) return {};
  return {url.substr(0, sep), url.substr(sep + 3, slash - sep - 3), url.substr(slash)};
}

// A file in a directory of its own, removed with it.
class TempFile {
 public:
  TempFile(const std::string& name, const std::string& content) {
    fs::path base = fs::path(TW_TEST_OUTPUT) / "tmp";
    fs::create_directories(base);
    // mkdtemp writes the final name over the six X's, so it needs a buffer that can be changed.
    std::string pattern = (base / "config-XXXXXX").string();
    if (char* made = ::mkdtemp(pattern.data())) dir_ = made;
    // The stream is a temporary and closes at the end of this statement, so the content is written
    // out before a test reads the file.
    std::ofstream(dir_ / name) << content;
    path_ = dir_ / name;
  }
  ~TempFile() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path dir_, path_;
};

}  // namespace

// A new version has to be entered here and in the checks that close the loop over refused
// overrides, which expect the same numbers.
TEST(Config, BuildTimeValues) {
  const Config c = game::makeConfig();
  EXPECT_EQ(c.version, "2.3");
  EXPECT_EQ(c.fullVersion, "2.3");
  EXPECT_EQ(c.serverVersion, 33);
  EXPECT_EQ(c.newItems.version, 4);
  EXPECT_EQ(c.newItems.number, 5);
  EXPECT_FALSE(c.tutorial);
  // Without an argument the mode comes from the build, so this holds for either kind of build.
  EXPECT_EQ(c.testMode, game::buildTestMode());
}

TEST(Config, KeysAndIdsHaveTheirDocumentedForms) {
  const Config c = game::makeConfig(false);
  // `value` is a reference into `c`, which therefore has to outlive the table. A length of 0 lets
  // any length except empty pass.
  struct Case { const char* key; const std::string& value; std::string_view allowed; size_t length; };
  const Case cases[] = {
      {"flurryAndroid", c.flurryAndroid, kUpperDigits, 20},
      {"flurryiOS", c.flurryiOS, kUpperDigits, 20},
      {"facebook", c.facebook, kDigits, 15},
      {"vungleiOS", c.vungleiOS, kDigits, 9},
      {"impactAndroid", c.impactAndroid, kDigits, 5},
      {"impactiOS", c.impactiOS, kDigits, 5},
      {"revmobAndroid", c.revmobAndroid, kHex, 24},
      {"revmobiOS", c.revmobiOS, kHex, 24},
      {"cbIdAndroid", c.cbIdAndroid, kHex, 24},
      {"cbIdOS", c.cbIdOS, kHex, 24},
      {"cbSignartureAndroid", c.cbSignartureAndroid, kHex, 40},
      {"cbSignartureOS", c.cbSignartureOS, kHex, 40},
      {"tcpSocial", c.tcpSocial, kHostChars, 0},
      {"vungleAndroid", c.vungleAndroid, kHostChars, 0},
  };
  for (const Case& k : cases) EXPECT_TRUE(ofForm(k.value, k.allowed, k.length)) << k.key;
  // kHostChars would also let a word without dots through; two dots ask for three parts, as in
  // "a.b.c".
  EXPECT_GE(std::count(c.vungleAndroid.begin(), c.vungleAndroid.end(), '.'), 2);  // reverse-domain form
}

TEST(Config, TestModeSwitchesTheThreeAddresses) {
  const Config prod = game::makeConfig(false);
  const Config test = game::makeConfig(true);
  EXPECT_FALSE(prod.testMode);
  EXPECT_TRUE(test.testMode);
  const Url account = parseUrl(prod.httpClient), status = parseUrl(prod.httpReserveClient);
  const Url testAccount = parseUrl(test.httpClient), testStatus = parseUrl(test.httpReserveClient);
  EXPECT_EQ(account.scheme, "https");
  EXPECT_EQ(account.path, "/userAPI.php");
  EXPECT_EQ(status.scheme, "http");
  EXPECT_EQ(status.path, "/status.html");
  EXPECT_EQ(testAccount.scheme, "https");
  EXPECT_EQ(testAccount.path, "/userAPI.php");
  EXPECT_EQ(testStatus.scheme, "https");
  EXPECT_EQ(testStatus.path, "/status.php");
  // All three point at the one test host, which is none of the production hosts.
  EXPECT_EQ(testAccount.host, test.tcpSocial);
  // tcpSocial is compared as a bare host, so this also fails if a test address gains a port, which
  // parseUrl leaves in the host.
  EXPECT_EQ(testStatus.host, test.tcpSocial);
  EXPECT_NE(test.tcpSocial, prod.tcpSocial);
  EXPECT_NE(account.host, test.tcpSocial);
  EXPECT_NE(status.host, test.tcpSocial);
  // Nothing else changes.
  EXPECT_EQ(test.facebook, prod.facebook);
  EXPECT_EQ(test.version, prod.version);
  EXPECT_EQ(test.cbSignartureOS, prod.cbSignartureOS);
}

TEST(Config, TutorialIsTheOneFlagWritableOnTheConstRecord) {
  const Config c = game::makeConfig(false);
  const Config& reader = c;
  // This compiles on a const record, so the field has to be declared mutable; `reader` is the same
  // object, not a copy, and must see the change.
  c.tutorial = true;
  EXPECT_TRUE(reader.tutorial);
}

TEST(Config, OverridesReplaceValues) {
  Config c = game::makeConfig(false);
  const json o = {{"tcpSocial", "127.0.0.1"},
                  {"httpClient", "https://127.0.0.1:8443/userAPI.php"},
                  {"facebook", "999999999999999"},
                  {"httpCaFile", "/etc/tarnwick/servers.pem"}};
  // Overrides that are accepted print nothing, so any output here is a fault.
  testing::internal::CaptureStdout();
  EXPECT_TRUE(game::applyOverrides(c, o));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(c.tcpSocial, "127.0.0.1");
  EXPECT_EQ(c.httpClient, "https://127.0.0.1:8443/userAPI.php");
  EXPECT_EQ(c.facebook, "999999999999999");
  EXPECT_EQ(c.httpCaFile, "/etc/tarnwick/servers.pem");
  EXPECT_EQ(c.httpReserveClient, game::makeConfig(false).httpReserveClient);
}

TEST(Config, TestModeOverrideRepointsAddressesButNamedAddressesWin) {
  Config c = game::makeConfig(false);
  // nlohmann::json walks object keys in sorted order, so "tcpSocial" comes before "testMode".
  // Applied simply key by key, the mode switch would overwrite "localhost" with the test host; the
  // named address has to win whatever the order.
  ASSERT_TRUE(game::applyOverrides(c, json{{"testMode", true}, {"tcpSocial", "localhost"}}));
  EXPECT_TRUE(c.testMode);
  EXPECT_EQ(c.tcpSocial, "localhost");
  EXPECT_EQ(c.httpReserveClient, game::makeConfig(true).httpReserveClient);
}

TEST(Config, BadOverridesAreRefusedByKeyWithoutTheirValues) {
  struct Case { const char* name; json overrides; const char* key; };
  const Case cases[] = {
      {"number as text", json{{"facebook", 123456789012345}}, "facebook"},
      {"unknown key", json{{"tcpSocail", "SECRET-host"}}, "tcpSocail"},
      {"flag", json{{"testMode", "SECRET-yes"}}, "testMode"},
      // A relative certificate file would depend on the folder the game is started from.
      {"relative CA file", json{{"httpCaFile", "SECRET/servers.pem"}}, "httpCaFile"},
      {"CA file as a number", json{{"httpCaFile", 7}}, "httpCaFile"},
      // What the build decides is not a deployment's to change, whatever the value.
      {"version", json{{"version", "SECRET-9.9"}}, "version"},
      {"fullVersion", json{{"fullVersion", "SECRET-9.9.1"}}, "fullVersion"},
      {"serverVersion", json{{"serverVersion", 30}}, "serverVersion"},
      {"newItems", json{{"newItems", {{"version", 6}}}}, "newItems"},
      {"tutorial", json{{"tutorial", true}}, "tutorial"},
  };
  for (const Case& c : cases) {
    Config config = game::makeConfig(false);
    json o = c.overrides;
    o["cbSignartureOS"] = "SECRET-SIGNATURE";  // a good key in the same object is not applied either
    testing::internal::CaptureStdout();
    EXPECT_FALSE(game::applyOverrides(config, o)) << c.name;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(std::string("\"") + c.key + "\""), std::string::npos) << c.name << ": " << out;
    // The marker stands in the refused text values and in the signature beside them, so one search
    // covers both.
    EXPECT_EQ(out.find("SECRET"), std::string::npos) << c.name << ": " << out;
    EXPECT_EQ(config.cbSignartureOS, game::makeConfig(false).cbSignartureOS) << c.name;
    EXPECT_EQ(config.serverVersion, 33) << c.name;
    EXPECT_EQ(config.version, "2.3") << c.name;
    EXPECT_EQ(config.newItems.version, 4) << c.name;
    EXPECT_FALSE(config.tutorial) << c.name;
  }
}

TEST(Config, ManyRefusedKeysAreNamedAFewTimesThenCounted) {
  json o = json::object();
  // A thousand unknown keys must not give a thousand lines: five are named and the other 1000 - 5
  // = 995 go into one count.
  for (int i = 0; i < 1000; ++i) o["unknown" + std::to_string(i)] = i;
  Config config = game::makeConfig(false);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(game::applyOverrides(config, o));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 5 + 2) << out;  // five named, the count, "not applied"
  EXPECT_NE(out.find("995 more keys refused"), std::string::npos) << out;
}

TEST(Config, OverrideFile) {
  {
    Config c = game::makeConfig(false);
    const TempFile file("ok.json", R"({"tcpSocial": "10.0.0.2", "impactiOS": "54321"})");
    EXPECT_TRUE(game::loadOverrideFile(c, file.path()));
    EXPECT_EQ(c.tcpSocial, "10.0.0.2");
    EXPECT_EQ(c.impactiOS, "54321");
  }
  struct Case { const char* name; std::string content; };
  // The first text holds an unquoted SECRET-ID, which a parser's own message could quote, so that
  // message can't simply be passed on. The nested one is 25 + 60000 + 1 = 60026 bytes, under the
  // 65536 cap, so its size is not what gets it refused.
  const Case bad[] = {
      {"not json", R"({"facebook": SECRET-ID})"},
      {"not an object", R"(["SECRET"])"},
      {"empty", ""},
      {"nested too deep", R"({"facebook":"SECRET","x":)" + std::string(30000, '[') + std::string(30000, ']') + "}"},
  };
  for (const Case& b : bad) {
    Config c = game::makeConfig(false);
    testing::internal::CaptureStdout();
    const TempFile file("bad.json", b.content);
    EXPECT_FALSE(game::loadOverrideFile(c, file.path())) << b.name;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << b.name << ": " << out;
    EXPECT_EQ(out.find("SECRET"), std::string::npos) << b.name << ": " << out;
    EXPECT_EQ(c.facebook, game::makeConfig(false).facebook);
  }
  Config c = game::makeConfig(false);
  testing::internal::CaptureStdout();
  // A file that is named but absent is a failure with a message, not a silent return to the built
  // values.
  EXPECT_FALSE(game::loadOverrideFile(c, fs::path(TW_TEST_OUTPUT) / "no-such-settings.json"));
  EXPECT_NE(testing::internal::GetCapturedStdout(), "");
}

TEST(Config, AnOverrideFileThatCantBeUsedIsNamedWithItsReason) {
  // The cap is on bytes before parsing: a file just over it is refused however simple.
  const std::string atCap = "{\"tcpSocial\": \"" + std::string(game::kMaxSettingsFileBytes - 17, 'h') + "\"}";
  // The text round the filler is 15 characters before and 2 after, the 17 taken off above, so the
  // file is exactly 65536 bytes. Another key there would need another number.
  ASSERT_EQ(atCap.size(), game::kMaxSettingsFileBytes);
  {
    Config c = game::makeConfig(false);
    const TempFile file("cap.json", atCap);
    EXPECT_TRUE(game::loadOverrideFile(c, file.path()));
  }
  struct Case { const char* name; std::string content; bool folder; const char* reason; };
  // One added space is still good JSON, so at 65537 bytes the size alone is the reason to refuse
  // it. The bracket text is 1048576 bytes and must be stopped by the cap too, before its nesting
  // matters.
  const Case cases[] = {
      {"over the cap", atCap + " ", false, "larger than 65536 bytes"},
      {"deep brackets", std::string(1 << 20, '['), false, "larger than 65536 bytes"},
      {"a folder", "", true, "a folder"},
  };
  for (const Case& k : cases) {
    const TempFile file("settings.json", k.content);
    fs::path target = file.path();
    if (k.folder) {
      // The folder is made beside the settings file, inside the temporary directory, so TempFile
      // removes it as well.
      target = file.path().parent_path() / "folder.json";
      fs::create_directory(target);
    }
    Config c = game::makeConfig(false);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(game::loadOverrideFile(c, target)) << k.name;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << k.name << ": " << out;
    EXPECT_NE(out.find(target.string()), std::string::npos) << k.name << ": " << out;
    EXPECT_NE(out.find(k.reason), std::string::npos) << k.name << ": " << out;
    EXPECT_EQ(c.tcpSocial, game::makeConfig(false).tcpSocial) << k.name;
  }
}
