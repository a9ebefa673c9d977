/*
 * Turns rectangles and polylines into indexed triangles in a caller's mesh. A rectangle is first
 * traced as one or two outlines, then filled as a fan or, for its stroke, as the ring between
 * them; a polyline instead gets a pair of points per vertex, joined into quads. Outline vectors
 * are cleared on each use, but mesh data is only appended: new indices start from the number of
 * points already there, so several shapes can share one mesh.
 */
#include "engine/render/shapes.h"

#include <algorithm>
#include <cmath>

namespace eng::shapes {
namespace {
constexpr double kPi = 3.14159265358979323846;

Vec2 sub(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
Vec2 add(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
Vec2 mul(Vec2 a, double k) { return {a.x * k, a.y * k}; }
double dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
double len(Vec2 a) { return std::hypot(a.x, a.y); }
Vec2 unit(Vec2 a) {
  double l = len(a);
  return l > 0 ? Vec2{a.x / l, a.y / l} : Vec2{0, 0};
}
Vec2 perp(Vec2 a) { return {-a.y, a.x}; }
}  // namespace

int cornerSegments(double radiusPixels) {
  // Written as a negated test so that NaN also gives 0.
  if (!(radiusPixels > 0)) return 0;
  // Half the radius, rounded up: 9 pixels give 5 segments, 1 is raised to 2, and anything above 30
  // stays at 16.
  return std::clamp(static_cast<int>(std::ceil(radiusPixels / 2)), 2, 16);
}

void roundedRectOutline(double x, double y, double w, double h, double radius, int segments,
                        std::vector<Vec2>& out) {
  out.clear();
  // At most half the shorter side, so that neighbouring arcs can't overlap: a 10 by 4 box with
  // radius 5 gets 2. The inner max keeps the upper bound from dropping below 0 for a negative
  // size, which std::clamp doesn't allow.
  double r = std::clamp(radius, 0.0, std::max(0.0, std::min(w, h) / 2));
  // Corner centres and their start angles, clockwise on screen (y grows downwards).
  const Vec2 centres[4] = {{x + r, y + r}, {x + w - r, y + r}, {x + w - r, y + h - r}, {x + r, y + h - r}};
  const double starts[4] = {kPi, 1.5 * kPi, 0, 0.5 * kPi};
  for (int c = 0; c < 4; ++c) {
    if (segments <= 0) {
      out.push_back(centres[c]);
      continue;
    }
    for (int i = 0; i <= segments; ++i) {
      // Since y grows downwards, a growing angle runs clockwise: the top-left corner goes from pi
      // (its left edge) to 1.5 pi (its top edge).
      double a = starts[c] + 0.5 * kPi * i / segments;
      out.push_back({centres[c].x + r * std::cos(a), centres[c].y + r * std::sin(a)});
    }
  }
}

void fillConvex(const std::vector<Vec2>& outline, Mesh& out) {
  if (outline.size() < 3) return;
  int base = static_cast<int>(out.points.size());
  out.points.insert(out.points.end(), outline.begin(), outline.end());
  // Every triangle shares the first point, which covers the shape only if it is convex. Four
  // points give 0,1,2 and 0,2,3.
  for (int i = 1; i + 1 < static_cast<int>(outline.size()); ++i) {
    out.indices.push_back(base);
    out.indices.push_back(base + i);
    out.indices.push_back(base + i + 1);
  }
}

void fillBand(const std::vector<Vec2>& outer, const std::vector<Vec2>& inner, Mesh& out) {
  if (outer.size() != inner.size() || outer.size() < 2) return;
  int n = static_cast<int>(outer.size());
  int base = static_cast<int>(out.points.size());
  out.points.insert(out.points.end(), outer.begin(), outer.end());
  out.points.insert(out.points.end(), inner.begin(), inner.end());
  for (int i = 0; i < n; ++i) {
    // The wrap joins the last pair to the first and so closes the ring.
    int j = (i + 1) % n;
    int o0 = base + i, o1 = base + j, i0 = base + n + i, i1 = base + n + j;
    out.indices.insert(out.indices.end(), {o0, o1, i1, o0, i1, i0});
  }
}

void rect(double w, double h, double radius, int segments, Mesh* fill, Mesh* stroke, double strokeWidth) {
  std::vector<Vec2> outer, inner;
  if (fill && w > 0 && h > 0) {
    roundedRectOutline(0, 0, w, h, radius, radius > 0 ? segments : 0, outer);
    fillConvex(outer, *fill);
  }
  if (!stroke || !(strokeWidth > 0)) return;
  double hw = strokeWidth / 2;
  double r = std::clamp(radius, 0.0, std::max(0.0, std::min(w, h) / 2));
  int segs = r > 0 ? segments : 0;
  // Half the stroke lies outside the edge. A 10 by 6 box with radius 3 and stroke 2 gets a 12 by 8
  // outline of radius 4 and an inner one of 8 by 4 with radius 2. A radius of 0 stays 0, so square
  // corners stay sharp.
  roundedRectOutline(-hw, -hw, w + strokeWidth, h + strokeWidth, r > 0 ? r + hw : 0, segs, outer);
  if (w - strokeWidth <= 0 || h - strokeWidth <= 0) {  // the stroke covers the whole box
    fillConvex(outer, *stroke);
    return;
  }
  // Uses the same segment count even when the inner radius falls to 0: the corner's points then
  // coincide, but fillBand still finds equal counts.
  roundedRectOutline(hw, hw, w - strokeWidth, h - strokeWidth, std::max(0.0, r - hw), segs, inner);
  fillBand(outer, inner, *stroke);
}

void polyline(const std::vector<Vec2>& input, double width, Mesh& out) {
  if (!(width > 0)) return;
  std::vector<Vec2> pts;
  for (Vec2 p : input) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
    // Compared with the last point kept, because a segment of no length has no direction to offset
    // from.
    if (pts.empty() || len(sub(p, pts.back())) > 1e-9) pts.push_back(p);
  }
  if (pts.size() < 2) return;
  const double hw = width / 2;
  const int n = static_cast<int>(pts.size());
  int base = static_cast<int>(out.points.size());
  for (int i = 0; i < n; ++i) {
    Vec2 offset;
    if (i == 0 || i == n - 1) {
      Vec2 d = i == 0 ? unit(sub(pts[1], pts[0])) : unit(sub(pts[n - 1], pts[n - 2]));
      offset = mul(perp(d), hw);
    } else {
      Vec2 dPrev = unit(sub(pts[i], pts[i - 1]));
      Vec2 dNext = unit(sub(pts[i + 1], pts[i]));
      Vec2 nPrev = perp(dPrev);
      Vec2 t = add(dPrev, dNext);
      if (len(t) < 1e-6) {  // the line turns back on itself
        offset = mul(nPrev, hw);
      } else {
        Vec2 m = perp(unit(t));
        double c = dot(m, nPrev);
        // The offset along the bisector grows as the turn sharpens, to keep the sides hw away from
        // the line. A right-angle turn has c of about 0.707 and l of about 1.414 hw; the cap
        // applies once c is below 0.25.
        double l = std::min(hw / std::max(c, 1e-6), 4 * hw);
        offset = mul(m, l);
      }
    }
    out.points.push_back(add(pts[i], offset));
    out.points.push_back(sub(pts[i], offset));
  }
  for (int i = 0; i + 1 < n; ++i) {
    // Each vertex added two points, so vertex i starts at base + 2 * i.
    int l0 = base + 2 * i, r0 = l0 + 1, l1 = l0 + 2, r1 = l0 + 3;
    out.indices.insert(out.indices.end(), {l0, l1, r1, l0, r1, r0});
  }
}

}  // namespace eng::shapes
