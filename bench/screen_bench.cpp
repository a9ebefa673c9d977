// Cost of a rendered frame of a screen, headless: one loop frame with its render (the display list
// walked, culled and drawn by the software renderer), beside a bare SDL replay of the very draw
// calls that frame made, in the same run, frame by frame interleaved. The ratio is what the
// display list and the renderer's own work add to what SDL itself must do for the same pixels.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "app/app.h"
#include "avatar/power_up_sets.h"
#include "engine/render/render_testing.h"
#include "engine/testing/harness.h"
#include "race/game_play.h"
#include "race/map.h"
#include "race/maps.h"
#include "race/player.h"

namespace fs = std::filesystem;
namespace rt = eng::render_testing;

namespace {

// Frames measured a screen (ten seconds of play); TW_SCREEN_BENCH_FRAMES overrides it, for a
// profiler's shorter run.
const int kFrames = [] {
  const char* v = std::getenv("TW_SCREEN_BENCH_FRAMES");
  return v && std::atoi(v) > 0 ? std::atoi(v) : 300;
}();

eng::HarnessOptions options(const fs::path& dir) {
  eng::HarnessOptions o;
  fs::create_directories(dir);
  o.system.dataDir = dir;
  o.system.language = "en";
  o.seed = 7;
  return o;
}

struct App {
  explicit App(const fs::path& dir) : h(options(dir)) {
    app = std::make_unique<game::App>(h.engine(), game::LaunchOptions{});
    app->start();
    auto& c = app->context();
    c.playerInfo = game::PlayerInformation{42, "ada", "token"};
    game::buildPowerUpSets(c.createSprite->loader(), *c.gameDataTable.animations);
  }
  eng::Harness h;
  std::unique_ptr<game::App> app;
};

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// `frames` loop frames, each rendered with its SDL calls kept and then replayed bare; `before`
// runs ahead of each frame (the player's input). Medians over the frames: the frame (loop step and
// render), the render alone, and the bare replay.
void measureScreen(benchmark::State& state, App& a, int frames, const std::function<void()>& before = {}) {
  auto& engine = a.h.engine();
  engine.setRenderEveryFrame(false);  // the render is timed on its own, right after the frame
  rt::recordFrames(engine.renderer(), true);
  engine.renderer().render(a.h.stage());  // textures loaded, texts rasterised
  std::vector<double> frame, render, bare, calls, culled;
  using clock = std::chrono::steady_clock;
  auto us = [](clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); };
  for (auto _ : state) {
    for (int i = 0; i < frames; ++i) {
      if (before) before();
      auto t0 = clock::now();
      a.h.frames(1);
      auto t1 = clock::now();
      engine.renderer().render(a.h.stage());
      auto t2 = clock::now();
      rt::replayLastFrame(engine.renderer());
      auto t3 = clock::now();
      frame.push_back(us(t2 - t0));
      render.push_back(us(t2 - t1));
      bare.push_back(us(t3 - t2));
      calls.push_back(static_cast<double>(rt::recordedCalls(engine.renderer())));
      culled.push_back(static_cast<double>(rt::culledLastFrame(engine.renderer())));
    }
  }
  rt::recordFrames(engine.renderer(), false);
  const double f = median(frame), r = median(render), b = median(bare);
  state.counters["frame_us"] = f;
  state.counters["render_us"] = r;
  state.counters["bare_sdl_us"] = b;
  state.counters["ratio"] = b > 0 ? f / b : 0;          // the whole frame, logic included
  state.counters["render_ratio"] = b > 0 ? r / b : 0;   // the render alone
  state.counters["sdl_calls"] = median(calls);
  state.counters["culled"] = median(culled);
}

int longestMap(game::AppContext& app) {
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

void BM_ScreenFrame_Race_FourRacers_LongestMap(benchmark::State& state) {
  App a(fs::temp_directory_path() / "tw-screen-bench-race");
  auto& c = a.app->context();
  c.gameDataTable.playerListNames = {{"ada", {1, 1, 1, 1}}, {"BearBot", {2, 1, 1, 1}}, {"PandaBot", {3, 4, 3, 2}},
                                     {"TurtleBot", {4, 2, 4, 3}}};
  c.gameDataTable.mapSelected = longestMap(c);
  c.gameType = game::GameType::Practice;
  a.h.engine().scenes().goTo("gamePlay");
  a.h.advance(4100);  // the countdown
  measureScreen(state, a, kFrames, [&] {
    auto* race = dynamic_cast<game::GamePlay*>(a.h.engine().scenes().get("gamePlay"));
    if (auto* local = race ? race->localRacer() : nullptr; local && local->canJump() && local->velocity().x < 80)
      local->jump();
  });
}
BENCHMARK(BM_ScreenFrame_Race_FourRacers_LongestMap)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ScreenFrame_MainMenu(benchmark::State& state) {
  App a(fs::temp_directory_path() / "tw-screen-bench-menu");
  a.h.engine().scenes().goTo("mainMenu");
  a.h.advance(1000);
  measureScreen(state, a, kFrames);
}
BENCHMARK(BM_ScreenFrame_MainMenu)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
