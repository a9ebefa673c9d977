#pragma once
// `map`: the track builder. Walks one map's grid, makes one element per cell entry through the
// element controller, puts them into the race scene's game and front layers, has the scenery drawn
// and keeps the goal x. During the race it answers the track's length and whether an x lies past
// the goal; when the race scene is left it removes the game-layer elements. Holds one track at a
// time.
//
// Track coordinates: px, x right, y down. The cell in row r, column c (from 1, row 1 at the top) is
// centred at (80 c, 50 r). Goal x = 80 (C - 14) + 35; length = 80 C.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "race/map_elements_controller.h"
#include "race/maps.h"

namespace eng {
class Group;
}

namespace game {

struct AppContext;
class MapBackgrounds;
class MapInfo;

class Map {
 public:
  using Console = std::function<void(const std::string&)>;
  static constexpr double kTileWidth = 80, kTileHeight = 50;
  static constexpr int kRunOutColumns = 14;

  Map(const Maps& maps, MapElementsController& elements, MapBackgrounds& backgrounds, Console console = {});

  // Builds the track of that map into the race scene's layers and answers the start y in px.
  // The physics world must be started and `powerUpPositions` emptied before.
  double init(int mapId, eng::Group& gameLayer, eng::Group& frontLayer, eng::Group& nearLayer,
              eng::Group& mountainLayer, eng::Group& cloudLayer, eng::Group& skyLayer);
  double getLength() const;          // 80 x columns
  bool isInGoal(double x) const;     // x > goal x (the goal x itself is not in the goal)
  double goalX() const { return goalX_; }
  void setMapName(eng::Group& layer, double x);
  // Removes every game-layer element, image and body, and empties its entry in the list.
  void clean();

  int mapId() const { return mapId_; }
  int columns() const { return columns_; }
  int rows() const { return rows_; }
  // In the order they were made; an entry is null once `clean` removed it.
  const std::vector<std::shared_ptr<MapElement>>& gameLayerElements() const { return game_; }
  const std::vector<std::shared_ptr<MapElement>>& frontLayerElements() const { return front_; }

 private:
  const Maps& maps_;
  MapElementsController& elements_;
  MapBackgrounds& backgrounds_;
  Console console_;
  int mapId_ = 0, columns_ = 0, rows_ = 0;
  double goalX_ = 0;
  std::vector<std::shared_ptr<MapElement>> game_, front_;
};

// The app's single instances, made at first use: the catalogue, the grids (assets/maps.json), the
// element controller with its shape table (assets/map_elements.json), the scenery and the builder.
MapInfo& mapInfoOf(AppContext& app);
Maps& mapsOf(AppContext& app);
MapElementsController& mapElementsControllerOf(AppContext& app);
MapBackgrounds& mapBackgroundsOf(AppContext& app);
Map& mapOf(AppContext& app);

}  // namespace game
