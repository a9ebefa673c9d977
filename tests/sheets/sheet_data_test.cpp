// The committed sprite-sheet frame tables: every file is a valid frame table, the set of files is
// exactly the set of names the catalogue can form, each family has its frame counts, and a few
// frames hold the numbers the game's art is fixed to.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "avatar/sheet_paths.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Keys made relative to this folder and prefixed with "sheets/" must equal what
// game::sheetDataPath returns.
const fs::path kSheets = fs::path(TW_SOURCE_DIR) / "assets" / "sheets";

// The 18 name prefixes. Each has body, head, feet and effect sheets, and all but goldfox have 23
// hats as well.
const std::vector<std::string> kAnimals{"fox",    "bear",  "panda",     "turtle", "skunk",
                                        "bunny",  "lion",  "penguin",   "beaver", "parrot",
                                        "doe",    "dog",   "tiger",     "polarbear", "wolf",
                                        "mouse",  "monkey", "goldfox"};
const std::vector<std::string> kPowerUps{"armorSprite",  "bounceTrapSprite", "lightningBoltSprite",
                                         "trapSprite",   "shieldSprite",     "magnetUseSprite",
                                         "magnetHitSprite"};

// The defaulted comparisons work through x, y, w and h in that order. They let a rectangle be a
// std::set key and be compared whole in an expectation.
struct R {
  int x, y, w, h;
  bool operator==(const R&) const = default;
  auto operator<=>(const R&) const = default;
};

// at() throws on a missing key, but get<int>() would quietly cut 2.5 down to 2, so fault() checks
// for whole numbers before it converts a frame.
R rectOf(const Json& j) {
  return {j.at("x").get<int>(), j.at("y").get<int>(), j.at("width").get<int>(),
          j.at("height").get<int>()};
}

// color is the picture's place inside its untrimmed box of boxW by boxH, and texture is where the
// same picture lies in the sheet image.
struct F {
  R color;
  R texture;
  int boxW, boxH;
  bool trimmed;
};

F frameOf(const Json& j) {
  return {rectOf(j.at("spriteColorRect")), rectOf(j.at("textureRect")),
          j.at("spriteSourceSize").at("width").get<int>(),
          j.at("spriteSourceSize").at("height").get<int>(), j.at("spriteTrimmed").get<bool>()};
}

// A file that can't be opened reads as empty input, so a missing file and malformed JSON both end
// in a parse exception.
Json load(const fs::path& p) {
  std::ifstream in(p);
  return Json::parse(in);
}

// Finds the table through the game's own path function, so a wrong mapping fails here too. The
// check is EXPECT because ASSERT can't be used in a function that returns a value.
std::vector<F> frames(const std::string& name) {
  const std::string rel = game::sheetDataPath(name);
  EXPECT_FALSE(rel.empty()) << name;
  std::vector<F> out;
  const Json doc = load(fs::path(TW_SOURCE_DIR) / "assets" / rel);
  for (const Json& f : doc.at("frames")) out.push_back(frameOf(f));
  return out;
}

// Maps each path below kSheets to its full path. generic_string() gives forward slashes on every
// platform, which the comparison with sheetDataPath relies on.
std::map<std::string, fs::path> committedFiles() {
  std::map<std::string, fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(kSheets))
    if (e.is_regular_file()) files[fs::relative(e.path(), kSheets).generic_string()] = e.path();
  return files;
}

// Builds the names from the family rules alone, without looking at the disk, so that comparing
// them with the files means something.
std::set<std::string> expectedNames() {
  std::set<std::string> names(kPowerUps.begin(), kPowerUps.end());
  for (const std::string& a : kAnimals) {
    for (const char* part : {"BodySprite", "HeadSprite", "Feet", "EffectSprite"})
      names.insert(a + part);
    // The hatless goldfox leaves 17 animals with 23 hats, which makes 391 names.
    if (a != "goldfox")
      for (int n = 1; n <= 23; ++n) names.insert(a + "hat" + std::to_string(n) + "Sprite");
  }
  for (int n = 1; n <= 21; ++n) names.insert("boots" + std::to_string(n) + "Sprite");
  for (int n = 1; n <= 26; ++n) names.insert("item" + std::to_string(n) + "Sprite");
  return names;
}

