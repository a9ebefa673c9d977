/*
 * Turns one grid into track elements and scenery, and supplies the app's shared track services.
 * The build runs in a fixed order: elements are made from the cell codes and sorted into two
 * lists, the scenery is then generated from the same grid size, and goal x and start y are read
 * back from it. The functions at the end create each service at first use and pull in the ones it
 * depends on.
 */
#include "race/map.h"

#include "context/app_context.h"
#include "data/console.h"
#include "engine/display/display_object.h"
#include "race/map_backgrounds.h"
#include "race/map_info.h"

namespace game {

Map::Map(const Maps& maps, MapElementsController& elements, MapBackgrounds& backgrounds, Console console)
    : maps_(maps), elements_(elements), backgrounds_(backgrounds), console_(std::move(console)) {
  // An empty function would throw when called, so the default is put in here and later calls need
  // no test.
  if (!console_) console_ = [](const std::string& line) { consoleLine(line); };
}

double Map::init(int mapId, eng::Group& gameLayer, eng::Group& frontLayer, eng::Group& nearLayer,
                 eng::Group& mountainLayer, eng::Group& cloudLayer, eng::Group& skyLayer) {
  // An id no track has (from a server, say) is map 1 throughout, with one line here rather than
  // one from each part of the track that looks it up.
  if (mapId < 1 || mapId > MapInfo::kTutorialMap) {
    console_("map: no track has map id " + std::to_string(mapId) + "; map 1 is used");
    mapId = 1;
  }
  const MapGrid& grid = maps_.grid(mapId);
  mapId_ = mapId;
  columns_ = grid.columns();
  rows_ = grid.rowCount();
  game_.clear();
  front_.clear();
  for (int r = 1; r <= rows_; ++r) {
    const auto& row = grid.rows[static_cast<size_t>(r - 1)];
    for (int c = 1; c <= columns_; ++c) {
      const MapCell& cell = row[static_cast<size_t>(c - 1)];
      // Row 7, column 3 gives (240, 350).
      const double x = kTileWidth * c, y = kTileHeight * r;
      for (size_t i = 0; i < cell.size(); ++i) {
        if (cell[i] == kEmptyElementCode) continue;
        auto element = elements_.createMapElement(x, y, cell[i], mapId);
        if (!element) continue;
        // Position 3 of a list goes in front of the racers; a plain number is position 1.
        (i == 2 ? front_ : game_).push_back(std::move(element));
      }
    }
  }
  // The generator reads the values set here, and goal x and start y belong to this track only once
  // it has run, so these steps can't be swapped.
  backgrounds_.setVariables(mapId, kTileWidth, kTileHeight, columns_, rows_);
  backgrounds_.generateBackgrounds(gameLayer, nearLayer, mountainLayer, cloudLayer, skyLayer);
  goalX_ = backgrounds_.getGoalX();
  for (const auto& e : game_) gameLayer.insert(e->image);
  for (const auto& e : front_) frontLayer.insert(e->image);
  return backgrounds_.getStartYPos();
}

// 100 columns give 8000 px, while the goal lies at 6915, leaving a run-out behind it.
double Map::getLength() const { return kTileWidth * columns_; }

bool Map::isInGoal(double x) const { return x > goalX_; }

void Map::setMapName(eng::Group& layer, double x) { backgrounds_.insertMapName(layer, x); }

void Map::clean() {
  // Entries are nulled rather than erased, so list positions stay as they were and a second call
  // finds nothing left to remove.
  for (auto& e : game_) {
    if (!e) continue;
    elements_.remove(*e);
    e.reset();
  }
}

MapInfo& mapInfoOf(AppContext& app) {
  if (!app.mapInfo) app.mapInfo = std::make_shared<MapInfo>();
  return *app.mapInfo;
}

Maps& mapsOf(AppContext& app) {
  if (!app.maps) {
    if (auto file = app.engine.assets().resolve("maps.json")) {
      app.maps = std::make_shared<Maps>(*file);
    } else {
      consoleLine("maps: maps.json not found; tracks are empty");
      // An empty JSON object stands in for the file, so callers still get a valid reference.
      app.maps = std::make_shared<Maps>(Maps::fromText("{}"));
    }
  }
  return *app.maps;
}

MapElementsController& mapElementsControllerOf(AppContext& app) {
  if (!app.mapElementsController)
    app.mapElementsController = std::make_shared<MapElementsController>(app, mapInfoOf(app));
  return *app.mapElementsController;
}

MapBackgrounds& mapBackgroundsOf(AppContext& app) {
  if (!app.mapBackgrounds)
    app.mapBackgrounds = std::make_shared<MapBackgrounds>(app.engine, mapInfoOf(app), app.gameDataTable.font);
  return *app.mapBackgrounds;
}

Map& mapOf(AppContext& app) {
  // The builder keeps references to these three services, so they must outlive it; the app's
  // shared pointers hold them.
  if (!app.map) app.map = std::make_shared<Map>(mapsOf(app), mapElementsControllerOf(app), mapBackgroundsOf(app));
  return *app.map;
}

}  // namespace game
