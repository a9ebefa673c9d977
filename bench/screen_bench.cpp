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

#include "bench_app.h"
#include "engine/render/render_testing.h"
#include "net/comm.h"
#include "race/game_play.h"
#include "race/player.h"
#include "scenes/match/chat_data.h"

namespace fs = std::filesystem;
namespace rt = eng::render_testing;

namespace {

// Frames measured a screen (ten seconds of play); TW_SCREEN_BENCH_FRAMES overrides it, for a
// profiler's shorter run.
const int kFrames = [] {
  const char* v = std::getenv("TW_SCREEN_BENCH_FRAMES");
  return v && std::atoi(v) > 0 ? std::atoi(v) : 300;
}();

using twbench::App;

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// `frames` loop frames, each rendered with its SDL calls kept and then replayed bare; `before`
// runs ahead of each frame (the player's input). Medians over the frames: the frame (loop step and
// render), the render alone, and the bare replay.
void measureScreen(benchmark::State& state, const std::string& screen, App& a, int frames,
                   const std::function<void()>& before = {}) {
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
  if (const char* dir = std::getenv("TW_SCREEN_BENCH_SHOTS"))  // to see what was measured
    a.h.screenshot((fs::path(dir) / (screen + ".png")).string());
  const double f = median(frame), r = median(render), b = median(bare);
  state.counters["frame_us"] = f;
  state.counters["render_us"] = r;
  state.counters["bare_sdl_us"] = b;
  state.counters["ratio"] = b > 0 ? f / b : 0;          // the whole frame, logic included
  state.counters["render_ratio"] = b > 0 ? r / b : 0;   // the render alone
  state.counters["sdl_calls"] = median(calls);
  state.counters["culled"] = median(culled);
}

void BM_ScreenFrame_Race_FourRacers_LongestMap(benchmark::State& state) {
  App a(fs::temp_directory_path() / "tw-screen-bench-race");
  twbench::startPracticeRace(a);
  measureScreen(state, "race", a, kFrames, [&] {
    auto* race = dynamic_cast<game::GamePlay*>(a.h.engine().scenes().get("gamePlay"));
    if (auto* local = race ? race->localRacer() : nullptr; local && twbench::stalled(*local)) local->jump();
  });
}
BENCHMARK(BM_ScreenFrame_Race_FourRacers_LongestMap)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ScreenFrame_MainMenu(benchmark::State& state) {
  App a(fs::temp_directory_path() / "tw-screen-bench-menu");
  a.h.engine().scenes().goTo("mainMenu");
  a.h.advance(1000);
  measureScreen(state, "mainMenu", a, kFrames);
}
BENCHMARK(BM_ScreenFrame_MainMenu)->Iterations(1)->Unit(benchmark::kMillisecond);

// A ranking entry as the social server sends it.
nlohmann::json entry(const std::string& name, int rating) {
  return {{"u", name}, {"r", rating}, {"s", {1, 2, 3, 4, 5}}, {"a", {101, 201, 318, 402}}};
}

void open(App& a, const std::string& scene) {
  a.h.engine().scenes().goTo("mainMenu");
  a.h.advance(500);
  a.h.engine().scenes().goTo(scene);
  a.h.advance(1500);
}

void BM_ScreenFrame_Ranking_50Rows(benchmark::State& state) {
  App a(fs::temp_directory_path() / "tw-screen-bench-ranking");
  open(a, "ranking");
  nlohmann::json list = nlohmann::json::array();
  for (int k = 1; k <= 50; ++k) list.push_back(entry("player" + std::to_string(k), 5000 - k));
  a.app->context().comm->dispatch({{"m", "u"}, {"l", list}, {"t", 4000}, {"s", entry("ada", 1234)},
                                   {"a", {{{"t", 1}}, {{"t", 2}, {"v", 500}}, {{"t", 9}}}}});
  a.h.advance(2000);  // every row built
  measureScreen(state, "ranking", a, kFrames);
}
BENCHMARK(BM_ScreenFrame_Ranking_50Rows)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ScreenFrame_Shop_WithPreview(benchmark::State& state) {
  App a(fs::temp_directory_path() / "tw-screen-bench-shop");
  open(a, "marketplace");
  a.app->context().comm->dispatch({{"m", "n"}, {"p", {{101}, {205}, nlohmann::json::array(), nlohmann::json::array()}},
                                   {"c", 5000}});
  a.h.advance(500);
  measureScreen(state, "shop", a, kFrames);
}
BENCHMARK(BM_ScreenFrame_Shop_WithPreview)->Iterations(1)->Unit(benchmark::kMillisecond);

// The host's lobby as it opens, before the game server has answered ("Creating game...").
void BM_ScreenFrame_HostLobby(benchmark::State& state) {
  App a(fs::temp_directory_path() / "tw-screen-bench-host");
  open(a, "customplay");
  measureScreen(state, "hostLobby", a, kFrames);
}
BENCHMARK(BM_ScreenFrame_HostLobby)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ScreenFrame_Chat_30Lines(benchmark::State& state) {
  App a(fs::temp_directory_path() / "tw-screen-bench-chat");
  game::ChatLines lines;
  for (int k = 1; k <= 30; ++k)
    lines.push_back(std::make_shared<const game::ChatLine>(
        game::ChatLine{k % 2 ? "ada" : "bob", "line " + std::to_string(k) + ": see you at the start"}));
  a.app->context().chatData->setNewChatData(std::move(lines));
  open(a, "chatScene");
  measureScreen(state, "chat", a, kFrames);
}
BENCHMARK(BM_ScreenFrame_Chat_30Lines)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
