// Every sheet the catalogue can name, in the real asset tree: each animal with each hat, boots and
// trail item goes through createSprite, and each sheet it asks for must exist, be valid, hold the
// frames its part plays and have its atlas image, so that no avatar ever shows a placeholder.
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "avatar/create_sprite.h"
#include "avatar/power_up_sets.h"
#include "avatar/sheet_paths.h"
#include "avatar/sprite_sheet_data.h"

namespace {

using game::AvatarSpritePtr;

// A sheet asked for and what its part plays of it.
struct Wanted {
  int frames = 0;
  // Time for one pass through the frames, not for one frame: 7 in 200 ms and 14 in 400 ms both
  // give about 28.6 ms a frame, an item's 5 in 200 ms give 40.
  double passMs = 0;
  int loops = 0;
};

// Building one runs the whole walk, so a test just reads `wanted` and `timingFaults` afterwards.
// Members are built in the order they stand: `cs` takes the engine, accessories and animations and
// must stay below them, and the two result containers are ready before the constructor body fills
// them.
struct CatalogueWalk {
  eng::Engine engine;  // the build's asset roots
  game::Accessories accessories;
  game::Animations animations;
  game::CreateSprite cs{engine, accessories, animations};
  std::map<std::string, Wanted> wanted;  // sheet name -> its part's sequence
  std::vector<std::string> timingFaults;

  // A null sprite or one without a "normal" sequence is recorded as a fault like wrong timing, so
  // the walk goes on instead of stopping at the first bad sheet.
  void note(const std::string& name, const AvatarSpritePtr& s, const Wanted& expected) {
    const eng::Sequence* q = s ? s->frameSet()->sequence("normal") : nullptr;
    if (!q || q->count != expected.frames || q->timeMs != expected.passMs || q->loops != expected.loops)
      timingFaults.push_back(name);
    // A repeated name keeps its first entry. Item sheet names don't depend on the animal, so they
    // come round once per animal, and a faulty one can be listed in `timingFaults` several times.
    wanted.emplace(name, expected);
  }