// True when a gap of at least 2 px separates the rectangles on either axis. With a.x 2 and a.w 66,
// b.x may be 70 but not 69, unless the y axis separates them. A rectangle is not apart from
// itself.
bool apart(const R& a, const R& b) {
  return a.x + a.w + 2 <= b.x || b.x + b.w + 2 <= a.x || a.y + a.h + 2 <= b.y ||
         b.y + b.h + 2 <= a.y;
}

// Checks one frame table; returns the first fault, or "" when it keeps every rule.
std::string fault(const Json& doc) {
  // The order matters: operator[] on a const object needs the key to exist, so contains() has to
  // come before doc["frames"].
  if (!doc.is_object() || doc.size() != 1 || !doc.contains("frames") || !doc["frames"].is_array() ||
      doc["frames"].empty())
    return "not exactly {frames:[...]}";
  // Json is the ordered variant and keeps the file's key order, so comparing with this list also
  // catches fields that are merely out of order.
  static const std::vector<std::string> kFields{"name",           "spriteColorRect",
                                                "textureRect",    "spriteSourceSize",
                                                "spriteTrimmed",  "textureRotated"};
  // A set, because frames may reuse one stored picture. Identical rectangles collapse into one
  // entry and are not reported as overlapping.
  std::set<R> textures;
  for (const Json& f : doc["frames"]) {
    std::vector<std::string> keys;
    for (const auto& item : f.items()) keys.push_back(item.key());
    if (keys != kFields) return "frame fields missing, extra or out of order";
    if (!f["name"].is_string()) return "name not text";
    // The type test comes first, so get() runs only on an integer. Null, text and 2.5 are all
    // refused by it.
    auto whole = [](const Json& v) {
      return v.is_number_integer() && v.get<long long>() >= 0 && v.get<long long>() <= 2047;
    };
    for (const char* r : {"spriteColorRect", "textureRect"}) {
      // Four entries here plus the four required keys below leave no room for an extra key.
      if (f[r].size() != 4) return "rect fields";
      for (const char* k : {"x", "y", "width", "height"})
        if (!f[r].contains(k) || !whole(f[r][k])) return std::string(r) + " value not whole 0..2047";
    }
    // A missing width or height reads as null through the default, and whole() refuses null.
    if (f["spriteSourceSize"].size() != 2 || !whole(f["spriteSourceSize"].value("width", Json())) ||
        !whole(f["spriteSourceSize"].value("height", Json())))
      return "box not whole 0..2047";
    // Comparing with false also rejects a value that is not a boolean, such as null or 0.
    if (!f["spriteTrimmed"].is_boolean() || f["textureRotated"] != false) return "flags";
    // Converted only now that every field is known to have the right type, so frameOf() neither
    // throws nor rounds.
    const F v = frameOf(f);
    if (v.color.w <= 0 || v.color.h <= 0) return "empty picture";
    // Touching the box's far edge is allowed: x 107 with width 40 would fit a box 147 wide.
    if (v.color.x + v.color.w > v.boxW || v.color.y + v.color.h > v.boxH)
      return "picture outside its box";
    if (v.texture.w != v.color.w || v.texture.h != v.color.h) return "texture size differs";
    // The flag must be the opposite of "the picture covers the whole box". A 66x70 picture in a
    // 200x200 box has to be marked trimmed, and one that starts at 0,0 with the box's own size
    // must not be.
    const bool fills = v.color == R{0, 0, v.boxW, v.boxH};
    if (v.trimmed == fills) return "spriteTrimmed wrong";
    if (v.texture.x < 2 || v.texture.y < 2) return "texture nearer than 2 px to the edge";
    // A far edge of exactly 512 passes, so the 2 px margin above applies to the left and top only.
    if (v.texture.x + v.texture.w > 512 || v.texture.y + v.texture.h > 512)
      return "image larger than 512x512";
    textures.insert(v.texture);
  }
  // b starts after a, so each pair of distinct rectangles is compared once and none with itself.
  for (auto a = textures.begin(); a != textures.end(); ++a)
    for (auto b = std::next(a); b != textures.end(); ++b)
      if (!apart(*a, *b)) return "two textures closer than 2 px";
  return "";
}

