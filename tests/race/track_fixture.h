#pragma once
// A headless engine with the race's physics, the six race layers and the track modules over the
// shipped data, each module printing into one console list the test reads.
#include <memory>
#include <string>
#include <vector>

#include "context/app_context.h"
#include "engine/testing/harness.h"
#include "race/map.h"
#include "race/map_backgrounds.h"
#include "race/map_elements_controller.h"
#include "race/map_info.h"
#include "race/maps.h"

namespace twtest {

struct TrackFixture {
  explicit TrackFixture(eng::HarnessOptions options = {}) : h(options), app(h.engine()) {
    eng::Physics& p = h.engine().physics();
    p.setGravityPxPerS2({0, 20 * eng::Physics::kPxPerMetre});
    p.setIterations(2, 4);
    p.start();
    app.gameDataTable.font = "Display";
    eng::Stage& stage = h.stage();
    for (auto* layer : {&sky, &cloud, &mountain, &nearLayer, &gameLayer, &front}) *layer = stage.newGroup(&stage.root());
  }
  // The modules; `grids` and `shapes` default to the shipped files.
  void build(std::unique_ptr<game::Maps> grids = nullptr, std::unique_ptr<game::ShapeTable> shapes = nullptr) {
    auto say = [this](const std::string& line) { console.push_back(line); };
    info = std::make_unique<game::MapInfo>(say);
    maps = grids ? std::move(grids)
                 : std::make_unique<game::Maps>(*h.engine().assets().resolve("maps.json"), say);
    elements = shapes ? std::make_unique<game::MapElementsController>(app, *info, std::move(*shapes), say)
                      : std::make_unique<game::MapElementsController>(app, *info, say);
    backgrounds = std::make_unique<game::MapBackgrounds>(h.engine(), *info, app.gameDataTable.font);
    track = std::make_unique<game::Map>(*maps, *elements, *backgrounds, say);
  }
  double init(int mapId) {
    app.powerUpPositions.clear();
    return track->init(mapId, *gameLayer, *front, *nearLayer, *mountain, *cloud, *sky);
  }

  eng::Harness h;
  game::AppContext app;
  std::vector<std::string> console;
  std::shared_ptr<eng::Group> sky, cloud, mountain, nearLayer, gameLayer, front;
  std::unique_ptr<game::MapInfo> info;
  std::unique_ptr<game::Maps> maps;
  std::unique_ptr<game::MapElementsController> elements;
  std::unique_ptr<game::MapBackgrounds> backgrounds;
  std::unique_ptr<game::Map> track;
};

}  // namespace twtest
