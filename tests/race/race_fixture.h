#pragma once
// The whole app in the headless harness, signed in, with what the loading scene leaves for every
// race (the power-up sets and the race sounds), ready to enter `gamePlay` as a lobby, the play
// menu or the main menu would: entrants, game type and map in the app context.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "avatar/create_sprite.h"
#include "avatar/power_up_sets.h"
#include "engine/testing/harness.h"
#include "race/game_play.h"
#include "race/player.h"
#include "support/temp_dir.h"

namespace racetest {

inline eng::HarnessOptions raceHarnessOptions(const std::filesystem::path& dir, uint64_t seed) {
  eng::HarnessOptions o;
  o.system.dataDir = dir;
  o.system.platform = "desktop";
  o.system.language = "en";
  o.seed = seed;
  return o;
}

struct RaceFixture {
  explicit RaceFixture(uint64_t seed = 1) : dir("race"), h(raceHarnessOptions(dir.path(), seed)) {
    app = std::make_unique<game::App>(h.engine(), game::LaunchOptions{});
    app->start();
    auto& c = ctx();
    c.playerInfo = game::PlayerInformation{42, "ada", "secret-token"};
    game::buildPowerUpSets(c.createSprite->loader(), *c.gameDataTable.animations);
    for (const char* name : {"countdown", "start", "jump", "pickup", "blade_hit", "trap_hit", "lightning_hit",
                             "bounce_hit", "blood", "blade_activate", "trap_activate", "lightning_activate",
                             "speed_activate", "invul_activate", "armor_activate", "magnet_activate",
                             "bounce_activate"})
      c.gameDataTable.sounds[name] = h.engine().audio().load(std::string("sound/sfx_") + name + ".wav");
  }
  game::AppContext& ctx() { return app->context(); }
  eng::Scenes& scenes() { return h.engine().scenes(); }
  // The play menu's practice entrants: the player first, then the three bots.
  void practice(int mapId) {
    auto& g = ctx().gameDataTable;
    g.playerListNames = {{"ada", {1, 1, 1, 1}}, {"BearBot", {2, 1, 1, 1}}, {"PandaBot", {3, 4, 3, 2}},
                         {"TurtleBot", {4, 2, 4, 3}}};
    g.mapSelected = mapId;
    ctx().gameType = game::GameType::Practice;
  }
  // The main menu's tutorial entry.
  void tutorial() {
    ctx().config->tutorial = true;
    ctx().gameDataTable.playerListNames = {{"ada", {1, 1, 1, 1}}};
    ctx().gameDataTable.mapSelected = 38;
    ctx().gameType = game::GameType::Practice;
  }
  game::GamePlay* enter() {
    scenes().goTo("gamePlay");
    return race();
  }
  game::GamePlay* race() {
    return scenes().current() == "gamePlay" ? dynamic_cast<game::GamePlay*>(scenes().get("gamePlay")) : nullptr;
  }
  // Frames until the clock has gone `ms` past now.
  void runFor(double ms) {
    const double until = h.now() + ms;
    while (h.now() + 1e-6 < until) h.frames(1);
  }
  twtest::TempDir dir;
  eng::Harness h;
  std::unique_ptr<game::App> app;
};

}  // namespace racetest
