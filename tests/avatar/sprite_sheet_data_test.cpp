// Reading and checking sheet files, and the loader that never fails: placeholders, padding and
// one console line per name.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "avatar/sheet_fixture.h"
#include "avatar/sprite_sheet_data.h"

namespace {

using game::SheetFrame;
using testsheets::Frame;
using testsheets::TempAssets;

// Frame 1 of the bear's body sheet as its file holds it.
const char* kBearFrame =
    R"({"name":"bear1.png","spriteColorRect":{"x":63,"y":95,"width":66,"height":70},)"
    R"("textureRect":{"x":2,"y":146,"width":66,"height":70},"spriteSourceSize":{"width":200,"height":200},)"
    R"("spriteTrimmed":true,"textureRotated":false})";

std::string withFrame(const std::string& frame) { return std::string(R"({"frames":[)") + frame + "]}"; }

// The bear frame with one field replaced.
std::string bearWith(const std::string& pointer, const nlohmann::json& value) {
  nlohmann::json j = nlohmann::json::parse(kBearFrame);
  // A pointer to a field that isn't there adds it, so "/pivot" makes an extra field while
  // "/textureRect/x" replaces a value.
  j[nlohmann::json::json_pointer(pointer)] = value;
  return withFrame(j.dump());
}

TEST(SpriteSheetData, ParsesTheRecordFieldByField) {
  game::SheetDataResult r = game::parseSpriteSheetData(withFrame(kBearFrame));
  ASSERT_TRUE(r.data) << r.error;
  ASSERT_EQ(r.data->frames.size(), 1u);
  const SheetFrame& f = r.data->frames[0];
  EXPECT_EQ(f.name, "bear1.png");
  EXPECT_EQ(f.spriteColorRect, (game::SheetRect{63, 95, 66, 70}));
  EXPECT_EQ(f.textureRect, (game::SheetRect{2, 146, 66, 70}));
  EXPECT_EQ(f.spriteSourceSize, (game::SheetSize{200, 200}));
  EXPECT_TRUE(f.spriteTrimmed);
  EXPECT_FALSE(f.textureRotated);
  // An untrimmed frame fills its box at 0, 0; a whole number written with a point is still whole.
  nlohmann::json untrimmed = nlohmann::json::parse(kBearFrame);
  // The box shrinks to 66 x 70 with the picture, so the flag has to turn false. textureRect still
  // says 66 x 70 and must count as equal to the 66.0 written here.
  untrimmed["spriteColorRect"] = {{"x", 0}, {"y", 0}, {"width", 66.0}, {"height", 70}};
  untrimmed["spriteSourceSize"] = {{"width", 66}, {"height", 70}};
  untrimmed["spriteTrimmed"] = false;
  EXPECT_TRUE(game::parseSpriteSheetData(withFrame(untrimmed.dump())).data);
}

TEST(SpriteSheetData, RefusesEveryBrokenRule) {
  struct Case {
    const char* what;
    std::string text;
  };
  // The bearWith cases change one field of a frame that parses, so a refusal is down to that
  // field. With x at 140 the picture would end at 140 + 66 = 206 in a box 200 wide; 2048 is one
  // past the largest coordinate; a texture 65 wide no longer matches the picture's 66.
  const std::vector<Case> cases{
      {"not JSON", "{\"frames\": ["},
      {"no frames", R"({"frames":[]})"},
      {"frames not a list", R"({"frames":{}})"},
      {"another top-level field", std::string(R"({"image":"a.png","frames":[)") + kBearFrame + "]}"},
      {"not whole", bearWith("/spriteColorRect/x", 63.5)},
      {"negative", bearWith("/textureRect/x", -2)},
      {"above 2047", bearWith("/textureRect/y", 2048)},
      {"text for a number", bearWith("/spriteSourceSize/width", "200")},
      {"picture leaves the box", bearWith("/spriteColorRect/x", 140)},
      {"texture not the picture's size", bearWith("/textureRect/width", 65)},
      {"trimmed flag false on a trimmed picture", bearWith("/spriteTrimmed", false)},
      {"rotated", bearWith("/textureRotated", true)},
      {"flag not a boolean", bearWith("/spriteTrimmed", 1)},
      {"name not text", bearWith("/name", 7)},
      {"an extra field", bearWith("/pivot", 0)},
      {"an extra rectangle field", bearWith("/textureRect/rotation", 0)},
      {"empty box", bearWith("/spriteSourceSize", {{"width", 0}, {"height", 200}})},
  };
  for (const Case& c : cases) {
    game::SheetDataResult r = game::parseSpriteSheetData(c.text);
    EXPECT_FALSE(r.data) << c.what;
    EXPECT_FALSE(r.error.empty()) << c.what;
  }
  // A missing field.
  nlohmann::json j = nlohmann::json::parse(kBearFrame);
  j.erase("textureRect");
  EXPECT_FALSE(game::parseSpriteSheetData(withFrame(j.dump())).data);
  // An untrimmed picture marked trimmed.
  SheetFrame full{"f", {0, 0, 10, 10}, {2, 2, 10, 10}, {10, 10}, true, false};
  // validateFrame returns the fault as text, empty when it finds none. This picture fills its 10 x
  // 10 box from 0, 0, so the flag alone decides the result.
  EXPECT_FALSE(game::validateFrame(full).empty());
  full.spriteTrimmed = false;
  EXPECT_TRUE(game::validateFrame(full).empty());
}

TEST(SpriteSheetData, AMissingOrExtraFieldIsNamed) {
  auto without = [](const char* field) {
    nlohmann::json j = nlohmann::json::parse(kBearFrame);
    j.erase(field);
    return withFrame(j.dump());
  };
  nlohmann::json noHeight = nlohmann::json::parse(kBearFrame);
  noHeight["textureRect"].erase("height");
  struct Case {
    const char* what;
    std::string text;
    const char* error;
  };
  // The texts are compared whole, so rewording a message means changing it here too. Frames are
  // counted from 1, and a frame lacking several fields is reported for one of them: the empty
  // frame is told it lacks "name".
  const std::vector<Case> cases{
      {"empty object", "{}", "the sheet lacks \"frames\""},
      {"a frame without textureRect", without("textureRect"), "frame 1: frame lacks \"textureRect\""},
      {"a frame without name", without("name"), "frame 1: frame lacks \"name\""},
      {"a rectangle without height", withFrame(noHeight.dump()), "frame 1: textureRect lacks \"height\""},
      {"an empty frame", withFrame("{}"), "frame 1: frame lacks \"name\""},
      {"an extra field", bearWith("/pivot", 0), "frame 1: frame has a field the record lacks: \"pivot\""},
      {"an extra top-level field", std::string(R"({"image":"a.png","frames":[)") + kBearFrame + "]}",
       "the sheet has a field the record lacks: \"image\""},
  };
  for (const Case& c : cases) {
    game::SheetDataResult r = game::parseSpriteSheetData(c.text);
    EXPECT_FALSE(r.data) << c.what;
    EXPECT_EQ(r.error, c.error) << c.what;
  }
}

TEST(SpriteSheetData, ReadsByNameOnlyNamesOfLettersAndDigits) {
  TempAssets assets;
  assets.addSheet("foxhat1Sprite", 7, 200, 250);
  // A well-formed sheet that is really there: joined onto sheets/avatar, "secret" and
  // "../avatar/secret" would both lead to it, so refusing them has to rest on the name.
  assets.write("sheets/avatar/secret.json", testsheets::sheetJson({Frame{0, 0, 1, 1, 2, 2, 1, 1}}));
  eng::Assets roots({assets.root()});
  EXPECT_TRUE(game::readSpriteSheetData(roots, "foxhat1Sprite").data);
  // Letters and digits alone are not enough: "secret" and "fuchsHutSprite" hold nothing else and
  // must still be refused, beside names with separators, a space, a line break or an extension.
  for (const char* bad : {"", "../avatar/secret", "sheets/avatar/secret", "fox hat1Sprite", "foxhat1Sprite.json",
                          "secret", "fox\nBodySprite", "foxBodySprite\\..", "fuchsHutSprite"}) {
    game::SheetDataResult r = game::readSpriteSheetData(roots, bad);
    EXPECT_FALSE(r.data) << bad;
    EXPECT_FALSE(r.error.empty()) << bad;
  }
}

TEST(SpriteSheetData, EveryReadGivesANewRecord) {
  TempAssets assets;
  assets.addSheet("bearBodySprite", 7);
  eng::Assets roots({assets.root()});
  game::SheetLoader loader(roots);
  game::SpriteSheetData a = loader.getSpriteSheetData("bearBodySprite", 7);
  const game::SpriteSheetData b = loader.getSpriteSheetData("bearBodySprite", 7);
  // `a` is damaged after `b` was read. Were the frames shared between reads, `c` would show x = 1
  // and six frames instead of what a fresh read gives.
  a.frames[0].spriteColorRect.x = 1;
  a.frames.pop_back();
  const game::SpriteSheetData c = loader.getSpriteSheetData("bearBodySprite", 7);
  EXPECT_EQ(c.frames, b.frames);
  EXPECT_EQ(c.frames.size(), 7u);
}

TEST(SheetLoader, MissingOrInvalidSheetsGiveAPlaceholderAndOneLinePerName) {
  TempAssets assets;
  assets.write("sheets/avatar/bearBodySprite.json", "{ broken");
  assets.addSheet("boots2Sprite", 7);
  std::filesystem::remove(assets.root() / "images/game/accessory/boots/boots2Sprite.png");  // data, no image
  // This data passes by itself; it fails against the image, where the picture would span x 600 to
  // 640 of an atlas 64 wide.
  assets.write("sheets/boots/boots3Sprite.json", testsheets::sheetJson({Frame{0, 0, 40, 40, 600, 2, 40, 40}}));
  testsheets::writePng(assets.root() / "images/game/accessory/boots/boots3Sprite.png", 64, 64);  // rect outside
  eng::Assets roots({assets.root()});
  game::SheetLoader loader(roots);

  // Five ways to fail, one name each: no file, broken JSON, no image, a rectangle outside the
  // image and a name that isn't a sheet's. The loader is shared and both calls fall in one
  // capture, so a single line break proves that the second call stays silent.
  for (const char* name : {"foxBodySprite", "bearBodySprite", "boots2Sprite", "boots3Sprite", "../x"}) {
    testing::internal::CaptureStderr();
    eng::SheetPtr first = loader.makeSheet(name, 14);
    eng::SheetPtr second = loader.makeSheet(name, 14);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(first && second) << name;
    EXPECT_TRUE(first->placeholder()) << name;
    // The count asked for wins: boots2Sprite has 7 frames in its file, yet its placeholder has 14.
    EXPECT_EQ(first->frameCount(), 14) << name;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << name << ": " << err;
    // A refused name must not be echoed to the console.
    EXPECT_EQ(err.find("../x"), std::string::npos) << err;
  }
  const game::SpriteSheetData d = loader.getSpriteSheetData("lionBodySprite", 14);
  EXPECT_EQ(d.frames.size(), 14u);
  // lionBodySprite has no file here, so these are placeholder frames; they must keep the same
  // rules as frames read from a file.
  for (const SheetFrame& f : d.frames) EXPECT_TRUE(game::validateFrame(f).empty());
}

// One line a sheet: a sheet already reported for its data gets no second line when its atlas
// image turns out to be missing as well, however often it is asked for.
TEST(SheetLoader, ASheetReportedOnceIsNotReportedAgainForItsImage) {
  TempAssets assets;
  assets.addSheet("item4Sprite", 2);
  std::filesystem::remove(assets.root() / "images/game/accessory/item/item4Sprite.png");
  eng::Assets roots({assets.root()});
  game::SheetLoader loader(roots);
  testing::internal::CaptureStderr();
  // This call makes the one report, 2 frames where 5 are needed. The two makeSheet calls then meet
  // the missing image as well and must add nothing.
  loader.getSpriteSheetData("item4Sprite", 5);
  eng::SheetPtr sheet = loader.makeSheet("item4Sprite", 5);
  loader.makeSheet("item4Sprite", 5);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(sheet->placeholder());
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("has 2 frames of the 5 needed"), std::string::npos) << err;
}

TEST(SheetLoader, ShortDataIsPaddedWithItsLastFrame) {
  TempAssets assets;
  // The pictures lie side by side in a 64 x 32 atlas: the second spans x 24 to 44 and y 2 to 22,
  // so the image holds both and the frame count is the one shortfall.
  std::vector<Frame> frames{Frame{10, 10, 20, 20, 2, 2, 100, 100}, Frame{30, 40, 20, 20, 24, 2, 100, 100}};
  assets.addSheet("item4Sprite", frames, 64, 32);
  eng::Assets roots({assets.root()});
  game::SheetLoader loader(roots);
  testing::internal::CaptureStderr();
  eng::SheetPtr sheet = loader.makeSheet("item4Sprite", 5);
  loader.makeSheet("item4Sprite", 5);
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_FALSE(sheet->placeholder());
  ASSERT_EQ(sheet->frameCount(), 5);
  // Frames count from 1 here. Frame 2 is the sheet's own last one, and 3 to 5 are its copies.
  for (int k = 2; k <= 5; ++k) EXPECT_EQ(sheet->frame(k).colorRect, (eng::SheetRect{30, 40, 20, 20})) << k;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_EQ(sheet->imagePath(), "images/game/accessory/item/item4Sprite.png");
}

}  // namespace