// Rebuilds each path from the bare file name and compares it with the real one, so a valid table
// in the wrong folder fails: the stem foxhat12Sprite must lead back to
// sheets/hats/foxhat12Sprite.json.
TEST(SheetData, EveryFileIsAValidFrameTableAtItsNamesPath) {
  const auto files = committedFiles();
  ASSERT_FALSE(files.empty());
  for (const auto& [rel, path] : files) {
    SCOPED_TRACE(rel);
    ASSERT_EQ(path.extension(), ".json");
    EXPECT_EQ("sheets/" + rel, game::sheetDataPath(path.stem().string()));
    Json doc;
    ASSERT_NO_THROW(doc = load(path));
    EXPECT_EQ(fault(doc), "");
  }
}

// Damages a good table in one way at a time and expects fault() to object. The undamaged table
// must pass first, or a complaint would prove nothing about the damage.
TEST(SheetData, TheCheckCatchesBrokenTables) {
  const Json good = load(kSheets / "hats" / "foxhat12Sprite.json");
  ASSERT_EQ(fault(good), "");
  struct Break {
    const char* what;
    void (*apply)(Json&);
  };
  // The lambdas capture nothing, which is what lets them convert to the plain function pointer in
  // Break.
  const Break breaks[] = {
      {"picture outside box", [](Json& d) { d["frames"][0]["spriteColorRect"]["x"] = 200; }},
      {"trim flag", [](Json& d) { d["frames"][0]["spriteTrimmed"] = false; }},
      {"rotated", [](Json& d) { d["frames"][0]["textureRotated"] = true; }},
      {"fraction", [](Json& d) { d["frames"][0]["textureRect"]["x"] = 2.5; }},
      {"too big", [](Json& d) { d["frames"][0]["spriteSourceSize"]["width"] = 4096; }},
      {"edge", [](Json& d) { d["frames"][0]["textureRect"]["x"] = 1; }},
      {"texture size", [](Json& d) { d["frames"][0]["textureRect"]["width"] = 10; }},
      {"extra field", [](Json& d) { d["image"] = "x.png"; }},
      {"overlap", [](Json& d) {
         // The shift by one pixel is needed: an exact copy of the first rectangle would count as a
         // shared picture and merge in fault()'s set.
         d["frames"][1]["textureRect"]["x"] = d["frames"][0]["textureRect"]["x"].get<int>() + 1;
         d["frames"][1]["textureRect"]["y"] = d["frames"][0]["textureRect"]["y"];
       }},
  };
  for (const Break& b : breaks) {
    // A fresh copy each round keeps one break from hiding behind an earlier one.
    Json d = good;
    b.apply(d);
    EXPECT_NE(fault(d), "") << b.what;
  }
}

// Takes the difference both ways, so a missing file and a stray one are reported apart. std::set
// supplies the sorted order set_difference needs.
TEST(SheetData, FilesAreExactlyTheSheetsTheCatalogueNames) {
  std::set<std::string> found;
  for (const auto& [rel, path] : committedFiles()) found.insert(path.stem().string());
  const std::set<std::string> expected = expectedNames();
  // 18 animals by 4 parts, 7 power-ups, 17 by 23 hats, 21 boots and 26 items: 517 in all. Two
  // names that came out equal would lower the set's size and fail here.
  EXPECT_EQ(expected.size(), 72u + 7u + 391u + 21u + 26u);
  std::vector<std::string> missing, extra;
  std::set_difference(expected.begin(), expected.end(), found.begin(), found.end(),
                      std::back_inserter(missing));
  std::set_difference(found.begin(), found.end(), expected.begin(), expected.end(),
                      std::back_inserter(extra));
  // front() on an empty vector is undefined, so the message has to test for empty even when the
  // expectation holds.
  EXPECT_TRUE(missing.empty()) << "missing e.g. " << (missing.empty() ? "" : missing.front());
  EXPECT_TRUE(extra.empty()) << "extra e.g. " << (extra.empty() ? "" : extra.front());
}

