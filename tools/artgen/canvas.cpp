/*
 * Software drawing on an RGBA pixel buffer, saved as PNG. Shapes are Inside values: a point test
 * together with a bounding box, built by functions such as ellipse and polygon and combined by
 * unite and cut. Canvas::shape and Canvas::paint use the box to choose which pixels of a rectangle
 * to test, then send the hits through blend, which mixes them with what is already there. Later
 * drawing therefore lies over earlier drawing, and a shape's coordinates count from the corner of
 * its rectangle, not of the canvas.
 */
#include "canvas.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace artgen {

namespace fs = std::filesystem;

// Up to 1, f scales towards black; above 1 it moves each channel towards white, reached at 2. A
// channel of 100 becomes 50 at f = 0.5 and 178 at f = 1.5. Alpha is kept.
Rgba shade(Rgba c, double f) {
  auto one = [f](uint8_t v) {
    double out = f <= 1 ? v * f : v + (255 - v) * (f - 1);
    return static_cast<uint8_t>(std::clamp(std::lround(out), 0L, 255L));
  };
  return {one(c.r), one(c.g), one(c.b), c.a};
}

Rgba withAlpha(Rgba c, uint8_t a) { return {c.r, c.g, c.b, a}; }

// Any hue wraps into one turn, negative ones too: -30 becomes 330, sector 5.5, which with full sat
// and val gives 255, 0, 128. sat and val must lie in 0 to 1, since the bytes aren't clamped.
Rgba hsv(double hue, double sat, double val) {
  hue = std::fmod(std::fmod(hue, 360.0) + 360.0, 360.0) / 60.0;
  const double c = val * sat, x = c * (1 - std::fabs(std::fmod(hue, 2.0) - 1)), m = val - c;
  double r = 0, g = 0, b = 0;
  switch (static_cast<int>(hue)) {
    case 0: r = c, g = x; break;
    case 1: r = x, g = c; break;
    case 2: g = c, b = x; break;
    case 3: g = x, b = c; break;
    case 4: r = x, b = c; break;
    default: r = c, b = x; break;
  }
  auto byte = [m](double v) { return static_cast<uint8_t>(std::lround((v + m) * 255)); };
  return {byte(r), byte(g), byte(b), 255};
}

// Takes exactly # and six hex digits of either case, and leaves out untouched on failure.
bool parseHex(const std::string& text, Rgba& out) {
  if (text.size() != 7 || text[0] != '#') return false;
  uint8_t v[3];
  for (int i = 0; i < 3; ++i) {
    int n = 0;
    for (int k = 0; k < 2; ++k) {
      char c = text[1 + 2 * i + k];
      int d = (c >= '0' && c <= '9') ? c - '0'
              : (c >= 'a' && c <= 'f') ? c - 'a' + 10
              : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                       : -1;
      if (d < 0) return false;
      n = n * 16 + d;
    }
    v[i] = static_cast<uint8_t>(n);
  }
  out = {v[0], v[1], v[2], 255};
  return true;
}

// px_ is sized from w_ and h_, so the class must declare those two before it. Sizes below 1 become
// 1.
Canvas::Canvas(int w, int h) : w_(std::max(w, 1)), h_(std::max(h, 1)), px_(static_cast<size_t>(w_) * h_) {}

void Canvas::set(int x, int y, Rgba c) {
  if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
  px_[static_cast<size_t>(y) * w_ + x] = c;
}

// Source-over with straight (not premultiplied) alpha: two layers of alpha 128 give 192.
void Canvas::blend(int x, int y, Rgba c) {
  if (x < 0 || y < 0 || x >= w_ || y >= h_ || c.a == 0) return;
  Rgba& d = px_[static_cast<size_t>(y) * w_ + x];
  // An empty pixel takes the colour as it is, so its stored r, g, b can't tint the result. With
  // c.a == 0 already refused, oa below is never 0.
  if (c.a == 255 || d.a == 0) {
    d = c;
    return;
  }
  const double sa = c.a / 255.0, da = d.a / 255.0;
  const double oa = sa + da * (1 - sa);
  auto mix = [&](uint8_t s, uint8_t t) {
    return static_cast<uint8_t>(std::lround((s * sa + t * da * (1 - sa)) / oa));
  };
  d = {mix(c.r, d.r), mix(c.g, d.g), mix(c.b, d.b), static_cast<uint8_t>(std::lround(oa * 255))};
}

