#include "engine/render/fonts.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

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
    TTF_SetFontScriptName(font_, "Latn");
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
  int w = 0, h = 0;
  {
    Direction scoped(f, containsArabic(utf8));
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
