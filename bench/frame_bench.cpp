// Cost of one frame: headless with a busy stage (loop step + software render: a quarter of the
// images rotated, a quarter flipped, a tenth half transparent, all moving), and a frame of the loop
// alone with many running timers and tweens.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/render/render_testing.h"

namespace fs = std::filesystem;

namespace {

// A small sprite-like picture (opaque body, transparent corners) in a temporary asset folder.
fs::path benchAssets() {
  fs::path root = fs::temp_directory_path() / "tw-frame-bench";
  fs::create_directories(root);
  eng::render_testing::Pixels p{32, 32, {}};
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      bool inside = (x - 16) * (x - 16) + (y - 16) * (y - 16) < 15 * 15;
      p.rgba.insert(p.rgba.end(), {static_cast<uint8_t>(x * 8), static_cast<uint8_t>(y * 8), 180,
                                   static_cast<uint8_t>(inside ? 255 : 0)});
    }
  eng::render_testing::writePng((root / "sprite.png").string(), p);
  return root;
}

// A headless engine over the bench assets with 1,000 images at random places, rendered every frame.
struct ImageFrame {
  eng::Engine engine{options()};
  std::vector<std::shared_ptr<eng::Image>> images;

  static eng::EngineOptions options() {
    eng::EngineOptions o;
    o.headless = true;
    o.assetRoots = {benchAssets()};
    return o;
  }
  // `look` sets image i's looks.
  void addImages(double size, const std::function<void(int i, eng::Image& img)>& look) {
    auto& st = engine.stage();
    auto& rnd = engine.runtime().cosmetic();
    for (int i = 0; i < 1000; ++i) {
      auto img = st.newImage(&st.root(), "sprite.png", size, size);
      img->x = rnd.next() % 480;
      img->y = rnd.next() % 320;
      look(i, *img);
      images.push_back(img);
    }
  }
  void run(benchmark::State& state) {
    engine.setRenderEveryFrame(true);
    engine.runtime().step();  // load the texture and rasterise the texts once
    for (auto _ : state) {
      for (auto& img : images) img->x = img->x > 480 ? 0 : img->x + 1;  // everything moves
      engine.runtime().step();
    }
  }
};

void BM_HeadlessFrame_1000Images_100Texts(benchmark::State& state) {
  ImageFrame f;
  auto& rnd = f.engine.runtime().cosmetic();
  // Arg 32: drawn at the file's own size; 24: scaled down (SDL's slower scaling blit).
  f.addImages(static_cast<double>(state.range(0)), [&](int i, eng::Image& img) {
    if (i % 4 == 1) img.rotation = static_cast<double>(rnd.next() % 360);
    if (i % 4 == 2) img.flipX = true;
    if (i % 10 == 3) img.alpha = 0.5;
  });
  auto& st = f.engine.stage();
  for (int i = 0; i < 100; ++i)
    st.newText(&st.root(), "Player " + std::to_string(i) + " score", rnd.next() % 480, rnd.next() % 320,
               "display", 12 + i % 3 * 6);
  f.run(state);
}
BENCHMARK(BM_HeadlessFrame_1000Images_100Texts)->Arg(32)->Arg(24)->Unit(benchmark::kMillisecond);

// 1,000 upright images at their own size, all plain (arg 0) or all mirrored (arg 1): what a
// mirrored image costs beside a plain one, in the same run.
void BM_HeadlessFrame_1000Images_Mirrored(benchmark::State& state) {
  ImageFrame f;
  f.addImages(32, [&](int, eng::Image& img) { img.flipX = state.range(0) == 1; });
  f.run(state);
}
BENCHMARK(BM_HeadlessFrame_1000Images_Mirrored)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LoopFrame_10000Timers_10000Tweens(benchmark::State& state) {
  eng::EngineOptions o;
  o.headless = true;
  eng::Engine engine(o);
  auto& rt = engine.runtime();
  int fired = 0;
  for (int i = 0; i < 10000; ++i) rt.after(33 + i % 967, [&fired] { ++fired; }, 0);
  auto holder = engine.stage().newGroup(&engine.stage().root());
  holder->isVisible = false;
  std::vector<std::shared_ptr<eng::Rect>> rects;
  for (int i = 0; i < 10000; ++i) {
    auto r = engine.stage().newRect(holder.get(), 0, 0, 10, 10);
    eng::TweenSpec spec;
    spec.x = 400;
    spec.alpha = 0.2;
    spec.timeMs = 1'000'000'000;
    spec.easing = i % 2 ? eng::Easing::OutQuad : eng::Easing::Linear;
    engine.tweens().to(*r, spec);
    rects.push_back(r);
  }
  engine.setRenderEveryFrame(false);
  for (auto _ : state) rt.step();
  benchmark::DoNotOptimize(fired);
  state.counters["tweens"] = static_cast<double>(engine.tweens().count());
}
BENCHMARK(BM_LoopFrame_10000Timers_10000Tweens)->Unit(benchmark::kMillisecond);

}  // namespace
