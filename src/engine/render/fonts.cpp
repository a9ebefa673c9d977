#include "engine/render/fonts.h"

#include <SDL_image.h>
#include <fribidi.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <vector>

#include "engine/render/utf8.h"

namespace eng {
namespace {

const char* kLatinFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* kCjkFont = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
// Face order inside NotoSansCJK-Regular.ttc.
constexpr long kFaceJapanese = 0, kFaceKorean = 1, kFaceSimplifiedChinese = 2;

bool isArabicLetter(char32_t c) {
  return (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) || (c >= 0x08A0 && c <= 0x08FF) ||
         (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

// Arabic runs right to left with the Arabic script's shaping; everything else left to right.
class Direction {
 public:
  Direction(TTF_Font* f, bool rtl) : font_(rtl ? f : nullptr) {
    if (!font_) return;
    TTF_SetFontDirection(font_, TTF_DIRECTION_RTL);
    TTF_SetFontScriptName(font_, "Arab");
  }
  ~Direction() {
    if (!font_) return;
    TTF_SetFontDirection(font_, TTF_DIRECTION_LTR);
    TTF_SetFontScriptName(font_, "Zzzz");  // back to a new font's setting: no script named
  }
  Direction(const Direction&) = delete;
  Direction& operator=(const Direction&) = delete;

 private:
  TTF_Font* font_;
};

void reportMissingHarfBuzzOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    int major = 0, minor = 0, patch = 0;
    TTF_GetHarfBuzzVersion(&major, &minor, &patch);
    if (major == 0 && minor == 0 && patch == 0)
      std::fprintf(stderr, "text: SDL_ttf was built without HarfBuzz; Arabic is drawn unshaped\n");
  });
}

// Whether every line of the text is one right-to-left run: such a text is shaped in one piece, as
// it always was.
bool oneRightToLeftRunPerLine(std::string_view utf8) {
  size_t start = 0;
  while (start <= utf8.size()) {
    size_t end = utf8.find('\n', start);
    if (end == std::string_view::npos) end = utf8.size();
    auto runs = visualRuns(utf8.substr(start, end - start));
    if (runs.size() > 1 || (runs.size() == 1 && !runs[0].rtl)) return false;
    start = end + 1;
  }
  return true;
}

// One line, run by run: each run shaped in its own direction, placed left to right in visual order.
int lineWidth(TTF_Font* f, std::string_view line) {
  int total = 0;
  for (const auto& run : visualRuns(line)) {
    Direction scoped(f, run.rtl);
    int w = 0, h = 0;
    if (TTF_SizeUTF8(f, run.utf8.c_str(), &w, &h) == 0) total += w;
  }
  return total;
}

SDL_Surface* renderLine(TTF_Font* f, std::string_view line) {
  const SDL_Color white{255, 255, 255, 255};
  std::vector<SDL_Surface*> parts;
  int w = 0, h = TTF_FontHeight(f);
  for (const auto& run : visualRuns(line)) {
    Direction scoped(f, run.rtl);
    if (SDL_Surface* s = TTF_RenderUTF8_Blended(f, run.utf8.c_str(), white)) {
      parts.push_back(s);
      w += s->w;
      h = std::max(h, s->h);
    }
  }
  SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, std::max(1, w), h, 32, SDL_PIXELFORMAT_ARGB8888);
  int x = 0;
  for (SDL_Surface* s : parts) {
    if (out) {
      SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);  // runs never overlap: copy, don't blend
      SDL_Rect to{x, 0, s->w, s->h};
      SDL_BlitSurface(s, nullptr, out, &to);
    }
    x += s->w;
    SDL_FreeSurface(s);
  }
  return out;
}

// Lines of a text with both directions: its own line breaks, then words moved to a new line while
// the line would pass `wrapPixels` (0: no wrapping); a word wider than a line is cut between
// characters.
std::vector<std::string> wrapLines(TTF_Font* f, const std::string& utf8, int wrapPixels) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= utf8.size()) {
    size_t end = utf8.find('\n', start);
    if (end == std::string::npos) end = utf8.size();
    const std::string para = utf8.substr(start, end - start);
    start = end + 1;
    if (wrapPixels <= 0) {
      lines.push_back(para);
      continue;
    }
    std::string current;
    size_t pos = 0;
    while (pos <= para.size()) {
      size_t space = para.find(' ', pos);
      if (space == std::string::npos) space = para.size();
      std::string word = para.substr(pos, space - pos);
      pos = space + 1;
      std::string candidate = current.empty() ? word : current + ' ' + word;
      if (current.empty() || lineWidth(f, candidate) <= wrapPixels) {
        current = std::move(candidate);
      } else {
        lines.push_back(current);
        current = word;
      }
      while (lineWidth(f, current) > wrapPixels) {  // a word longer than a line
        std::string head;
        for (char32_t c : utf8::decode(current)) {
          std::string next = head;
          utf8::append(next, c);
          if (!head.empty() && lineWidth(f, next) > wrapPixels) break;
          head = std::move(next);
        }
        if (head.size() >= current.size()) break;
        lines.push_back(head);
        current.erase(0, head.size());
      }
    }
    lines.push_back(current);
  }
  return lines;
}

