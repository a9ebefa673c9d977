// Sprite sheets, frame sets and sprites on the simulated clock: the drawing rule of a trimmed
// frame, sequence timing and end events, time scale, shared ownership of sheets.
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "avatar/sheet_fixture.h"
#include "engine/anim/sprite.h"
#include "engine/engine.h"

namespace {

using eng::Sequence;
using eng::SheetFrame;
using testsheets::RecordingCanvas;

// Frame 1 of the bear's body sheet: box 200 x 200, picture 66 x 70 at (63, 95), stored at (2, 146).
const SheetFrame kBearBody1{"", {63, 95, 66, 70}, {2, 146, 66, 70}, {200, 200}};
// Frame 8 of the bear's effect sheet: untrimmed, an odd box.
const SheetFrame kBearEffect8{"", {0, 0, 103, 103}, {150, 2, 103, 103}, {103, 103}};

eng::SheetPtr sheetOf(std::vector<SheetFrame> frames, std::string path = "images/test/sheet.png") {
  return std::make_shared<const eng::SpriteSheet>(std::move(path), std::move(frames));
}

// A sheet of n frames whose frame k has a picture k px wide, so the drawn frame can be read back.
eng::SheetPtr numberedSheet(int n) {
  std::vector<SheetFrame> frames;
  for (int k = 1; k <= n; ++k) frames.push_back(SheetFrame{"", {0, 0, k, 10}, {2, 2, k, 10}, {40, 40}});
  return sheetOf(frames);
}

eng::FrameSetPtr setOf(eng::SheetPtr sheet, int count, std::vector<Sequence> sequences) {
  auto set = std::make_shared<eng::FrameSet>(std::move(sheet), 1, count);
  for (auto& s : sequences) EXPECT_TRUE(set->addSequence(s)) << s.name;
  return set;
}

struct SpriteTest : ::testing::Test {
  eng::Engine engine;
  eng::Runtime& rt = engine.runtime();
  std::shared_ptr<eng::Sprite> make(eng::FrameSetPtr set) {
    return eng::newSprite(engine.stage(), engine.sprites(), &engine.stage().root(), std::move(set));
  }
  RecordingCanvas draw() {
    RecordingCanvas c;
    engine.stage().draw(c);
    return c;
  }
};

// ---- drawing

TEST_F(SpriteTest, TrimmedFrameIsDrawnInsideItsCentredBox) {
  auto s = make(setOf(sheetOf({kBearBody1, kBearEffect8}), 2, {{"normal", 1, 2, 200, 0}}));
  s->x = 240;
  s->y = 160;
  RecordingCanvas c = draw();
  ASSERT_EQ(c.images.size(), 1u);
  const auto& img = c.images[0];
  EXPECT_EQ(img.path, "images/test/sheet.png");
  // 37 px left of and 5 px above the position; the picture's centre 4 px left of and 30 px below.
  EXPECT_DOUBLE_EQ(img.topLeft().x, 240 - 37);
  EXPECT_DOUBLE_EQ(img.topLeft().y, 160 - 5);
  EXPECT_DOUBLE_EQ(img.centre().x, 240 - 4);
  EXPECT_DOUBLE_EQ(img.centre().y, 160 + 30);
  // Drawn at the stored picture's size, from its atlas place.
  EXPECT_EQ(img.w, 66);
  EXPECT_EQ(img.h, 70);
  ASSERT_TRUE(img.hasSrc);
  EXPECT_EQ(img.src.x, 2);
  EXPECT_EQ(img.src.y, 146);
  EXPECT_EQ(img.src.w, 66);
  EXPECT_EQ(img.src.h, 70);
  EXPECT_EQ(s->width(), 200);

  // Another frame with another (odd) box: the box is centred on the same point, half pixels kept.
  s->setFrame(2);
  c = draw();
  ASSERT_EQ(c.images.size(), 1u);
  EXPECT_DOUBLE_EQ(c.images[0].topLeft().x, 240 - 51.5);
  EXPECT_DOUBLE_EQ(c.images[0].topLeft().y, 160 - 51.5);
  EXPECT_EQ(s->x, 240);
}

TEST_F(SpriteTest, ScaleAppliesAboutThePositionAndMirroringMirrorsThePlaceInTheBox) {
  auto s = make(setOf(sheetOf({kBearBody1}), 1, {{"normal", 1, 1, 200, 0}}));
  s->x = 100;
  s->y = 100;
  s->xScale = s->yScale = 0.5;
  RecordingCanvas c = draw();
  ASSERT_EQ(c.images.size(), 1u);
  EXPECT_DOUBLE_EQ(c.images[0].topLeft().x, 100 - 37 * 0.5);
  EXPECT_DOUBLE_EQ(c.images[0].topLeft().y, 100 - 5 * 0.5);
  EXPECT_DOUBLE_EQ(c.images[0].centre().x, 100 - 4 * 0.5);

  // Mirrored: the picture lands where the mirrored box would have it (its centre 4 px right).
  s->xScale = s->yScale = 1;
  s->flipX = true;
  c = draw();
  ASSERT_EQ(c.images.size(), 1u);
  EXPECT_DOUBLE_EQ(c.images[0].centre().x, 100 + 4);
  EXPECT_DOUBLE_EQ(c.images[0].centre().y, 100 + 30);
  EXPECT_TRUE(c.images[0].style.flipX);
}

TEST_F(SpriteTest, PlaceholderSheetDrawsAVisibleBox) {
  auto s = make(eng::makeFrameSet(eng::placeholderSheet(5, 80, 60), 5, {"normal", 1, 5, 200, 1}));
  RecordingCanvas c = draw();
  EXPECT_TRUE(c.images.empty());
  ASSERT_EQ(c.rects.size(), 1u);
  EXPECT_EQ(c.rects[0].w, 80);
  EXPECT_EQ(c.rects[0].h, 60);
}

// ---- timing and events

TEST_F(SpriteTest, OncePlayedSequenceStepsEachFrameThenEndsOnceOnItsLastFrame) {
  auto s = make(setOf(numberedSheet(5), 5, {{"normal", 1, 5, 200, 1}}));
  ASSERT_TRUE(s->prepare("normal"));
  int ends = 0;
  s->onEnd = [&](eng::Sprite&, const std::string& seq) {
    EXPECT_EQ(seq, "normal");
    ++ends;
  };
  rt.advance(100);  // not playing: nothing moves
  EXPECT_EQ(s->frame(), 1);
  s->play();
  std::vector<int> seen;
  for (int i = 0; i < 6; ++i) {
    rt.step();
    seen.push_back(s->frame());
  }
  // 200/5 ms a frame at 1000/30 ms a step; the pass ends exactly at the sixth step (200 ms).
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5, 5}));
  EXPECT_EQ(ends, 1);
  EXPECT_FALSE(s->isPlaying());
  rt.advance(1000);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(s->frame(), 5);
  EXPECT_EQ(engine.sprites().watchedCount(), 0u);

  // Playing an ended sequence starts it again.
  s->play();
  EXPECT_EQ(s->frame(), 1);
  rt.advance(200);
  EXPECT_EQ(ends, 2);
}

