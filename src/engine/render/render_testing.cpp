/*
 * Gives tests plain values (flags, strings, RGBA pixels) in place of SDL types. The text and PNG
 * helpers set up the libraries for the length of one call, and both text renderers and the PNG
 * reader pass their surface to pixelsOf, which takes ownership of it. The frame hooks reach the
 * SDL renderer by a dynamic cast and fall back to a neutral result for another kind. Window input
 * is imitated by filling in one SDL event and pushing it into the queue that the event pump polls.
 */
#include "engine/render/render_testing.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>

#include "engine/render/fonts.h"
#include "engine/render/sdl_renderer.h"

namespace eng::render_testing {

bool fontCovers(const std::string& language, const std::string& utf8) {
  // Declared before the book because locals are destroyed in reverse order: the fonts must go
  // before the libraries that opened them.
  TextLibraries libs;
  FontBook book(language);
  return libs.ok() && book.covers(utf8);
}

std::string fontFile(const std::string& language) { return fontForLanguage(language).file; }
long fontFaceIndex(const std::string& language) { return fontForLanguage(language).index; }

bool harfBuzzAvailable() {
  int major = 0, minor = 0, patch = 0;
  TTF_GetHarfBuzzVersion(&major, &minor, &patch);
  // SDL_ttf reports 0.0.0 when it was built without HarfBuzz, so one non-zero part is enough.
  return major != 0 || minor != 0 || patch != 0;
}

namespace {

// The surface's pixels as RGBA rows; the surface is freed.
std::optional<Pixels> pixelsOf(SDL_Surface* surface) {
  if (!surface) return std::nullopt;
  SDL_Surface* s = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
  // Released before the conversion is checked, so the caller's surface is freed on the failure
  // path too.
  SDL_FreeSurface(surface);
  if (!s) return std::nullopt;
  Pixels p;
  p.w = s->w;
  p.h = s->h;
  p.rgba.resize(static_cast<size_t>(p.w) * p.h * 4);
  // Copied row by row because an SDL row may be padded: a 3 pixel row holds 12 bytes of pixels,
  // but pitch can be larger. The result is packed without gaps, as Pixels::at expects.
  for (int y = 0; y < p.h; ++y)
    std::memcpy(&p.rgba[static_cast<size_t>(y) * p.w * 4], static_cast<uint8_t*>(s->pixels) + y * s->pitch,
                static_cast<size_t>(p.w) * 4);
  SDL_FreeSurface(s);
  return p;
}

}  // namespace

std::optional<Pixels> renderedText(const std::string& language, const std::string& utf8, int pixelSize) {
  TextLibraries libs;
  FontBook book(language);
  if (!libs.ok()) return std::nullopt;
  // A wrap width of 0 asks for no wrapping, and -1 aligns left.
  return pixelsOf(book.render(utf8, pixelSize, 0, -1));
}

std::optional<Pixels> renderedAsOneRun(const std::string& language, const std::string& utf8, int pixelSize,
                                       bool rightToLeft) {
  TextLibraries libs;
  FontBook book(language);
  // The font belongs to the book. Since the book is local, the direction and script set below
  // don't carry over to another call.
  TTF_Font* f = libs.ok() ? book.font(pixelSize) : nullptr;
  if (!f) return std::nullopt;
  TTF_SetFontDirection(f, rightToLeft ? TTF_DIRECTION_RTL : TTF_DIRECTION_LTR);
  TTF_SetFontScriptName(f, rightToLeft ? "Arab" : "Latn");
  // Passes the whole string to SDL_ttf in one call, without cutting it into directional runs as
  // visualRuns does.
  return pixelsOf(TTF_RenderUTF8_Blended(f, utf8.c_str(), SDL_Color{255, 255, 255, 255}));
}

std::optional<Pixels> readPng(const std::string& file) {
  TextLibraries libs;  // IMG_Init
  return pixelsOf(IMG_Load(file.c_str()));
}

bool writePng(const std::string& file, const Pixels& p) {
  // The buffer must match the size exactly, since SDL reads it by width, height and pitch: a 2 x 2
  // image needs 16 bytes.
  if (p.w <= 0 || p.h <= 0 || p.rgba.size() != static_cast<size_t>(p.w) * p.h * 4) return false;
  TextLibraries libs;
  // SDL wants a non-const pointer and doesn't copy the pixels, so this copy has to outlive the
  // surface.
  std::vector<uint8_t> copy = p.rgba;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(copy.data(), p.w, p.h, 32, p.w * 4, SDL_PIXELFORMAT_RGBA32);
  if (!s) return false;
  bool ok = IMG_SavePNG(s, file.c_str()) == 0;
  SDL_FreeSurface(s);
  return ok;
}

bool recordFrames(Renderer& renderer, bool on) {
  auto* sdl = dynamic_cast<SdlRenderer*>(&renderer);
  if (sdl) sdl->setRecording(on);
  // False also tells the caller that nothing was switched.
  return sdl != nullptr;
}

void replayLastFrame(Renderer& renderer) {
  if (auto* sdl = dynamic_cast<SdlRenderer*>(&renderer)) sdl->replayRecorded();
}

size_t recordedCalls(const Renderer& renderer) {
  auto* sdl = dynamic_cast<const SdlRenderer*>(&renderer);
  // Zero can mean either that nothing is recorded or that this is another kind of renderer.
  return sdl ? sdl->recorded().size() : 0;
}

size_t culledLastFrame(const Renderer& renderer) {
  auto* sdl = dynamic_cast<const SdlRenderer*>(&renderer);
  return sdl ? sdl->culledLastFrame() : 0;
}

}  // namespace eng::render_testing