// The lines stacked at the font's line distance, each aligned in the text's width: as wide as the
// wrap width when there are several lines, else as wide as the widest line.
SDL_Surface* renderLines(TTF_Font* f, const std::string& utf8, int wrapPixels, int align) {
  std::vector<SDL_Surface*> rendered;
  int widest = 0;
  for (const auto& line : wrapLines(f, utf8, wrapPixels)) {
    SDL_Surface* s = line.empty() ? nullptr : renderLine(f, line);
    if (s) widest = std::max(widest, s->w);
    rendered.push_back(s);
  }
  const int skip = TTF_FontLineSkip(f);
  const int w = rendered.size() > 1 && wrapPixels > 0 ? wrapPixels : std::max(1, widest);
  const int h = std::max(1, static_cast<int>(rendered.size()) * skip);
  SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  for (size_t i = 0; i < rendered.size(); ++i) {
    SDL_Surface* s = rendered[i];
    if (!s) continue;
    if (out) {
      const int x = align < 0 ? 0 : align > 0 ? w - s->w : (w - s->w) / 2;
      SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
      SDL_Rect to{x, static_cast<int>(i) * skip, s->w, s->h};
      SDL_BlitSurface(s, nullptr, out, &to);
    }
    SDL_FreeSurface(s);
  }
  return out;
}

int wrappedAlign(int align) {
  return align < 0 ? TTF_WRAPPED_ALIGN_LEFT : align > 0 ? TTF_WRAPPED_ALIGN_RIGHT : TTF_WRAPPED_ALIGN_CENTER;
}

}  // namespace

FontFace fontForLanguage(const std::string& language) {
  std::string code = language.substr(0, 2);
  std::transform(code.begin(), code.end(), code.begin(), [](unsigned char c) { return std::tolower(c); });
  if (code == "ja") return {kCjkFont, kFaceJapanese};
  if (code == "zh") return {kCjkFont, kFaceSimplifiedChinese};
  if (code == "ko") return {kCjkFont, kFaceKorean};
  return {kLatinFont, 0};
}

bool containsArabic(std::string_view utf8) {
  // Every Arabic letter is encoded with a lead byte of 0xD8..0xDF or 0xE0/0xEF (presentation forms).
  bool candidate = false;
  for (unsigned char c : utf8)
    if ((c >= 0xD8 && c <= 0xDF) || c == 0xE0 || c == 0xEF) candidate = true;
  if (!candidate) return false;
  for (char32_t c : utf8::decode(utf8))
    if (isArabicLetter(c)) return true;
  return false;
}

std::vector<TextRun> visualRuns(std::string_view utf8Line) {
  const std::u32string text = utf8::decode(utf8Line);
  std::vector<TextRun> runs;
  if (text.empty()) return runs;
  const auto n = static_cast<FriBidiStrIndex>(text.size());
  std::vector<FriBidiChar> chars(text.begin(), text.end());
  std::vector<FriBidiCharType> types(text.size());
  std::vector<FriBidiBracketType> brackets(text.size());
  std::vector<FriBidiLevel> levels(text.size());
  fribidi_get_bidi_types(chars.data(), n, types.data());
  // European digits stay European numbers after Arabic letters: the algorithm would read them as
  // Arabic numbers there, and a hyphen between two of them turns a range "0-9" into "9-0". With
  // Arabic letters taken as right-to-left letters of any other script, "0-9", "30" and "30%" keep
  // their order; only that rule differs, brackets and everything else are resolved as the
  // algorithm says.
  for (auto& t : types)
    if (t == FRIBIDI_TYPE_AL) t = FRIBIDI_TYPE_RTL;
  fribidi_get_bracket_types(chars.data(), n, types.data(), brackets.data());
  FriBidiParType base = FRIBIDI_PAR_RTL;
  if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &base, levels.data()) == 0) {
    runs.push_back({std::string(utf8Line), true});  // the algorithm failed: the line as one run
    return runs;
  }
  // Runs of one level in reading order, then the reordering: from the highest level down to the
  // lowest odd one, every stretch of runs at that level or above is reversed.
  struct Span {
    size_t begin, end;
    int level;
  };
  std::vector<Span> spans;
  for (size_t i = 0; i < text.size(); ++i) {
    if (spans.empty() || spans.back().level != levels[i]) spans.push_back({i, i + 1, levels[i]});
    else spans.back().end = i + 1;
  }
  int highest = 0, lowestOdd = 255;
  for (const auto& s : spans) {
    highest = std::max(highest, s.level);
    if (s.level % 2 == 1) lowestOdd = std::min(lowestOdd, s.level);
  }
  for (int level = highest; level >= lowestOdd; --level) {
    for (size_t i = 0; i < spans.size();) {
      if (spans[i].level < level) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j < spans.size() && spans[j].level >= level) ++j;
      std::reverse(spans.begin() + static_cast<long>(i), spans.begin() + static_cast<long>(j));
      i = j;
    }
  }
  for (const auto& s : spans) {
    TextRun run;
    run.rtl = s.level % 2 == 1;
    for (size_t i = s.begin; i < s.end; ++i) utf8::append(run.utf8, text[i]);
    runs.push_back(std::move(run));
  }
  return runs;
}

