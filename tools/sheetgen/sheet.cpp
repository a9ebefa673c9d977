/*
 * Gives each picture of a sheet a rectangle in the atlas image, checks the result and writes the
 * frame table as JSON text. Pictures and frames are linked by index, so several frames can share
 * one stored picture and its texture rectangle. pack has to run first: it fills the texture
 * rectangles that validate compares with the picture sizes and that toJson prints. toJson looks
 * pictures up without a bounds check, so it relies on the indices validate has tested.
 */
#include "sheet.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <numeric>
#include <set>
#include <tuple>

namespace sheetgen {

namespace {

// Two rectangles keep at least `gap` pixels between them on some axis.
bool apart(const Rect& a, const Rect& b, int gap) {
  // One axis is enough, and a distance of exactly `gap` passes: with gap 2, a rectangle ending at
  // x = 12 allows a neighbour starting at x = 14.
  return a.x + a.w + gap <= b.x || b.x + b.w + gap <= a.x || a.y + a.h + gap <= b.y ||
         b.y + b.h + gap <= a.y;
}

std::string where(const Sheet& s) { return "sheet " + s.name + ": "; }

}  // namespace

// A bad picture index throws std::out_of_range here, not SheetError.
bool Sheet::trimmed(const Frame& f) const {
  const Size& p = pictures.at(static_cast<size_t>(f.picture)).size;
  return !(f.x == 0 && f.y == 0 && p.w == f.box.w && p.h == f.box.h);
}

void pack(Sheet& sheet) {
  std::vector<Rect> placed;
  std::vector<int> order;
  for (size_t i = 0; i < sheet.pictures.size(); ++i) {
    Picture& p = sheet.pictures[i];
    if (p.pinned) {
      if (p.pinned->w != p.size.w || p.pinned->h != p.size.h)
        throw SheetError(where(sheet) + "pinned texture size differs from its picture");
      // Pinned places are taken as given; their edge distance and spacing are tested only in
      // validate.
      p.texture = *p.pinned;
      placed.push_back(p.texture);
    } else {
      order.push_back(static_cast<int>(i));
    }
  }
  int extentW = 0, extentH = 0;
  for (const Rect& r : placed) {
    extentW = std::max(extentW, r.x + r.w);
    extentH = std::max(extentH, r.y + r.h);
  }
  // Large pictures go first while there is room, leaving small ones for the gaps. The stable sort
  // keeps equal sizes in index order, so the same sheet gives the same layout.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    const Size& sa = sheet.pictures[static_cast<size_t>(a)].size;
    const Size& sb = sheet.pictures[static_cast<size_t>(b)].size;
    if (sa.h != sb.h) return sa.h > sb.h;
    return sa.w > sb.w;
  });
  for (int index : order) {
    Picture& p = sheet.pictures[static_cast<size_t>(index)];
    // Candidate corners: the image's edge gap and the far side of every placed rectangle.
    std::set<int> xs{kEdgeGap}, ys{kEdgeGap};
    for (const Rect& r : placed) {
      xs.insert(r.x + r.w + kPictureGap);
      ys.insert(r.y + r.h + kPictureGap);
    }
    // Of the corners where the picture fits, take the one that keeps the image smallest:
    // least longer side, then least area, then highest, then leftmost.
    bool found = false;
    std::tuple<int, int, int, int> best;
    for (int y : ys) {
      for (int x : xs) {
        Rect c{x, y, p.size.w, p.size.h};
        if (c.x + c.w > kMaxImageSide || c.y + c.h > kMaxImageSide) continue;
        if (!std::all_of(placed.begin(), placed.end(),
                         [&](const Rect& r) { return apart(c, r, kPictureGap); }))
          continue;
        const int w = std::max(extentW, c.x + c.w);
        const int h = std::max(extentH, c.y + c.h);
        // Example: with a 100x50 picture at (2,2), a 40x40 one could go to (104,2), making the
        // extent 144x52, or to (2,54), making it 102x94. The second wins because 102 is less than
        // 144.
        const std::tuple<int, int, int, int> score{std::max(w, h), w * h, y, x};
        if (!found || score < best) {
          best = score;
          p.texture = c;
          found = true;
        }
      }
    }
    if (!found) throw SheetError(where(sheet) + "pictures do not fit a 512x512 atlas image");
    placed.push_back(p.texture);
    // The next picture is scored against this grown extent.
    extentW = std::max(extentW, p.texture.x + p.texture.w);
    extentH = std::max(extentH, p.texture.y + p.texture.h);
  }
}

