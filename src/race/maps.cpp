/*
 * Loads track grids from JSON and repairs bad input on the way, so that each stored grid is
 * rectangular. The file constructor and fromText both settle the console before calling parse,
 * which reports through it and stores one grid for each accepted key. Afterwards grid only reads,
 * falling back to map 1 and then to an empty grid.
 */
#include "race/maps.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/core/json_reader.h"
#include "data/console.h"
#include "race/map_elements.h"

namespace game {

namespace {

// The code a JSON value stands for, or 0 when it is not an integer code from 1 to 317.
int codeOf(const nlohmann::json& v) {
  // The range is tested in 64 bits before narrowing, so a huge number cannot wrap into a valid
  // code.
  if (v.is_number_integer()) {
    auto c = v.get<int64_t>();
    return c >= 1 && c <= kElementCodeCount ? static_cast<int>(c) : 0;
  }
  if (v.is_number_float()) {
    // Whole floats count: 12.0 reads as 12, 12.5 gives 0. The range test comes before the cast
    // because converting a double that does not fit an int is undefined.
    double d = v.get<double>();
    return std::isfinite(d) && d == std::floor(d) && d >= 1 && d <= kElementCodeCount ? static_cast<int>(d) : 0;
  }
  return 0;
}

std::string shown(const nlohmann::json& v) {
  std::string s = v.dump();
  return s.size() > 40 ? s.substr(0, 40) + "..." : s;
}

}  // namespace

Maps::Maps(std::filesystem::path file, Console console) : console_(std::move(console)) {
  if (!console_) console_ = [](const std::string& line) { consoleLine(line); };
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    console_("maps: cannot read " + file.string());
    // No grid is stored, so has answers false and grid returns the empty one.
    return;
  }
  std::stringstream text;
  text << in.rdbuf();
  parse(text.str());
}

Maps Maps::fromText(std::string_view json, Console console) {
  Maps m;
  m.console_ = std::move(console);
  if (!m.console_) m.console_ = [](const std::string& line) { consoleLine(line); };
  m.parse(json);
  return m;
}

void Maps::parse(std::string_view json) {
  // Text that cannot be parsed becomes a null value, which the object test below turns away with
  // the same message.
  nlohmann::json doc = eng::readJson(json).value_or(nlohmann::json());
  if (!doc.is_object()) {
    console_("maps: the grids are not a JSON object");
    return;
  }
  for (auto& [key, rows] : doc.items()) {
    int id = 0;
    try {
      size_t used = 0;
      // stoi throws on "abc" or an overflow, but reads "12x" as 12; comparing the characters used
      // with the key's length rejects that too.
      id = std::stoi(key, &used);
      if (used != key.size()) id = 0;
    } catch (...) {
      id = 0;
    }
    if (id < 1 || id > kMapCount || !rows.is_array() || rows.empty() || !rows.front().is_array() ||
        rows.front().empty()) {
      console_("maps: \"" + key + "\" is not a map id 1 to 38 with a grid");
      continue;
    }
    MapGrid grid;
    // The first row sets the width. If it has 5 cells, a row of 3 gets two empty ones and a row of
    // 7 loses its last two without a message.
    const size_t columns = rows.front().size();
    for (size_t r = 0; r < rows.size(); ++r) {
      // Starting from empty cells means that bad rows, short rows and bad cells need no further
      // filling.
      std::vector<MapCell> row(columns, MapCell{kEmptyElementCode});
      const auto& cells = rows[r];
      if (!cells.is_array()) {
        console_("maps: map " + key + " row " + std::to_string(r + 1) + " is not a list; read as empty");
      } else {
        if (cells.size() < columns)
          console_("maps: map " + key + " row " + std::to_string(r + 1) + " is short; its missing cells are empty");
        for (size_t c = 0; c < columns && c < cells.size(); ++c) {
          const auto& cell = cells[c];
          std::string where = "maps: map " + key + " row " + std::to_string(r + 1) + " column " + std::to_string(c + 1);
          if (cell.is_array()) {
            MapCell list;
            for (const auto& entry : cell) {
              int code = codeOf(entry);
              if (code == 0) {
                console_(where + ": " + shown(entry) + " is not an element code; skipped");
                list.push_back(kEmptyElementCode);  // keeps the positions of the entries after it
              } else {
                list.push_back(code);
              }
            }
            // An empty list leaves a cell with no codes at all, not one holding the empty code.
            row[c] = std::move(list);
          } else if (int code = codeOf(cell)) {
            row[c] = MapCell{code};
          } else {
            console_(where + ": " + shown(cell) + " is not an element code; skipped");
          }
        }
      }
      grid.rows.push_back(std::move(row));
    }
    grids_[id] = std::move(grid);
  }
}

// The reference points into this object, also for the empty fallback, so it must not outlive it.
const MapGrid& Maps::grid(int mapId) const {
  if (auto it = grids_.find(mapId); it != grids_.end()) return it->second;
  console_("maps: no grid for map " + std::to_string(mapId) + "; map 1's is used");
  if (auto it = grids_.find(1); it != grids_.end()) return it->second;
  return empty_;
}

}  // namespace game
