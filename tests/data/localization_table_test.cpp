// Checks the shipped translation table assets/localization.json: every key the game asks for is there, every
// row has a text in each of the eight languages and nothing else, and the rows whose texts are fixed are exact.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

const char* const kTablePath = TW_SOURCE_DIR "/assets/localization.json";

const std::vector<std::string> kLanguages = {"en", "ja", "zh", "ar", "ko", "es", "fr", "de"};

// The keys the game looks up by name: UpperCamelCase words and whole English sentences.
const std::vector<std::string> kNamedKeys = {
    "1st", "2nd", "3rd", "4th", "AccountDevice", "AddFriend", "AddFriends", "AddInformation", "AlreadyOwnItem",
    "BoostDesc", "BoxDesc", "Buy", "Cancel", "CantAddYourself", "CantAffordItem", "Challenges", "Chat",
    "CheckEmail", "ConnectingToFaceBook", "ConnectTo", "CouldNotConnect", "CouldNotGetTop50", "CouldNotJoin",
    "CreatingGame", "Credits", "Customize", "Deaths", "DidNotMove", "Disconnected", "Email", "EmailTooShort",
    "EndingGameOtherPlayersLeft", "EnterEmail", "EnterPassword", "EnterUsername", "Error", "ErrorCantBuyItem",
    "ErrorNoPlayers", "ErrorServerBusy", "ErrorServerIsDown", "ErrorTryLater", "FacebookCanLogIn",
    "FacebookCouldNotLogin", "FacebookNoInformation", "ForgotPassword", "Friends", "GameClosed", "GameFull",
    "GameInvites", "GameNotAvailable", "Games", "GameStarting", "Go", "GotMoreCoins", "HeartDesc", "HostLeft",
    "InGame", "InviteFriends", "Join", "JumpBoostDesc", "JumpButton", "Kills", "LightningDesc", "Loading",
    "LoadingGame", "LoggingOut", "Login", "LogOut", "LostConnection", "MagnetDesc", "MainMenu", "Maps",
    "MustWatchWholeVideo", "NetworkError", "NewChallenges", "NewerVersion", "NinjaSwordDesc", "No",
    "NotConnected", "NotEnoughCoins", "NoVideoAvailable", "OK", "Ok", "OKCool", "OldVersion", "Password",
    "PlayerDisconnected", "PlayMenu", "PlayWithFriends", "PlayWithRandomPeople", "PleaseEnterEmail",
    "PleaseUpdateApp", "PowerUpButton", "PowerUps", "Practice", "QuickPlay", "Quit", "QuitGame",
    "QuitGameWithWarning", "Rating", "Register", "Results", "Save", "SawbladeDesc", "Searching",
    "SearchingForGame", "Send", "ServerMessage", "ShieldDesc", "SpecialThanks", "SponsoredVideo", "Start",
    "StartToBegin", "Suicides", "TarnwickGame", "TrapDesc", "Tutorial", "Use", "Username", "UsernameTooShort",
    "ValidCharacterMessage", "ValidUsernameAndPassword", "Vote", "WaitingForPlayers", "Wins", "Yes",
    "YouSuspended",
};

// Sentence keys double as their own English text.
const std::vector<std::string> kSentenceKeys = {
    "Add friend",
    "Already friends",
    "Can't add yourself",
    "Connected with Facebook",
    "Friend request sent",
    "No connection",
    "This user doesn't exist. Please contact us",
    "Trying to reconnect",
    "User doesn't exist",
    "You have lost the connection. Press the ok button to return to the menu.",
    "You have to login to see your own stats",
};

struct FixedText {
  const char* key;
  const char* language;
  const char* text;
};

// Rows whose texts are fixed, leading blanks included (callers append "PlayerDisconnected" to a user name).
const FixedText kFixedTexts[] = {
    {"PlayerDisconnected", "en", " disconnected! :("},
    {"PlayerDisconnected", "ja", " 接続は解除されました! :("},
    {"PlayerDisconnected", "zh", " 已断开连接！:("},
    {"PlayerDisconnected", "ar", " انقطع الاتصال! :("},
    {"PlayerDisconnected", "ko", " 연결이 끊어졌어요 ㅜㅠ"},
    {"PlayerDisconnected", "es", " ¡desconectado! :("},
    {"PlayerDisconnected", "fr", " déconnecté ! :("},
    {"PlayerDisconnected", "de", " Verbindung getrennt! :("},
    {"1st", "en", "1st"},
    {"1st", "ja", "1位"},
    {"1st", "zh", "第1名"},
    {"1st", "ar", "الأول"},
    {"1st", "ko", "1등"},
    {"1st", "es", " 1.º"},
    {"1st", "fr", "1er"},
    {"1st", "de", "1"},
};

