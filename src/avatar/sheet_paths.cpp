/*
 * Works out which kind of sheet a name stands for and builds its data and image paths from that
 * kind. Both path functions go through `parse`, which checks the characters first and then tries
 * the name patterns in turn, yielding the kind and, where there is one, the animal key. A name
 * that matches nothing becomes `Kind::None` and an empty path. No state is kept between calls.
 */
#include "avatar/sheet_paths.h"

#include <array>
#include <utility>

namespace game {

namespace {

enum class Kind { None, Body, Head, Feet, Effect, PowerUp, Hat, Boots, Item };

// `key` is a view into the name given to `parse`, so it must not outlive that name.
struct Parsed {
  Kind kind = Kind::None;
  std::string_view key;  // animal key for the animal kinds and hats
};

// The power-up sheets: data name and fixed image path.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kPowerUps{{
    {"armorSprite", "images/game/powerup/armor/sprite.png"},
    {"bounceTrapSprite", "images/game/powerup/bounceTrap/sprite.png"},
    {"lightningBoltSprite", "images/game/powerup/lightning/lightningBoltSprite.png"},
    {"trapSprite", "images/game/powerup/trap/sprite.png"},
    {"shieldSprite", "images/game/powerup/shield/sprite.png"},
    {"magnetUseSprite", "images/game/powerup/magnet/useSprite.png"},
    {"magnetHitSprite", "images/game/powerup/magnet/hitSprite.png"},
}};

bool isLower(char c) { return c >= 'a' && c <= 'z'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isAnimalKey(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!isLower(c)) return false;
  return true;
}

// A number of one or more digits without a leading zero.
bool isNumber(std::string_view s) {
  if (s.empty() || s.front() == '0') return false;
  for (char c : s)
    if (!isDigit(c)) return false;
  return true;
}

// The strict `>` refuses a name that is only the suffix: "BodySprite" alone has no animal key in
// front and doesn't count.
bool endsWith(std::string_view s, std::string_view suffix) {
  return s.size() > suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// "<prefix><N>Sprite": true when the middle is a number.
bool isNumbered(std::string_view s, std::string_view prefix) {
  constexpr std::string_view kSprite = "Sprite";
  // The length test comes first so that prefix and suffix can't overlap and at least one character
  // is left between them. "item12Sprite" has 12 characters; less 4 and 6, the 2 left are "12".
  if (s.size() <= prefix.size() + kSprite.size() || s.substr(0, prefix.size()) != prefix ||
      !endsWith(s, kSprite))
    return false;
  return isNumber(s.substr(prefix.size(), s.size() - prefix.size() - kSprite.size()));
}

Parsed parse(std::string_view name) {
  if (!isValidSheetName(name)) return {};
  for (const auto& entry : kPowerUps)
    if (entry.first == name) return {Kind::PowerUp, {}};
  if (isNumbered(name, "boots")) return {Kind::Boots, {}};
  if (isNumbered(name, "item")) return {Kind::Item, {}};
  constexpr std::array<std::pair<std::string_view, Kind>, 4> kParts{{
      {"BodySprite", Kind::Body},
      {"HeadSprite", Kind::Head},
      {"EffectSprite", Kind::Effect},
      {"Feet", Kind::Feet},
  }};
  for (const auto& [suffix, kind] : kParts) {
    if (endsWith(name, suffix)) {
      std::string_view key = name.substr(0, name.size() - suffix.size());
      // A matching suffix settles the matter: "fox1Feet" leaves the key "fox1", which has a digit,
      // so the name is refused without trying the hat pattern.
      return isAnimalKey(key) ? Parsed{kind, key} : Parsed{};
    }
  }
  // "<key>hat<N>Sprite": the key is the lower-case run before the last "hat".
  constexpr std::string_view kSprite = "Sprite";
  if (!endsWith(name, kSprite)) return {};
  std::string_view stem = name.substr(0, name.size() - kSprite.size());
  size_t digits = stem.size();
  while (digits > 0 && isDigit(stem[digits - 1])) --digits;
  // For "foxhat12Sprite" the stem is "foxhat12" and `digits` stops at 6, giving the number "12",
  // the head "foxhat" and the key "fox". "foxhatSprite" fails here for want of a number,
  // "foxhat01Sprite" for its leading zero.
  if (!isNumber(stem.substr(digits))) return {};
  std::string_view head = stem.substr(0, digits);
  if (!endsWith(head, "hat")) return {};
  std::string_view key = head.substr(0, head.size() - 3);
  return isAnimalKey(key) ? Parsed{Kind::Hat, key} : Parsed{};
}

}  // namespace

// Slashes, dots and spaces are refused, so a name that passes can't add a folder or an extension
// of its own to the paths built from it.
bool isValidSheetName(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name)
    if (!(isLower(c) || isDigit(c) || (c >= 'A' && c <= 'Z'))) return false;
  return true;
}

std::string sheetDataPath(std::string_view name) {
  const Parsed p = parse(name);
  std::string_view folder;
  switch (p.kind) {
    case Kind::Body:
    case Kind::Head:
    case Kind::Feet: folder = "avatar"; break;
    case Kind::Effect:
    case Kind::PowerUp: folder = "effects"; break;
    case Kind::Hat: folder = "hats"; break;
    case Kind::Boots: folder = "boots"; break;
    case Kind::Item: folder = "items"; break;
    case Kind::None: return {};
  }
  return "sheets/" + std::string(folder) + "/" + std::string(name) + ".json";
}

// A bare head and a head with a hat both go by the animal's key: "foxHeadSprite" gives
// "images/game/accessory/hat/fox/foxHeadSprite.png".
std::string sheetImagePath(std::string_view name) {
  const Parsed p = parse(name);
  const std::string file = std::string(name) + ".png";
  switch (p.kind) {
    case Kind::Body:
    case Kind::Effect: return "images/game/avatar/" + file;
    case Kind::Head:
    case Kind::Hat: return "images/game/accessory/hat/" + std::string(p.key) + "/" + file;
    case Kind::Feet:
    case Kind::Boots: return "images/game/accessory/boots/" + file;
    case Kind::Item: return "images/game/accessory/item/" + file;
    case Kind::PowerUp:
      // `parse` reports only that the name is a power-up, not which one, so the table is searched
      // again for its image.
      for (const auto& entry : kPowerUps)
        if (entry.first == name) return std::string(entry.second);
      return {};
    case Kind::None: return {};
  }
  return {};
}

}  // namespace game
