/*
 * Builds Localized objects on small JSON fixtures and checks the language and font size they
 * settle on, then the texts they hand back. An object takes either a table loaded beforehand or a
 * path that its constructor loads itself. Tests on faulty fixtures wrap that constructor in a
 * stdout capture, because the trouble is reported while loading.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include "data/localized.h"

namespace fs = std::filesystem;
using game::Localized;

namespace {

fs::path fixture(const char* name) { return fs::path(TW_SOURCE_DIR) / "tests/data/fixtures" / name; }

// Counts newline characters, so a last line without one would not be counted.
int countLines(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

}  // namespace

// One table serves all the cases, so they differ just in the requested language. "zh-Hans" is
// taken as "zh", while "zh-Hant", "EN", an unknown code, an empty string and no value at all end
// at English with size 18.
TEST(Localized, LanguageChoiceAndFontSize) {
  const Localized::Table table = Localized::loadTable(fixture("localization_small.json"));
  struct Case { std::optional<std::string> ui; const char* language; int size; };
  const Case cases[] = {
      {"zh-Hans", "zh", 17}, {"zh", "zh", 17},   {"zh-Hant", "en", 18}, {"en", "en", 18},
      {"ja", "ja", 16},      {"ar", "ar", 15},   {"ko", "ko", 16},      {"es", "es", 14},
      {"fr", "fr", 15},      {"de", "de", 15},   {"pt", "en", 18},      {"", "en", 18},
      {"EN", "en", 18},      {std::nullopt, "en", 18},
  };
  for (const Case& c : cases) {
    const Localized l(table, c.ui);
    EXPECT_EQ(l.language(), c.language) << c.ui.value_or("(none)");
    EXPECT_EQ(l.getFontSize(), c.size) << c.ui.value_or("(none)");
  }
}

TEST(Localized, GetGivesTheTextOrTheKey) {
  const Localized fr(fixture("localization_small.json"), "fr");
  EXPECT_EQ(fr.get("PlayerDisconnected"), " déconnecté ! :(");
  EXPECT_EQ(fr.get("Could not connect to server"), "Could not connect to server");  // no row
  EXPECT_EQ(fr.get("OnlyEnglish"), "OnlyEnglish");  // the key, not the English text
  EXPECT_EQ(fr.get(""), "");  // even though the table has a row for ""
  const Localized zh(fixture("localization_small.json"), "zh-Hans");
  EXPECT_EQ(zh.get("1st"), "第1名");
  const Localized es(fixture("localization_small.json"), "es");
  EXPECT_EQ(es.get("1st"), " 1.º");  // leading blank kept
}

// The object stays usable after a failed load: "zh-Hans" is asked for, but the language falls back
// to "en" and a lookup returns its key.
TEST(Localized, UnusableTableLeavesKeysAsTheirOwnText) {
  const char* files[] = {"localization_truncated.json", "no-such-file.json"};
  for (const char* name : files) {
    testing::internal::CaptureStdout();
    const Localized l(fixture(name), "zh-Hans");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(countLines(out), 1) << name << ": " << out;
    EXPECT_EQ(l.language(), "en") << name;  // no `test` row
    EXPECT_EQ(l.get("PlayerDisconnected"), "PlayerDisconnected") << name;
  }
}

// A bad entry costs just its own language: "NumberText" still gives "cinq" in French, while
// English gets the key back.
TEST(Localized, EntriesThatAreNotTextsAreSkipped) {
  testing::internal::CaptureStdout();
  const Localized fr(fixture("localization_mixed.json"), "fr");
  EXPECT_EQ(countLines(testing::internal::GetCapturedStdout()), 1);
  EXPECT_EQ(fr.language(), "fr");
  EXPECT_EQ(fr.get("Good"), "Bon");
  EXPECT_EQ(fr.get("NotARow"), "NotARow");
  EXPECT_EQ(fr.get("NumberText"), "cinq");
  const Localized en(fixture("localization_mixed.json"), "en");
  EXPECT_EQ(en.get("NumberText"), "NumberText");
}
