// The seven power-up sets: their sequences, where their sprites rest, and placeholders for sheets
// that are missing.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "avatar/power_up_sets.h"
#include "avatar/sheet_fixture.h"

namespace {

using game::PowerUpSet;
using testsheets::TempAssets;

// Writes a complete sheet for each power-up set, then starts an engine on that folder. Fields are
// destroyed in reverse order, so the frame sets go before the engine, and the engine before its
// assets.
struct PowerUpSetsTest : ::testing::Test {
  TempAssets assets;
  std::unique_ptr<eng::Engine> engine;
  game::Animations animations;

  void SetUp() override {
    // Names and frame counts come from the game's own table, so a test that wants a missing or
    // short sheet has to damage it after this.
    for (PowerUpSet p : game::kPowerUpSets)
      assets.addSheet(std::string(game::powerUpSheetName(p)), game::powerUpSetFrames(p), 80, 80);
    eng::EngineOptions options;
    options.assetRoots = {assets.root()};
    engine = std::make_unique<eng::Engine>(options);
  }
  std::shared_ptr<eng::Sprite> sprite(const eng::FrameSetPtr& set) {
    return eng::newSprite(engine->stage(), engine->sprites(), &engine->stage().root(), set);
  }
  // Plays a sequence to its end; the sprite's sheet frame afterwards.
  int playOut(eng::Sprite& s, const char* sequence) {
    EXPECT_TRUE(s.prepare(sequence)) << sequence;
    s.play();
    // Far longer than the finite sequences played here, so one still running afterwards is looping
    // for ever and fails the next check.
    engine->runtime().advance(20000);
    EXPECT_FALSE(s.isPlaying()) << sequence;
    // Counted in the whole sheet, not within the sequence: "reset" starts at 5 and has 8 frames,
    // so it ends on 5 + 8 - 1 = 12.
    return s.sheetFrame();
  }
};

TEST_F(PowerUpSetsTest, EverySetHasItsSequences) {
  game::SheetLoader loader(engine->assets());
  game::buildPowerUpSets(loader, animations);
  struct Case {
    // A pointer to the member, so one loop can check every set by reading its field from
    // animations.
    eng::FrameSetPtr game::Animations::*field;
    int frames;
    std::vector<eng::Sequence> sequences;
  };
  // Each sequence lists name, first frame, frame count, milliseconds for one pass and loops, with
  // 0 for endless. The shield's three cover frames 1 to 12, 13 to 16 and 17 to 28, all 28 of its
  // sheet; its active part lasts 18 * 300 = 5400 ms.
  const std::vector<Case> cases{
      {&game::Animations::bounceTrapSet, 12, {{"play", 1, 5, 70, 1}, {"reset", 5, 8, 800, 1}}},
      {&game::Animations::armorSpriteSet, 12, {{"normal", 1, 12, 300, 0}}},
      {&game::Animations::magnetEffect, 4, {{"normal", 1, 4, 400, 1}}},
      {&game::Animations::shieldSpriteSet, 28,
       {{"shieldStart", 1, 12, 300, 1}, {"shieldActive", 13, 4, 300, 18}, {"shieldEnd", 17, 12, 300, 1}}},
      {&game::Animations::trapSet, 10, {{"close", 1, 4, 70, 1}, {"open", 4, 7, 1000, 1}}},
      {&game::Animations::magnetUse, 6, {{"normal", 1, 6, 300, 1}}},
      {&game::Animations::lightningBoltSet, 2, {{"normal", 1, 2, 400, 2}}},
  };
  EXPECT_TRUE(loader.reported().empty());
  for (const Case& c : cases) {
    const eng::FrameSetPtr& set = animations.*(c.field);
    ASSERT_TRUE(set);
    EXPECT_FALSE(set->sheet()->placeholder());
    EXPECT_EQ(set->first(), 1);
    EXPECT_EQ(set->count(), c.frames);
    // Stops here on a different count, since the loop below indexes both lists. It compares by
    // position, so the order of the sequences is checked too.
    ASSERT_EQ(set->sequences().size(), c.sequences.size());
    for (size_t i = 0; i < c.sequences.size(); ++i) {
      const eng::Sequence& got = set->sequences()[i];
      const eng::Sequence& want = c.sequences[i];
      EXPECT_EQ(got.name, want.name);
      EXPECT_EQ(got.first, want.first) << want.name;
      EXPECT_EQ(got.count, want.count) << want.name;
      EXPECT_EQ(got.timeMs, want.timeMs) << want.name;
      EXPECT_EQ(got.loops, want.loops) << want.name;
    }
  }
  EXPECT_EQ(animations.trapSet->sheet()->imagePath(), "images/game/powerup/trap/sprite.png");
  EXPECT_EQ(animations.magnetEffect->sheet()->imagePath(), "images/game/powerup/magnet/hitSprite.png");
}

TEST_F(PowerUpSetsTest, TrapAndBounceTrapRestWhereTheyStarted) {
  game::SheetLoader loader(engine->assets());
  game::buildPowerUpSets(loader, animations);
  auto trap = sprite(animations.trapSet);
  EXPECT_EQ(trap->sheetFrame(), 1);  // never snapped: the open trap at rest
  EXPECT_EQ(playOut(*trap, "close"), 4);
  // "open" begins on frame 4, where "close" stopped, so the trap does not jump between the two.
  EXPECT_EQ(playOut(*trap, "open"), 10);

  auto bounce = sprite(animations.bounceTrapSet);
  EXPECT_EQ(bounce->sheetFrame(), 1);
  EXPECT_EQ(playOut(*bounce, "play"), 5);
  EXPECT_EQ(playOut(*bounce, "reset"), 12);

  // The armour loops until it is hidden; the magnet's use and hit and the bolt end by themselves.
  auto armor = sprite(animations.armorSpriteSet);
  // Not run through playOut, which expects the sequence to end.
  armor->play();
  engine->runtime().advance(20000);
  EXPECT_TRUE(armor->isPlaying());
  for (const eng::FrameSetPtr& set : {animations.magnetUse, animations.magnetEffect, animations.lightningBoltSet}) {
    auto s = sprite(set);
    int ends = 0;
    s->onEnd = [&](eng::Sprite&, const std::string&) { ++ends; };
    playOut(*s, "normal");
    // One event for the whole run, not one per pass: the bolt plays its two frames twice and still
    // ends once.
    EXPECT_EQ(ends, 1);
  }
}

TEST_F(PowerUpSetsTest, MissingSheetsStillGiveWholeSets) {
  // Either half missing is enough for a placeholder: the shield loses its description, the trap
  // its image. Both go before the sets are built, as the loader reads them then.
  std::filesystem::remove(assets.root() / "sheets/effects/shieldSprite.json");
  std::filesystem::remove(assets.root() / "images/game/powerup/trap/sprite.png");
  assets.write("sheets/effects/magnetUseSprite.json", testsheets::sheetJson({{0, 0, 10, 10, 2, 2, 10, 10}}));
  game::SheetLoader loader(engine->assets());
  testing::internal::CaptureStderr();
  game::buildPowerUpSets(loader, animations);
  const std::string err = testing::internal::GetCapturedStderr();
  // One line for each of the three damaged sheets; the four whole ones stay silent.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 3) << err;
  EXPECT_TRUE(animations.shieldSpriteSet->sheet()->placeholder());
  // A placeholder keeps every sequence, so code that plays them by name works without the art.
  EXPECT_EQ(animations.shieldSpriteSet->sequences().size(), 3u);
  EXPECT_TRUE(animations.trapSet->sheet()->placeholder());
  EXPECT_EQ(animations.trapSet->sequences().size(), 2u);
  EXPECT_FALSE(animations.magnetUse->sheet()->placeholder());  // padded from one frame to six
  EXPECT_EQ(animations.magnetUse->count(), 6);

  // Rebuilding one set replaces it.
  const eng::FrameSetPtr before = animations.armorSpriteSet;
  game::buildPowerUpSet(PowerUpSet::Armor, loader, animations);
  EXPECT_NE(animations.armorSpriteSet, before);
  EXPECT_EQ(animations.armorSpriteSet->sequences().size(), 1u);
}

}  // namespace
