// Triangulation of rectangles, strokes and polylines, and the UTF-8 repair the text path uses.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/shapes.h"
#include "engine/render/utf8.h"

namespace {
double area(const eng::shapes::Mesh& m) {
  double a = 0;
  for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
    auto p = m.points[m.indices[i]], q = m.points[m.indices[i + 1]], r = m.points[m.indices[i + 2]];
    a += std::abs((q.x - p.x) * (r.y - p.y) - (r.x - p.x) * (q.y - p.y)) / 2;
  }
  return a;
}
}  // namespace

TEST(RenderShapes, RectFillAndStrokeCoverTheRightArea) {
  struct Case {
    double w, h, radius, stroke, fillArea, strokeArea, tol;
  };
  const double pi = 3.14159265358979;
  const Case cases[] = {
      {100, 40, 0, 2, 4000, 102 * 42 - 98 * 38, 1e-6},
      {100, 40, 10, 0, 4000 - (4 - pi) * 100, 0, 2},
      {100, 40, 500, 0, 4000 - (4 - pi) * 400, 0, 5},       // radius clamped to half the short side
      {10, 4, 0, 6, 40, 16 * 10, 1e-6},                      // stroke wider than the box: solid
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.w + c.radius);
    eng::shapes::Mesh fill, stroke;
    eng::shapes::rect(c.w, c.h, c.radius, 16, &fill, &stroke, c.stroke);
    EXPECT_NEAR(area(fill), c.fillArea, c.tol);
    EXPECT_NEAR(area(stroke), c.strokeArea, c.tol + 1);
    for (auto p : fill.points) {
      EXPECT_GE(p.x, -1e-9);
      EXPECT_LE(p.x, c.w + 1e-9);
    }
  }
}

TEST(RenderShapes, PolylineHasItsWidthMitresAndSkipsBadPoints) {
  eng::shapes::Mesh m;
  eng::shapes::polyline({{0, 0}, {100, 0}}, 4, m);
  EXPECT_NEAR(area(m), 400, 1e-9);
  m.clear();
  // A right angle: two 100 x 4 arms sharing a mitred corner.
  eng::shapes::polyline({{0, 0}, {100, 0}, {100, 100}}, 4, m);
  EXPECT_NEAR(area(m), 800, 1e-6);
  m.clear();
  eng::shapes::polyline({{0, 0}, {0, 0}, {NAN, 3}, {50, 0}}, 2, m);
  EXPECT_NEAR(area(m), 100, 1e-9);
  m.clear();
  eng::shapes::polyline({{0, 0}, {10, 0}}, 0, m);
  eng::shapes::polyline({{5, 5}}, 3, m);
  EXPECT_TRUE(m.indices.empty());
  m.clear();
  // A line that turns straight back stays bounded.
  eng::shapes::polyline({{0, 0}, {100, 0}, {0, 0.0001}}, 4, m);
  for (auto p : m.points) EXPECT_LT(std::abs(p.y), 10);
}

TEST(RenderUtf8, InvalidBytesBecomeReplacementCharacters) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"h\xc3\xa9llo \xe6\x97\xa5", "h\xc3\xa9llo \xe6\x97\xa5"},
      {"a\xff" "b", "a\uFFFD" "b"},
      {"\xc0\xaf", "\uFFFD\uFFFD"},                   // overlong slash
      {"\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD"},         // a surrogate
      {"\xf4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
      {"end\xe6\x97", "end\uFFFD\uFFFD"},             // cut short
      {std::string("a\0b", 3), "a\uFFFD" "b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(eng::utf8::repair(c.in), c.out);
    EXPECT_TRUE(eng::utf8::isValid(eng::utf8::repair(c.in)));
  }
  EXPECT_EQ(eng::utf8::decode("a\xd8\xa8"), std::u32string(U"a\u0628"));
}