std::vector<std::string> allKeys() {
  std::vector<std::string> keys = kNamedKeys;
  keys.insert(keys.end(), kSentenceKeys.begin(), kSentenceKeys.end());
  for (int i = 1; i <= 36; ++i) keys.push_back("TD" + std::to_string(i));
  keys.push_back("test");
  return keys;
}

class LocalizationTable : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    std::ifstream in(kTablePath, std::ios::binary);
    ASSERT_TRUE(in) << "cannot open " << kTablePath;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The parser rejects malformed UTF-8, so a table that parses holds valid UTF-8 only.
    try {
      table_ = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
      FAIL() << kTablePath << " does not parse: " << e.what();
    }
  }

  static std::string text(const std::string& key, const std::string& language) {
    return table_.at(key).at(language).get<std::string>();
  }

  static inline nlohmann::json table_;
};

TEST_F(LocalizationTable, IsAnObjectOfRowObjects) {
  ASSERT_TRUE(table_.is_object());
  for (const auto& [key, row] : table_.items()) EXPECT_TRUE(row.is_object()) << "row " << key;
  // Guards the claim above: malformed UTF-8 is a parse error, not a silently accepted text.
  EXPECT_THROW(
      {
        const auto bad = nlohmann::json::parse("{\"k\": {\"en\": \"\xC3\x28\"}}");
        (void)bad;
      },
      nlohmann::json::parse_error);
}

TEST_F(LocalizationTable, HoldsEveryKeyTheGameLooksUp) {
  const std::vector<std::string> keys = allKeys();
  EXPECT_EQ(kNamedKeys.size() + kSentenceKeys.size(), 138u);
  EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), keys.size()) << "duplicate key in the list";
  for (const std::string& key : keys) EXPECT_TRUE(table_.contains(key)) << "missing row " << key;
}

TEST_F(LocalizationTable, EveryRowHasANonEmptyTextInExactlyTheEightLanguages) {
  const std::set<std::string> expected(kLanguages.begin(), kLanguages.end());
  for (const auto& [key, row] : table_.items()) {
    if (!row.is_object()) continue;  // reported by IsAnObjectOfRowObjects
    std::set<std::string> present;
    for (const auto& [language, value] : row.items()) {
      present.insert(language);
      ASSERT_TRUE(value.is_string()) << key << "/" << language << " is not a text";
      EXPECT_FALSE(value.get<std::string>().empty()) << key << "/" << language << " is empty";
    }
    EXPECT_EQ(present, expected) << "languages of row " << key;
  }
}

TEST_F(LocalizationTable, FixedRowsAreExact) {
  for (const FixedText& fixed : kFixedTexts) {
    ASSERT_TRUE(table_.contains(fixed.key) && table_[fixed.key].contains(fixed.language))
        << fixed.key << "/" << fixed.language;
    EXPECT_EQ(text(fixed.key, fixed.language), fixed.text) << fixed.key << "/" << fixed.language;
  }
}

TEST_F(LocalizationTable, SentenceKeysAreTheirOwnEnglishText) {
  for (const std::string& key : kSentenceKeys) {
    ASSERT_TRUE(table_.contains(key)) << key;
    EXPECT_EQ(text(key, "en"), key);
  }
}

// The practice countdown shows the image of its start text; only "GO!" has one, so every language must use it.
TEST_F(LocalizationTable, GoIsTheCountdownImageTextInEveryLanguage) {
  ASSERT_TRUE(table_.contains("Go"));
  for (const std::string& language : kLanguages) EXPECT_EQ(text("Go", language), "GO!") << language;
}

// These texts are followed directly by a number or a name, with nothing added in between, so each carries its
// own separator at the end.
TEST_F(LocalizationTable, PrefixTextsEndWithASeparator) {
  const char* const prefixKeys[] = {"Games", "Wins", "Kills", "Deaths", "Suicides", "Rating", "GameStarting", "Join"};
  const std::string fullWidthColon = "\xEF\xBC\x9A";  // U+FF1A
  for (const char* key : prefixKeys) {
    ASSERT_TRUE(table_.contains(key)) << key;
    for (const std::string& language : kLanguages) {
      const std::string t = text(key, language);
      const bool separated = (!t.empty() && t.back() == ' ') ||
                             (t.size() >= fullWidthColon.size() &&
                              t.compare(t.size() - fullWidthColon.size(), fullWidthColon.size(), fullWidthColon) == 0);
      EXPECT_TRUE(separated) << key << "/" << language << ": \"" << t << "\"";
    }
  }
}

}  // namespace
