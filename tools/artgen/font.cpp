/*
 * Turns text into filled squares on a canvas. Each character maps to a 15-bit mask, and drawText
 * fills one scale-sized square per set bit, then moves right by four font pixels. textWidth counts
 * the same advance minus the gap after the last character, and fitScale and drawLabel rely on it,
 * so measuring and drawing must change together.
 */
#include "font.h"

#include <cstdint>

namespace artgen {

namespace {

// Five rows of three bits, top row in the highest bits.
constexpr uint16_t rows(int a, int b, int c, int d, int e) {
  // Each argument must stay within 0 to 7, or its bits spill into the row above. rows(2, 5, 7, 5,
  // 5) packs 010, 101, 111, 101, 101, which is the letter A.
  return static_cast<uint16_t>((a << 12) | (b << 9) | (c << 6) | (d << 3) | e);
}

constexpr uint16_t kLetters[26] = {
    rows(2, 5, 7, 5, 5), rows(6, 5, 6, 5, 6), rows(3, 4, 4, 4, 3), rows(6, 5, 5, 5, 6),
    rows(7, 4, 6, 4, 7), rows(7, 4, 6, 4, 4), rows(3, 4, 5, 5, 3), rows(5, 5, 7, 5, 5),
    rows(7, 2, 2, 2, 7), rows(1, 1, 1, 5, 2), rows(5, 5, 6, 5, 5), rows(4, 4, 4, 4, 7),
    rows(5, 7, 7, 5, 5), rows(6, 5, 5, 5, 5), rows(2, 5, 5, 5, 2), rows(6, 5, 6, 4, 4),
    rows(2, 5, 5, 6, 3), rows(6, 5, 6, 5, 5), rows(3, 4, 2, 1, 6), rows(7, 2, 2, 2, 2),
    rows(5, 5, 5, 5, 7), rows(5, 5, 5, 5, 2), rows(5, 5, 7, 7, 5), rows(5, 5, 2, 5, 5),
    rows(5, 5, 2, 2, 2), rows(7, 1, 2, 4, 7)};

constexpr uint16_t kDigits[10] = {
    rows(7, 5, 5, 5, 7), rows(2, 6, 2, 2, 7), rows(6, 1, 2, 4, 7), rows(6, 1, 2, 1, 6),
    rows(5, 5, 7, 1, 1), rows(7, 4, 6, 1, 6), rows(3, 4, 7, 5, 7), rows(7, 1, 1, 2, 2),
    rows(7, 5, 7, 5, 7), rows(7, 5, 7, 1, 6)};

uint16_t glyph(char c) {
  if (c >= 'a' && c <= 'z') return kLetters[c - 'a'];
  if (c >= 'A' && c <= 'Z') return kLetters[c - 'A'];
  if (c >= '0' && c <= '9') return kDigits[c - '0'];
  switch (c) {
    case ' ':
    case '_': return 0;
    case '-': return rows(0, 0, 7, 0, 0);
    case '.': return rows(0, 0, 0, 0, 2);
    case '!': return rows(2, 2, 2, 0, 2);
    case '?': return rows(6, 1, 2, 0, 2);
    case ':': return rows(0, 2, 0, 2, 0);
    case '/': return rows(1, 1, 2, 4, 4);
    case '+': return rows(0, 2, 7, 2, 0);
    case '\'': return rows(2, 2, 0, 0, 0);
    case '(': return rows(1, 2, 2, 2, 1);
    case ')': return rows(4, 2, 2, 2, 4);
    default: return rows(7, 5, 5, 5, 7);
  }
}

}  // namespace

int textWidth(std::string_view text, int scale) {
  if (text.empty()) return 0;
  // Two characters at scale 2 take (2 * 4 - 1) * 2 = 14 pixels. Empty text has to return earlier,
  // because size() is unsigned and 0 - 1 would wrap.
  return static_cast<int>(text.size() * (kGlyphW + 1) - 1) * scale;
}

int fitScale(std::string_view text, int maxW, int maxH, int maxScale) {
  for (int s = maxScale; s >= 1; --s)
    if (textWidth(text, s) <= maxW && textHeight(s) <= maxH) return s;
  return 0;
}

void drawText(Canvas& c, int x, int y, std::string_view text, int scale, Rgba colour) {
  for (char ch : text) {
    const uint16_t g = glyph(ch);
    for (int row = 0; row < kGlyphH; ++row)
      for (int col = 0; col < kGlyphW; ++col) {
        // Bit 14 is the top left pixel (row 0, column 0: 4 * 3 + 2) and bit 0 the bottom right.
        if (((g >> ((kGlyphH - 1 - row) * kGlyphW + (kGlyphW - 1 - col))) & 1) == 0) continue;
        c.fill({x + col * scale, y + row * scale, scale, scale}, colour);
      }
    x += (kGlyphW + 1) * scale;
  }
}

void drawLabel(Canvas& c, int x, int y, std::string_view text, int scale) {
  // Filled before the text, which would otherwise be tinted by the backing.
  c.fill({x - scale, y - scale, textWidth(text, scale) + 2 * scale, textHeight(scale) + 2 * scale},
         Rgba{255, 255, 255, 170});
  drawText(c, x, y, text, scale, Rgba{24, 24, 28, 255});
}

}  // namespace artgen
