/*
 * Reads a sheet's frame records from JSON, checks them and builds engine sheets from them. Text
 * goes from the asset file through the parser to `readFrame`, which checks the fields and then
 * hands the filled frame to `validateFrame`; the first fault ends the read with an error text.
 * `SheetLoader` sits on top and turns such faults into a placeholder, and short data into padded
 * data. The set of names already reported is the only state it changes.
 */
#include "avatar/sprite_sheet_data.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/core/json_reader.h"
#include "avatar/sheet_paths.h"

namespace game {

namespace {

using nlohmann::json;

// The placeholder's frame: one visible box, untrimmed.
constexpr int kPlaceholderBox = 100;

// Reads a whole number 0..2047 from `j[key]`; an error text when it isn't one.
std::string readValue(const json& j, const char* key, int& out) {
  auto it = j.find(key);
  if (it == j.end()) return std::string("missing \"") + key + "\"";
  if (!it->is_number()) return std::string("\"") + key + "\" is not a number";
  // Read as a double so that 12.0 passes as 12 while 12.5 is refused. The range is tested before
  // the cast, because converting a double too large for an int is undefined. `out` is written only
  // on success.
  const double v = it->get<double>();
  if (!std::isfinite(v) || v != std::floor(v)) return std::string("\"") + key + "\" is not whole";
  if (v < 0 || v > kMaxSheetValue) return std::string("\"") + key + "\" is outside 0 to 2047";
  out = static_cast<int>(v);
  return {};
}

// A field name from the file, safe to print: letters, digits and '_' only, and not too long.
std::string printableField(const std::string& name) {
  // The cast to unsigned char is needed because `std::isalnum` is undefined for negative values,
  // which bytes of non-ASCII text can be.
  std::string out;
  for (char c : name.substr(0, 32)) out.push_back(std::isalnum(static_cast<unsigned char>(c)) || c == '_' ? c : '?');
  return name.size() > 32 ? out + "..." : out;
}

// The record's fields exactly: the first one missing is named, else the first one too many.
std::string onlyKeys(const json& j, std::initializer_list<const char*> keys, const char* what) {
  if (!j.is_object()) return std::string(what) + " is not an object";
  for (const char* k : keys)
    if (!j.contains(k)) return std::string(what) + " lacks \"" + k + "\"";
  for (const auto& item : j.items()) {
    const std::string& name = item.key();
    if (std::none_of(keys.begin(), keys.end(), [&](const char* k) { return name == k; }))
      return std::string(what) + " has a field the record lacks: \"" + printableField(name) + "\"";
  }
  return {};
}

std::string readRect(const json& j, const char* key, SheetRect& r) {
  auto it = j.find(key);
  if (it == j.end()) return std::string("missing \"") + key + "\"";
  // Also establishes that the value is an object with all four fields before they are read.
  if (auto e = onlyKeys(*it, {"x", "y", "width", "height"}, key); !e.empty()) return e;
  for (auto [k, v] : {std::pair{"x", &r.x}, {"y", &r.y}, {"width", &r.width}, {"height", &r.height}})
    if (auto e = readValue(*it, k, *v); !e.empty()) return std::string(key) + ": " + e;
  return {};
}

std::string readFrame(const json& j, SheetFrame& f) {
  // Must come before the lookups below: `operator[]` on a const JSON object is undefined for a key
  // that isn't there.
  if (auto e = onlyKeys(j, {"name", "spriteColorRect", "textureRect", "spriteSourceSize", "spriteTrimmed",
                            "textureRotated"},
                        "frame");
      !e.empty())
    return e;
  if (!j["name"].is_string()) return "\"name\" is not text";
  f.name = j["name"].get<std::string>();
  if (auto e = readRect(j, "spriteColorRect", f.spriteColorRect); !e.empty()) return e;
  if (auto e = readRect(j, "textureRect", f.textureRect); !e.empty()) return e;
  const json& box = j["spriteSourceSize"];
  if (auto e = onlyKeys(box, {"width", "height"}, "spriteSourceSize"); !e.empty()) return e;
  if (auto e = readValue(box, "width", f.spriteSourceSize.width); !e.empty()) return "spriteSourceSize: " + e;
  if (auto e = readValue(box, "height", f.spriteSourceSize.height); !e.empty()) return "spriteSourceSize: " + e;
  if (!j["spriteTrimmed"].is_boolean() || !j["textureRotated"].is_boolean())
    return "\"spriteTrimmed\" and \"textureRotated\" must be true or false";
  f.spriteTrimmed = j["spriteTrimmed"].get<bool>();
  f.textureRotated = j["textureRotated"].get<bool>();
  // The rules that compare fields with each other need the whole frame, so they run last.
  return validateFrame(f);
}

// Keeps the rules of `validateFrame`: the picture fills its 100 by 100 box from 0, 0, so it is
// marked untrimmed.
SheetFrame placeholderFrame() {
  const int b = kPlaceholderBox;
  return SheetFrame{"placeholder", {0, 0, b, b}, {0, 0, b, b}, {b, b}, false, false};
}

}  // namespace

std::string validateFrame(const SheetFrame& f) {
  const SheetRect& c = f.spriteColorRect;
  const SheetRect& t = f.textureRect;
  const SheetSize& box = f.spriteSourceSize;
  // With each value limited to 2047, the sums below reach 4094 at most and can't overflow.
  for (int v : {c.x, c.y, c.width, c.height, t.x, t.y, t.width, t.height, box.width, box.height})
    if (v < 0 || v > kMaxSheetValue) return "a value is outside 0 to 2047";
  if (box.width < 1 || box.height < 1) return "the box is empty";
  if (c.width < 1 || c.height < 1) return "the picture is empty";
  if (c.x + c.width > box.width || c.y + c.height > box.height) return "the picture leaves the box";
  if (t.width != c.width || t.height != c.height) return "textureRect is not the picture's size";
  const bool fills = c.x == 0 && c.y == 0 && c.width == box.width && c.height == box.height;
  // The two flags must be opposites, so equal values are the fault. An 80 by 90 picture at 10, 5
  // in a 100 by 100 box doesn't fill it and must be marked trimmed.
  if (f.spriteTrimmed == fills) return fills ? "marked trimmed but fills its box" : "not marked trimmed but smaller than its box";
  if (f.textureRotated) return "rotated pictures are not supported";
  return {};
}

// Exactly one outcome is given: `data` is set only after every frame has passed, and until then a
// fault returns with `error` alone. One bad frame refuses the whole sheet.
SheetDataResult parseSpriteSheetData(std::string_view text) {
  SheetDataResult out;
  const std::optional<json> read = eng::readJson(text);
  if (!read) {
    out.error = "not valid JSON, or nested too deep";
    return out;
  }
  const json& j = *read;
  if (auto e = onlyKeys(j, {"frames"}, "the sheet"); !e.empty()) {
    out.error = e;
    return out;
  }
  const json& frames = j["frames"];
  // Refusing an empty list also lets `load` rely on there being a last frame to repeat.
  if (!frames.is_array() || frames.empty()) {
    out.error = "\"frames\" is not a list of frames";
    return out;
  }
  SpriteSheetData data;
  data.frames.reserve(frames.size());
  for (size_t i = 0; i < frames.size(); ++i) {
    SheetFrame f;
    if (auto e = readFrame(frames[i], f); !e.empty()) {
      // Frames are counted from 1 in messages, so index 0 is reported as "frame 1".
      out.error = "frame " + std::to_string(i + 1) + ": " + e;
      return out;
    }
    data.frames.push_back(std::move(f));
  }
  out.data = std::move(data);
  return out;
}

SheetDataResult readSpriteSheetData(const eng::Assets& assets, std::string_view name) {
  SheetDataResult out;
  // Empty both for a name with other characters and for one that fits no kind, such as "foxTail";
  // the two share one error.
  const std::string rel = isValidSheetName(name) ? sheetDataPath(name) : std::string();
  if (rel.empty()) {
    out.error = "not a sheet name";
    return out;
  }
  const auto file = assets.resolve(rel);
  if (!file) {
    out.error = rel + " not found";
    return out;
  }
  std::ifstream in(*file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  // A file that couldn't be opened leaves `in` failed without reaching its end, and is answered
  // here.
  if (!in && !in.eof()) {
    out.error = rel + " can't be read";
    return out;
  }
  out = parseSpriteSheetData(s.str());
  if (!out.data) out.error = rel + ": " + out.error;
  return out;
}

// ---- SheetLoader

void SheetLoader::report(std::string_view name, const std::string& what) {
  // One line per name, not per fault: after a sheet is reported as short of frames, a later
  // failure of its image prints nothing.
  if (reported_.count(name)) return;
  reported_.emplace(name);
  // The name is printed only when it is a sheet name (letters and digits), never raw input.
  std::fprintf(stderr, "sheets: %s: %s\n", isValidSheetName(name) ? std::string(name).c_str() : "(bad name)",
               what.c_str());
}

std::optional<SpriteSheetData> SheetLoader::load(std::string_view name, int minFrames) {
  SheetDataResult r = readSpriteSheetData(assets_, name);
  if (!r.data) {
    report(name, r.error + "; showing a placeholder");
    return std::nullopt;
  }
  // A request for zero or fewer frames counts as 1.
  const size_t want = static_cast<size_t>(std::max(1, minFrames));
  if (r.data->frames.size() < want) {
    report(name, "has " + std::to_string(r.data->frames.size()) + " frames of the " + std::to_string(want) +
                     " needed; repeating its last frame");
    // With 5 frames read and 7 wanted, frames 6 and 7 become copies of frame 5. A sheet with more
    // frames than wanted keeps them all.
    const SheetFrame last = r.data->frames.back();
    r.data->frames.resize(want, last);
  }
  return std::move(r.data);
}

// Works on data alone: the image isn't opened, so a missing image goes unnoticed here and shows up
// only in `makeSheet`.
SpriteSheetData SheetLoader::getSpriteSheetData(std::string_view name, int minFrames) {
  if (auto data = load(name, minFrames)) return std::move(*data);
  return SpriteSheetData{std::vector<SheetFrame>(static_cast<size_t>(std::max(1, minFrames)), placeholderFrame())};
}

// Two steps can end in a placeholder: the data, where `load` has already reported the fault, and
// the image, reported here. Nothing is cached, so each call reads the file and builds a sheet
// again.
eng::SheetPtr SheetLoader::makeSheet(std::string_view name, int minFrames, std::string_view imagePath) {
  auto data = load(name, minFrames);
  if (!data) return eng::placeholderSheet(minFrames, kPlaceholderBox, kPlaceholderBox);
  const std::string image = imagePath.empty() ? sheetImagePath(name) : std::string(imagePath);
  // The frames are moved into the builder, so `data` must not be used after this.
  eng::SheetBuild built = eng::buildSpriteSheet(assets_, image, std::move(data->frames));
  if (!built) {
    report(name, built.error + "; showing a placeholder");
    return eng::placeholderSheet(minFrames, kPlaceholderBox, kPlaceholderBox);
  }
  return built.sheet;
}

}  // namespace game
