/*
 * Turns a JSON translation table into text lookups in one language that is fixed at construction.
 * loadTable reads the rows, tableLanguage decides whether the requested code is usable, and
 * chooseLanguage adds the "en" fallback. Both constructors end in the one taking a Table; get and
 * getFontSize afterwards only read what it set.
 */
#include "data/localized.h"

#include "engine/core/json_reader.h"
#include "data/console.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

namespace game {

namespace {

struct FontSize {
  const char* language;
  int size;
};
constexpr FontSize kFontSizes[] = {{"en", 18}, {"ja", 16}, {"zh", 17}, {"ar", 15},
                                   {"ko", 16}, {"es", 14}, {"fr", 15}, {"de", 15}};

}  // namespace

Localized::Localized(const std::filesystem::path& tableFile, std::optional<std::string> uiLanguage)
    : Localized(loadTable(tableFile), std::move(uiLanguage)) {}

// table_ is declared before language_ in the class, so it is already filled when chooseLanguage
// reads it; the parameter `table` has been moved from by then.
Localized::Localized(Table table, std::optional<std::string> uiLanguage)
    : table_(std::move(table)), language_(chooseLanguage(table_, uiLanguage)) {
  knowsUiLanguage_ = tableLanguage(table_, uiLanguage).has_value();
}

Localized::Table Localized::loadTable(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    consoleLine("localization: cannot read " + file.string() + "; texts show as their keys");
    return {};
  }
  std::stringstream buffer;
  buffer << in.rdbuf();
  // When readJson gives nothing, the JSON null put in its place fails the object check below, so
  // both cases end in an empty table.
  const nlohmann::json parsed = eng::readJson(buffer.str()).value_or(nlohmann::json());
  if (!parsed.is_object()) {
    consoleLine("localization: " + file.string() + " is not a JSON object of rows; texts show as their keys");
    return {};
  }
  Table table;
  std::size_t skipped = 0;
  for (const auto& [key, row] : parsed.items()) {
    if (!row.is_object()) {
      ++skipped;
      continue;
    }
    auto& texts = table[key];
    for (const auto& [language, text] : row.items()) {
      if (text.is_string()) {
        texts[language] = text.get<std::string>();
      } else {
        ++skipped;
      }
    }
  }
  if (skipped) {
    consoleLine("localization: skipped " + std::to_string(skipped) + " entries of " + file.string() +
                " that are not texts");
  }
  return table;
}

std::optional<std::string> Localized::tableLanguage(const Table& table, const std::optional<std::string>& uiLanguage) {
  if (!uiLanguage) return std::nullopt;
  std::string code = *uiLanguage == "zh-Hans" ? std::string("zh") : *uiLanguage;
  // The `test` row serves as the list of languages and the code must match exactly: "en-US" is
  // unknown unless that row has it.
  auto test = table.find("test");
  if (test == table.end() || !test->second.contains(code)) return std::nullopt;
  return code;
}

std::string Localized::chooseLanguage(const Table& table, const std::optional<std::string>& uiLanguage) {
  return tableLanguage(table, uiLanguage).value_or("en");
}

std::string Localized::get(std::string_view key) const {
  if (key.empty()) return {};
  auto row = table_.find(key);
  if (row == table_.end()) return std::string(key);
  auto text = row->second.find(language_);
  // A text missing in this language is not looked up in "en". An empty text counts as present and
  // comes back empty.
  if (text == row->second.end()) return std::string(key);
  return text->second;
}

int Localized::fontSizeOf(std::string_view language) {
  for (const FontSize& f : kFontSizes) {
    if (language == f.language) return f.size;
  }
  return 18;
}

int Localized::getFontSize() const { return fontSizeOf(language_); }

}  // namespace game