TextLibraries::TextLibraries() {
  ok_ = TTF_Init() == 0;
  if (!ok_) std::fprintf(stderr, "text: TTF_Init failed: %s\n", TTF_GetError());
  static std::once_flag imageInit;
  std::call_once(imageInit, [] {
    if ((IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG) == 0)
      std::fprintf(stderr, "image: PNG support unavailable: %s\n", IMG_GetError());
  });
}

TextLibraries::~TextLibraries() {
  if (ok_) TTF_Quit();
}

FontBook::FontBook(const std::string& language) : face_(fontForLanguage(language)) {}

FontBook::~FontBook() { closeAll(); }

void FontBook::closeAll() {
  for (auto& [key, f] : fonts_)
    if (f) TTF_CloseFont(f);
  fonts_.clear();
}

void FontBook::setLanguage(const std::string& language) {
  FontFace next = fontForLanguage(language);
  if (next.file == face_.file && next.index == face_.index) return;
  face_ = next;
}

TTF_Font* FontBook::font(int pixelSize) {
  pixelSize = std::clamp(pixelSize, 1, 512);
  auto key = std::make_pair(face_, pixelSize);
  if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
  if (failedFiles_.count(face_.file)) return fonts_[key] = nullptr;
  TTF_Font* f = TTF_OpenFontIndex(face_.file.c_str(), pixelSize, face_.index);
  if (!f) {
    std::fprintf(stderr, "text: can't open font %s: %s\n", face_.file.c_str(), TTF_GetError());
    failedFiles_[face_.file] = true;
  } else {
    TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
  }
  return fonts_[key] = f;
}

SDL_Point FontBook::measure(const std::string& utf8, int pixelSize, int wrapPixels) {
  TTF_Font* f = font(pixelSize);
  if (!f) {  // no font: a rough estimate keeps layouts usable
    int h = static_cast<int>(std::ceil(pixelSize * 1.17));
    int w = static_cast<int>(0.55 * pixelSize * static_cast<double>(utf8::decode(utf8).size()));
    return {wrapPixels > 0 ? wrapPixels : w, h};
  }
  const int lineSkip = TTF_FontLineSkip(f);
  if (utf8.empty()) return {wrapPixels > 0 ? wrapPixels : 0, lineSkip};
  if (wrapPixels > 0 || utf8.find('\n') != std::string::npos) {
    SDL_Surface* s = render(utf8, pixelSize, wrapPixels, 0);
    SDL_Point size{wrapPixels > 0 ? wrapPixels : (s ? s->w : 0), std::max(lineSkip, s ? s->h : 0)};
    if (s) SDL_FreeSurface(s);
    return size;
  }
  const bool rtl = containsArabic(utf8);
  if (rtl && !oneRightToLeftRunPerLine(utf8)) return {lineWidth(f, utf8), lineSkip};
  int w = 0, h = 0;
  {
    Direction scoped(f, rtl);
    TTF_SizeUTF8(f, utf8.c_str(), &w, &h);
  }
  return {w, lineSkip};
}

SDL_Surface* FontBook::render(const std::string& utf8, int pixelSize, int wrapPixels, int align) {
  if (utf8.empty()) return nullptr;
  TTF_Font* f = font(pixelSize);
  if (!f) return nullptr;
  const bool rtl = containsArabic(utf8);
  if (rtl) reportMissingHarfBuzzOnce();
  if (rtl && !oneRightToLeftRunPerLine(utf8)) {
    SDL_Surface* s = renderLines(f, utf8, wrapPixels, align);
    if (!s) std::fprintf(stderr, "text: can't render a text of %zu bytes: %s\n", utf8.size(), SDL_GetError());
    return s;
  }
  Direction scoped(f, rtl);
  const SDL_Color white{255, 255, 255, 255};
  SDL_Surface* s;
  if (wrapPixels > 0 || utf8.find('\n') != std::string::npos) {
    TTF_SetFontWrappedAlign(f, wrappedAlign(align));
    s = TTF_RenderUTF8_Blended_Wrapped(f, utf8.c_str(), white, static_cast<Uint32>(std::max(0, wrapPixels)));
  } else {
    s = TTF_RenderUTF8_Blended(f, utf8.c_str(), white);
  }
  if (!s) std::fprintf(stderr, "text: can't render a text of %zu bytes: %s\n", utf8.size(), TTF_GetError());
  return s;
}

bool FontBook::covers(const std::string& text) {
  TTF_Font* f = font(18);
  if (!f) return false;
  for (char32_t c : utf8::decode(utf8::repair(text))) {
    if (c <= 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0x200C || c == 0x200D || c == 0x3000) continue;
    if (!TTF_GlyphIsProvided32(f, c)) return false;
  }
  return true;
}

}  // namespace eng
