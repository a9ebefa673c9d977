/*
 * Builds sheets and frame ranges, checking their numbers once so that playback and drawing can
 * rely on them. A sheet is made only after its image is found, its size is read from the PNG
 * header and the frames' boxes and texture rectangles pass. A frame set then clamps its range to
 * the sheet, and sequences are admitted only inside that range. Refusals are reported as an error
 * text or a console line, not by throwing.
 */
#include "engine/anim/sprite_sheet.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace eng {

namespace {
std::atomic<long> gLiveSheets{0};

// The most significant byte comes first: 0, 0, 1, 0 gives 256. Widening before the shift keeps a
// top byte of 128 or more out of the sign bit of an int.
uint32_t bigEndian32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}
}  // namespace

// ---- SpriteSheet

SpriteSheet::SpriteSheet(std::string imagePath, std::vector<SheetFrame> frames)
    : imagePath_(std::move(imagePath)), frames_(std::move(frames)) {
  // frame() clamps to 1..frameCount(), which needs at least one entry.
  if (frames_.empty()) frames_.push_back(SheetFrame{"placeholder", {0, 0, 1, 1}, {0, 0, 1, 1}, {1, 1}});
  ++gLiveSheets;
}

SpriteSheet::~SpriteSheet() { --gLiveSheets; }

const SheetFrame& SpriteSheet::frame(int k) const {
  // In a sheet of 10 frames, 0 gives the first frame and 12 the last.
  const int i = std::clamp(k, 1, frameCount()) - 1;
  return frames_[static_cast<size_t>(i)];
}

long SpriteSheet::liveCount() { return gLiveSheets.load(); }

// ---- building

bool readPngSize(const std::string& file, int& width, int& height) {
  // Binary mode matters because the signature holds line-end bytes that text mode may translate.
  std::ifstream in(file, std::ios::binary);
  // The 24 bytes are the signature (8), the first chunk's length and type (4 each), and the width
  // and height (4 each).
  unsigned char h[24] = {};
  if (!in.read(reinterpret_cast<char*>(h), sizeof h)) return false;
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (!std::equal(kSignature, kSignature + 8, h)) return false;
  // A PNG's first chunk must be IHDR with 13 bytes of data; otherwise the size fields would not be
  // at these offsets.
  if (bigEndian32(h + 8) != 13 || h[12] != 'I' || h[13] != 'H' || h[14] != 'D' || h[15] != 'R') return false;
  const uint32_t w = bigEndian32(h + 16), hh = bigEndian32(h + 20);
  // The limit of 65536 a side also makes the casts to int lossless. The outputs are written only
  // after every check, so a failure leaves them unchanged.
  if (w == 0 || hh == 0 || w > 1u << 16 || hh > 1u << 16) return false;
  width = static_cast<int>(w);
  height = static_cast<int>(hh);
  return true;
}

SheetBuild buildSpriteSheet(const Assets& assets, const std::string& imagePath,
                            std::vector<SheetFrame> frames) {
  SheetBuild out;
  if (frames.empty()) {
    out.error = "no frames";
    return out;
  }
  const auto file = assets.resolve(imagePath);
  if (!file) {
    out.error = "image " + imagePath + " not found";
    return out;
  }
  int iw = 0, ih = 0;
  if (!readPngSize(file->string(), iw, ih)) {
    out.error = "image " + imagePath + " is not a readable PNG";
    return out;
  }
  for (size_t i = 0; i < frames.size(); ++i) {
    const SheetFrame& f = frames[i];
    const SheetRect& t = f.textureRect;
    const std::string which = "frame " + std::to_string(i + 1) + ": ";
    if (f.spriteSourceSize.width <= 0 || f.spriteSourceSize.height <= 0) {
      out.error = which + "empty box";
      return out;
    }
    // Compared by subtraction, since x + width could overflow with bad data. In an image 256 wide,
    // a rectangle 64 wide may start at x 192 at most.
    if (t.width <= 0 || t.height <= 0 || t.x < 0 || t.y < 0 || t.x > iw - t.width || t.y > ih - t.height) {
      out.error = which + "texture rectangle outside the " + std::to_string(iw) + " x " +
                  std::to_string(ih) + " image";
      return out;
    }
  }
  // The sheet keeps the path as it was passed in, not the resolved file.
  out.sheet = std::make_shared<const SpriteSheet>(imagePath, std::move(frames));
  return out;
}

SheetPtr placeholderSheet(int frameCount, int boxWidth, int boxHeight) {
  frameCount = std::max(1, frameCount);
  boxWidth = std::max(1, boxWidth);
  boxHeight = std::max(1, boxHeight);
  SheetFrame f{"placeholder", {0, 0, boxWidth, boxHeight}, {0, 0, boxWidth, boxHeight}, {boxWidth, boxHeight}};
  // The empty path is what marks the sheet as a placeholder.
  return std::make_shared<const SpriteSheet>(std::string(), std::vector<SheetFrame>(static_cast<size_t>(frameCount), f));
}

// ---- FrameSet

FrameSet::FrameSet(SheetPtr sheet, int first, int count) : sheet_(std::move(sheet)) {
  // A missing sheet counts as one frame, so the clamps below have a valid range. With 10 frames,
  // first 8 and count 5 become first 8 and count 3.
  const int frames = sheet_ ? sheet_->frameCount() : 1;
  first_ = std::clamp(first, 1, frames);
  count_ = std::clamp(count, 1, frames - first_ + 1);
  if (first_ != first || count_ != count)
    std::fprintf(stderr, "sprite: frame set %d+%d bounded to the sheet's %d frames\n", first, count, frames);
}

bool FrameSet::addSequence(Sequence s) {
  // The first failing test gives the reason. In a set of frames 5 to 10, a sequence from 8 may
  // have up to 10 - 8 + 1 = 3 frames; the subtraction avoids overflow with a huge count.
  const char* fault = nullptr;
  if (s.count < 1) fault = "its frame count is not positive";
  else if (s.first < first_ || s.first > last() || s.count > last() - s.first + 1) fault = "its frames leave the set";
  else if (!std::isfinite(s.timeMs) || s.timeMs <= 0) fault = "its time is not positive";
  else if (s.loops < 0) fault = "its loop count is negative";
  else if (sequence(s.name)) fault = "the name is taken";
  if (fault) {
    std::fprintf(stderr, "sprite: sequence \"%s\" refused: %s\n", s.name.c_str(), fault);
    return false;
  }
  sequences_.push_back(std::move(s));
  return true;
}

// The pointer leads into the vector, so adding a sequence may invalidate it; copy the sequence to
// keep it.
const Sequence* FrameSet::sequence(std::string_view name) const {
  for (const Sequence& s : sequences_)
    if (s.name == name) return &s;
  return nullptr;
}

FrameSetPtr makeFrameSet(SheetPtr sheet, int count, const Sequence& sequence) {
  auto set = std::make_shared<FrameSet>(std::move(sheet), 1, count);
  Sequence s = sequence;
  s.first = 1;
  // The range given in the sequence is replaced, with the count taken after the set's clamping so
  // that it fits a shorter sheet.
  s.count = set->count();
  set->addSequence(std::move(s));
  return set;
}

}  // namespace eng
