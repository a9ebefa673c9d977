#pragma once
// The whole game in the headless harness for benchmarks: started, signed in as "ada" with the
// power-up sets built (as the loading scene leaves them), in its own data folder; and the track
// with the most columns.
#include <filesystem>
#include <memory>

#include "app/app.h"
#include "avatar/create_sprite.h"
#include "avatar/power_up_sets.h"
#include "context/app_context.h"
#include "engine/testing/harness.h"
#include "race/map.h"
#include "race/maps.h"

namespace twbench {

inline eng::HarnessOptions options(const std::filesystem::path& dir) {
  eng::HarnessOptions o;
  std::filesystem::create_directories(dir);
  o.system.dataDir = dir;
  o.system.language = "en";
  o.seed = 7;
  return o;
}

struct App {
  explicit App(const std::filesystem::path& dir) : h(options(dir)) {
    app = std::make_unique<game::App>(h.engine(), game::LaunchOptions{});
    app->start();
    auto& c = app->context();
    c.playerInfo = game::PlayerInformation{42, "ada", "token"};
    game::buildPowerUpSets(c.createSprite->loader(), *c.gameDataTable.animations);
  }
  eng::Harness h;
  std::unique_ptr<game::App> app;
};

inline int longestMap(game::AppContext& app) {
  int best = 1, columns = 0;
  for (int id = 1; id <= 37; ++id) {
    const int c = game::mapsOf(app).grid(id).columns();
    if (c > columns) {
      columns = c;
      best = id;
    }
  }
  return best;
}

}  // namespace twbench
