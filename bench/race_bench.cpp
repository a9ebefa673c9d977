// Cost of a race frame: a four-racer practice race (the player and three bots) on the longest
// track, one frame of the loop with the race's logic and physics (no render), beside a bare world
// of the same bodies (the track's bodies, four racer bodies and four ghosts) stepped by the same
// loop with no race around it. Each run reports the per-frame p50 and p99 in microseconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

#include "bench_app.h"
#include "race/game_play.h"
#include "race/player.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFrames = 1500;  // 50 s of race after the start

template <class Step>
void measure(benchmark::State& state, Step&& step) {
  std::vector<double> samples;
  samples.reserve(kFrames);
  for (int i = 0; i < kFrames; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    if (!step()) break;
    samples.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(samples.begin(), samples.end());
  if (samples.empty()) return;
  state.counters["p50_us"] = samples[samples.size() / 2];
  state.counters["p99_us"] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
  state.counters["frames"] = static_cast<double>(samples.size());
}

using twbench::App;
using twbench::longestMap;

void BM_RaceFrame_FourRacers_LongestMap(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    App a(fs::temp_directory_path() / "tw-race-bench");
    twbench::startPracticeRace(a);
    auto& c = a.app->context();
    state.ResumeTiming();
    measure(state, [&] {
      auto* race = dynamic_cast<game::GamePlay*>(a.h.engine().scenes().get("gamePlay"));
      if (!race || a.h.engine().scenes().current() != "gamePlay") return false;
      if (auto* local = race->localRacer(); local && twbench::stalled(*local)) local->jump();
      a.h.frames(1);
      return true;
    });
    state.counters["map"] = c.gameDataTable.mapSelected.value_or(0);
  }
}
BENCHMARK(BM_RaceFrame_FourRacers_LongestMap)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_BareWorldFrame_SameBodies(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    App a(fs::temp_directory_path() / "tw-race-bench-bare");
    auto& c = a.app->context();
    auto& physics = a.h.engine().physics();
    physics.setIterations(2, 4);
    physics.start();
    physics.setGravityPxPerS2({0, 20 * eng::Physics::kPxPerMetre});
    auto& stage = a.h.stage();
    std::vector<std::shared_ptr<eng::Group>> layers;
    for (int i = 0; i < 6; ++i) layers.push_back(stage.newGroup(&stage.root()));
    const int mapId = longestMap(c);
    const double startY = game::mapOf(c).init(mapId, *layers[4], *layers[5], *layers[3], *layers[2], *layers[1], *layers[0]);
    const auto& f = c.globals.filters;
    // As the race makes them: a racer's feet meet boxes and power-ups, the rest only the track; a
    // ghost meets only the track.
    const auto racer = game::Player::bodyFixtures(f.localPlayerCollisionFilter, f.remotePlayerCollisionFilter);
    const auto ghost = game::Player::bodyFixtures(f.remotePlayerCollisionFilter, f.remotePlayerCollisionFilter);
    std::vector<eng::BodyId> bodies;
    for (int i = 1; i <= 8; ++i) {
      eng::BodyDef def;
      def.type = eng::BodyType::Dynamic;
      def.positionPx = {game::Player::kStartX + game::Player::kStartStep * ((i - 1) % 4 + 1), startY};
      def.fixedRotation = true;
      def.sleepingAllowed = false;
      bodies.push_back(physics.createBody(def, i <= 4 ? racer : ghost));
    }
    state.ResumeTiming();
    measure(state, [&] {
      for (auto id : bodies) {
        const eng::Vec2 v = physics.velocityPxPerS(id);
        physics.setVelocityPxPerS(id, {std::min(v.x + 25, 350.0), v.y});
      }
      a.h.frames(1);
      return true;
    });
    state.counters["map"] = mapId;
    state.counters["bodies"] = static_cast<double>(physics.bodyCount());
  }
}
BENCHMARK(BM_BareWorldFrame_SameBodies)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