  // Catalogue numbers start at 1 and the list at 0, hence the `a - 1`. The body is made first
  // because the hat and boots calls aren't given the animal; they have to go by the one set
  // through changeSpriteAvatar. A lion's hats are expected with 14 frames, other animals' with 7.
  CatalogueWalk() {
    const auto& animals = accessories.getAvatarList();
    for (int a = 1; a <= static_cast<int>(animals.size()); ++a) {
      const std::string key = animals[static_cast<size_t>(a - 1)].key;
      const bool shortBody = std::set<std::string>{"fox", "bear", "turtle", "bunny", "doe", "goldfox"}.count(key) > 0;
      note(cs.bodySheetName(a), cs.changeSpriteAvatar(a, nullptr, 1),
           shortBody ? Wanted{7, 200, 0} : Wanted{14, 400, 0});
      const bool lion = key == "lion";
      for (int h = 1; h <= game::Accessories::kHatCount; ++h) {
        AvatarSpritePtr head = cs.changeSpriteHat(h, nullptr, 2);
        note(cs.headSheetName(a, h), head, lion ? Wanted{14, 400, 0} : Wanted{7, 200, 0});
      }
      for (int b = 1; b <= game::Accessories::kBootsCount; ++b)
        note(cs.bootsSheetName(a, b), cs.changeSpriteBoots(b, nullptr, 3), Wanted{7, 200, 0});
      for (int i = 2; i <= game::Accessories::kItemCount; ++i)
        note(cs.itemSheetName(i), cs.changeSpriteItem(i, nullptr, 4), Wanted{5, 200, 1});
      cs.cleanSuperfluousSprites();
    }
  }
};

// The full count leads even when the list is cut: 45 names give "45 sheet(s):", the first 40 and "
// ...", while exactly 40 are written out without the dots.
std::string listOf(const std::vector<std::string>& names, size_t shown = 40) {
  std::ostringstream o;
  o << names.size() << " sheet(s):";
  for (size_t i = 0; i < names.size() && i < shown; ++i) o << ' ' << names[i];
  if (names.size() > shown) o << " ...";
  return o.str();
}

TEST(SheetCatalogue, EveryNamedSheetHasValidDataWithItsFrames) {
  // The capture has to be open before `walk` is built, since the constructor makes the sprites.
  testing::internal::CaptureStderr();  // placeholders report themselves; the lists below say it all
  CatalogueWalk walk;
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(walk.timingFaults.empty()) << listOf(walk.timingFaults);
  // Every name has a place for its files.
  for (const auto& [name, w] : walk.wanted) {
    EXPECT_FALSE(game::sheetDataPath(name).empty()) << name;
    EXPECT_FALSE(game::sheetImagePath(name).empty()) << name;
  }
  std::vector<std::string> missing, invalid, short_;
  for (const auto& [name, w] : walk.wanted) {
    game::SheetDataResult r = game::readSpriteSheetData(walk.engine.assets(), name);
    // A missing file is told from a broken one by the words "not found" in the error text;
    // rewording that message would move missing sheets into `invalid`.
    if (!r.data) {
      (r.error.find("not found") != std::string::npos ? missing : invalid).push_back(name);
      if (r.error.find("not found") == std::string::npos) ADD_FAILURE() << name << ": " << r.error;
    } else if (static_cast<int>(r.data->frames.size()) < w.frames) {
      short_.push_back(name);
    }
  }
  // 54 + 391 + 21 + 26 = 492. The map holds a name once however many animals share it, so a new
  // part changes this sum when it brings sheet names of its own.
  EXPECT_EQ(walk.wanted.size(), 18u * 3 + 17 * 23 + 21 + 26) << "distinct sheet names";
  EXPECT_TRUE(missing.empty()) << "frame tables missing: " << listOf(missing);
  EXPECT_TRUE(invalid.empty()) << "frame tables invalid: " << listOf(invalid);
  EXPECT_TRUE(short_.empty()) << "frame tables short of frames: " << listOf(short_);
}

TEST(SheetCatalogue, EveryNamedSheetHasItsAtlasImage) {
  testing::internal::CaptureStderr();
  CatalogueWalk walk;
  testing::internal::GetCapturedStderr();
  std::vector<std::string> faults;
  for (const auto& [name, w] : walk.wanted) {
    game::SheetDataResult r = game::readSpriteSheetData(walk.engine.assets(), name);
    if (!r.data) continue;  // reported by the test above
    eng::SheetBuild b =
        eng::buildSpriteSheet(walk.engine.assets(), game::sheetImagePath(name), r.data->frames);
    if (!b) faults.push_back(name);
  }
  EXPECT_TRUE(faults.empty()) << "atlas images missing or too small: " << listOf(faults);
  // Nothing the walk asked for came out as a placeholder.
  const auto& reported = walk.cs.loader().reported();
  // These names were gathered by the factory's own loader while the walk made sprites, a second
  // path beside the direct reads above.
  EXPECT_TRUE(reported.empty()) << listOf(std::vector<std::string>(reported.begin(), reported.end()));
}

TEST(SheetCatalogue, EffectAndPowerUpSheetsAreComplete) {
  eng::Engine engine;
  game::Accessories accessories;
  std::vector<std::string> faults;
  // Stops at the first fault, so a sheet adds at most one entry, and the image is tried once the
  // data is known to have enough frames.
  auto check = [&](const std::string& name, int frames) {
    game::SheetDataResult r = game::readSpriteSheetData(engine.assets(), name);
    if (!r.data) return faults.push_back(name + " (" + r.error + ")");
    if (static_cast<int>(r.data->frames.size()) < frames) return faults.push_back(name + " (short)");
    if (!eng::buildSpriteSheet(engine.assets(), game::sheetImagePath(name), r.data->frames))
      faults.push_back(name + " (image)");
  };
  for (const game::ProductEntry& a : accessories.getAvatarList()) check(a.effectSheet, 23);
  for (game::PowerUpSet p : game::kPowerUpSets)
    check(std::string(game::powerUpSheetName(p)), game::powerUpSetFrames(p));
  EXPECT_TRUE(faults.empty()) << listOf(faults, 50);
}

TEST(SheetCatalogue, BearBodyFrameOneIsTheGivenRow) {
  eng::Engine engine;
  game::SheetDataResult r = game::readSpriteSheetData(engine.assets(), "bearBodySprite");
  if (!r.data) GTEST_SKIP() << "bearBodySprite not in the asset tree yet: " << r.error;
  // Has to be an ASSERT: the checks below index up to frames[6].
  ASSERT_EQ(r.data->frames.size(), 7u);
  const game::SheetFrame& f = r.data->frames[0];
  EXPECT_EQ(f.spriteColorRect, (game::SheetRect{63, 95, 66, 70}));
  EXPECT_EQ(f.textureRect, (game::SheetRect{2, 146, 66, 70}));
  EXPECT_EQ(f.spriteSourceSize, (game::SheetSize{200, 200}));
  EXPECT_TRUE(f.spriteTrimmed);
  // Frames 3 and 4 are one picture at one place; 6 and 7 repeat frame 1.
  EXPECT_EQ(r.data->frames[3].textureRect, r.data->frames[2].textureRect);
  EXPECT_EQ(r.data->frames[5].textureRect, f.textureRect);
  EXPECT_EQ(r.data->frames[5].spriteColorRect, f.spriteColorRect);
  EXPECT_EQ(r.data->frames[6].textureRect, f.textureRect);
}

}  // namespace