TEST(SheetData, FrameCountsAndBoxesPerFamily) {
  // Animals with 7 body frames; the others have 14.
  const std::set<std::string> sevenBodies{"fox", "bear", "turtle", "bunny", "doe", "goldfox"};
  for (const std::string& a : kAnimals) {
    SCOPED_TRACE(a);
    const auto body = frames(a + "BodySprite");
    const auto head = frames(a + "HeadSprite");
    const auto feet = frames(a + "Feet");
    EXPECT_EQ(body.size(), sevenBodies.count(a) ? 7u : 14u);
    EXPECT_EQ(head.size(), a == "lion" ? 14u : 7u);
    EXPECT_EQ(feet.size(), 7u);
    EXPECT_EQ(frames(a + "EffectSprite").size(), 23u);
    // One width for body, head and feet; body and feet 200 tall, heads 250.
    for (const auto* part : {&body, &head, &feet})
      for (const F& f : *part) {
        EXPECT_EQ(f.boxW, body[0].boxW);
        // Comparing addresses tells which of the three lists is being walked.
        EXPECT_EQ(f.boxH, part == &head ? 250 : 200);
        EXPECT_TRUE(f.trimmed);
      }
    if (a != "goldfox")
      for (int n = 1; n <= 23; ++n) {
        const auto hat = frames(a + "hat" + std::to_string(n) + "Sprite");
        // A hat has as many frames as its animal's head: 14 for the lion, 7 for the others.
        ASSERT_EQ(hat.size(), a == "lion" ? 14u : 7u) << n;
        for (const F& f : hat) {
          EXPECT_TRUE(f.trimmed);
          EXPECT_EQ(f.boxW, hat[0].boxW);
          EXPECT_EQ(f.boxH, 250);
        }
      }
  }
  for (int n = 1; n <= 21; ++n) {
    const auto boots = frames("boots" + std::to_string(n) + "Sprite");
    EXPECT_EQ(boots.size(), n == 12 || n == 13 ? 8u : n == 20 ? 14u : 7u) << n;
    // Later frames are left out because they may break these limits: frame 8 of boots13Sprite sits
    // in a box 250 high.
    for (size_t i = 0; i < 7; ++i) {  // the played frames: feet at the bottom, near the middle
      const F& f = boots[i];
      EXPECT_TRUE(f.boxW == 200 || f.boxW == 250) << n;
      EXPECT_EQ(f.boxH, 200) << n;
      EXPECT_GE(f.color.y, 149) << n;
      EXPECT_LE(f.color.y, 177) << n;
      EXPECT_GE(f.color.y + f.color.h, 185) << n;
      // This is twice the distance from the box's centre to the picture's, doubled to stay in
      // whole numbers. The limits allow 17 px to the left and 13 to the right. For x 87, width 30
      // and a box of 200 it gives 4, so 2 px right.
      EXPECT_GE(2 * f.color.x + f.color.w - f.boxW, -34) << n;
      EXPECT_LE(2 * f.color.x + f.color.w - f.boxW, 26) << n;
    }
  }
  for (int n = 1; n <= 26; ++n) EXPECT_EQ(frames("item" + std::to_string(n) + "Sprite").size(), 5u);
  EXPECT_EQ(frames("armorSprite").size(), 12u);
  EXPECT_EQ(frames("bounceTrapSprite").size(), 12u);
  EXPECT_EQ(frames("lightningBoltSprite").size(), 2u);
  // These last four counts are lower bounds, so frames may be added to these sheets without
  // failing the test.
  EXPECT_GE(frames("trapSprite").size(), 10u);
  EXPECT_GE(frames("shieldSprite").size(), 28u);
  EXPECT_GE(frames("magnetUseSprite").size(), 6u);
  EXPECT_GE(frames("magnetHitSprite").size(), 4u);
}