TEST_F(SpriteTest, EndlessSequenceLoopsAndNeverEnds) {
  auto s = make(setOf(numberedSheet(14), 14, {{"normal", 1, 14, 400, 0}}));
  int ends = 0;
  s->onEnd = [&](eng::Sprite&, const std::string&) { ++ends; };
  s->prepare("normal");
  s->play();
  rt.advance(400);  // twelve steps: one whole pass
  EXPECT_EQ(s->frame(), 1);
  rt.advance(200);
  EXPECT_EQ(s->frame(), 8);
  rt.advance(60 * 1000);
  EXPECT_EQ(ends, 0);
  EXPECT_TRUE(s->isPlaying());
  EXPECT_GE(s->frame(), 1);
  EXPECT_LE(s->frame(), 14);
}

TEST_F(SpriteTest, SequencesOfSeveralPassesEndAfterTheLastPass) {
  // The shield's three sequences run one after the other, 300 + 18 x 300 + 300 = 6000 ms.
  auto set = setOf(numberedSheet(28), 28,
                   {{"shieldStart", 1, 12, 300, 1}, {"shieldActive", 13, 4, 300, 18}, {"shieldEnd", 17, 12, 300, 1}});
  auto s = make(set);
  std::vector<std::pair<std::string, double>> ends;
  s->onEnd = [&](eng::Sprite& sp, const std::string& seq) {
    ends.push_back({seq, rt.now()});
    if (seq == "shieldStart") sp.prepare("shieldActive"), sp.play();
    else if (seq == "shieldActive") sp.prepare("shieldEnd"), sp.play();
  };
  const double start = rt.now();
  s->prepare("shieldStart");
  s->play();
  rt.advance(7000);
  ASSERT_EQ(ends.size(), 3u);
  EXPECT_EQ(ends[2].first, "shieldEnd");
  EXPECT_NEAR(ends[2].second - start, 6000, eng::Runtime::kFrameMs + 1e-6);
  EXPECT_EQ(s->sheetFrame(), 28);
}

