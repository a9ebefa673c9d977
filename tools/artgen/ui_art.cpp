/*
 * Draws interface pictures from a text list: readImageList checks each line and keeps the good
 * ones as ImageLine records, and drawInterfaceImage paints one record on a canvas and saves it as
 * PNG. The painting is a chain of tests on the kind in draw, each branch finishing the picture and
 * returning; sky, mountains and cloud are passed to drawSceneryKind. Many sizes are fractions of
 * the image, so a kind works at different sizes. The drawing code relies on what the reader has
 * checked: size limits, a known kind and a colour that parses.
 */
#include "ui_art.h"

#include "list_file.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <string_view>

#include "avatar_art.h"
#include "canvas.h"
#include "font.h"
#include "track_art.h"

namespace artgen {

namespace fs = std::filesystem;

// The names the list may use. A kind added here needs a branch in draw or drawSceneryKind, or its
// image is saved without anything painted on it.
const std::vector<std::string>& imageKinds() {
  static const std::vector<std::string> kinds = {"button", "buttonPressed", "background", "panel",
                                                 "badge",  "icon",          "cell",       "spinner",
                                                 "transparent", "marker",   "arrow",      "solid",
                                                 "sky",    "mountains",     "cloud",      "frame",
                                                 "shopTabs",   "highlight",   "shopItem",   "powerUp"};
  return kinds;
}

namespace {

constexpr int kMaxSide = 4096;

bool safeRelativePng(const std::string& p) {
  if (p.empty() || p.front() == '/' || !p.ends_with(".png")) return false;
  // Whole parts are compared, so "a..b.png" passes while "a/../b.png" is refused.
  for (const auto& part : fs::path(p))
    if (part == ".." || part == ".") return false;
  for (char c : p)
    if (c == '\\' || static_cast<unsigned char>(c) < 0x21) return false;
  return true;
}

// One line of white text with a dark drop shadow, centred across (x0, w) with its top at y.
void shadowedLine(Canvas& c, int x0, int w, int y, std::string_view text, int scale) {
  const int x = x0 + (w - textWidth(text, scale)) / 2;
  // The shadow goes first so that the white text lies over it; its offset is half the scale but at
  // least 1 px.
  drawText(c, x + std::max(1, scale / 2), y + std::max(1, scale / 2), text, scale, Rgba{20, 20, 24, 200});
  drawText(c, x, y, text, scale, Rgba{255, 255, 255, 255});
}

// Where a name of joined words ("SunsetValley") breaks into two lines: the word start nearest its
// middle; 0 for a single word.
size_t wordBreak(const std::string& text) {
  size_t best = 0;
  // Twice the distance from the middle, which avoids halves: "SunsetValley" has 12 letters and its
  // break at 6 scores 0. The signed casts keep the subtraction from wrapping.
  const auto off = [&](size_t i) { return std::abs(2 * static_cast<long>(i) - static_cast<long>(text.size())); };
  // Starts at 1 because the test looks at the letter before, and because 0 means no break. On a
  // tie the earlier break stays.
  for (size_t i = 1; i < text.size(); ++i)
    if (std::islower(static_cast<unsigned char>(text[i - 1])) && std::isupper(static_cast<unsigned char>(text[i])) &&
        (best == 0 || off(i) < off(best)))
      best = i;
  return best;
}

// White text with a dark drop shadow, centred in the box (x0, y0, w, h); nothing when it can't
// fit at scale 1. A name of joined words goes on two lines when they read larger than one.
void centredLabel(Canvas& c, int x0, int y0, int w, int h, const std::string& text, int maxScale = 6) {
  if (text.empty()) return;
  // The one-line scale, with 0 for no fit; the loop below looks only at larger ones, so two lines
  // are used just when they gain size.
  const int scale = fitScale(text, w, h, maxScale);
  if (const size_t split = wordBreak(text)) {
    const std::string_view first = std::string_view(text).substr(0, split), second = std::string_view(text).substr(split);
    // Goes from the largest scale down, so the first one at which both halves and their total
    // height fit is the best.
    for (int s = maxScale; s > scale; --s) {
      const int lineGap = s, tall = 2 * textHeight(s) + lineGap;
      if (textWidth(first, s) > w || textWidth(second, s) > w || tall > h) continue;
      const int y = y0 + (h - tall) / 2;
      shadowedLine(c, x0, w, y, first, s);
      shadowedLine(c, x0, w, y + textHeight(s) + lineGap, second, s);
      return;
    }
  }
  if (scale == 0) return;
  shadowedLine(c, x0, w, y0 + (h - textHeight(scale)) / 2, text, scale);
}

// A bar of half-length `len` and half-thickness `thick`, turned by `turn` radians.
Inside tiltedBar(double cx, double cy, double len, double thick, double turn) {
  const double c = std::cos(turn), s = std::sin(turn);
  return {[=](double x, double y) {
            // Turns the point back by the bar's angle, so the test is that of an upright box
            // centred on the origin.
            const double px = x - cx, py = y - cy;
            return std::abs(px * c + py * s) <= len && std::abs(-px * s + py * c) <= thick;
          },
          cx - len - thick, cy - len - thick, cx + len + thick, cy + len + thick};
}

// The picture of a shop category (1 animals, 2 hats, 3 trail items, 4 boots) in a cell.
void drawCategoryPicture(Canvas& c, const Rect& cell, int category) {
  const int side = std::min(cell.w, cell.h);
  // The largest square in the middle of the cell: 120 x 40 gives a side of 40, moved 40 px in.
  const Rect sq{cell.x + (cell.w - side) / 2, cell.y + (cell.h - side) / 2, side, side};
  switch (category) {
    case 1: drawAnimalHead(c, sq, {0, 0, double(side), double(side)}, "fox", 1, 7); break;
    case 2: {  // a top hat by itself
      const double s = side;
      const Rgba hat{30, 30, 36, 255}, band{200, 30, 40, 255};
      c.shape(sq, box(s * 0.28, s * 0.15, s * 0.72, s * 0.75), hat, Rgba{120, 120, 130, 255});
      c.paint(sq, box(s * 0.29, s * 0.55, s * 0.71, s * 0.66), band);
      c.shape(sq, roundBox(s * 0.08, s * 0.72, s * 0.92, s * 0.84, s * 0.05), hat, Rgba{120, 120, 130, 255});
      break;
    }
    case 3: {  // a trail of stars
      const int big = side * 6 / 10, small = side * 3 / 10;
      drawTrailItem(c, {sq.x + side - big, sq.y, big, big}, 4, 1, 5);
      drawTrailItem(c, {sq.x + side / 10, sq.y + side - small - side / 10, small, small}, 4, 3, 5);
      drawTrailItem(c, {sq.x + side / 8, sq.y + side / 8, small * 3 / 4, small * 3 / 4}, 4, 2, 5);
      break;
    }
    default: drawBoots(c, {cell.x, cell.y + cell.h / 3, cell.w, cell.h * 2 / 3}, 15, 1, 7); break;
  }
}

// Rows shaded from `top` to `bottom` factor of the colour, inside the shape.
void gradient(Canvas& c, const Rect& r, const Inside& inside, Rgba col, double top, double bottom) {
  for (int y = 0; y < r.h; ++y) {
    // 0 in the top row and 1 in the last; a single row takes the top factor instead of dividing by
    // zero.
    const double t = r.h > 1 ? static_cast<double>(y) / (r.h - 1) : 0;
    const Rgba row = shade(col, top + (bottom - top) * t);
    for (int x = 0; x < r.w; ++x)
      if (inside(x + 0.5, y + 0.5)) c.blend(r.x + x, r.y + y, row);
  }
}

// The canvas must have the size given in img, since the branches here work from img's numbers and
// drawSceneryKind from the canvas's.
void draw(Canvas& c, const ImageLine& img, Rgba col) {
  const int w = img.width, h = img.height;
  const double s = std::min(w, h);
  const Rect all{0, 0, w, h};
  const Rgba edge = shade(col, 0.3);
  const std::string& label = img.label;
  const std::string& kind = img.kind;

  if (kind == "transparent") return;
  // True means that the picture is finished; false leaves the kind to the tests below.
  if (drawSceneryKind(c, img, col)) return;
  if (kind == "solid") {
    c.fill(all, col);
    return;
  }
  if (kind == "button" || kind == "buttonPressed") {
    const bool pressed = kind == "buttonPressed";
    const Inside body = roundBox(0.5, 0.5, w - 0.5, h - 0.5, s * 0.25);
    // Raised, the face is lit from above, 1.25 down to 0.85; pressed, it is darker and lightest at
    // the bottom, 0.7 to 0.85.
    gradient(c, all, body, col, pressed ? 0.7 : 1.25, pressed ? 0.85 : 0.85);
    // Cutting the inner box out of the body leaves just a rim. The inner box lies 1.5 px further
    // in, so its radius is 1.5 smaller and the corners stay parallel.
    c.shape(all, cut(body, roundBox(2, 2, w - 2, h - 2, s * 0.25 - 1.5)), edge, edge);
    const int inset = std::max(2, static_cast<int>(s * 0.2));
    // A pressed label sinks by a twentieth of the height, at least 1 px: 3 px on a button 60 high.
    centredLabel(c, inset, inset + (pressed ? std::max(1, h / 20) : 0), w - 2 * inset, h - 2 * inset, label);
    return;
  }
  if (kind == "background") {
    gradient(c, all, box(0, 0, w, h), col, 1.15, 0.7);
    for (int x = 0; x < w; x += 40) c.fill({x, 0, 1, h}, Rgba{255, 255, 255, 28});
    for (int y = 0; y < h; y += 40) c.fill({0, y, w, 1}, Rgba{255, 255, 255, 28});
    centredLabel(c, w / 8, h / 3, w * 3 / 4, h / 3, label, 4);
    return;
  }
  if (kind == "panel") {
    // The cap of 12 px keeps the corners of large panels from growing with them.
    const Inside body = roundBox(0.5, 0.5, w - 0.5, h - 0.5, std::min(12.0, s * 0.15));
    c.shape(all, body, withAlpha(col, 220), edge);
    centredLabel(c, 4, 4, w - 8, std::min(h - 8, 24), label, 3);
    return;
  }
  if (kind == "frame") {
    // A window frame: a band over the top 15 % and a thin border; the window itself stays clear,
    // so what scrolls under the band is hidden and the rest shows through.
    const int band = h * 15 / 100, border = std::max(2, w / 100);
    c.fill({0, 0, w, band}, col);
    c.fill({0, band, border, h - band}, col);
    c.fill({w - border, band, border, h - band}, col);
    c.fill({0, h - border, w, border}, col);
    c.fill({0, band - 2, w, 2}, edge);
    centredLabel(c, 4, 4, w - 8, std::min(band - 8, 24), label, 3);
    return;
  }
  if (kind == "badge") {
    c.shape(all, ellipse(w / 2.0, h / 2.0, w / 2.0 - 0.5, h / 2.0 - 0.5), col, edge);
    centredLabel(c, w / 5, h / 5, w * 3 / 5, h * 3 / 5, label);
    return;
  }
  if (kind == "icon") {
    const Inside body = roundBox(0.5, 0.5, w - 0.5, h - 0.5, s * 0.2);
    gradient(c, all, body, col, 1.2, 0.85);
    c.shape(all, cut(body, roundBox(1.5, 1.5, w - 1.5, h - 1.5, s * 0.2 - 1)), edge, edge);
    centredLabel(c, w / 8, h / 8, w * 3 / 4, h * 3 / 4, label);
    return;
  }
  if (kind == "cell") {
    c.fill(all, withAlpha(col, 200));
    c.fill({0, h - 2, w, 2}, edge);
    if (!label.empty()) {
      // Leaves room for the 8 px start on the left and uses at most a third of the height; 0 means
      // that no scale fits, and the cell stays without text.
      const int scale = fitScale(label, w - 12, h / 3, 3);
      if (scale > 0) drawText(c, 8, (h - textHeight(scale)) / 2, label, scale, shade(col, 0.25));
    }
    return;
  }
  if (kind == "spinner") {
    // Eight dots round the centre, brightest at the top, fading clockwise, so a turn shows.
    const double cx = w / 2.0, cy = h / 2.0, rad = s * 0.36, dot = std::max(1.5, s * 0.1);
    for (int i = 0; i < 8; ++i) {
      // Eighths of a turn from the top; y grows downwards, so a rising angle goes clockwise.
      const double a = i * 3.14159265358979 / 4;
      // Runs from 255 to 255 - 7 * 26 = 73, so the last dot still shows.
      const uint8_t alpha = static_cast<uint8_t>(255 - i * 26);
      c.shape(all, ellipse(cx + rad * std::sin(a), cy - rad * std::cos(a), dot, dot), withAlpha(col, alpha),
              withAlpha(edge, alpha));
    }
    return;
  }
  if (kind == "marker") {
    // A pin pointing down at the bottom centre.
    const Inside pin = unite({ellipse(w / 2.0, h * 0.38, w * 0.46, h * 0.36),
                              polygon({{w * 0.14, h * 0.5}, {w * 0.5, h - 0.5}, {w * 0.86, h * 0.5}})});
    c.shape(all, pin, col, edge);
    // The label's box spans 0.18 to 0.58 of the height, centred on the round head at 0.38 rather
    // than on the whole pin.
    centredLabel(c, w / 5, static_cast<int>(h * 0.18), w * 3 / 5, static_cast<int>(h * 0.4), label);
    return;
  }
  if (kind == "arrow") {
    // Pointing the way its label says: "<" left, "^" up, "v" down, anything else right. The
    // shape is drawn pointing right in a box turned to the direction, so it fills the image.
    const char way = label.empty() ? '>' : label[0];
    const bool vertical = way == '^' || way == 'v';
    const double L = vertical ? h : w, T = vertical ? w : h;  // along and across the arrow
    const Inside right = polygon({{0.5, T * 0.3}, {L * 0.55, T * 0.3}, {L * 0.55, 0.5}, {L - 0.5, T / 2.0},
                                  {L * 0.55, T - 0.5}, {L * 0.55, T * 0.7}, {0.5, T * 0.7}});
    // Takes an image point back to the arrow that points right. For '^' a point in the top row has
    // L - y near L, which is the tip.
    const Inside turned = [right, way, L, T](double x, double y) {
      switch (way) {
        case '<': return right(L - x, y);
        case 'v': return right(y, T - x);
        case '^': return right(L - y, x);
        default: return right(x, y);
      }
    };
    c.shape(all, turned, col, edge);
    return;
  }
  if (kind == "highlight") {
    // A see-through face with a solid rim: marks a choice without hiding what lies under it.
    const double rad = std::min(12.0, s * 0.15);
    c.paint(all, roundBox(0.5, 0.5, w - 0.5, h - 0.5, rad), withAlpha(col, 70));
    c.paint(all, cut(roundBox(0.5, 0.5, w - 0.5, h - 0.5, rad), roundBox(5, 5, w - 5, h - 5, rad - 4)), col);
    return;
  }
  if (kind == "shopItem") {
    // A shop strip picture: the tile, and on it what the entry named by the file is (an animal's
    // head, a hat on a head, a trail item, a pair of boots); "<key>S.png" is the entry not owned
    // yet, drawn in grey.
    std::string key = fs::path(img.path).stem().string();
    // "hat3S" becomes "hat3" in grey. The size test leaves a file named just "S.png" with its key.
    const bool notOwned = key.size() > 1 && key.back() == 'S';
    if (notOwned) key.pop_back();
    const Inside body = roundBox(0.5, 0.5, w - 0.5, h - 0.5, s * 0.2);
    gradient(c, all, body, col, 1.2, 0.85);
    c.shape(all, cut(body, roundBox(1.5, 1.5, w - 1.5, h - 1.5, s * 0.2 - 1)), edge, edge);
    const int side = static_cast<int>(s * 0.8);
    const Rect sq{(w - side) / 2, (h - side) / 2, side, side};
    // Reads the digits right after the prefix: "hat12" gives 12 and "hat" gives 0. The key must
    // start with the prefix, which the branches below test before calling.
    auto numberAfter = [&](const std::string& prefix) {
      size_t i = prefix.size(), j = i;
      while (j < key.size() && std::isdigit(static_cast<unsigned char>(key[j]))) ++j;
      return j > i ? std::stoi(key.substr(i, j - i)) : 0;
    };
    // Must be tested before the last branch, which takes any other key as an animal's name.
    if (key == "transparent") {  // "Nothing": a crossed-out ring
      const double cx = w / 2.0, cy = h / 2.0, r0 = side * 0.3, r1 = side * 0.38;
      c.paint(all, ring(cx, cy, r0, r1), withAlpha(edge, 200));
      c.paint(all, [=](double x, double y) {
        const double dx = x - cx, dy = y - cy;
        return dx * dx + dy * dy <= r0 * r0 && std::abs(dx + dy) < side * 0.05;
      }, withAlpha(edge, 200));
    } else if (key.starts_with("hat")) {
      drawHatOnHead(c, sq, {side * 0.1, side * 0.3, side * 0.8, side * 0.7}, "fox", numberAfter("hat"), 1, 7);
    } else if (key.starts_with("item")) {
      drawTrailItem(c, {sq.x + side / 8, sq.y + side / 8, side * 3 / 4, side * 3 / 4}, numberAfter("item"), 1, 5);
    } else if (key.starts_with("boots")) {
      drawBoots(c, {sq.x, sq.y + side / 4, side, side / 2}, numberAfter("boots"), 1, 7);
    } else {
      drawAnimalHead(c, sq, {0, 0, double(side), double(side)}, key, 1, 7);
    }
    // Runs last, over the finished picture, so the tile turns grey as well; alpha stays as it was.
    if (notOwned)
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          Rgba p = c.at(x, y);
          // Green weighs most, as it does for the eye. Black becomes 30 and white 255 * 0.8 + 30 =
          // 234, so the value fits in a byte.
          const uint8_t g = static_cast<uint8_t>((p.r * 3 + p.g * 6 + p.b) / 10 * 0.8 + 30);
          c.set(x, y, Rgba{g, g, g, p.a});
        }
    return;
  }
  if (kind == "powerUp") {
    // A power-up's picture, by its folder (or file) name, on a tile of its colour; nothing written.
    const fs::path path(img.path);
    const std::string file = path.stem().string();
    // "speed/icon.png" gives "speed", while "blade_blood.png" is taken by its own name.
    const std::string what = file == "icon" ? path.parent_path().filename().string() : file;
    const bool tile = file == "icon" || file == "mapIcon";
    if (tile) {
      const Inside body = roundBox(0.5, 0.5, w - 0.5, h - 0.5, s * 0.2);
      gradient(c, all, body, shade(col, 0.8), 1.2, 0.85);
      c.shape(all, cut(body, roundBox(1.5, 1.5, w - 1.5, h - 1.5, s * 0.2 - 1)), edge, edge);
    }
    // k is the picture's half-size; without a tile it may come closer to the edge.
    const double cx = w / 2.0, cy = h / 2.0, k = s * (tile ? 0.36 : 0.46);
    const Rgba white{255, 255, 255, 255}, ink{30, 30, 36, 255};
    auto mark = [&](const Inside& in, Rgba fill) { c.shape(all, in, fill, shade(fill, 0.35)); };
    // Corners alternate between outer and inner radius. Five points make 10 corners 36 degrees
    // apart, the first straight up when turn is 0.
    auto starAt = [&](double outer, double inner, int points, double turn) {
      std::vector<std::pair<double, double>> pts;
      for (int i = 0; i < points * 2; ++i) {
        const double a = turn + i * 3.14159265358979 / points, rad = i % 2 == 0 ? outer : inner;
        pts.emplace_back(cx + rad * std::sin(a), cy - rad * std::cos(a));
      }
      return polygon(std::move(pts));
    };
    if (what == "armor") {
      mark(polygon({{cx - k, cy - k * 0.8}, {cx + k, cy - k * 0.8}, {cx + k, cy + k * 0.1}, {cx, cy + k}, {cx - k, cy + k * 0.1}}),
           Rgba{190, 200, 215, 255});
      c.paint(all, box(cx - k * 0.12, cy - k * 0.7, cx + k * 0.12, cy + k * 0.8), Rgba{120, 130, 150, 255});
    } else if (what == "blade" || what == "blade_blood") {
      mark(cut(starAt(k, k * 0.75, 12, 0), ellipse(cx, cy, k * 0.2, k * 0.2)), Rgba{200, 208, 216, 255});
      if (what == "blade_blood") c.paint(all, ellipse(cx + k * 0.5, cy + k * 0.3, k * 0.25, k * 0.18), Rgba{190, 20, 30, 255});
    } else if (what == "jump") {  // a spring and an arrow up
      mark(polygon({{cx, cy - k}, {cx + k * 0.7, cy - k * 0.2}, {cx + k * 0.25, cy - k * 0.2}, {cx + k * 0.25, cy + k * 0.3},
                    {cx - k * 0.25, cy + k * 0.3}, {cx - k * 0.25, cy - k * 0.2}, {cx - k * 0.7, cy - k * 0.2}}),
           white);
      for (int i = 0; i < 2; ++i) c.paint(all, box(cx - k * 0.6, cy + k * (0.45 + 0.25 * i), cx + k * 0.6, cy + k * (0.55 + 0.25 * i)), ink);
    } else if (what == "lightning") {
      mark(polygon({{cx + k * 0.2, cy - k}, {cx - k * 0.6, cy + k * 0.15}, {cx - k * 0.05, cy + k * 0.15}, {cx - k * 0.3, cy + k},
                    {cx + k * 0.6, cy - k * 0.2}, {cx + k * 0.05, cy - k * 0.2}, {cx + k * 0.45, cy - k}}),
           Rgba{255, 230, 50, 255});
    } else if (what == "magnet") {
      // The lower half of a ring, with the left arm carried up to the top by a box. The cut
      // reaches 1 px past the ring so that no sliver of its upper right part remains.
      mark(cut(unite({cut(ellipse(cx, cy, k, k), ellipse(cx, cy, k * 0.45, k * 0.45)), box(cx - k, cy - k, cx - k * 0.45, cy)}),
               box(cx - k * 0.45, cy - k - 1, cx + k + 1, cy)),
           Rgba{220, 40, 40, 255});
      mark(box(cx - k, cy - k, cx - k * 0.45, cy - k * 0.6), Rgba{230, 230, 230, 255});
      mark(box(cx + k * 0.45, cy - k * 0.1, cx + k, cy + k * 0.05), Rgba{230, 230, 230, 255});
    } else if (what == "mapIcon") {  // the finish flag
      c.paint(all, box(cx - k * 0.8, cy - k, cx - k * 0.65, cy + k), ink);
      mark(box(cx - k * 0.65, cy - k, cx + k * 0.8, cy + k * 0.1), white);
      c.paint(all, [&](double x, double y) {
        if (x < cx - k * 0.65 || x > cx + k * 0.8 || y < cy - k || y > cy + k * 0.1) return false;
        // Adding 10 * k keeps both values positive, where the cast rounds down; around zero it
        // would round towards zero and make one square double width.
        return (static_cast<int>((x - cx + 10 * k) / (k * 0.29)) + static_cast<int>((y - cy + 10 * k) / (k * 0.37))) % 2 == 0;
      }, ink);
    } else if (what == "ninja") {
      mark(cut(starAt(k, k * 0.3, 4, 0.4), ellipse(cx, cy, k * 0.15, k * 0.15)), Rgba{60, 60, 70, 255});
    } else if (what == "shield") {
      c.paint(all, ellipse(cx, cy, k, k), Rgba{120, 220, 255, 90});
      mark(ring(cx, cy, k * 0.8, k), Rgba{120, 220, 255, 255});
    } else if (what == "speed") {
      for (int i = 0; i < 2; ++i) {
        const double x = cx - k * 0.6 + i * k * 0.7;
        mark(polygon({{x, cy - k * 0.8}, {x + k * 0.3, cy - k * 0.8}, {x + k * 0.85, cy}, {x + k * 0.3, cy + k * 0.8}, {x, cy + k * 0.8},
                      {x + k * 0.55, cy}}),
             Rgba{255, 160, 40, 255});
      }
    } else if (what == "bounceTrap") {  // a spring
      // Four bars from the bottom up, tilted by turns to either side, make a zigzag.
      for (int i = 0; i < 4; ++i) mark(tiltedBar(cx, cy + k * (0.6 - 0.4 * i), k * 0.7, k * 0.1, i % 2 ? 0.25 : -0.25), Rgba{120, 220, 90, 255});
      mark(box(cx - k * 0.8, cy + k * 0.75, cx + k * 0.8, cy + k), Rgba{90, 90, 100, 255});
    } else if (what == "trap") {  // jaws
      std::vector<std::pair<double, double>> pts{{cx - k, cy + k * 0.3}};
      // Each turn adds a tip and the valley after it: five teeth, each 0.4 * k wide, span the 2 *
      // k from side to side.
      for (int i = 0; i < 5; ++i) {
        pts.emplace_back(cx - k + (i + 0.5) * 0.4 * k, cy - k * 0.6);
        pts.emplace_back(cx - k + (i + 1) * 0.4 * k, cy + k * 0.3);
      }
      mark(unite({polygon(std::move(pts)), box(cx - k, cy + k * 0.25, cx + k, cy + k * 0.6)}), Rgba{160, 166, 176, 255});
    } else {
      // Any other name gets a five-pointed star in the line's own colour.
      mark(starAt(k, k * 0.4, 5, 0), col);
    }
    return;
  }
  if (kind == "shopTabs") {
    // The shop's left bar: a dark board with the four category pictures (animal, hat, trail
    // item, boots) in the four tab places, under the tabs' faint highlights.
    gradient(c, all, box(0, 0, w, h), col, 1.1, 0.75);
    // Measured on a board 320 high, with tabs of 60 from row 15; at h = 640 they are 120 high and
    // start at 30.
    const int tab = h * 60 / 320, top = h * 15 / 320;
    for (int k = 0; k < 4; ++k) {
      const Rect cell{w / 8, top + k * tab + tab / 10, w * 3 / 4, tab * 8 / 10};
      c.fill({w / 10, top + k * tab + tab - 2, w * 8 / 10, 2}, withAlpha(shade(col, 0.5), 200));
      drawCategoryPicture(c, cell, k + 1);
    }
    return;
  }
}

}  // namespace

