#pragma once
// Hooks for tests and tools that check what the renderer draws without including SDL: font
// coverage per language and PNG pixels in and out.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace eng::render_testing {

// Whether the font chosen for `language` has a glyph for every code point of the text (white space
// and control characters aside).
bool fontCovers(const std::string& language, const std::string& utf8);
// The font file and face index chosen for a language.
std::string fontFile(const std::string& language);
long fontFaceIndex(const std::string& language);
// Whether SDL_ttf shapes text with HarfBuzz (needed for Arabic).
bool harfBuzzAvailable();

struct Pixels {
  int w = 0, h = 0;
  std::vector<uint8_t> rgba;  // row by row, 4 bytes a pixel
  std::array<uint8_t, 4> at(int x, int y) const {
    size_t i = (static_cast<size_t>(y) * w + x) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
  }
};
std::optional<Pixels> readPng(const std::string& file);
bool writePng(const std::string& file, const Pixels& pixels);

// One line of text as the renderer lays it out in `language`'s font at a pixel size (white on
// transparent), and the same line shaped by SDL_ttf as one run in one direction, as a right-to-left
// text was drawn before it was cut into directional runs.
std::optional<Pixels> renderedText(const std::string& language, const std::string& utf8, int pixelSize);
std::optional<Pixels> renderedAsOneRun(const std::string& language, const std::string& utf8, int pixelSize,
                                       bool rightToLeft);

}  // namespace eng::render_testing

namespace eng {
class Renderer;
}

namespace eng::render_testing {

// For benchmarks: from `on`, the SDL calls of every frame the renderer draws are kept (the last
// frame's only), so that `replayLastFrame` can issue exactly those calls again with nothing of
// the display list around them. False when the renderer is not the SDL one.
bool recordFrames(Renderer& renderer, bool on);
void replayLastFrame(Renderer& renderer);
// The SDL draw calls of the last recorded frame, and the draws the last frame skipped because they
// lay wholly outside the target.
size_t recordedCalls(const Renderer& renderer);
size_t culledLastFrame(const Renderer& renderer);

}  // namespace eng::render_testing

namespace eng::render_testing {

// Window events pushed into SDL's queue, as a person at the window would cause them (the event pump
// reads them on its next call). Window coordinates in window pixels; fingers in 0..1 of the window.
enum class WindowEvent { MouseDown, MouseMove, MouseUp, FingerDown, FingerMove, FingerUp, EscapeDown,
                         EscapeUp, Return, Backspace, Text, Minimised, Restored, Close,
                         // key presses (down only): Space, the Up arrow, X, Tab, Shift+Tab
                         SpaceDown, UpArrowDown, XDown, TabDown, ShiftTabDown };
bool pushWindowEvent(WindowEvent what, double x = 0, double y = 0, const std::string& text = {},
                     int64_t finger = 1);

}  // namespace eng::render_testing
