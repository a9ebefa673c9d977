#pragma once
// Track recipes: one short text a map, expanded into its grid. A recipe is a header and a list of
// features, one a line ('#' starts a comment):
//
//   map 1                 the map id
//   style grass           the tile set: grass (ground tiles with a grass top) or rock
//   ground 8              the row the racers start on (start y = 50 x ground - 43)
//   depth 7               rows of grid below the start row (the scenery sits on them)
//
//   flat N                N columns of ground at the current height
//   up N / down N         a slope of one row over N columns (2, 3 or 4)
//   steep N               down N rows, one a column
//   step / drop N         one row up (a jump) / N rows down
//   pit W D [FLOOR]       W columns D rows lower; FLOOR ground (default), jelly, mud or ice
//   gap W                 W columns to jump over, a jelly floor two rows down
//   ice N / mud N / jelly N   N columns of that surface
//   slide N               down N rows on a slide, two columns a row
//   bridge W              W columns of planks over a pit, pillars below
//   cave N                a ceiling two free rows above the next N columns
//   box / deco NAME / front NAME   on the next column: a power-up box, a decoration, one drawn
//                         in front of the racers
//   goal                  the goal on the next column, then the 14-column run-out
//
// Decorations are also scattered over long flat runs.
#include <filesystem>
#include <string>
#include <vector>

namespace mapgen {

using Cell = std::vector<int>;  // element codes; one entry is a plain number in the grid
using Grid = std::vector<std::vector<Cell>>;  // rows, top first

struct Track {
  int mapId = 0;
  int groundRow = 0;
  Grid grid;
};

// Expands one recipe; false with every problem ("file:line: ...") in `errors`.
bool expandRecipe(const std::filesystem::path& file, Track& out, std::vector<std::string>& errors);

// The grids as assets/maps.json holds them: {"1": [[row], ...], ...}, one row a line.
std::string gridsJson(const std::vector<Track>& tracks);

}  // namespace mapgen
