#pragma once
// Where the 480 x 320 content sits in a window of any size: scaled by one factor on both axes so
// it keeps its 3:2 shape, centred, with bars at the sides or at the top and bottom.
#include "engine/display/geometry.h"

namespace eng {

struct Letterbox {
  double scale = 1;            // output pixels per content unit, the same on both axes
  double offsetX = 0, offsetY = 0;  // where the content's top left corner lies, in output pixels

  // Output pixels to content units (a point on a bar maps outside 0..480 x 0..320).
  Vec2 toContent(double px, double py) const { return {(px - offsetX) / scale, (py - offsetY) / scale}; }
  Affine toOutput() const { return Affine::translate(offsetX, offsetY) * Affine::scale(scale, scale); }
};

// The letterbox of a `width` x `height` output; a size of zero or less gives the identity.
Letterbox letterboxFor(double width, double height);

}  // namespace eng