TEST_F(SpriteTest, EndListenerMayRemoveOrDropTheSprite) {
  auto set = setOf(numberedSheet(5), 5, {{"normal", 1, 5, 100, 1}});
  // Removed from its group inside its own end event.
  auto a = make(set);
  a->onEnd = [](eng::Sprite& sp, const std::string&) { sp.removeSelf(); };
  // Held only by a pointer that the listener lets go of.
  auto b = std::make_shared<eng::Sprite>(engine.stage(), engine.sprites(), set);
  std::weak_ptr<eng::Sprite> weakB = b;
  b->onEnd = [&b](eng::Sprite&, const std::string&) { b.reset(); };
  int cEnds = 0;
  auto c = make(set);
  c->onEnd = [&](eng::Sprite&, const std::string&) { ++cEnds; };
  for (auto* s : {a.get(), b.get(), c.get()}) {
    s->prepare("normal");
    s->play();
  }
  std::weak_ptr<eng::Sprite> weakA = a;
  a.reset();
  rt.advance(500);
  EXPECT_TRUE(weakA.expired());
  EXPECT_TRUE(weakB.expired());
  EXPECT_EQ(cEnds, 1);
  EXPECT_EQ(engine.stage().root().numChildren(), 1u);
}

TEST_F(SpriteTest, TimeScaleNeverGivesABadFrame) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  struct Case {
    double scale, expected;
  };
  for (Case k : {Case{0, 0.05}, Case{-3, 0.05}, Case{nan, 1}, Case{inf, 1}, Case{-inf, 1}, Case{0.4, 0.4},
                 Case{1e9, 20}}) {
    auto s = make(setOf(numberedSheet(7), 7, {{"normal", 1, 7, 200, 0}, {"once", 1, 7, 200, 2}}));
    s->setTimeScale(k.scale);
    EXPECT_EQ(s->timeScale(), k.expected) << k.scale;
    for (const char* seq : {"normal", "once"}) {
      s->prepare(seq);
      s->play();
      for (int i = 0; i < 200; ++i) {
        rt.step();
        ASSERT_GE(s->frame(), 1) << k.scale;
        ASSERT_LE(s->frame(), 7) << k.scale;
        RecordingCanvas c = draw();
        ASSERT_FALSE(c.images.empty());
        ASSERT_GE(c.images.back().w, 1);
        ASSERT_LE(c.images.back().w, 7);
      }
    }
    s->removeSelf();
  }
}

TEST_F(SpriteTest, TimeScaleSlowsPlayback) {
  auto s = make(setOf(numberedSheet(7), 7, {{"normal", 1, 7, 200, 0}}));
  s->setTimeScale(0.5);
  s->prepare("normal");
  s->play();
  rt.advance(200);  // 100 ms of sprite time
  EXPECT_EQ(s->frame(), 4);
}

TEST_F(SpriteTest, SetFramePauseAndUnpreparedSprites) {
  auto sheet = numberedSheet(10);
  // Sequences listed with the one that doesn't start at frame 1 first.
  auto set = setOf(sheet, 10, {{"open", 4, 7, 1000, 1}, {"close", 1, 4, 70, 1}});
  auto s = make(set);
  EXPECT_EQ(s->sheetFrame(), 1);  // never prepared: the set's frame 1
  EXPECT_EQ(draw().images.at(0).w, 1);

  s->prepare("open");
  EXPECT_EQ(s->sheetFrame(), 4);
  EXPECT_FALSE(s->isPlaying());
  s->setFrame(3);  // the third frame of the sequence, while paused
  EXPECT_EQ(s->sheetFrame(), 6);
  rt.advance(500);
  EXPECT_EQ(s->sheetFrame(), 6);
  for (int k : {0, -5, 99}) {
    s->setFrame(k);
    EXPECT_GE(s->frame(), 1);
    EXPECT_LE(s->frame(), 7);
  }
  EXPECT_FALSE(s->prepare("nothing"));
  EXPECT_EQ(s->sequence(), "open");

  // play, pause, resume: paused time doesn't count.
  s->prepare("close");
  s->play();
  rt.step();  // 33 ms of 70: frame 2
  EXPECT_EQ(s->frame(), 2);
  s->pause();
  rt.advance(1000);
  EXPECT_EQ(s->frame(), 2);
  s->play();
  rt.step();  // 66 ms: frame 4
  EXPECT_EQ(s->frame(), 4);

  // play() with nothing prepared plays the set's first sequence.
  auto t = make(set);
  t->play();
  EXPECT_EQ(t->sequence(), "open");
}