namespace eng::render_testing {

bool pushWindowEvent(WindowEvent what, double x, double y, const std::string& text, int64_t finger) {
  SDL_Event ev;
  // Zeroing matters beyond tidiness: `which` stays 0, so the pump takes mouse events as coming
  // from a real mouse and not from touch, and `repeat` stays 0, so keys count as first presses.
  SDL_zero(ev);
  Uint32 windowId = 0;  // the renderer's window (the only one)
  // SDL numbers windows from 1, so the lowest live id below 64 is taken; with no window the id
  // stays 0.
  for (Uint32 id = 1; id < 64 && !windowId; ++id)
    if (SDL_GetWindowFromID(id)) windowId = id;
  auto mouse = [&](Uint32 type) {
    if (type == SDL_MOUSEMOTION) {
      ev.motion.type = type;
      ev.motion.windowID = windowId;
      // Mouse positions are whole pixels, so fractions are cut off: 10.9 becomes 10.
      ev.motion.x = static_cast<Sint32>(x);
      ev.motion.y = static_cast<Sint32>(y);
      ev.motion.state = SDL_BUTTON_LMASK;
    } else {
      ev.button.type = type;
      ev.button.windowID = windowId;
      ev.button.button = SDL_BUTTON_LEFT;
      ev.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
      ev.button.x = static_cast<Sint32>(x);
      ev.button.y = static_cast<Sint32>(y);
    }
  };
  auto fingerEv = [&](Uint32 type) {
    ev.tfinger.type = type;
    ev.tfinger.touchId = 1;
    // Down, move and up of one touch must use the same finger value, because the pump looks the
    // touch up by it.
    ev.tfinger.fingerId = finger;
    ev.tfinger.windowID = windowId;
    // Fractions of the window, not pixels: 0.5, 0.5 in a 960 x 640 window is the window point 480,
    // 320.
    ev.tfinger.x = static_cast<float>(x);
    ev.tfinger.y = static_cast<float>(y);
  };
  auto key = [&](Uint32 type, SDL_Keycode sym) {
    ev.key.type = type;
    ev.key.windowID = windowId;
    ev.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    ev.key.keysym.sym = sym;
  };
  auto window = [&](Uint8 kind) {
    ev.window.type = SDL_WINDOWEVENT;
    ev.window.windowID = windowId;
    ev.window.event = kind;
  };
  switch (what) {
    case WindowEvent::MouseDown: mouse(SDL_MOUSEBUTTONDOWN); break;
    case WindowEvent::MouseMove: mouse(SDL_MOUSEMOTION); break;
    case WindowEvent::MouseUp: mouse(SDL_MOUSEBUTTONUP); break;
    case WindowEvent::FingerDown: fingerEv(SDL_FINGERDOWN); break;
    case WindowEvent::FingerMove: fingerEv(SDL_FINGERMOTION); break;
    case WindowEvent::FingerUp: fingerEv(SDL_FINGERUP); break;
    case WindowEvent::EscapeDown: key(SDL_KEYDOWN, SDLK_ESCAPE); break;
    case WindowEvent::EscapeUp: key(SDL_KEYUP, SDLK_ESCAPE); break;
    case WindowEvent::Return: key(SDL_KEYDOWN, SDLK_RETURN); break;
    case WindowEvent::SpaceDown: key(SDL_KEYDOWN, SDLK_SPACE); break;
    case WindowEvent::UpArrowDown: key(SDL_KEYDOWN, SDLK_UP); break;
    case WindowEvent::XDown: key(SDL_KEYDOWN, SDLK_x); break;
    case WindowEvent::TabDown: key(SDL_KEYDOWN, SDLK_TAB); break;
    case WindowEvent::ShiftTabDown:
      key(SDL_KEYDOWN, SDLK_TAB);
      // Set after key(), which fills in the key but leaves the modifiers at zero.
      ev.key.keysym.mod = KMOD_LSHIFT;
      break;
    case WindowEvent::Backspace: key(SDL_KEYDOWN, SDLK_BACKSPACE); break;
    case WindowEvent::Text:
      ev.text.type = SDL_TEXTINPUT;
      ev.text.windowID = windowId;
      // The event holds a fixed buffer, so longer text is cut to fit with its terminator.
      SDL_strlcpy(ev.text.text, text.c_str(), sizeof(ev.text.text));
      break;
    case WindowEvent::Minimised: window(SDL_WINDOWEVENT_MINIMIZED); break;
    case WindowEvent::Restored: window(SDL_WINDOWEVENT_RESTORED); break;
    case WindowEvent::Close: window(SDL_WINDOWEVENT_CLOSE); break;
  }
  // SDL returns 0 when an event filter drops the event and a negative value on error; both count
  // as not pushed.
  return SDL_PushEvent(&ev) == 1;
}

}  // namespace eng::render_testing
