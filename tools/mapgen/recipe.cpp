/*
 * Expands a recipe, a list of terrain features, into a grid of element codes, and writes grids as
 * JSON. expandRecipe reads the header words first, then feeds the remaining lines in order to a
 * Builder, which appends columns from left to right while tracking the current surface row. The
 * columns hold text entries until the track is complete, because the grid's height is known only
 * then; a last pass looks up the codes and fills the cells. Problems collect in the shared error
 * list, so one run can report several.
 */
#include "recipe.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "race/map_element_names.h"

namespace mapgen {

namespace {

// Lists here are cycled through by pick and must not be empty. Each list in `rises` needs as many
// names as its key, since up and down index it by column.
struct Style {
  std::vector<std::string> tops, fills, underSlope;
  std::map<int, std::vector<std::string>> rises;  // by column count
  std::string stepEdge, steep;
  std::vector<std::string> decos;
};

// Built once and kept for the whole run, so a Builder can hold a reference to its style.
const std::map<std::string, Style>& styles() {
  static const std::map<std::string, Style> s = {
      {"grass",
       {{"1Av", "1B", "1Av", "1Av"},
        {"0Av", "0Bv", "0Cv", "0Dv"},
        {"1C2-1", "1C2-2", "1C2-3", "1D2-1"},
        {{2, {"1D1-1", "1D1-2"}}, {3, {"1H1-1", "1H1-2", "1H1-3"}}, {4, {"1C1-1", "1C1-2", "1C1-3", "1C1-4"}}},
        "1E1-1",
        "R1H2-1",
        {"busk1", "veg1", "tree1-1", "busk2", "veg2", "tree2-1", "busk3", "veg3", "tree3", "veg4"}}},
      {"rock",
       {{"3A", "3B1", "3A", "3B2"},
        {"0Ev", "0Fv", "0Av", "0Ev"},
        {"3C1", "3C2", "3D2-1", "3G2-1"},
        {{2, {"3D1-1", "3D1-2"}}, {3, {"3G1-1", "3G1-2", "3G1-3"}}, {4, {"3I1-1", "3I1-2", "3I1-3", "3I1-4"}}},
        "3E1-1",
        "R1H2-1",
        {"veg5", "busk1", "veg6", "tree1-2", "busk2", "veg5", "tree2-2", "veg6"}}},
  };
  return s;
}

// Gives 0 for a name that has no element; the callers test for that.
int code(const std::string& name) { return game::mapElementCode(name); }

// Rows are 1-based and grow downwards, so climbing lowers s_. Each feature starts at s_ and leaves
// it at the row where the next one begins. `where` is shared with expandRecipe, which rewrites it
// for each line, so an error raised in here names the line being expanded.
class Builder {
 public:
  Builder(const Style& style, int ground, std::vector<std::string>& errors, std::string& where)
      : style_(style), s_(ground), errors_(errors), where_(where) {}

