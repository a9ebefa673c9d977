#pragma once
// Sprite sheets and frame sets: the shared, read-only part of frame animation.
//
// A sheet is one atlas image plus its frame list. Each frame has a box (its full, untrimmed size)
// and a picture: a region of the atlas drawn at a place inside the box. Sheets are shared: the
// cache that made one, every frame set over it and every sprite showing it hold it, and it lives
// until the last of them lets go. Releasing a sheet only drops the caller's hold, so a sprite
// still on screen never draws from a sheet that has gone.
//
// A frame set is a range of a sheet's frames with named sequences. Sequence frame numbers are
// sheet frame numbers (1-based); the set only bounds them.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/system/system.h"

namespace eng {

struct SheetRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const SheetRect&) const = default;
};

struct SheetSize {
  int width = 0, height = 0;
  bool operator==(const SheetSize&) const = default;
};

// One frame, in whole pixels, y downwards: the sheet data's record, which the game's sheet data
// reader fills and checks. Drawing reads the three rectangles; the rest is what the data says.
struct SheetFrame {
  std::string name;            // a label; nothing reads it
  SheetRect spriteColorRect;   // the picture's place in the box (x, y); its visible size
  SheetRect textureRect;       // the picture's place and size in the atlas image; drawn at this size
  SheetSize spriteSourceSize;  // the box
  bool spriteTrimmed = false;
  bool textureRotated = false;
  bool operator==(const SheetFrame&) const = default;
};

class SpriteSheet {
 public:
  // `imagePath` relative to the asset roots; empty for a placeholder sheet, drawn as a box.
  SpriteSheet(std::string imagePath, std::vector<SheetFrame> frames);
  ~SpriteSheet();
  SpriteSheet(const SpriteSheet&) = delete;
  SpriteSheet& operator=(const SpriteSheet&) = delete;

  const std::string& imagePath() const { return imagePath_; }
  bool placeholder() const { return imagePath_.empty(); }
  int frameCount() const { return static_cast<int>(frames_.size()); }
  // Frame k, 1-based; k is clamped into the list (a sheet always has at least one frame).
  const SheetFrame& frame(int k) const;

  // Sheets alive in the process, for tests of release and ownership.
  static long liveCount();

 private:
  std::string imagePath_;
  std::vector<SheetFrame> frames_;
};

using SheetPtr = std::shared_ptr<const SpriteSheet>;

// What building a sheet gave: the sheet, or an error text and no sheet.
struct SheetBuild {
  SheetPtr sheet;
  std::string error;
  explicit operator bool() const { return sheet != nullptr; }
};

// Builds a sheet from an atlas image found through `assets` and a frame list. Refused (with the
// reason): no frames; an image that is missing or not a PNG; a texture rectangle that doesn't lie
// inside the image or is empty; a box that is empty.
SheetBuild buildSpriteSheet(const Assets& assets, const std::string& imagePath,
                            std::vector<SheetFrame> frames);

// A sheet with no image: `frameCount` frames of one box, drawn as a visible box.
SheetPtr placeholderSheet(int frameCount, int boxWidth = 100, int boxHeight = 100);

// Drops the caller's hold on a sheet. The sheet itself goes with its last holder.
inline void releaseSheet(SheetPtr& sheet) { sheet.reset(); }

// Width and height of a PNG file from its header; false when it isn't a readable PNG.
bool readPngSize(const std::string& file, int& width, int& height);

// One named sequence: `count` frames from sheet frame `first`, one pass in `timeMs`, `loops`
// passes (0 = for ever).
struct Sequence {
  std::string name;
  int first = 1;
  int count = 1;
  double timeMs = 1000;
  int loops = 0;
};

class FrameSet {
 public:
  // Frames `first` to `first + count - 1` of `sheet`; bounded to the sheet's frames.
  FrameSet(SheetPtr sheet, int first, int count);

  const SheetPtr& sheet() const { return sheet_; }
  int first() const { return first_; }
  int count() const { return count_; }
  int last() const { return first_ + count_ - 1; }

  // Adds a sequence; refused with a console line when its frames leave the set, its count or
  // time is not positive, its loop count is negative, or its name is taken.
  bool addSequence(Sequence s);
  const Sequence* sequence(std::string_view name) const;
  const std::vector<Sequence>& sequences() const { return sequences_; }

 private:
  SheetPtr sheet_;
  int first_ = 1, count_ = 1;
  std::vector<Sequence> sequences_;
};

using FrameSetPtr = std::shared_ptr<const FrameSet>;

// A set over frames 1 to `count` with one sequence over all of them: the common case.
FrameSetPtr makeFrameSet(SheetPtr sheet, int count, const Sequence& sequence);

}  // namespace eng
