// Box2D shapes from fixture definitions, checked first: a bad shape is refused with a reason.
#include "engine/physics/fixture_shapes.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace eng {

// makeShape() checks the count against one constant and sizes its array with the other, so they
// must agree.
static_assert(Physics::kMaxPolygonVertices == b2_maxPolygonVertices);

namespace {

// Twice the signed area of the triangle o, a, b: (0,0), (2,0), (0,3) give 2*3 - 0*0 = 6, swapping
// a and b gives -6, and points on one line give 0.
double cross(Vec2 o, Vec2 a, Vec2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// Area of the convex hull of the points, after merging points closer than Box2D would merge them.
// Box2D takes the hull of what it is given and cannot make a polygon of fewer than three corners.
double hullAreaPx2(std::vector<Vec2> pts) {
  const double weld = 0.5 * b2_linearSlop * Physics::kPxPerMetre;
  std::vector<Vec2> unique;
  for (Vec2 p : pts) {
    bool near = std::any_of(unique.begin(), unique.end(), [&](Vec2 q) {
      return (p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) < weld * weld;
    });
    if (!near) unique.push_back(p);
  }
  if (unique.size() < 3) return 0;
  // The chains below need the points ordered by x, then y.
  std::sort(unique.begin(), unique.end(), [](Vec2 a, Vec2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  std::vector<Vec2> hull(2 * unique.size());
  size_t k = 0;
  for (size_t i = 0; i < unique.size(); ++i) {  // lower chain
    while (k >= 2 && cross(hull[k - 2], hull[k - 1], unique[i]) <= 0) --k;
    hull[k++] = unique[i];
  }
  // t keeps the lower chain from being popped. The last point is already in the hull, so with 4
  // points i takes 2, 1 and 0.
  for (size_t i = unique.size() - 1, t = k + 1; i-- > 0;) {  // upper chain
    while (k >= t && cross(hull[k - 2], hull[k - 1], unique[i]) <= 0) --k;
    hull[k++] = unique[i];
  }
  // The upper chain ends on the first point again, so that copy is cut off. Three points on one
  // line leave 2 here, hence area 0.
  hull.resize(k - 1);
  if (hull.size() < 3) return 0;
  double area = 0;
  for (size_t i = 0; i < hull.size(); ++i) {
    const Vec2& a = hull[i];
    const Vec2& b = hull[(i + 1) % hull.size()];
    // Summed over the edges this is twice the area: a 4 by 3 rectangle gives 24, halved below to
    // 12.
    area += a.x * b.y - b.x * a.y;
  }
  return std::abs(area) / 2;
}

bool fail(std::string& error, std::string why) {
  error = std::move(why);
  return false;
}

}  // namespace

FixtureDef FixtureDef::polygon(std::vector<Vec2> verticesPx) {
  FixtureDef f;
  f.verticesPx = std::move(verticesPx);
  return f;
}

FixtureDef FixtureDef::box(double widthPx, double heightPx, Vec2 c) {
  double hw = widthPx / 2, hh = heightPx / 2;
  return polygon({{c.x - hw, c.y - hh}, {c.x + hw, c.y - hh}, {c.x + hw, c.y + hh}, {c.x - hw, c.y + hh}});
}

FixtureDef FixtureDef::circle(double radiusPx, Vec2 centerPx) {
  FixtureDef f;
  f.shape = Shape::Circle;
  f.radiusPx = radiusPx;
  f.centerPx = centerPx;
  return f;
}

namespace physics_detail {

// Fills poly or circle according to f.shape and leaves the other alone; a refused fixture changes
// neither, only error.
bool makeShape(const FixtureDef& f, size_t index, b2PolygonShape& poly, b2CircleShape& circle,
               std::string& error) {
  std::string at = "fixture " + std::to_string(index) + ": ";
  // NaN < 0 is false, so the sign tests alone would let NaN through.
  if (!finite(f.densityKgPerM2) || !finite(f.friction) || !finite(f.bounce) || f.densityKgPerM2 < 0 ||
      f.friction < 0 || f.bounce < 0)
    return fail(error, at + "density, friction and bounce must be finite and not negative");
  if (f.shape == FixtureDef::Shape::Circle) {
    if (!finite(f.radiusPx) || f.radiusPx <= 0 || !finite(f.centerPx))
      return fail(error, at + "a circle needs a finite radius above 0 and a finite centre");
    circle.m_radius = static_cast<float>(f.radiusPx / Physics::kPxPerMetre);
    circle.m_p = toMetres(f.centerPx);
    return true;
  }
  size_t n = f.verticesPx.size();
  if (n < 3 || n > static_cast<size_t>(Physics::kMaxPolygonVertices))
    return fail(error, at + "a polygon needs 3 to " + std::to_string(Physics::kMaxPolygonVertices) +
                           " vertices, not " + std::to_string(n));
  // Must come before the hull, whose sort needs an order that NaN breaks.
  if (!std::all_of(f.verticesPx.begin(), f.verticesPx.end(), [](Vec2 v) { return finite(v); }))
    return fail(error, at + "a polygon vertex is not finite");
  // Areas under 1 square pixel are refused too, such as a 2 by 0.4 px box with at most 0.8.
  if (hullAreaPx2(f.verticesPx) < 1.0) return fail(error, at + "the polygon encloses no area");
  b2Vec2 pts[b2_maxPolygonVertices];
  for (size_t i = 0; i < n; ++i) pts[i] = toMetres(f.verticesPx[i]);
  poly.Set(pts, static_cast<int32>(n));
  return true;
}

}  // namespace physics_detail
}  // namespace eng