  // One column whose top solid tile is `top` at row `row`, filled below.
  int column(const std::string& top, int row, const std::string& fill = {}) {
    cols_.emplace_back();
    int c = static_cast<int>(cols_.size()) - 1;
    put(c, row, top);
    // Adding the row to the column shifts the fill pattern from row to row.
    for (int r = row + 1; r <= row + 2; ++r) put(c, r, fill.empty() ? pick(style_.fills, c + r) : fill);
    finish(c, row);
    return c;
  }
  void flat(int n) {
    for (int i = 0; i < n; ++i) {
      int c = column(pick(style_.tops, next()), s_);
      // Must follow column(), which may have placed a pending box or decoration here and marked
      // the column as occupied.
      scatter(c, n);
    }
  }
  // The slope tiles lie one row above the old surface, which moves up only after the last column.
  // From row 20, up 3 puts tiles in row 19 with the under-slope in row 20, and leaves the surface
  // at 19.
  void up(int n) {
    auto it = style_.rises.find(n);
    if (it == style_.rises.end()) return fail("a slope runs over 2, 3 or 4 columns");
    for (int i = 0; i < n; ++i) {
      cols_.emplace_back();
      int c = last();
      put(c, s_ - 1, it->second[static_cast<size_t>(i)]);
      put(c, s_, pick(style_.underSlope, c));
      put(c, s_ + 1, pick(style_.fills, c));
      finish(c, s_ - 1);
    }
    --s_;
  }
  // The rise mirrored: the same tiles with an "R" in front, taken in reverse order. The tiles lie
  // in the current row, so in the grass style down 3 from row 19 lays R1H1-3, R1H1-2, R1H1-1 there
  // and leaves the surface at 20.
  void down(int n) {
    auto it = style_.rises.find(n);
    if (it == style_.rises.end()) return fail("a slope runs over 2, 3 or 4 columns");
    for (int i = 0; i < n; ++i) {
      cols_.emplace_back();
      int c = last();
      put(c, s_, "R" + it->second[static_cast<size_t>(n - 1 - i)]);
      put(c, s_ + 1, pick(style_.underSlope, c));
      put(c, s_ + 2, pick(style_.fills, c));
      finish(c, s_);
    }
    ++s_;
  }
  // Falls one row for each column, so steep 4 ends four rows lower.
  void steep(int n) {
    for (int i = 0; i < n; ++i) {
      column(style_.steep, s_, pick(style_.underSlope, i));
      ++s_;
    }
  }
  // The surface rises first, so the edge tile stands at the new height.
  void step() {
    --s_;
    column(style_.stepEdge, s_);
  }
  // Adds no column; the next feature simply starts n rows lower.
  void drop(int n) { s_ += n; }
  void surface(const std::string& stem, int n) {
    for (int i = 0; i < n; ++i) column(stem + std::to_string(i % 3 + 1), s_);
  }
  // Only the floor is lowered. s_ stays as it was, so the track goes on at the old height behind
  // the pit.
  void pit(int w, int d, const std::string& floor) {
    if (d >= 2 && floor != "jelly") return fail("a pit deeper than one row needs a jelly floor");
    for (int i = 0; i < w; ++i) {
      std::string top = floor == "jelly" ? "gele" + std::to_string(i % 3 + 1)
                        : floor == "mud" ? "slow" + std::to_string(i % 3 + 1)
                        : floor == "ice" ? "is" + std::to_string(i % 3 + 1)
                                         : pick(style_.tops, i);
      column(top, s_ + d);
    }
  }
  // Each unit is two columns wide and one row deep, so slide 3 takes 6 columns and falls 3 rows.
  // The upper tiles alternate between Slide1-1, Slide1-2 and Slide1-3, Slide1-4.
  void slide(int n) {
    for (int i = 0; i < n; ++i) {
      for (int half = 0; half < 2; ++half) {
        cols_.emplace_back();
        int c = last();
        put(c, s_, "Slide1-" + std::to_string((i % 2) * 2 + half + 1));
        put(c, s_ + 1, "Slide2-" + std::to_string(half + 1));
        put(c, s_ + 2, pick(style_.fills, c));
        finish(c, s_);
      }
      ++s_;
    }
  }
  // The deck runs level at s_ with ground three rows below. Bridge 5 lays Br_0-0, Br_1-1, Br_1-2,
  // Br_1-1, Br_0-1, with pillars under the second and fourth columns. Two columns are the least
  // that hold both end pieces.
  void bridge(int w) {
    for (int i = 0; i < w; ++i) {
      cols_.emplace_back();
      int c = last();
      put(c, s_, i == 0 ? "Br_0-0" : i == w - 1 ? "Br_0-1" : (i % 2 ? "Br_1-1" : "Br_1-2"));
      if (i % 2 == 1 && i != w - 1) {
        put(c, s_ + 1, "stotte1");
        put(c, s_ + 2, "stotte1-2");
      }
      put(c, s_ + 3, pick(style_.tops, c));
      put(c, s_ + 4, pick(style_.fills, c));
      finish(c, s_);
    }
  }
  void gap(int w) { pit(w, 2, "jelly"); }
  // Lays nothing itself: finish() adds a ceiling to the next n columns, whatever features they
  // come from. The huge starting row lets the first column set the height.
  void cave(int n) {
    caveLeft_ = n;
    caveFirst_ = true;
    caveRow_ = 1 << 20;
  }
  void pendingBox() { box_ = true; }
  void pendingDeco(const std::string& name, bool front) {
    // Checked here and not at placement, so the error names the line that asked for it.
    if (code(name) == 0) return fail("unknown element \"" + name + "\"");
    deco_ = name;
    decoFront_ = front;
  }
  // The columns are plain so that no scattered decoration appears behind the goal. drawTrack
  // counts back from the last column to find the goal line, so a change to 15 must be matched
  // there.
  void goal() {
    deco_ = "Goal";
    decoFront_ = false;
    flatPlain(15);
  }

