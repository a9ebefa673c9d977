#pragma once
// What a display object asks of the renderer. Every shape is given in the object's local units and
// drawn through `m`, its transform to content units.
#include <string>
#include <vector>

#include "engine/display/geometry.h"

namespace eng {

struct DrawStyle {
  double alpha = 1;       // accumulated through the parents
  bool additive = false;
  Color tint{};           // multiplies the colours; white = none
  bool flipX = false;
};

struct SourceRect {
  double x = 0, y = 0, w = 0, h = 0;
};

struct TextStyle {
  std::string font;       // logical font name; the renderer maps it to a file for the language
  double size = 18;
  double wrapWidth = 0;   // 0: one line
  int align = 0;          // -1 left, 0 centre, 1 right (wrapped text)
};

class Canvas {
 public:
  virtual ~Canvas() = default;
  // The image file (or a visible placeholder when it can't be loaded) stretched over [0,w]x[0,h],
  // or just `src` of it when given.
  virtual void image(const std::string& path, const Affine& m, double w, double h, const DrawStyle& s,
                     const SourceRect* src = nullptr) = 0;
  virtual void text(const std::string& utf8, const TextStyle& t, const Color& color, const Affine& m,
                    const DrawStyle& s) = 0;
  virtual void rect(const Affine& m, double w, double h, double radius, const Color& fill,
                    const Color& stroke, double strokeWidth, const DrawStyle& s) = 0;
  virtual void polyline(const Affine& m, const std::vector<Vec2>& points, double width, const Color& color,
                        const DrawStyle& s) = 0;
};

// Text measurement and image probing, supplied by the renderer to the stage.
struct TextSize {
  double width = 0, height = 0;
};
class TextMetrics {
 public:
  virtual ~TextMetrics() = default;
  virtual TextSize measure(const std::string& utf8, const TextStyle& t) = 0;
};
class ImageProbe {
 public:
  virtual ~ImageProbe() = default;
  // Whether the file loads; a path that doesn't is reported once.
  virtual bool probe(const std::string& path) = 0;
};

}  // namespace eng
