#pragma once
// The in-memory form of one sprite sheet while the tool builds it: the distinct pictures (each
// stored once in the atlas image) and the frames that show them. Packing gives every picture its
// place in the atlas; writing turns the sheet into the frame-table JSON the game loads.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace sheetgen {

// Any problem in the sources or in a made sheet; the message names the sheet and the fault.
struct SheetError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Size {
  int w = 0;
  int h = 0;
  bool operator==(const Size&) const = default;
};

struct Rect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  bool operator==(const Rect&) const = default;
};

struct Picture {
  Size size;
  std::optional<Rect> pinned;  // a fixed place in the atlas image (size must match)
  Rect texture;                // filled by packing
};

struct Frame {
  std::string name;
  int picture = 0;  // index into Sheet::pictures
  int x = 0;        // picture's top-left corner inside the box
  int y = 0;
  Size box;
};

// Atlas limits and spacing every sheet keeps.
constexpr int kMaxImageSide = 512;
constexpr int kEdgeGap = 2;
constexpr int kPictureGap = 2;
constexpr int kMaxValue = 2047;

struct Sheet {
  std::string name;
  std::string folder;  // avatar, effects, hats, boots or items
  std::vector<Picture> pictures;
  std::vector<Frame> frames;

  // True when the frame's picture does not fill its box at (0, 0).
  bool trimmed(const Frame& f) const;
};

// Places every picture in the atlas image: pinned pictures where they are pinned, the others by
// a deterministic bottom-left fill (tallest first), at least kEdgeGap from the left and top edges
// and kPictureGap apart, never past kMaxImageSide. Throws SheetError when they do not fit.
void pack(Sheet& sheet);

// Checks every rule a frame table keeps (values, boxes, trimming, atlas spacing and size).
// Throws SheetError naming the first fault.
void validate(const Sheet& sheet);

// The frame table as JSON text: {"frames":[...]}, one frame a line, fields in record order.
std::string toJson(const Sheet& sheet);

// The frame name "<stem><number>.png" with the number written in `digits` places (0: as is).
std::string frameName(const std::string& stem, int number, int digits);

}  // namespace sheetgen
