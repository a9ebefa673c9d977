/*
 * Reads the animal table and later tests the finished sheets against fixed traits. readAnimals
 * builds an Animal from its table row; art and copy lines then fill in more fields of an animal
 * already read, so they must stand below that row. checkFamilies first compares the set of sheet
 * names with the set it expects, and after that looks sheets up by name and passes them to the
 * check for their family. The first broken trait throws, so later faults are not reported.
 */
#include "families.h"

#include <regex>
#include <set>

#include "parse.h"

namespace sheetgen {

namespace {

[[noreturn]] void fail(const Sheet& s, const std::string& what) {
  throw SheetError("sheet " + s.name + ": " + what);
}

// "7, 200x200" sets frames to 7 and the box to 200x200. A bare "7" leaves the box empty, which
// makes checkAnimal skip the fixed-box test for that part.
void parsePart(const std::string& cell, int& frames, std::optional<Size>& box,
               const std::string& ctx) {
  const auto cells = splitCells(cell, ',');
  frames = parseInt(cells[0], ctx);
  if (cells.size() == 2) box = parseSize(cells[1], ctx);
  if (cells.size() > 2) throw SheetError(ctx + "expected 'count' or 'count, WxH'");
}

// The reference points into the vector and is good until the next push_back, so callers use it at
// once.
Animal& find(std::vector<Animal>& animals, const std::string& key, const std::string& ctx) {
  for (Animal& a : animals)
    if (a.key == key) return a;
  throw SheetError(ctx + "no animal '" + key + "' in the table");
}

void readArt(Animal& a, const std::vector<std::string>& cells, const std::string& ctx) {
  static const std::regex effect(R"(effect boxes of ([a-z]+))");
  for (size_t i = 1; i < cells.size(); ++i) {
    const std::string& c = cells[i];
    std::smatch m;
    if (startsWith(c, "width ")) {
      a.width = parseInt(c.substr(6), ctx);
    } else if (startsWith(c, "head ")) {
      a.headPicture = parseSize(c.substr(5), ctx);
    } else if (startsWith(c, "body ")) {
      a.bodyPicture = parseSize(c.substr(5), ctx);
    } else if (startsWith(c, "feet ")) {
      std::string v = c.substr(5);
      // The percent sign is optional: 80% and 80 both give 80.
      if (!v.empty() && v.back() == '%') v.pop_back();
      a.feetPercent = parseInt(v, ctx);
    } else if (std::regex_match(c, m, effect)) {
      a.effectLike = m[1];
    } else {
      throw SheetError(ctx + "unknown art value '" + c + "'");
    }
  }
}

// Frames [from, to) (1-based from) share one box.
Size oneBox(const Sheet& s, size_t count) {
  const Size box = s.frames.at(0).box;
  for (size_t i = 0; i < count && i < s.frames.size(); ++i)
    if (s.frames[i].box != box) fail(s, "frames of one sheet need one box");
  return box;
}

void frameCount(const Sheet& s, size_t count) {
  if (s.frames.size() != count)
    fail(s, "has " + std::to_string(s.frames.size()) + " frames, needs " + std::to_string(count));
}

void allTrimmed(const Sheet& s) {
  for (const Frame& f : s.frames)
    if (!s.trimmed(f)) fail(s, "every frame must be trimmed");
}

// Counts are tested first, then one box per sheet, and then the boxes against each other. A body
// of 200x200 needs feet of 200x200 and a head of 200x250. The fixed boxes from the table are
// compared just where the table gives them.
void checkAnimal(const Sheet* body, const Sheet* head, const Sheet* feet, const Animal& a) {
  frameCount(*body, static_cast<size_t>(a.bodyFrames));
  frameCount(*head, static_cast<size_t>(a.headFrames));
  frameCount(*feet, static_cast<size_t>(a.feetFrames));
  const Size b = oneBox(*body, body->frames.size());
  const Size h = oneBox(*head, head->frames.size());
  const Size f = oneBox(*feet, feet->frames.size());
  if (a.bodyBox && b != *a.bodyBox) fail(*body, "box differs from the fixed box");
  if (a.headBox && h != *a.headBox) fail(*head, "box differs from the fixed box");
  if (a.feetBox && f != *a.feetBox) fail(*feet, "box differs from the fixed box");
  if (b.w != h.w || b.w != f.w || h.h != b.h + 50 || f.h != b.h)
    fail(*head, "body, head and feet need one width and a head box 50 px taller");
  allTrimmed(*body);
  allTrimmed(*head);
  allTrimmed(*feet);
}

void checkEffect(const Sheet& s, const EffectBoxes* fixed) {
  frameCount(s, 23);
  // First frame and frame count of each group; the still frames 8, 11 and 18 are untrimmed.
  constexpr int kGroups[7][2] = {{1, 7}, {8, 1}, {9, 2}, {11, 1}, {12, 6}, {18, 1}, {19, 5}};
  for (size_t g = 0; g < 7; ++g) {
    const Size box = s.frames[static_cast<size_t>(kGroups[g][0] - 1)].box;
    // Without a fixed entry the group's first frame sets the box, and the loop below still holds
    // the rest of the group to it.
    if (fixed && box != fixed->box[g]) fail(s, "effect group box differs from the fixed box");
    for (int i = 0; i < kGroups[g][1]; ++i) {
      const Frame& f = s.frames[static_cast<size_t>(kGroups[g][0] - 1 + i)];
      if (f.box != box) fail(s, "frames of an effect group need one box");
      const bool still = g == 1 || g == 3 || g == 5;
      // The moving groups must be trimmed and the still ones must not, except that the head group
      // (g = 1) must be trimmed when the animal's own line of boxes says so.
      const bool wantTrimmed = !still || (g == 1 && fixed && fixed->headTrimmed);
      if (s.trimmed(f) != wantTrimmed) fail(s, "effect frame trimming differs from the layout");
    }
  }
}

void checkHat(const Sheet& s, int frames) {
  frameCount(s, static_cast<size_t>(frames));
  const Size box = oneBox(s, s.frames.size());
  if (box.h != 250 || (box.w != 250 && box.w != 200 && box.w != 201))
    fail(s, "hat box must be 250x250, 200x250 or 201x250");
  allTrimmed(s);
}

void checkBoots(const Sheet& s, int n) {
  // Sheets 12 and 13 have 8 frames and sheet 20 has 14. The box and position tests below cover the
  // first 7 alone, while allTrimmed covers the whole sheet.
  frameCount(s, n == 12 || n == 13 ? 8 : n == 20 ? 14 : 7);
  const Size box = oneBox(s, 7);
  if (box.h != 200 || (box.w != 200 && box.w != 250)) fail(s, "boots box must be 200x200 or 250x200");
  allTrimmed(s);
  for (size_t i = 0; i < 7; ++i) {
    const Frame& f = s.frames[i];
    const Size p = s.pictures[static_cast<size_t>(f.picture)].size;
    // Doubling keeps the sum in whole numbers when a width is odd. A picture 60 wide at x = 65 in
    // a box 200 wide gives 130 + 60 - 200 = -10, so its middle is 5 px left of the box's. The
    // limits -34 and 26 allow 17 px to the left and 13 px to the right.
    const int middle2 = 2 * f.x + p.w - box.w;  // twice the offset from the box's middle
    if (f.y < 149 || f.y > 177 || f.y + p.h < 185 || middle2 < -34 || middle2 > 26)
      fail(s, "feet of frame " + std::to_string(i + 1) + " off the bottom middle of the box");
  }
}

void checkItem(const Sheet& s) {
  frameCount(s, 5);
  for (const Frame& f : s.frames)
    if (s.trimmed(f) && (f.x > 11 || f.y > 11)) fail(s, "item picture placed too far in its box");
}

void checkPowerUp(const Sheet& s) {
  static const std::map<std::string, std::pair<size_t, bool>> kCounts{
      {"armorSprite", {12, true}},    {"bounceTrapSprite", {12, true}},
      {"lightningBoltSprite", {2, true}}, {"trapSprite", {10, false}},
      {"shieldSprite", {28, false}},  {"magnetUseSprite", {6, false}},
      {"magnetHitSprite", {4, false}},
  };
  // The flag tells an exact count (true) from a least count (false). A name not in the table makes
  // at() throw std::out_of_range, so a new sheet of this kind needs an entry above.
  const auto& [count, exact] = kCounts.at(s.name);
  if (exact ? s.frames.size() != count : s.frames.size() < count)
    fail(s, "wrong frame count for its sprite set");
  allTrimmed(s);
  if (s.name == "trapSprite") {  // frame 10 rests open as frame 1 does
    const Frame& a = s.frames[0];
    const Frame& b = s.frames[9];
    if (a.picture != b.picture || a.x != b.x || a.y != b.y) fail(s, "frame 10 must show frame 1");
  }
}

}  // namespace

std::vector<Animal> readAnimals(const std::string& path) {
  static const std::regex copy(R"(copy ([a-z]+) from ([a-z]+))");
  std::vector<Animal> animals;
  for (const SourceLine& line : readSource(path)) {
    std::smatch m;
    const auto cells = splitCells(line.text);
    if (startsWith(line.text, "art ")) {
      readArt(find(animals, trim(cells[0].substr(4)), line.where()), cells, line.where());
    } else if (std::regex_match(line.text, m, copy)) {
      // Called just to throw when the source animal has no row yet; the result is not used.
      find(animals, m[2], line.where());
      find(animals, m[1], line.where()).copyFrom = m[2];
    } else {
      if (cells.size() != 4) throw SheetError(line.where() + "expected key | body | head | feet");
      Animal a;
      a.key = cells[0];
      parsePart(cells[1], a.bodyFrames, a.bodyBox, line.where());
      parsePart(cells[2], a.headFrames, a.headBox, line.where());
      parsePart(cells[3], a.feetFrames, a.feetBox, line.where());
      animals.push_back(a);
    }
  }
  if (animals.size() != 18) throw SheetError(path + ": the table needs the 18 animals");
  return animals;
}

void checkFamilies(const std::vector<Sheet>& sheets, const std::vector<Animal>& animals,
                   const std::map<std::string, EffectBoxes>& effectBoxes) {
  std::map<std::string, const Sheet*> byName;
  for (const Sheet& s : sheets) byName[s.name] = &s;
  std::set<std::string> expected;
  for (const Animal& a : animals) {
    for (const char* part : {"HeadSprite", "BodySprite", "Feet", "EffectSprite"})
      expected.insert(a.key + part);
    if (a.copyFrom.empty())  // the golden fox always shows its own head: no hat sheets
      for (int n = 1; n <= 23; ++n) expected.insert(a.key + "hat" + std::to_string(n) + "Sprite");
  }
  for (int n = 1; n <= 21; ++n) expected.insert("boots" + std::to_string(n) + "Sprite");
  for (int n = 1; n <= 26; ++n) expected.insert("item" + std::to_string(n) + "Sprite");
  for (const char* p : {"armorSprite", "bounceTrapSprite", "lightningBoltSprite", "trapSprite",
                        "shieldSprite", "magnetUseSprite", "magnetHitSprite"})
    expected.insert(p);
  // Both directions are tested before any family check, so the byName.at lookups below cannot
  // miss.
  for (const auto& name : expected)
    if (!byName.count(name)) throw SheetError("sheet " + name + " is missing");
  for (const auto& [name, s] : byName)
    if (!expected.count(name)) throw SheetError("sheet " + name + " is not one the game names");

  for (const Animal& a : animals) {
    checkAnimal(byName.at(a.key + "BodySprite"), byName.at(a.key + "HeadSprite"),
                byName.at(a.key + "Feet"), a);
    const auto fixed = effectBoxes.find(a.key);
    checkEffect(*byName.at(a.key + "EffectSprite"),
                fixed == effectBoxes.end() ? nullptr : &fixed->second);
    if (a.copyFrom.empty())
      for (int n = 1; n <= 23; ++n)
        checkHat(*byName.at(a.key + "hat" + std::to_string(n) + "Sprite"), a.headFrames);
  }
  for (int n = 1; n <= 21; ++n) checkBoots(*byName.at("boots" + std::to_string(n) + "Sprite"), n);
  for (int n = 1; n <= 26; ++n) checkItem(*byName.at("item" + std::to_string(n) + "Sprite"));
  // The animals' effect sheets share this folder and were tested by checkEffect, so they are left
  // out by name.
  for (const Sheet& s : sheets)
    if (s.folder == "effects" && s.name.find("EffectSprite") == std::string::npos) checkPowerUp(s);
}

}  // namespace sheetgen