bool readImageList(const fs::path& file, std::vector<ImageLine>& out, std::vector<std::string>& errors) {
  const auto& kinds = imageKinds();
  std::set<std::string> paths;
  const size_t before = errors.size();
  bool read = readListFile(file, errors, [&](int line, const std::string& path, std::istringstream& fields,
                                             const std::string& where) {
    ImageLine img;
    img.line = line;
    img.path = path;
    std::string extra;
    // All five fields must be there and nothing after them. Words are split at spaces, so an empty
    // label has to be written as "-".
    if (!(fields >> img.width >> img.height >> img.kind >> img.label >> img.colour) || (fields >> extra)) {
      errors.push_back(where + "expected: path width height kind label #rrggbb");
      return;
    }
    // Only the success of parsing matters here; drawInterfaceImage parses the colour again.
    Rgba dummy;
    // One error a line at most from this chain; the path enters the set last, so only accepted
    // lines count for duplicates.
    if (!safeRelativePng(img.path)) errors.push_back(where + "\"" + img.path + "\" is not a relative .png path");
    else if (img.width < 1 || img.height < 1 || img.width > kMaxSide || img.height > kMaxSide)
      errors.push_back(where + "size must be 1 to " + std::to_string(kMaxSide) + " px each way");
    else if (std::find(kinds.begin(), kinds.end(), img.kind) == kinds.end())
      errors.push_back(where + "unknown kind \"" + img.kind + "\"");
    else if (!parseHex(img.colour, dummy))
      errors.push_back(where + "colour must be #rrggbb");
    else if (!paths.insert(img.path).second)
      errors.push_back(where + "\"" + img.path + "\" is listed twice");
    else {
      if (img.label == "-") img.label.clear();
      // Underscores stand for spaces, which a field can't hold: "Play_again" becomes "Play again".
      std::replace(img.label.begin(), img.label.end(), '_', ' ');
      out.push_back(std::move(img));
    }
  });
  return read && errors.size() == before;
}

bool drawInterfaceImage(const ImageLine& img, const fs::path& outRoot, std::string& error) {
  Rgba col;
  // The result isn't looked at, since readImageList lets through only colours that parse.
  parseHex(img.colour, col);
  Canvas c(img.width, img.height);
  draw(c, img, col);
  return c.savePng((outRoot / img.path).string(), error);
}

}  // namespace artgen
