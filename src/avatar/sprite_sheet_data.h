#pragma once
// Sprite-sheet data: the frame list of one sheet (`SpriteSheetData` of `SheetFrame` records),
// read from the sheet's JSON file under the asset roots by the sheet's name, and the making of
// engine sheets from it.
//
// Each sheet's file holds exactly the record: {"frames": [frame, ...]}, each frame with the six
// fields of `SheetFrame` (engine/anim/sprite_sheet.h) and nothing else. Every frame is checked
// before use: every number whole and 0 to 2047; the picture (`spriteColorRect`) inside the box;
// `textureRect` of the picture's size; `spriteTrimmed` false exactly when the picture fills the box
// at 0, 0; `textureRotated` false.
// The sheet builder also checks each texture rectangle lies inside the atlas image.
//
// `SheetLoader` is what the game uses: it never fails. A sheet whose name, data or image is
// missing or invalid is reported once per name (one console line) and replaced by a visible
// placeholder with the frames asked for; data short of the frames asked for is padded by
// repeating its last frame (also reported once).
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/sprite_sheet.h"
#include "engine/system/system.h"

namespace game {

// One frame record for the data and the engine's sheets alike.
using eng::SheetFrame;
using eng::SheetRect;
using eng::SheetSize;

// Frame k is frames[k - 1]; the frames go to the engine's sheet builder as they are.
struct SpriteSheetData {
  std::vector<SheetFrame> frames;
};

// The record, or why there is none.
struct SheetDataResult {
  std::optional<SpriteSheetData> data;
  std::string error;
};

constexpr int kMaxSheetValue = 2047;

// Empty when the frame keeps every rule, else the first fault.
std::string validateFrame(const SheetFrame& frame);

// Parses and validates a whole sheet file's text.
SheetDataResult parseSpriteSheetData(std::string_view jsonText);

// Reads the named sheet's file through the asset roots: a new record on every call. Refuses a
// name that isn't ASCII letters and digits or that names no kind of sheet.
SheetDataResult readSpriteSheetData(const eng::Assets& assets, std::string_view name);

class SheetLoader {
 public:
  explicit SheetLoader(const eng::Assets& assets) : assets_(assets) {}

  // The named sheet's data with at least `minFrames` frames: padded when short, a placeholder
  // when it can't be read. A new record on every call.
  SpriteSheetData getSpriteSheetData(std::string_view name, int minFrames);

  // A sheet made from the named data and its image (the image path the name's kind gives, or
  // `imagePath` when one is given); a placeholder sheet of `minFrames` frames when the data or
  // image is missing or invalid.
  eng::SheetPtr makeSheet(std::string_view name, int minFrames, std::string_view imagePath = {});

  // Names already reported, for tests.
  const std::set<std::string, std::less<>>& reported() const { return reported_; }

 private:
  const eng::Assets& assets_;
  std::set<std::string, std::less<>> reported_;
  void report(std::string_view name, const std::string& what);
  std::optional<SpriteSheetData> load(std::string_view name, int minFrames);
};

}  // namespace game
