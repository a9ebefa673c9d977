/*
 * Turns the text sources into a finished list of sheets. The read functions and makeAnimalSheets
 * fill one shared Sources object, and new sheets enter its map through add, which refuses a name
 * made twice. Transcribed heads and hats must be in the map before makeAnimalSheets runs, since it
 * makes those by rule just where none is there yet. Given frames come after it, because they are
 * compared with frames already in the map. buildSheets then moves the sheets out, packs and
 * validates them, hands them to checkFamilies and sorts them.
 */
#include "build.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>

#include "avatar/sheet_paths.h"
#include "families.h"
#include "parse.h"
#include "rules.h"

namespace sheetgen {

namespace {

namespace fs = std::filesystem;

// The closing checks in the read functions compare against these counts, but their messages and
// the loops in families.cpp spell the same numbers out, so a change here must be made there too.
constexpr int kHatCount = 23;
constexpr int kBootsCount = 21;
constexpr int kItemCount = 26;

// How a sheet numbers its frame names: digits of the number, and a period after which the
// numbers start again (0: never).
struct NameStyle {
  int digits = 4;
  int repeat = 0;
};

// The text shows how frame 1 is written, with an optional repeat after an x: 0001 gives digits 4,
// a plain 1 gives digits 0, and 001x7 gives digits 3 with the numbers starting again after 7.
NameStyle parseNameStyle(const std::string& s, const std::string& ctx) {
  static const std::regex style(R"((0*1)(?:x(\d+))?)");
  std::smatch m;
  if (!std::regex_match(s, m, style)) throw SheetError(ctx + "bad name style '" + s + "'");
  NameStyle n;
  n.digits = m[1].length() == 1 ? 0 : static_cast<int>(m[1].length());
  if (m[2].matched) n.repeat = std::stoi(m[2]);
  return n;
}

// The folder a sheet's frame table goes to, by the same rule the game's loader uses.
std::string folderOf(const std::string& name) {
  const std::string path = game::sheetDataPath(name);
  if (path.empty()) throw SheetError("sheet " + name + ": its name fits no sheet pattern");
  const auto a = path.find('/');
  return path.substr(a + 1, path.find('/', a + 1) - a - 1);
}

Sheet fromRow(const std::string& name, const Row& row, NameStyle style) {
  Sheet s{name, folderOf(name), {}, {}};
  for (const Size& p : row.pictures) s.pictures.push_back({p, {}, {}});
  for (size_t i = 0; i < row.frames.size(); ++i) {
    const RowFrame& f = row.frames[i];
    int number = static_cast<int>(i) + 1;
    // With repeat 7 the eighth frame has number 8, and (8 - 1) % 7 + 1 makes it 1 again.
    if (style.repeat > 0) number = (number - 1) % style.repeat + 1;
    s.frames.push_back(
        {frameName(name, number, style.digits), f.picture, f.x, f.y, f.box.value_or(row.box)});
  }
  // The row notation holds trimmed frames only.
  for (const Frame& f : s.frames)
    if (!s.trimmed(f)) throw SheetError("sheet " + name + ": a row frame fills its whole box");
  return s;
}

// A copy of `from` under another name; frame names follow the new name.
Sheet renamed(const Sheet& from, const std::string& name) {
  // The copy takes the pictures as they are now, so a pin set later on the source does not reach
  // it.
  Sheet s = from;
  s.name = name;
  s.folder = folderOf(name);
  for (Frame& f : s.frames)
    if (startsWith(f.name, from.name)) f.name = name + f.name.substr(from.name.size());
  return s;
}

// Sheets are keyed by their own name, effectBoxes by animal key. An animal that follows another's
// boxes gets no entry of its own, and checkFamilies relies on that to know which boxes are fixed.
struct Sources {
  std::vector<Animal> animals;
  std::map<std::string, Sheet> sheets;
  std::map<std::string, EffectBoxes> effectBoxes;
};

void add(Sources& src, Sheet s) {
  const std::string name = s.name;
  if (!src.sheets.emplace(name, std::move(s)).second)
    throw SheetError("sheet " + name + " is made twice");
}

// The reference stays good while more sheets are added, because std::map does not move its entries
// on insertion.
const Sheet& sheet(const Sources& src, const std::string& name) {
  const auto it = src.sheets.find(name);
  if (it == src.sheets.end()) throw SheetError("no sheet " + name);
  return it->second;
}

// A names line must stand above the rows of the hats it lists, because a style is looked up when
// its row is read; a hat without one gets the default of four digits. A row marked ours counts as
// present but makes no sheet, which leaves that hat to makeAnimalSheets.
void readHats(Sources& src, const fs::path& file, const std::string& key) {
  std::map<int, NameStyle> styles;
  std::set<int> seen;
  std::vector<std::pair<int, SourceLine>> rows;
  for (const SourceLine& line : readSource(file.string())) {
    if (startsWith(line.text, "names ")) {
      const auto cells = splitCells(line.text.substr(6), ' ');
      if (cells.size() != 2) throw SheetError(line.where() + "names <hats> <style>");
      const NameStyle style = parseNameStyle(cells[1], line.where());
      for (int n : parseNumberList(cells[0], line.where())) styles[n] = style;
      continue;
    }
    const auto cells = splitCells(line.text);
    const int n = parseInt(cells[0], line.where());
    if (n < 1 || n > kHatCount || !seen.insert(n).second)
      throw SheetError(line.where() + "hat number missing, repeated or out of range");
    if (cells.size() == 2 && cells[1] == "ours") continue;  // made by the hat rule
    if (cells.size() != 4) throw SheetError(line.where() + "expected N | box | pictures | frames");
    const Row row = parseRow(cells[1], cells[2], cells[3], line.where());
    add(src, fromRow(key + "hat" + std::to_string(n) + "Sprite", row, styles[n]));
  }
  // The numbers are unique and within 1 to kHatCount here, so the count alone proves that none is
  // missing.
  if (seen.size() != kHatCount) throw SheetError(file.string() + ": every hat 1 to 23 needs a row");
}

// An "as X" row copies a sheet already in the map, so X must stand higher in this file or come
// from the hat files, which are read earlier.
void readHeads(Sources& src, const fs::path& file) {
  for (const SourceLine& line : readSource(file.string())) {
    const auto cells = splitCells(line.text);
    const std::string& name = cells[0];
    if (cells.size() == 2 && startsWith(cells[1], "as ")) {
      add(src, renamed(sheet(src, trim(cells[1].substr(3))), name));
    } else if (cells.size() == 4) {
      add(src, fromRow(name, parseRow(cells[1], cells[2], cells[3], line.where()), {}));
    } else {
      throw SheetError(line.where() + "expected sheet | box | pictures | frames, or sheet | as X");
    }
  }
}

void readEffectBoxes(Sources& src, const fs::path& file) {
  for (const SourceLine& line : readSource(file.string())) {
    const auto cells = splitCells(line.text);
    if (cells.size() != 8) throw SheetError(line.where() + "expected an animal and seven boxes");
    EffectBoxes e;
    for (size_t i = 0; i < 7; ++i) {
      std::string cell = cells[i + 1];
      // The second box alone may carry this mark: "120x90 trimmed" sets headTrimmed and leaves
      // 120x90 for parseSize.
      if (i == 1 && cell.size() > 8 && cell.substr(cell.size() - 8) == " trimmed") {
        e.headTrimmed = true;
        cell = trim(cell.substr(0, cell.size() - 8));
      }
      e.box[i] = parseSize(cell, line.where());
    }
    src.effectBoxes[cells[0]] = e;
  }
}

// Lays the exactly given frames over the sheets the rules made: the rule's values must agree,
// and the picture is pinned to its given atlas place.
void applyGivenFrames(Sources& src, const fs::path& file) {
  static const std::regex head(R"((\w+) frame (\d+))");
  static const std::regex place(R"((\d+x\d+) at \((\d+),(\d+)\))");
  static const std::regex texture(R"(texture \((\d+),(\d+)\))");
  for (const SourceLine& line : readSource(file.string())) {
    const auto cells = splitCells(line.text);
    std::smatch h, p, t;
    if (cells.size() != 4 || !std::regex_match(cells[0], h, head) ||
        !std::regex_match(cells[2], p, place) || !std::regex_match(cells[3], t, texture))
      throw SheetError(line.where() + "expected sheet frame K | box | WxH at (x,y) | texture (x,y)");
    auto it = src.sheets.find(h[1]);
    if (it == src.sheets.end()) throw SheetError(line.where() + "no such sheet");
    Sheet& s = it->second;
    const size_t k = std::stoul(h[2]);
    if (k < 1 || k > s.frames.size()) throw SheetError(line.where() + "no such frame");
    const Frame& f = s.frames[k - 1];
    Picture& pic = s.pictures[static_cast<size_t>(f.picture)];
    const Size size = parseSize(p[1], line.where());
    if (f.box != parseSize(cells[1], line.where()) || pic.size != size ||
        f.x != std::stoi(p[2]) || f.y != std::stoi(p[3]))
      throw SheetError(line.where() + "the rule's frame differs from the given frame");
    // The pin belongs to the picture, so it holds for each frame that shows it, not just the frame
    // named in the source.
    pic.pinned = Rect{std::stoi(t[1]), std::stoi(t[2]), size.w, size.h};
  }
}

// The animals' own four sheets, then the hat sheets no row gives.
void makeAnimalSheets(Sources& src) {
  for (const Animal& a : src.animals) {
    if (!a.copyFrom.empty()) continue;
    const std::string head = a.key + "HeadSprite";
    // A transcribed head wins over the rule. Body and feet have no such test, so a transcribed one
    // would make add throw.
    if (!src.sheets.count(head)) add(src, makeHead(a));
    add(src, makeBody(a));
    add(src, makeFeet(a));
    EffectBoxes boxes;
    // An animal with its own line of boxes uses it as it stands. Otherwise it borrows the boxes of
    // the animal in effectLike, which must have a line itself, as the lookup follows no chain. The
    // borrowed head box is replaced by the size of this animal's first head picture, and
    // headTrimmed is cleared because a picture as large as its box is not trimmed.
    if (auto it = src.effectBoxes.find(a.key); it != src.effectBoxes.end()) {
      boxes = it->second;
    } else {
      const auto like = src.effectBoxes.find(a.effectLike);
      if (like == src.effectBoxes.end())
        throw SheetError("animal " + a.key + ": no effect boxes to follow");
      boxes = like->second;
      boxes.headTrimmed = false;
      boxes.box[1] = sheet(src, head).pictures.at(0).size;  // the severed head: its own head
    }
    add(src, makeEffect(a, boxes));
    for (int n = 1; n <= kHatCount; ++n) {
      const std::string hat = a.key + "hat" + std::to_string(n) + "Sprite";
      if (!src.sheets.count(hat)) add(src, makeHat(a, sheet(src, head), n));
    }
  }
  // A second pass, so that a copy may stand before its source in the table. A copy of a copy works
  // just when the copy it takes from comes first. No hat sheets are copied, as checkFamilies
  // expects.
  for (const Animal& a : src.animals) {
    if (a.copyFrom.empty()) continue;
    for (const char* part : {"HeadSprite", "BodySprite", "Feet", "EffectSprite"})
      add(src, renamed(sheet(src, a.copyFrom + part), a.key + part));
  }
}

void readBoots(Sources& src, const fs::path& file) {
  std::set<int> seen;
  for (const SourceLine& line : readSource(file.string())) {
    const auto cells = splitCells(line.text);
    if (cells.size() != 6) throw SheetError(line.where() + "expected six cells");
    const int n = parseInt(cells[0], line.where());
    if (n < 1 || n > kBootsCount || !seen.insert(n).second)
      throw SheetError(line.where() + "boots number missing, repeated or out of range");
    std::string box = cells[3];
    // The mark is dropped before parsing, so "ours: 200x200" reads as 200x200.
    if (startsWith(box, "ours:")) box = trim(box.substr(5));
    add(src, fromRow("boots" + std::to_string(n) + "Sprite",
                     parseRow(box, cells[4], cells[5], line.where()), {}));
  }
  if (seen.size() != kBootsCount) throw SheetError(file.string() + ": every boots 1 to 21 needed");
}

void readItems(Sources& src, const fs::path& file) {
  // Matches a box alone (100x100), a picture placed in its box (100x100: 80x70 at (10,15)), and
  // either one followed by "same picture as frame 1". Groups 1 to 5 are the box, picture size, x,
  // y and shared frame.
  static const std::regex cellForm(
      R"((\d+x\d+)(?:: (\d+x\d+) at \((\d+),(\d+)\))?(?: same picture as frame (\d))?)");
  std::set<int> seen;
  for (const SourceLine& line : readSource(file.string())) {
    const auto cells = splitCells(line.text);
    if (cells.size() != 8) throw SheetError(line.where() + "expected N | id | text | 5 frames");
    const int n = parseInt(cells[0], line.where());
    if (n < 1 || n > kItemCount || !seen.insert(n).second)
      throw SheetError(line.where() + "item number missing, repeated or out of range");
    const std::string name = "item" + std::to_string(n) + "Sprite";
    Sheet s{name, folderOf(name), {}, {}};
    for (size_t i = 0; i < 5; ++i) {
      std::string cell = cells[3 + i];
      if (i == 0 && startsWith(cell, "ours:")) cell = trim(cell.substr(5));
      std::smatch m;
      if (!std::regex_match(cell, m, cellForm))
        throw SheetError(line.where() + "cannot read frame '" + cell + "'");
      Frame f{frameName(name, static_cast<int>(i) + 1, 4), 0, 0, 0,
              parseSize(m[1], line.where())};
      Size picture = f.box;
      if (m[2].matched) {
        picture = parseSize(m[2], line.where());
        f.x = std::stoi(m[3]);
        f.y = std::stoi(m[4]);
      }
      if (m[5].matched) {
        const size_t other = std::stoul(m[5]);
        // At this point i frames have been read, so the third cell (i = 2) may share frame 1 or 2,
        // but not itself or a later one.
        if (other < 1 || other > i) throw SheetError(line.where() + "no earlier frame to share");
        const Frame& o = s.frames[other - 1];
        if (s.pictures[static_cast<size_t>(o.picture)].size != picture)
          throw SheetError(line.where() + "a shared picture must keep its size");
        f.picture = o.picture;
      } else {
        s.pictures.push_back({picture, {}, {}});
        f.picture = static_cast<int>(s.pictures.size()) - 1;
      }
      if (m[2].matched && !s.trimmed(f))
        throw SheetError(line.where() + "a trimmed frame's picture fills its box");
      s.frames.push_back(f);
    }
    add(src, std::move(s));
  }
  if (seen.size() != kItemCount) throw SheetError(file.string() + ": every item 1 to 26 needed");
}

void readPowerUps(Sources& src, const fs::path& file) {
  for (const SourceLine& line : readSource(file.string())) {
    const auto cells = splitCells(line.text);
    if (cells.size() != 4) throw SheetError(line.where() + "expected sheet | box | pictures | frames");
    add(src, fromRow(cells[0], parseRow(cells[1], cells[2], cells[3], line.where()), {}));
  }
}

}  // namespace

std::vector<Sheet> buildSheets(const std::string& dataDir) {
  const fs::path dir(dataDir);
  Sources src;
  src.animals = readAnimals((dir / "avatar" / "animals.txt").string());
  for (const Animal& a : src.animals) {
    const fs::path hats = dir / "hats" / (a.key + ".txt");
    if (fs::exists(hats)) readHats(src, hats, a.key);
  }
  readHeads(src, dir / "avatar" / "heads.txt");
  readEffectBoxes(src, dir / "effects" / "effect_boxes.txt");
  makeAnimalSheets(src);
  applyGivenFrames(src, dir / "avatar" / "given_frames.txt");
  readBoots(src, dir / "boots.txt");
  readItems(src, dir / "items.txt");
  readPowerUps(src, dir / "effects" / "powerups.txt");

  std::vector<Sheet> sheets;
  // The map holds moved-from sheets after this and must not be searched again; animals and
  // effectBoxes stay whole for checkFamilies.
  for (auto& [name, s] : src.sheets) sheets.push_back(std::move(s));
  for (Sheet& s : sheets) {
    pack(s);
    validate(s);
  }
  checkFamilies(sheets, src.animals, src.effectBoxes);
  std::sort(sheets.begin(), sheets.end(), [](const Sheet& a, const Sheet& b) {
    return a.folder != b.folder ? a.folder < b.folder : a.name < b.name;
  });
  return sheets;
}

}  // namespace sheetgen