TEST_F(SpriteTest, RefusedSequencesAndBoundedSets) {
  auto set = std::make_shared<eng::FrameSet>(numberedSheet(5), 1, 9);  // bounded to 5
  EXPECT_EQ(set->count(), 5);
  EXPECT_FALSE(set->addSequence({"past", 3, 4, 100, 1}));
  EXPECT_FALSE(set->addSequence({"zero", 1, 0, 100, 1}));
  EXPECT_FALSE(set->addSequence({"time", 1, 2, 0, 1}));
  EXPECT_FALSE(set->addSequence({"nan", 1, 2, std::nan(""), 1}));
  EXPECT_FALSE(set->addSequence({"loops", 1, 2, 100, -1}));
  EXPECT_TRUE(set->addSequence({"ok", 1, 5, 100, 1}));
  EXPECT_FALSE(set->addSequence({"ok", 1, 2, 100, 1}));
  EXPECT_EQ(set->sequences().size(), 1u);
}

// ---- ownership

TEST_F(SpriteTest, ReleasedSheetLivesOnWhileASpriteStillShowsIt) {
  const long before = eng::SpriteSheet::liveCount();
  eng::SheetPtr cached = sheetOf({kBearBody1}, "images/test/old.png");
  auto s = make(eng::makeFrameSet(cached, 1, {"normal", 1, 1, 200, 0}));
  std::weak_ptr<const eng::SpriteSheet> weak = cached;
  eng::releaseSheet(cached);
  EXPECT_FALSE(cached);
  EXPECT_FALSE(weak.expired());
  EXPECT_EQ(eng::SpriteSheet::liveCount(), before + 1);
  RecordingCanvas c = draw();
  ASSERT_EQ(c.images.size(), 1u);
  EXPECT_EQ(c.images[0].path, "images/test/old.png");
  s->removeSelf();
  s.reset();
  rt.step();  // the removal's end of dispatch
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(eng::SpriteSheet::liveCount(), before);
}

TEST_F(SpriteTest, ClockLetsGoOfSpritesThatAreGoneOrRemoved) {
  auto set = setOf(numberedSheet(3), 3, {{"normal", 1, 3, 100, 0}});
  auto a = make(set), b = make(set);
  a->play();
  b->play();
  rt.step();
  EXPECT_EQ(engine.sprites().watchedCount(), 2u);
  b->removeSelf();
  b.reset();
  a->removeSelf();  // still held here, but off the stage: it stops
  rt.step();
  EXPECT_EQ(engine.sprites().watchedCount(), 0u);
  EXPECT_FALSE(a->isPlaying());
}

TEST(SpriteSheetBuild, RefusesMissingOrBadImagesAndTextureRectsOutsideThem) {
  testsheets::TempAssets assets;
  testsheets::writePng(assets.root() / "images/a.png", 100, 50);
  assets.write("images/notpng.png", "this is not a picture");
  eng::Assets roots({assets.root()});
  const SheetFrame inside{"", {0, 0, 98, 48}, {2, 2, 98, 48}, {98, 48}};
  const SheetFrame outside{"", {0, 0, 98, 48}, {3, 3, 98, 48}, {98, 48}};

  eng::SheetBuild ok = eng::buildSpriteSheet(roots, "images/a.png", {inside, inside});
  ASSERT_TRUE(ok) << ok.error;
  EXPECT_EQ(ok.sheet->frameCount(), 2);
  EXPECT_EQ(ok.sheet->frame(0), inside);   // below the list: the first frame
  EXPECT_EQ(ok.sheet->frame(99), inside);  // past the list: the last frame

  struct Case {
    std::string path;
    std::vector<SheetFrame> frames;
  };
  for (const Case& c : {Case{"images/missing.png", {inside}}, Case{"images/notpng.png", {inside}},
                        Case{"images/a.png", {outside}}, Case{"images/a.png", {}},
                        Case{"../images/a.png", {inside}}}) {
    eng::SheetBuild b = eng::buildSpriteSheet(roots, c.path, c.frames);
    EXPECT_FALSE(b) << c.path;
    EXPECT_FALSE(b.error.empty()) << c.path;
  }
}

}  // namespace
