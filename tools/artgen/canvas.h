#pragma once
// An RGBA pixel buffer with the few drawing operations the placeholder art needs. Shapes are
// given as inside-tests over pixel centres, so any outline of any shape comes for free: a pixel
// of the shape with a 4-neighbour outside it is an edge pixel.
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace artgen {

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 0;
  bool operator==(const Rgba&) const = default;
};

// The colour scaled towards black (f < 1) or towards white (f > 1), keeping alpha.
Rgba shade(Rgba c, double f);
Rgba withAlpha(Rgba c, uint8_t a);
// Hue in degrees (any value, taken modulo 360), saturation and value in [0, 1].
Rgba hsv(double hue, double sat, double val);
// "#rrggbb" to a colour; false on any other text.
bool parseHex(const std::string& text, Rgba& out);

// Whether a point (pixel-centre coordinates relative to a rectangle's top-left) is inside, with
// the box the shape lies in (unbounded for a test given as a bare function): drawing looks only
// at the pixels of that box.
struct Inside {
  std::function<bool(double x, double y)> test;
  double x0 = -1e300, y0 = -1e300, x1 = 1e300, y1 = 1e300;

  Inside() = default;
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, Inside>>>
  Inside(F f) : test(std::move(f)) {}  // NOLINT: any test converts, unbounded
  Inside(std::function<bool(double, double)> f, double bx0, double by0, double bx1, double by1)
      : test(std::move(f)), x0(bx0), y0(by0), x1(bx1), y1(by1) {}
  bool operator()(double x, double y) const { return test(x, y); }
};

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
};

class Canvas {
 public:
  Canvas(int w, int h);
  int width() const { return w_; }
  int height() const { return h_; }
  const std::vector<Rgba>& pixels() const { return px_; }
  Rgba at(int x, int y) const { return px_[static_cast<size_t>(y) * w_ + x]; }

  // Source-over blend of one pixel; outside the canvas does nothing.
  void blend(int x, int y, Rgba c);
  void set(int x, int y, Rgba c);
  void fill(const Rect& r, Rgba c);
  // A 1 px frame along the inner edge of r.
  void frame(const Rect& r, Rgba c);
  // Fills the pixels of r that `inside` accepts with `fillColour`; those with a 4-neighbour
  // outside the shape (or outside r) get `edgeColour`.
  void shape(const Rect& r, const Inside& inside, Rgba fillColour, Rgba edgeColour);
  // Fills the pixels of r that `inside` accepts, without an edge.
  void paint(const Rect& r, const Inside& inside, Rgba c);

  // Writes a PNG; false with a message in `error` on failure. The file is written beside its
  // final name first, so a reader never sees half a file.
  bool savePng(const std::string& file, std::string& error) const;

 private:
  int w_, h_;
  std::vector<Rgba> px_;
};

// Inside-tests for the common shapes, in pixel coordinates of the rectangle they are used on.
Inside ellipse(double cx, double cy, double rx, double ry);
Inside box(double x0, double y0, double x1, double y1);
Inside roundBox(double x0, double y0, double x1, double y1, double radius);
Inside ring(double cx, double cy, double r0, double r1);
Inside polygon(std::vector<std::pair<double, double>> points);
Inside unite(std::vector<Inside> parts);
Inside cut(Inside from, Inside hole);

}  // namespace artgen
