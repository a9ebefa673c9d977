#pragma once
// A 3 x 5 pixel font for labels: A-Z (lower case drawn as upper case), 0-9, the space and a few
// marks (- . ! ? : / + ' ( ) _ as a space). Any other character draws as a small box.
#include <string_view>

#include "canvas.h"

namespace artgen {

constexpr int kGlyphW = 3, kGlyphH = 5;

// Width and height of `text` drawn at `scale` (pixels per font pixel), one font pixel of space
// between characters.
int textWidth(std::string_view text, int scale);
inline int textHeight(int scale) { return kGlyphH * scale; }

// The largest scale (at most maxScale) at which `text` fits in maxW x maxH; 0 when none does.
int fitScale(std::string_view text, int maxW, int maxH, int maxScale = 8);

// Draws `text` with its top-left corner at (x, y).
void drawText(Canvas& c, int x, int y, std::string_view text, int scale, Rgba colour);

// Draws `text` in near-black on a pale backing one font pixel wider on each side, so it reads on
// any colour; (x, y) is the top-left corner of the text itself.
void drawLabel(Canvas& c, int x, int y, std::string_view text, int scale);

}  // namespace artgen
