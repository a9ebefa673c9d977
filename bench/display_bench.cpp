// Removing every child of a group at once (a track of thousands of elements leaving the stage).
// Two sizes in the same run: linear removal costs about ten times as much for ten times the
// children. Timed: the removal itself; the children's destruction at the end of the dispatch is not.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/core/runtime.h"
#include "engine/display/stage.h"

namespace {

void BM_GroupRemoveAll(benchmark::State& state) {
  eng::Runtime rt;
  eng::Stage stage(rt);
  const auto n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto group = stage.newGroup(&stage.root());
    for (int i = 0; i < n; ++i) stage.newRect(group.get(), i % 480, i % 320, 4, 4);
    // Inside a dispatch, as in the game: the children die when it ends, after the timed part.
    rt.dispatch([&] {
      state.ResumeTiming();
      group->removeAll();
      state.PauseTiming();
    });
    group->removeSelf();
    group.reset();
    state.ResumeTiming();
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_GroupRemoveAll)->Arg(3000)->Arg(30000)->Iterations(20)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace
