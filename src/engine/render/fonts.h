#pragma once
// Fonts for the display text: one font file a language (DejaVu Sans for the Latin and Arabic
// languages, Noto Sans CJK with the face of the language for Japanese, Chinese and Korean), opened
// per pixel size. A text holding an Arabic letter is a right-to-left line: GNU FriBidi (the Unicode
// Bidirectional Algorithm) cuts each line into runs of one direction and orders them as they appear
// on screen, and SDL_ttf's HarfBuzz layer shapes each run in its own direction (Arabic joined and
// mirrored brackets in right-to-left runs), so Latin words and numbers inside Arabic keep their
// order.
// Internal to the renderer: includes SDL headers.
#include <SDL.h>
#include <SDL_ttf.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

struct FontFace {
  std::string file;
  long index = 0;  // face inside a collection (.ttc)
  bool operator<(const FontFace& o) const { return file != o.file ? file < o.file : index < o.index; }
};

// The font file for a language code ("en", "ja", "zh-Hans", ...). Every logical font name the game
// passes ("display", "Helvetica", ...) maps to this one file.
FontFace fontForLanguage(const std::string& language);
// Whether the text holds a letter of the Arabic script (and so is laid out right to left).
bool containsArabic(std::string_view utf8);

// A piece of one line in one direction.
struct TextRun {
  std::string utf8;  // in reading order
  bool rtl = false;
};
// One line (no line break) of a right-to-left text cut into its directional runs, in the order they
// appear on screen from the left. Text must be valid UTF-8.
std::vector<TextRun> visualRuns(std::string_view utf8Line);

class FontBook {
 public:
  explicit FontBook(const std::string& language);
  ~FontBook();
  FontBook(const FontBook&) = delete;
  FontBook& operator=(const FontBook&) = delete;

  void setLanguage(const std::string& language);
  const FontFace& face() const { return face_; }

  // The language's font at a pixel size (clamped to 1..512); nullptr when it can't be opened (a
  // console line once per file).
  TTF_Font* font(int pixelSize);

  // Pixel size of one line (no wrapping; a text with line breaks has one line each), or of text
  // wrapped at `wrapPixels` (width = wrapPixels). Height is at least the line height, also for an
  // empty text. Text must be valid UTF-8.
  SDL_Point measure(const std::string& utf8, int pixelSize, int wrapPixels);
  // White text on transparent, ready for colour modulation; nullptr for an empty text or on failure.
  // align: -1 left, 0 centre, 1 right (between wrapped lines).
  SDL_Surface* render(const std::string& utf8, int pixelSize, int wrapPixels, int align);
  // Whether the language's font has a glyph for every code point that isn't white space or control.
  bool covers(const std::string& utf8);

 private:
  FontFace face_;
  std::map<std::pair<FontFace, int>, TTF_Font*> fonts_;
  std::map<std::string, bool> failedFiles_;
  void closeAll();
};

// TTF_Init / IMG_Init for the life of the object (reference counted by the libraries themselves).
class TextLibraries {
 public:
  TextLibraries();
  ~TextLibraries();
  TextLibraries(const TextLibraries&) = delete;
  TextLibraries& operator=(const TextLibraries&) = delete;
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
};

}  // namespace eng