TEST(SheetData, EffectSheetsKeepTheTwentyThreeFrameLayout) {
  // Boxes of frames 1-7, 8, 9-10, 11, 12-17, 18, 19-23.
  const std::map<std::string, std::vector<std::pair<int, int>>> fixed{
      {"fox", {{80, 80}, {101, 110}, {144, 144}, {71, 68}, {98, 80}, {53, 42}, {98, 80}}},
      {"bunny", {{80, 100}, {158, 176}, {144, 144}, {62, 72}, {98, 100}, {36, 49}, {98, 100}}},
      {"dog", {{100, 100}, {122, 119}, {140, 140}, {89, 90}, {100, 100}, {47, 42}, {100, 100}}},
  };
  // Turns a frame index into its column in the table above: index 14, frame 15, belongs to group
  // 4.
  const int groupOf[23] = {0, 0, 0, 0, 0, 0, 0, 1, 2, 2, 3, 4, 4, 4, 4, 4, 4, 5, 6, 6, 6, 6, 6};
  for (const std::string& a : kAnimals) {
    SCOPED_TRACE(a);
    const auto e = frames(a + "EffectSprite");
    ASSERT_EQ(e.size(), 23u);
    for (int i = 0; i < 23; ++i) {
      // Frames 8, 11 and 18, each alone in its group, fill their boxes and are untrimmed. Frame 8
      // of the bunny is the one exception.
      const bool still = i == 7 || i == 10 || i == 17;
      EXPECT_EQ(e[i].trimmed, !still || (a == "bunny" && i == 7)) << "frame " << i + 1;
      // find() gives the first index of the group, so index 14 is compared with index 11. This
      // holds every animal to one box per group, even those without fixed sizes.
      const F& first = e[std::find(groupOf, groupOf + 23, groupOf[i]) - groupOf];
      EXPECT_EQ(e[i].boxW, first.boxW);
      EXPECT_EQ(e[i].boxH, first.boxH);
      if (fixed.count(a)) {
        EXPECT_EQ(e[i].boxW, fixed.at(a)[groupOf[i]].first) << "frame " << i + 1;
        EXPECT_EQ(e[i].boxH, fixed.at(a)[groupOf[i]].second) << "frame " << i + 1;
      }
    }
  }
  const auto bear = frames("bearEffectSprite");
  // The parentheses around R{...} are required: the preprocessor would otherwise split the macro's
  // arguments at the commas inside the braces.
  EXPECT_EQ(bear[7].color, (R{0, 0, 103, 103}));
  EXPECT_EQ(bear[7].boxW, 103);
}

