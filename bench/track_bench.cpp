// Cost of building race tracks: every shipped map built one after another (elements with their
// images and static bodies, scenery), against a baseline of the same number of bare static
// bodies made in the same run.
#include <benchmark/benchmark.h>

#include <memory>

#include "context/app_context.h"
#include "engine/engine.h"
#include "race/map.h"
#include "race/map_backgrounds.h"
#include "race/map_elements_controller.h"
#include "race/map_info.h"
#include "race/maps.h"

namespace {

struct Race {
  eng::Engine engine;
  game::AppContext app{engine};
  std::shared_ptr<eng::Group> layers[6];
  game::MapInfo info;
  game::Maps maps{*engine.assets().resolve("maps.json")};
  game::MapElementsController elements{app, info};
  game::MapBackgrounds backgrounds{engine, info, "Display"};
  game::Map track{maps, elements, backgrounds};
  Race() {
    engine.physics().setGravityPxPerS2({0, 600});
    engine.physics().setIterations(2, 4);
    for (auto& l : layers) l = engine.stage().newGroup(&engine.stage().root());
  }
  size_t build(int id) {
    engine.physics().start();
    app.powerUpPositions.clear();
    track.init(id, *layers[4], *layers[5], *layers[3], *layers[2], *layers[1], *layers[0]);
    size_t made = track.gameLayerElements().size() + track.frontLayerElements().size();
    track.clean();
    for (auto& l : layers) l->removeAll();
    engine.physics().stop();
    return made;
  }
};

void BM_BuildEveryTrack(benchmark::State& state) {
  Race race;
  for (int id = 1; id <= 38; ++id) race.build(id);  // images probed once, as in a run
  size_t elements = 0;
  for (auto _ : state)
    for (int id = 1; id <= 38; ++id) elements += race.build(id);
  state.counters["ms_per_track"] =
      benchmark::Counter(38.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate |
                                                                          benchmark::Counter::kInvert);
  state.counters["elements_per_track"] =
      static_cast<double>(elements) / (38.0 * static_cast<double>(state.iterations()));
}
BENCHMARK(BM_BuildEveryTrack)->Unit(benchmark::kMillisecond);

// The baseline: as many bare static tile bodies as the tracks hold on average, nothing else.
void BM_BaselineBareBodies(benchmark::State& state) {
  eng::Engine engine;
  eng::FixtureDef tile = eng::FixtureDef::box(80, 50);
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    engine.physics().start();
    for (int i = 0; i < count; ++i)
      engine.physics().createBody(eng::BodyDef{.positionPx = {80.0 * (i % 300), 50.0 * (i / 300)}},
                                  std::span<const eng::FixtureDef>(&tile, 1));
    engine.physics().stop();
  }
}
BENCHMARK(BM_BaselineBareBodies)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
