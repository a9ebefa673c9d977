// The renderer's culling and its headless texture scale: what lies wholly outside the frame makes
// no SDL call, what reaches it by a pixel still draws, and art at twice the stage's size is drawn
// from a texture halved once, with the frame's pixels unchanged.
#include <gtest/gtest.h>

#include <string>

#include "engine/render/render_testing.h"
#include "engine/testing/harness.h"
#include "support/temp_dir.h"

namespace rt = eng::render_testing;

namespace {

// A picture whose 2 x 2 blocks each have one colour, so a half-size draw has one right answer.
void writeBlocks(const std::string& file, int w, int h) {
  rt::Pixels p{w, h, {}};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      p.rgba.insert(p.rgba.end(), {static_cast<uint8_t>((x / 2) * 37 % 256), static_cast<uint8_t>((y / 2) * 53 % 256),
                                   static_cast<uint8_t>(((x / 2 + y / 2) % 2) * 255), 255});
  ASSERT_TRUE(rt::writePng(file, p));
}

struct CullRig {
  twtest::TempDir dir{"cull"};
  eng::Harness h{[this] {
    writeBlocks((dir.path() / "blocks.png").string(), 64, 32);
    eng::HarnessOptions o;
    o.assetRoots = {dir.path()};
    return o;
  }()};

  // Renders once with the SDL calls kept; gives how many were made.
  size_t drawnCalls() {
    auto& r = h.engine().renderer();
    rt::recordFrames(r, true);
    r.render(h.stage());
    const size_t n = rt::recordedCalls(r);
    rt::recordFrames(r, false);
    return n;
  }
};

TEST(RenderCulling, WhatMissesTheFrameMakesNoSdlCallAndWhatTouchesItDraws) {
  // A 32 x 16 picture and a 20 x 10 rectangle, anchored at their top-left corner, placed so that
  // their box lies just inside (reaches the frame by a unit) or just outside (a unit beyond the
  // renderer's one-pixel margin) of each edge of the 480 x 320 frame.
  struct Case {
    const char* what;
    double x, y;
    bool drawn;
  };
  const Case cases[] = {
      {"left, touching", -31, 100, true},   {"left, beyond", -34, 100, false},
      {"right, touching", 479, 100, true},  {"right, beyond", 482, 100, false},
      {"top, touching", 100, -15, true},    {"top, beyond", 100, -18, false},
      {"bottom, touching", 100, 319, true}, {"bottom, beyond", 100, 322, false},
      {"far away", 5000, -3000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CullRig rig;
    auto& st = rig.h.stage();
    auto img = st.newImage(&st.root(), "blocks.png", 32, 16);
    img->anchorX = img->anchorY = 0;
    img->x = c.x;
    img->y = c.y;
    EXPECT_EQ(rig.drawnCalls(), c.drawn ? 1u : 0u);
    EXPECT_EQ(rt::culledLastFrame(rig.h.engine().renderer()), c.drawn ? 0u : 1u);

    img->isVisible = false;
    auto rect = st.newRect(&st.root(), 0, 0, 32, 16);
    rect->anchorX = rect->anchorY = 0;
    rect->x = c.x;
    rect->y = c.y;
    rect->fill = eng::Color::rgb(200, 30, 30);
    EXPECT_EQ(rig.drawnCalls(), c.drawn ? 1u : 0u);
  }
}

TEST(RenderCulling, ARotatedOrGroupedObjectIsJudgedByItsBoxOnScreen) {
  CullRig rig;
  auto& st = rig.h.stage();
  // Its centre lies 25 units above the frame: lying flat (8 units high) and turned by 30 degrees
  // (its box then spans y -44.5 to -5.5) it stays outside, stood upright its 64 units reach in.
  auto bar = st.newImage(&st.root(), "blocks.png", 64, 8);
  bar->x = 240;
  bar->y = -25;
  EXPECT_EQ(rig.drawnCalls(), 0u);
  bar->rotation = 30;
  EXPECT_EQ(rig.drawnCalls(), 0u);
  bar->rotation = 90;
  EXPECT_EQ(rig.drawnCalls(), 1u);

  // A group moved by a camera: its children are judged where the group puts them.
  bar->isVisible = false;
  auto layer = st.newGroup(&st.root());
  auto tile = st.newImage(layer.get(), "blocks.png", 32, 16);
  tile->x = 1000;
  tile->y = 100;
  EXPECT_EQ(rig.drawnCalls(), 0u);
  layer->x = -800;
  EXPECT_EQ(rig.drawnCalls(), 1u);
}

TEST(RenderCulling, ArtAtTwiceTheStageSizeDrawsItsBlocksExactly) {
  CullRig rig;
  auto& st = rig.h.stage();
  auto half = st.newImage(&st.root(), "blocks.png", 32, 16);  // 64 x 32 pixels drawn at half
  half->anchorX = half->anchorY = 0;
  auto full = st.newImage(&st.root(), "blocks.png", 64, 32);  // the same file again, at its own size
  full->anchorX = full->anchorY = 0;
  full->y = 100;
  ASSERT_EQ(rig.drawnCalls(), 2u);
  const std::string file = (rig.dir.path() / "shot.png").string();
  ASSERT_TRUE(rig.h.screenshot(file));
  const auto shot = rt::readPng(file);
  ASSERT_TRUE(shot);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x) {
      const auto c = shot->at(x, y);
      ASSERT_EQ(c[0], x * 37 % 256) << x << "," << y;
      ASSERT_EQ(c[1], y * 53 % 256) << x << "," << y;
    }
  // The full-size draw of the same file keeps every block (texture scale is per file, chosen at
  // its first draw, and scaled back up here without losing a block).
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) ASSERT_EQ(shot->at(x, 100 + y)[0], (x / 2) * 37 % 256) << x << "," << y;
}

}  // namespace