TEST(SheetData, TranscribedFramesHoldTheirFixedNumbers) {
  {  // the telling row of the bear's body
    const auto b = frames("bearBodySprite");
    EXPECT_EQ(b[0].color, (R{63, 95, 66, 70}));
    EXPECT_EQ(b[0].texture, (R{2, 146, 66, 70}));
    EXPECT_EQ(b[0].boxW, 200);
    EXPECT_EQ(b[0].boxH, 200);
    EXPECT_TRUE(b[0].trimmed);
    // Equal texture rectangles mean that the frames draw the same stored picture.
    EXPECT_EQ(b[2].texture, b[3].texture);  // frames 3 and 4 identical
    EXPECT_EQ(b[5].texture, b[0].texture);  // frames 6 and 7 repeat frame 1
    EXPECT_EQ(b[6].texture, b[0].texture);
  }
  {  // bare head: two stored pictures, the head bobbing by a pixel
    const auto h = frames("bearHeadSprite");
    const int ys[] = {53, 52, 51, 51, 52, 53, 53};
    for (int i = 0; i < 7; ++i) {
      EXPECT_EQ(h[i].color, (R{63, ys[i], 104, 94})) << i;
      // Frames 2 to 5 use the second picture and the others the first, while y changes separately.
      EXPECT_EQ(h[i].texture, (i >= 1 && i <= 4) ? h[1].texture : h[0].texture) << i;
    }
    EXPECT_NE(h[0].texture, h[1].texture);
    EXPECT_EQ(h[0].boxW, 200);
    EXPECT_EQ(h[0].boxH, 250);
  }
  {  // fox, hat 10: frames 2 and 5 show a taller picture
    const auto f = frames("foxhat10Sprite");
    // 2 px taller but starting 3 px higher than frame 1, so its bottom edge is at 178 instead of
    // 179.
    EXPECT_EQ(f[1].color, (R{87, 72, 106, 106}));
    EXPECT_EQ(f[0].color, (R{87, 75, 106, 104}));
    EXPECT_EQ(f[0].boxW, 250);
    for (int i : {2, 3, 5, 6}) EXPECT_EQ(f[i].texture, f[0].texture);
    EXPECT_EQ(f[4].texture, f[1].texture);
    EXPECT_NE(f[0].texture, f[1].texture);
  }
  {  // bear, hat 20: one picture moving up and back
    const auto f = frames("bearhat20Sprite");
    // Each y is 4 more than the bare head's in the same frame, so hat and head bob together.
    const int ys[] = {57, 56, 55, 55, 56, 57, 57};
    for (int i = 0; i < 7; ++i) {
      EXPECT_EQ(f[i].color, (R{84, ys[i], 104, 94})) << i;
      EXPECT_EQ(f[i].texture, f[0].texture);
    }
  }
  {  // lion, hat 21: 14 frames, two dips
    const auto f = frames("lionhat21Sprite");
    const int ys[] = {48, 49, 50, 51, 50, 49, 48, 48, 49, 50, 51, 50, 49, 48};
    for (int i = 0; i < 14; ++i) EXPECT_EQ(f[i].color, (R{79, ys[i], 122, 128})) << i;
    // Indices 0, 6, 7 and 13 are those with y 48, and they share one picture.
    for (int i : {6, 7, 13}) EXPECT_EQ(f[i].texture, f[0].texture);
    EXPECT_NE(f[1].texture, f[0].texture);
  }
  {  // bunny, hat 23: frames 3 and 4 the same picture a pixel apart
    const auto f = frames("bunnyhat23Sprite");
    EXPECT_EQ(f[2].color, (R{74, 36, 112, 178}));
    EXPECT_EQ(f[3].color, (R{74, 35, 112, 178}));
    EXPECT_EQ(f[2].texture, f[3].texture);
  }
  {  // socks: 8 frames, frame 8 repeats frame 1; frame 4 the third step
    const auto f = frames("boots12Sprite");
    ASSERT_EQ(f.size(), 8u);
    EXPECT_EQ(f[0].color, (R{87, 165, 30, 34}));
    EXPECT_EQ(f[7].color, f[0].color);
    EXPECT_EQ(f[7].texture, f[0].texture);
    EXPECT_EQ(f[3].color, (R{52, 166, 104, 28}));
  }
  {  // clops: frame 8 alone has another box
    const auto f = frames("boots13Sprite");
    // 214 + 36 = 250, so the picture reaches the bottom of its taller box.
    EXPECT_EQ(f[7].color, (R{107, 214, 40, 36}));
    EXPECT_EQ(f[7].boxW, 250);
    EXPECT_EQ(f[7].boxH, 250);
    EXPECT_EQ(f[6].boxW, 200);
  }
  {  // items: an untrimmed and a trimmed frame, and a shared picture
    const auto music = frames("item6Sprite");
    // Covers the full width of 101 from 0,0, in keeping with its untrimmed flag.
    EXPECT_EQ(music[4].color, (R{0, 0, 101, 28}));
    EXPECT_EQ(music[4].boxW, 101);
    EXPECT_FALSE(music[4].trimmed);
    const auto parasol = frames("item22Sprite");
    EXPECT_EQ(parasol[3].color, (R{11, 11, 36, 36}));
    EXPECT_EQ(parasol[3].boxW, 50);
    EXPECT_TRUE(parasol[3].trimmed);
    const auto coins = frames("item17Sprite");
    EXPECT_EQ(coins[0].texture, coins[1].texture);
    EXPECT_EQ(coins[1].color, (R{1, 0, 18, 19}));
    const auto diamonds = frames("item21Sprite");
    EXPECT_NE(diamonds[3].texture, diamonds[4].texture);
  }
  {  // bounce trap: right-aligned pictures 54 high from y 26
    const auto f = frames("bounceTrapSprite");
    EXPECT_EQ(f[0].color, (R{64, 26, 53, 54}));
    // 64 + 53 and 0 + 117 both end at x 117, which is the shared right edge.
    EXPECT_EQ(f[4].color, (R{0, 26, 117, 54}));
    EXPECT_EQ(f[11].color, f[0].color);
  }
  {
    const auto f = frames("lightningBoltSprite");
    EXPECT_EQ(f[0].color.w, 240);
    EXPECT_EQ(f[0].color.h, 368);
    EXPECT_EQ(f[1].color.w, 218);
    EXPECT_EQ(f[1].color.h, 334);
    EXPECT_EQ(f[0].boxW, 254);
    EXPECT_EQ(f[0].boxH, 396);
  }
}

// Compares only the places within the box; the texture rectangles may differ between the two
// sheets.
TEST(SheetData, GoldenFoxWearsTheFoxsSheetsAndNoHats) {
  for (const char* part : {"BodySprite", "HeadSprite", "Feet", "EffectSprite"}) {
    const auto gold = frames(std::string("goldfox") + part);
    const auto fox = frames(std::string("fox") + part);
    ASSERT_EQ(gold.size(), fox.size()) << part;
    for (size_t i = 0; i < gold.size(); ++i) EXPECT_EQ(gold[i].color, fox[i].color) << part;
  }
  EXPECT_FALSE(fs::exists(kSheets / "hats" / "goldfoxhat1Sprite.json"));
}

}  // namespace
