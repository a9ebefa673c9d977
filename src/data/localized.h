#pragma once
// The localization service `localized`: picks the app's language once, when it is made, then gives
// the text of a key in that language and the language's base font size.
//
// The translation table is a JSON file {key: {language: text}}. A missing or invalid file prints
// one console line and leaves the table empty, so every key shows as itself.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace game {

class Localized {
 public:
  using Table = std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>>;

  // `uiLanguage` is the code the platform reports for its user interface ("en", "zh-Hans", ...),
  // or nothing. "zh-Hans" counts as "zh"; a code the table's `test` row has no text for gives "en".
  Localized(const std::filesystem::path& tableFile, std::optional<std::string> uiLanguage);
  Localized(Table table, std::optional<std::string> uiLanguage);

  // Reads a table file; on failure prints one console line and gives an empty table.
  static Table loadTable(const std::filesystem::path& file);

  const std::string& language() const { return language_; }
  // Whether the code asked for is one of the table's languages (false when none was asked for, or
  // when the rule fell back to "en" because the table doesn't know it).
  bool knowsUiLanguage() const { return knowsUiLanguage_; }

  // The key's text in the current language; the key itself when the table has no text for it.
  std::string get(std::string_view key) const;

  // The base font size of the current language; 18 for a language without one.
  int getFontSize() const;

  static int fontSizeOf(std::string_view language);

 private:
  static std::string chooseLanguage(const Table& table, const std::optional<std::string>& uiLanguage);
  // The table's code for the language asked for; nothing when none was asked or the table lacks it.
  static std::optional<std::string> tableLanguage(const Table& table, const std::optional<std::string>& uiLanguage);

  Table table_;
  std::string language_;
  bool knowsUiLanguage_ = false;
};

}  // namespace game