void Canvas::fill(const Rect& r, Rgba c) {
  for (int y = r.y; y < r.y + r.h; ++y)
    for (int x = r.x; x < r.x + r.w; ++x) blend(x, y, c);
}

// Overwrites through set, unlike fill, so a translucent colour isn't laid twice on the corners,
// which both loops visit.
void Canvas::frame(const Rect& r, Rgba c) {
  if (r.w <= 0 || r.h <= 0) return;
  for (int x = r.x; x < r.x + r.w; ++x) {
    set(x, r.y, c);
    set(x, r.y + r.h - 1, c);
  }
  for (int y = r.y; y < r.y + r.h; ++y) {
    set(r.x, y, c);
    set(r.x + r.w - 1, y, c);
  }
}

namespace {

// The pixels of r (in its own coordinates) that can hold a point of the shape: its box, one pixel
// wider each way, within r.
struct Span {
  // x1 and y1 are exclusive.
  int x0, y0, x1, y1;
};
// Bounds of 1e9 or more either way mean unbounded and give the whole side of r. An ellipse from 6
// to 14 gives 5 to 15, clamped to r.
Span spanOf(const Rect& r, const Inside& inside) {
  auto lo = [](double v, int limit) { return v <= -1e9 ? 0 : std::clamp(static_cast<int>(std::floor(v)) - 1, 0, limit); };
  auto hi = [](double v, int limit) { return v >= 1e9 ? limit : std::clamp(static_cast<int>(std::ceil(v)) + 1, 0, limit); };
  return {lo(inside.x0, r.w), lo(inside.y0, r.h), hi(inside.x1, r.w), hi(inside.y1, r.h)};
}

}  // namespace

// The edge is the shape's own outermost pixels, so it doesn't grow: a box from 2 to 6 covers
// pixels 2 to 5, with edges at 2 and 5.
void Canvas::shape(const Rect& r, const Inside& inside, Rgba fillColour, Rgba edgeColour) {
  auto in = [&](int x, int y) {
    // Outside r counts as outside the shape, so a shape cut off by r gets an edge along the cut.
    if (x < 0 || y < 0 || x >= r.w || y >= r.h) return false;
    return inside(x + 0.5, y + 0.5);
  };
  const Span sp = spanOf(r, inside);
  for (int y = sp.y0; y < sp.y1; ++y)
    for (int x = sp.x0; x < sp.x1; ++x) {
      if (!in(x, y)) continue;
      const bool edge = !in(x - 1, y) || !in(x + 1, y) || !in(x, y - 1) || !in(x, y + 1);
      blend(r.x + x, r.y + y, edge ? edgeColour : fillColour);
    }
}

void Canvas::paint(const Rect& r, const Inside& inside, Rgba c) {
  const Span sp = spanOf(r, inside);
  for (int y = sp.y0; y < sp.y1; ++y)
    for (int x = sp.x0; x < sp.x1; ++x)
      if (inside(x + 0.5, y + 0.5)) blend(r.x + x, r.y + y, c);
}

bool Canvas::savePng(const std::string& file, std::string& error) const {
  std::error_code ec;
  const fs::path target(file);
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  if (ec) {
    error = "can't create the folder of " + file + ": " + ec.message();
    return false;
  }
  // The buffer is bytes r, g, b, a in memory order, which is SDL's RGBA32 on every host.
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<Rgba*>(px_.data()), w_, h_, 32,
                                                      w_ * 4, SDL_PIXELFORMAT_RGBA32);
  if (!s) {
    error = std::string("can't make a surface: ") + SDL_GetError();
    return false;
  }
  // Written beside the target and renamed at the end, so a failed write leaves an existing picture
  // as it was.
  const std::string temp = file + ".part";
  const int rc = IMG_SavePNG(s, temp.c_str());
  SDL_FreeSurface(s);
  if (rc != 0) {
    error = "can't write " + file + ": " + IMG_GetError();
    fs::remove(temp, ec);
    return false;
  }
  fs::rename(temp, target, ec);
  if (ec) {
    error = "can't move " + temp + " into place: " + ec.message();
    return false;
  }
  return true;
}