  int surfaceRow() const { return s_; }
  std::vector<std::vector<std::string>>& columns() { return cols_; }

 private:
  const Style& style_;
  int s_;
  std::vector<std::string>& errors_;
  std::string& where_;
  std::vector<std::vector<std::string>> cols_;  // column -> "row:name" entries
  int caveLeft_ = 0;
  bool caveFirst_ = false;
  int caveRow_ = 0;  // the ceiling's row: it moves up with the ground, never down (no wall to run into)
  bool box_ = false;
  std::string deco_;
  bool decoFront_ = false;
  // Runs on across flat stretches, so the top pattern does not restart with each one.
  int counter_ = 0;
  std::vector<int> occupied_;  // columns with a box or a decoration above their ground

  int last() const { return static_cast<int>(cols_.size()) - 1; }
  int next() { return counter_++; }
  void fail(const std::string& why) { errors_.push_back(where_ + why); }
  static std::string pick(const std::vector<std::string>& list, int i) {
    return list[static_cast<size_t>(std::abs(i)) % list.size()];
  }
  // An entry is "row:position:name". Position is the 1-based place in the cell's list; 3 is used
  // for elements in front.
  void put(int c, int row, const std::string& name, int position = 1) {
    cols_[static_cast<size_t>(c)].push_back(std::to_string(row) + ":" + std::to_string(position) + ":" + name);
  }
  void flatPlain(int n) {
    for (int i = 0; i < n; ++i) column(pick(style_.tops, next()), s_);
  }
  // What every column gets after its ground: the pending box or decoration above its top, and
  // the cave's ceiling.
  void finish(int c, int topRow) {
    // At most one of the two goes on a column. With both pending, the box takes this column and
    // the decoration waits for the next.
    if (box_) {
      put(c, topRow - 1, "powerUp");
      box_ = false;
      occupied_.push_back(c);
    } else if (!deco_.empty()) {
      put(c, topRow - 1, deco_, decoFront_ ? 3 : 1);
      deco_.clear();
      occupied_.push_back(c);
    }
    if (caveLeft_ > 0) {
      const bool lastOne = caveLeft_ == 1;
      // With the ground at row 20 the ceiling is in rows 17 and 16. If the ground falls to 22 it
      // stays there; if the ground rises to 19 it moves up to 16 and 15.
      caveRow_ = std::min(caveRow_, topRow - 3);
      put(c, caveRow_, caveFirst_ ? "1G1-1" : lastOne ? "1G1-3" : "1G1-2");
      caveFirst_ = false;
      put(c, caveRow_ - 1, "1G1-2");
      --caveLeft_;
    }
  }
  // Every seventh column of a long flat run gets a decoration, every other one in front.
  void scatter(int c, int runLength) {
    // Columns count from the start of the track, so candidates are 3, 10, 17 and so on. Column 10
    // gives c / 7 = 1: the second decoration of the style, in front. Occupied columns are passed
    // over because two elements at one position are an error.
    if (runLength < 4 || c % 7 != 3 || std::find(occupied_.begin(), occupied_.end(), c) != occupied_.end()) return;
    put(c, s_ - 1, pick(style_.decos, c / 7), (c / 7) % 2 ? 3 : 1);
  }
};

}  // namespace

bool expandRecipe(const std::filesystem::path& file, Track& out, std::vector<std::string>& errors) {
  std::ifstream in(file);
  if (!in) {
    errors.push_back(file.string() + ": cannot read");
    return false;
  }
  // The list may already hold errors from other recipes, so success means that it has not grown
  // since here.
  const size_t before = errors.size();
  std::string fname = file.filename().string();
  std::string where;
  std::vector<std::pair<int, std::string>> lines;
  std::string line;
  int number = 0;
  int mapId = 0, ground = 0, depth = 6;
  std::string styleName = "grass";
  while (std::getline(in, line)) {
    ++number;
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string word;
    if (!(words >> word)) continue;
    // Header words may stand anywhere in the file, as features are expanded only after the whole
    // of it is read.
    if (word == "map") words >> mapId;
    else if (word == "style") words >> styleName;
    else if (word == "ground") words >> ground;
    else if (word == "depth") words >> depth;
    else lines.emplace_back(number, line);
  }
  if (mapId < 1 || mapId > 38) errors.push_back(fname + ": needs \"map\" with an id 1 to 38");
  if (ground < 3) errors.push_back(fname + ": needs \"ground\" with a row of 3 or more");
  auto styleIt = styles().find(styleName);
  if (styleIt == styles().end()) errors.push_back(fname + ": unknown style \"" + styleName + "\"");
  // The Builder below needs a valid style, so header errors end the work here.
  if (errors.size() != before) return false;

  Builder b(styleIt->second, ground, errors, where);
  bool ended = false;
  for (const auto& [n, text] : lines) {
    where = fname + ":" + std::to_string(n) + ": ";
    std::istringstream words(text);
    std::string f;
    words >> f;
    int a = 0, d = 0;
    std::string s;
    // Reports bad arguments and lets the caller skip the feature, so the lines after it are still
    // checked.
    auto need = [&](bool ok) {
      if (!ok) errors.push_back(where + "bad arguments to \"" + f + "\"");
      return ok;
    };
    if (ended) {
      errors.push_back(where + "nothing may follow \"goal\"");
      break;
    }
    // up and down pass any number on, because the Builder itself rejects lengths without a rise.
    if (f == "flat") { if (need(bool(words >> a) && a > 0)) b.flat(a); }
    else if (f == "up") { if (need(bool(words >> a))) b.up(a); }
    else if (f == "down") { if (need(bool(words >> a))) b.down(a); }
    else if (f == "steep") { if (need(bool(words >> a) && a > 0)) b.steep(a); }
    else if (f == "step") b.step();
    else if (f == "drop") { if (need(bool(words >> a) && a > 0)) b.drop(a); }
    else if (f == "pit") {
      if (need(bool(words >> a >> d) && a > 0 && d > 0)) {
        if (!(words >> s)) s = "ground";
        if (s != "ground" && s != "jelly" && s != "mud" && s != "ice") errors.push_back(where + "unknown floor " + s);
        else b.pit(a, d, s);
      }
    }
    else if (f == "gap") { if (need(bool(words >> a) && a > 0 && a <= 3)) b.gap(a); }
    else if (f == "ice") { if (need(bool(words >> a) && a > 0)) b.surface("is", a); }
    else if (f == "mud") { if (need(bool(words >> a) && a > 0)) b.surface("slow", a); }
    else if (f == "jelly") { if (need(bool(words >> a) && a > 0)) b.surface("gele", a); }
    else if (f == "slide") { if (need(bool(words >> a) && a > 0)) b.slide(a); }
    else if (f == "bridge") { if (need(bool(words >> a) && a >= 2)) b.bridge(a); }
    else if (f == "cave") { if (need(bool(words >> a) && a > 0)) b.cave(a); }
    else if (f == "box") b.pendingBox();
    else if (f == "deco" || f == "front") { if (need(bool(words >> s))) b.pendingDeco(s, f == "front"); }
    else if (f == "goal") { b.goal(); ended = true; }
    else errors.push_back(where + "unknown feature \"" + f + "\"");
    // Tested after each feature so that the message points at the line that climbed too far.
    if (b.surfaceRow() < 2) errors.push_back(where + "the track climbs above row 2: give it a lower ground row");
  }
  if (!ended) errors.push_back(fname + ": the recipe has no \"goal\"");

  const auto& cols = b.columns();
  // At least `depth` rows lie below the ground row, more if an element lies deeper. std::stoi
  // stops at the first colon and so reads just the row.
  int rows = ground + depth, minRow = 1 << 30;
  for (const auto& col : cols)
    for (const auto& e : col) {
      rows = std::max(rows, std::stoi(e));
      minRow = std::min(minRow, std::stoi(e));
    }
  // The surface test does not cover ceilings: a cave over ground in row 4 reaches rows 1 and 0.
  // Without this check, row - 1 below would wrap around as an index.
  if (minRow < 1) errors.push_back(fname + ": an element lies above the first row");
  if (errors.size() != before) return false;

  out.mapId = mapId;
  out.groundRow = ground;
  // Code 1 marks an empty place, both as a whole cell and inside a list.
  out.grid.assign(static_cast<size_t>(rows), std::vector<Cell>(cols.size(), Cell{1}));
  for (size_t c = 0; c < cols.size(); ++c)
    for (const auto& e : cols[c]) {
      size_t a1 = e.find(':'), a2 = e.find(':', a1 + 1);
      int row = std::stoi(e.substr(0, a1)), position = std::stoi(e.substr(a1 + 1, a2 - a1 - 1));
      int k = code(e.substr(a2 + 1));
      if (k == 0) {
        errors.push_back(fname + ": no element named \"" + e.substr(a2 + 1) + "\"");
        continue;
      }
      Cell& cell = out.grid[static_cast<size_t>(row - 1)][c];
      // A lone element at position 1 stays a single code. One at position 3 in an empty cell grows
      // it to {1, 1, k}; over an element e it becomes {e, 1, k}.
      if (cell == Cell{1} && position == 1) {
        cell = Cell{k};
      } else {
        // A list: keep what is there at position 1, put this entry at its position.
        if (cell.size() < static_cast<size_t>(position)) cell.resize(static_cast<size_t>(position), 1);
        if (cell[static_cast<size_t>(position - 1)] != 1) {
          errors.push_back(fname + ": column " + std::to_string(c + 1) + " row " + std::to_string(row) +
                           " holds two elements at one position");
          continue;
        }
        cell[static_cast<size_t>(position - 1)] = k;
      }
    }
  return errors.size() == before;
}

// Writes one grid row a line, with a single code as a bare number and a longer cell as a nested
// list, as in [1,5,[1,1,9]]. The --check mode compares bytes, so any change in spacing or order
// here makes the committed file differ. Maps appear in the order given.
std::string gridsJson(const std::vector<Track>& tracks) {
  std::string s = "{\n";
  for (size_t t = 0; t < tracks.size(); ++t) {
    s += "\"" + std::to_string(tracks[t].mapId) + "\": [\n";
    const Grid& g = tracks[t].grid;
    for (size_t r = 0; r < g.size(); ++r) {
      s += "[";
      for (size_t c = 0; c < g[r].size(); ++c) {
        if (c) s += ",";
        const Cell& cell = g[r][c];
        if (cell.size() == 1) {
          s += std::to_string(cell[0]);
        } else {
          s += "[";
          for (size_t i = 0; i < cell.size(); ++i) s += (i ? "," : "") + std::to_string(cell[i]);
          s += "]";
        }
      }
      s += r + 1 < g.size() ? "],\n" : "]\n";
    }
    s += t + 1 < tracks.size() ? "],\n" : "]\n";
  }
  s += "}\n";
  return s;
}

}  // namespace mapgen
