/*
 * Checks how a sheet name becomes a data path and an image path. Names fall into three groups:
 * known patterns that give both paths, names with forbidden characters, and well-formed names that
 * match no pattern. The last two both give empty paths, and only isValidSheetName tells them
 * apart. Each test walks a table of names and traces the current one, so a failure shows which
 * name caused it.
 */
#include "avatar/sheet_paths.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using game::isValidSheetName;
using game::sheetDataPath;
using game::sheetImagePath;

// One name with the two exact paths expected for it.
struct PathCase {
  const char* name;
  const char* data;
  const char* image;
};

// The image folder doesn't follow from the data folder: body, head and feet tables share
// sheets/avatar, while their images lie in three different folders.
TEST(SheetPaths, EveryKindMapsToItsFolderAndImage) {
  const PathCase cases[] = {
      {"foxhat1Sprite", "sheets/hats/foxhat1Sprite.json",
       "images/game/accessory/hat/fox/foxhat1Sprite.png"},
      {"polarbearhat23Sprite", "sheets/hats/polarbearhat23Sprite.json",
       "images/game/accessory/hat/polarbear/polarbearhat23Sprite.png"},
      {"foxBodySprite", "sheets/avatar/foxBodySprite.json", "images/game/avatar/foxBodySprite.png"},
      {"foxHeadSprite", "sheets/avatar/foxHeadSprite.json",
       "images/game/accessory/hat/fox/foxHeadSprite.png"},
      {"goldfoxHeadSprite", "sheets/avatar/goldfoxHeadSprite.json",
       "images/game/accessory/hat/goldfox/goldfoxHeadSprite.png"},
      {"foxFeet", "sheets/avatar/foxFeet.json", "images/game/accessory/boots/foxFeet.png"},
      {"polarbearFeet", "sheets/avatar/polarbearFeet.json",
       "images/game/accessory/boots/polarbearFeet.png"},
      {"bearEffectSprite", "sheets/effects/bearEffectSprite.json",
       "images/game/avatar/bearEffectSprite.png"},
      {"boots12Sprite", "sheets/boots/boots12Sprite.json",
       "images/game/accessory/boots/boots12Sprite.png"},
      {"item18Sprite", "sheets/items/item18Sprite.json",
       "images/game/accessory/item/item18Sprite.png"},
      {"armorSprite", "sheets/effects/armorSprite.json", "images/game/powerup/armor/sprite.png"},
      {"bounceTrapSprite", "sheets/effects/bounceTrapSprite.json",
       "images/game/powerup/bounceTrap/sprite.png"},
      {"lightningBoltSprite", "sheets/effects/lightningBoltSprite.json",
       "images/game/powerup/lightning/lightningBoltSprite.png"},
      {"trapSprite", "sheets/effects/trapSprite.json", "images/game/powerup/trap/sprite.png"},
      {"shieldSprite", "sheets/effects/shieldSprite.json", "images/game/powerup/shield/sprite.png"},
      {"magnetUseSprite", "sheets/effects/magnetUseSprite.json",
       "images/game/powerup/magnet/useSprite.png"},
      {"magnetHitSprite", "sheets/effects/magnetHitSprite.json",
       "images/game/powerup/magnet/hitSprite.png"},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(isValidSheetName(c.name));
    EXPECT_EQ(sheetDataPath(c.name), c.data);
    EXPECT_EQ(sheetImagePath(c.name), c.image);
  }
}

TEST(SheetPaths, InvalidNamesGiveNoPath) {
  // Anything but ASCII letters and digits could climb out of the asset folder or name a file
  // the game never ships; such names get no path at all.
  const char* invalid[] = {"", "../foxFeet", "fox/Feet", "fox Feet", "foxFeet.json", "fox-Feet",
                           "f\xc3\xb6xFeet", "foxFeet\n", "fox\\Feet"};
  for (const char* name : invalid) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(isValidSheetName(name));
    EXPECT_EQ(sheetDataPath(name), "");
    EXPECT_EQ(sheetImagePath(name), "");
  }
  // The explicit length of 8 carries the zero byte into the string. Without it the constructor
  // would stop at "fox", which has only letters, and the case would test nothing.
  EXPECT_FALSE(isValidSheetName(std::string("fox\0Feet", 8)));
  EXPECT_EQ(sheetDataPath(std::string("fox\0Feet", 8)), "");
}

TEST(SheetPaths, ValidNamesOfNoSheetPatternGiveNoPath) {
  // Near misses of the real patterns: numbers that are zero, missing or written with a leading 0,
  // wrong letter case, and a part without its animal. All are letters and digits, so validity
  // alone must not be taken to mean that a sheet exists.
  const char* unknown[] = {"disconnected", "hat1Sprite",      "foxhat01Sprite", "foxhatSprite",
                           "boots0Sprite", "item05Sprite",    "Feet",           "BodySprite",
                           "FoxFeet",      "foxHat1Sprite",   "foxhat1sprite",  "armor",
                           "bootsSprite",  "fox2hat1Sprite"};
  for (const char* name : unknown) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(isValidSheetName(name));
    EXPECT_EQ(sheetDataPath(name), "");
    EXPECT_EQ(sheetImagePath(name), "");
  }
}

}  // namespace
