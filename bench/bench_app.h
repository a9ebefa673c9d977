#pragma once
// The whole game in the headless harness for benchmarks: started, signed in as "ada" with the
// power-up sets built (as the loading scene leaves them), in its own data folder; the track with
// the most columns, and a practice race on it.
#include <cstdint>
#include <filesystem>
#include <memory>

#include "app/app.h"
#include "avatar/create_sprite.h"
#include "avatar/power_up_sets.h"
#include "context/app_context.h"
#include "engine/testing/harness.h"
#include "race/map.h"
#include "race/maps.h"
#include "race/player.h"

namespace twbench {

inline eng::HarnessOptions options(const std::filesystem::path& dir, uint64_t seed = 7) {
  eng::HarnessOptions o;
  std::filesystem::create_directories(dir);
  o.system.dataDir = dir;
  o.system.language = "en";
  o.seed = seed;
  return o;
}

// The benchmarks' player jumps when it has almost stopped (before a wall or a step), as the
// practice bots do, so it reaches the goal.
inline bool stalled(const game::Player& racer) { return racer.canJump() && racer.velocity().x < 80; }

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

// A four-racer practice race (the player and three bots) on the longest track, past its countdown.
inline void startPracticeRace(App& a) {
  auto& c = a.app->context();
  c.gameDataTable.playerListNames = {{"ada", {1, 1, 1, 1}}, {"BearBot", {2, 1, 1, 1}}, {"PandaBot", {3, 4, 3, 2}},
                                     {"TurtleBot", {4, 2, 4, 3}}};
  c.gameDataTable.mapSelected = longestMap(c);
  c.gameType = game::GameType::Practice;
  a.h.engine().scenes().goTo("gamePlay");
  a.h.advance(4100);  // the countdown
}

}  // namespace twbench
