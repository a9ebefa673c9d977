#pragma once
// `maps`: the map grids, one for each map id 1 to 38, read from assets/maps.json
// ({"1": [[row], ...], ...}; a cell is a code or a list of codes).
//
// Data outside the rules never stops a race: a missing grid answers map 1's with a console line;
// a cell that is not an integer code from 1 to 317 (or a list of them) is read as empty with a
// console line, as is each such entry of a list; a row shorter than the first is read as if its
// missing cells were empty.
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace game {

// A cell: its codes in list order (one for a plain number); 1s are kept, the builder skips them.
using MapCell = std::vector<int>;
struct MapGrid {
  std::vector<std::vector<MapCell>> rows;  // top row first; every row padded to the column count
  int columns() const { return rows.empty() ? 0 : static_cast<int>(rows.front().size()); }
  int rowCount() const { return static_cast<int>(rows.size()); }
};

class Maps {
 public:
  using Console = std::function<void(const std::string&)>;
  static constexpr int kMapCount = 38;

  explicit Maps(std::filesystem::path file, Console console = {});
  static Maps fromText(std::string_view json, Console console = {});

  // The grid of that map id, or map 1's (with a console line) when it has none; an empty grid
  // when not even map 1 has one.
  const MapGrid& grid(int mapId) const;
  bool has(int mapId) const { return grids_.count(mapId) != 0; }

 private:
  Maps() = default;
  void parse(std::string_view json);
  std::map<int, MapGrid> grids_;
  Console console_;
  MapGrid empty_;
};

}  // namespace game