Inside ellipse(double cx, double cy, double rx, double ry) {
  return {[=](double x, double y) {
            if (rx <= 0 || ry <= 0) return false;
            const double dx = (x - cx) / rx, dy = (y - cy) / ry;
            return dx * dx + dy * dy <= 1.0;
          },
          cx - rx, cy - ry, cx + rx, cy + ry};
}

Inside box(double x0, double y0, double x1, double y1) {
  return {[=](double x, double y) { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }, x0, y0, x1, y1};
}

// The radius is held to half the shorter side. A point is measured from the nearest point of the
// box shrunk by r: with box 0 to 10 and radius 3, (1, 1) is 8 <= 9 from (3, 3) and inside, while
// (0.5, 0.5) gives 12.5 and is outside.
Inside roundBox(double x0, double y0, double x1, double y1, double radius) {
  const double r = std::max(0.0, std::min({radius, (x1 - x0) / 2, (y1 - y0) / 2}));
  return {[=](double x, double y) {
            if (x < x0 || x > x1 || y < y0 || y > y1) return false;
            const double cx = std::clamp(x, x0 + r, x1 - r), cy = std::clamp(y, y0 + r, y1 - r);
            const double dx = x - cx, dy = y - cy;
            return dx * dx + dy * dy <= r * r;
          },
          x0, y0, x1, y1};
}

Inside ring(double cx, double cy, double r0, double r1) {
  return {[=](double x, double y) {
            const double d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            return d2 >= r0 * r0 && d2 <= r1 * r1;
          },
          cx - r1, cy - r1, cx + r1, cy + r1};
}

Inside polygon(std::vector<std::pair<double, double>> pts) {
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;  // the bounds: most points lie outside them
  for (const auto& [px, py] : pts) {
    x0 = std::min(x0, px), x1 = std::max(x1, px);
    y0 = std::min(y0, py), y1 = std::max(y1, py);
  }
  if (pts.empty()) return {[](double, double) { return false; }, 0, 0, 0, 0};
  return {[pts = std::move(pts), x0, y0, x1, y1](double x, double y) {
            if (x < x0 || x > x1 || y < y0 || y > y1) return false;
            bool in = false;
            for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
              const auto [xi, yi] = pts[i];
              const auto [xj, yj] = pts[j];
              // Even-odd rule: each side crossed to the right of the point flips the answer, so
              // areas a polygon overlaps twice are holes. The first test also rules out yi == yj,
              // and so a division by zero.
              if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
            }
            return in;
          },
          x0, y0, x1, y1};
}

// Drawn by shape, the parts get one common outline, with no lines where they overlap.
Inside unite(std::vector<Inside> parts) {
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  for (const auto& p : parts) {
    x0 = std::min(x0, p.x0), y0 = std::min(y0, p.y0);
    x1 = std::max(x1, p.x1), y1 = std::max(y1, p.y1);
  }
  return {[parts = std::move(parts)](double x, double y) {
            for (const auto& p : parts)
              if (x >= p.x0 && x <= p.x1 && y >= p.y0 && y <= p.y1 && p(x, y)) return true;
            return false;
          },
          x0, y0, x1, y1};
}

Inside cut(Inside from, Inside hole) {
  // Copied before from is moved into the closure. The hole can only remove points, so from's
  // bounds still hold.
  const double x0 = from.x0, y0 = from.y0, x1 = from.x1, y1 = from.y1;
  return {[from = std::move(from), hole = std::move(hole)](double x, double y) {
            return from(x, y) && !hole(x, y);
          },
          x0, y0, x1, y1};
}

}  // namespace artgen