void validate(const Sheet& s) {
  if (s.frames.empty()) throw SheetError(where(s) + "no frames");
  auto inRange = [](int v) { return v >= 0 && v <= kMaxValue; };
  for (size_t i = 0; i < s.frames.size(); ++i) {
    const Frame& f = s.frames[i];
    const std::string at = where(s) + "frame " + std::to_string(i + 1) + ": ";
    // Must precede the lookup below, and the unchecked indexing of `used` at the end depends on it
    // too.
    if (f.picture < 0 || static_cast<size_t>(f.picture) >= s.pictures.size())
      throw SheetError(at + "no such picture");
    const Picture& p = s.pictures[static_cast<size_t>(f.picture)];
    // Bounding the values first also keeps the sums below from overflowing.
    for (int v : {f.x, f.y, p.size.w, p.size.h, f.box.w, f.box.h, p.texture.x, p.texture.y})
      if (!inRange(v)) throw SheetError(at + "value outside 0 to 2047");
    if (p.size.w <= 0 || p.size.h <= 0 || f.box.w <= 0 || f.box.h <= 0)
      throw SheetError(at + "empty picture or box");
    if (f.x + p.size.w > f.box.w || f.y + p.size.h > f.box.h)
      throw SheetError(at + "picture leaves its box");
    if (p.texture.w != p.size.w || p.texture.h != p.size.h)
      throw SheetError(at + "texture size differs from the picture");
  }
  for (size_t i = 0; i < s.pictures.size(); ++i) {
    const Rect& r = s.pictures[i].texture;
    if (r.x < kEdgeGap || r.y < kEdgeGap) throw SheetError(where(s) + "texture too near the edge");
    if (r.x + r.w > kMaxImageSide || r.y + r.h > kMaxImageSide)
      throw SheetError(where(s) + "texture beyond 512x512");
    for (size_t j = i + 1; j < s.pictures.size(); ++j)
      if (!apart(r, s.pictures[j].texture, kPictureGap))
        throw SheetError(where(s) + "two textures closer than 2 px");
  }
  // The frame loop sees only pictures that some frame shows, so leftovers are caught here.
  std::vector<bool> used(s.pictures.size(), false);
  for (const Frame& f : s.frames) used[static_cast<size_t>(f.picture)] = true;
  if (std::find(used.begin(), used.end(), false) != used.end())
    throw SheetError(where(s) + "a picture no frame shows");
}

std::string toJson(const Sheet& s) {
  std::string out = "{\"frames\":[\n";
  for (size_t i = 0; i < s.frames.size(); ++i) {
    const Frame& f = s.frames[i];
    const Picture& p = s.pictures[static_cast<size_t>(f.picture)];
    // ordered_json keeps the keys in insertion order, where plain json would sort them by name.
    nlohmann::ordered_json j;
    j["name"] = f.name;
    j["spriteColorRect"] = {{"x", f.x}, {"y", f.y}, {"width", p.size.w}, {"height", p.size.h}};
    j["textureRect"] = {
        {"x", p.texture.x}, {"y", p.texture.y}, {"width", p.texture.w}, {"height", p.texture.h}};
    j["spriteSourceSize"] = {{"width", f.box.w}, {"height", f.box.h}};
    j["spriteTrimmed"] = s.trimmed(f);
    j["textureRotated"] = false;
    out += j.dump();
    out += i + 1 < s.frames.size() ? ",\n" : "\n";
  }
  out += "]}\n";
  return out;
}

std::string frameName(const std::string& stem, int number, int digits) {
  char buf[32];
  // Pads with zeros but never cuts digits: with 4 digits, 7 gives "0007" and 12345 stays "12345".
  std::snprintf(buf, sizeof buf, "%0*d", digits, number);
  return stem + buf + ".png";
}

}  // namespace sheetgen
