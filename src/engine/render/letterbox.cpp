/*
 * Fits the stage into an output by the smaller of the two axis ratios and splits the leftover
 * evenly into bars.
 */
#include "engine/render/letterbox.h"

#include <algorithm>

#include "engine/display/stage.h"

namespace eng {

Letterbox letterboxFor(double width, double height) {
  Letterbox b;
  // Negated comparisons also turn away NaN, which `width <= 0` would let through.
  if (!(width > 0) || !(height > 0)) return b;
  b.scale = std::min(width / Stage::kWidth, height / Stage::kHeight);
  b.offsetX = (width - Stage::kWidth * b.scale) / 2;
  b.offsetY = (height - Stage::kHeight * b.scale) / 2;
  return b;
}

}  // namespace eng
