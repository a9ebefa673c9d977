/*
 * Draws a stage as SDL calls, into a resizable window or a plain memory surface. A frame starts
 * with a size check that sets the letterbox and text scale, then the stage calls back into the
 * drawing methods, which turn local coordinates into output pixels and skip what lies outside.
 * Upright, turned or mirrored pictures become direct copies, while other shapes gather as
 * triangles in one pending batch. That batch must be sent before a direct copy or fill, or the
 * painting order breaks. Images, texts and text sizes are cached between frames, and failed image
 * loads are remembered too.
 */
#include "engine/render/sdl_renderer.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstddef>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "engine/render/driver_choice.h"
#include "engine/render/letterbox.h"
#include "engine/render/png_file.h"
#include "engine/render/utf8.h"

namespace eng {
namespace {

constexpr int kStageW = static_cast<int>(Stage::kWidth), kStageH = static_cast<int>(Stage::kHeight);
constexpr size_t kTextCacheSoftLimit = 256;   // above this, texts unused for a while are dropped
constexpr uint64_t kTextIdleFrames = 90;      // three seconds at 30 frames a second
// On reaching this many sizes, measure() empties its whole cache and starts again.
constexpr size_t kMeasureCacheLimit = 8192;
// batch() tests this before a shape is added, so a batch may pass the limit by the size of one
// shape: with 60000 vertices waiting, a quad still joins and makes 60004.
constexpr size_t kBatchVertexLimit = 60000;

// Clamps first, so that a product outside 0 to 1 can't wrap round in the 8-bit result. For example
// 0.5 gives 127.5, rounded to 128.
Uint8 channel(double v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); }

// Alpha is the product of three factors: a colour alpha of 1 with a tint alpha of 0.5 and a style
// alpha of 0.5 gives 0.25, stored as 64.
SDL_Color modulate(const Color& c, const DrawStyle& s) {
  return {channel(c.r * s.tint.r), channel(c.g * s.tint.g), channel(c.b * s.tint.b),
          channel(c.a * s.tint.a * s.alpha)};
}

SDL_BlendMode blendOf(const DrawStyle& s) { return s.additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND; }

// No rotation or shear: the quad is an upright rectangle on screen.
bool axisAligned(const Affine& m) { return m.b == 0 && m.c == 0 && m.a != 0 && m.d != 0; }

// One NaN or infinite term would spread into the vertices, so quad() and mesh() drop a draw whose
// transform fails this test.
bool finite(const Affine& m) {
  return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
         std::isfinite(m.tx) && std::isfinite(m.ty);
}

// The result stays within 1 to 512 whatever the input: 0.3 gives 1, 900 gives 512, and zero,
// negative or non-finite sizes give 1.
int pixelSize(double size) {
  if (!std::isfinite(size) || size <= 0) return 1;
  return static_cast<int>(std::clamp(std::lround(size), 1L, 512L));
}

}  // namespace

SdlRenderer::SdlRenderer(const RendererOptions& o) : assets_(o.assetRoots), fonts_(o.language) {
  if (o.headless) openHeadless();
  else openWindow(o);
  // Comes last because the checker texture is created through renderer_, which either branch has
  // set by now.
  makeChecker();
}

// Textures go before the renderer that made them, and the renderer goes before the surface or
// window it draws on. The null tests cover whatever the current mode never created.
SdlRenderer::~SdlRenderer() {
  for (auto& [path, e] : images_) {
    if (e.texture) SDL_DestroyTexture(e.texture);
    if (e.mirrored) SDL_DestroyTexture(e.mirrored);
  }
  for (auto& [key, e] : texts_)
    if (e.texture) SDL_DestroyTexture(e.texture);
  if (checker_) SDL_DestroyTexture(checker_);
  if (target_) SDL_DestroyTexture(target_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (surface_) SDL_FreeSurface(surface_);
  if (window_) SDL_DestroyWindow(window_);
  if (videoInitialised_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void SdlRenderer::openHeadless() {
  // A software renderer on a plain surface needs no video driver, so this works without a display.
  // ARGB8888 is the format of the text textures, so their blits need no conversion; image textures
  // keep the format of their PNG (ABGR8888 for the game's RGBA files) and are converted as blitted.
  surface_ = SDL_CreateRGBSurfaceWithFormat(0, kStageW, kStageH, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!surface_) throw std::runtime_error(std::string("render: can't create the frame surface: ") + SDL_GetError());
  renderer_ = SDL_CreateSoftwareRenderer(surface_);
  if (!renderer_) throw std::runtime_error(std::string("render: can't create a software renderer: ") + SDL_GetError());
}

void SdlRenderer::openWindow(const RendererOptions& o) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    throw std::runtime_error(std::string("render: can't start SDL video: ") + SDL_GetError());
  // Set as soon as the start succeeds, since the destructor stops SDL video only when this object
  // started it.
  videoInitialised_ = true;
  int w = o.windowWidth > 0 ? o.windowWidth : 960, h = o.windowHeight > 0 ? o.windowHeight : 640;
  window_ = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window_) throw std::runtime_error(std::string("render: can't open a window: ") + SDL_GetError());
  renderer_ = createWindowRenderer(window_);
  if (!renderer_) throw std::runtime_error(std::string("render: can't create a renderer: ") + SDL_GetError());
  // Text input runs only while a text field holds the keyboard (the event pump switches it).
  SDL_StopTextInput();
  // Gives box_, textScale_ and target_ values that fit the window before the first frame.
  updateOutputSize();
}

// Failure is tolerated: checker_ then stays null and placeholder() draws just its outline.
void SdlRenderer::makeChecker() {
  // 4 x 4 cells of magenta and black, scaled without smoothing over the placeholder's box.
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, SDL_PIXELFORMAT_RGBA32);
  if (!s) return;
  auto* px = static_cast<Uint32*>(s->pixels);
  Uint32 magenta = SDL_MapRGBA(s->format, 255, 0, 255, 255), black = SDL_MapRGBA(s->format, 0, 0, 0, 255);
  // The pitch is in bytes, and a row may be padded, so it is divided by the four bytes of a pixel
  // to step from row to row.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) px[y * (s->pitch / 4) + x] = ((x + y) % 2) ? black : magenta;
  checker_ = SDL_CreateTextureFromSurface(renderer_, s);
  SDL_FreeSurface(s);
  if (checker_) SDL_SetTextureScaleMode(checker_, SDL_ScaleModeNearest);
}

// Runs at the start of every render() and costs little when nothing changed. Headless it returns
// at once, which leaves textScale_ at 1. If the size can't be read or is zero, the previous
// letterbox and target stay in use.
void SdlRenderer::updateOutputSize() {
  if (!window_) return;
  int w = 0, h = 0;
  if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0 || w <= 0 || h <= 0) return;
  box_ = letterboxFor(w, h);  // one scale on both axes: bars instead of a stretched picture
  // Quarter steps keep a slow resize from discarding the text cache at every pixel. A scale of 1.6
  // becomes 6.4, rounds to 6 and gives 1.5. Below 1 the texts are still rasterised at full size,
  // and above 4 they are enlarged when drawn.
  double next = std::clamp(std::round(box_.scale * 4) / 4, 1.0, 4.0);
  if (next != textScale_) {  // rasterise texts afresh at the new size
    for (auto& [key, e] : texts_)
      if (e.texture) SDL_DestroyTexture(e.texture);
    // measures_ can stay, because measure() works at content size and doesn't use textScale_.
    texts_.clear();
    textScale_ = next;
  }
  if (w == targetW_ && h == targetH_) return;
  if (target_) SDL_DestroyTexture(target_);
  target_ = nullptr;
  // The size is stored before the new target is attempted, so a failed creation isn't repeated
  // each frame. target_ is then null and drawing goes straight to the window.
  targetW_ = w;
  targetH_ = h;
  if (SDL_RenderTargetSupported(renderer_)) {
    target_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET, w, h);
    // Without blending, the final copy replaces the window's pixels instead of mixing with them.
    if (target_) SDL_SetTextureBlendMode(target_, SDL_BLENDMODE_NONE);
  }
}

// Works out the letterbox from the current window size rather than reading box_, so a position
// that arrives after a resize but before the next frame still maps correctly. In a window 960
// points wide with 1920 output pixels, x = 100 first becomes pixel 200. Headless, or when a size
// can't be read, the position comes back unchanged.
Vec2 SdlRenderer::windowToContent(double wx, double wy) const {
  if (!window_) return {wx, wy};
  int w = 0, h = 0, pw = 0, ph = 0;
  SDL_GetWindowSize(window_, &w, &h);
  if (w <= 0 || h <= 0 || SDL_GetRendererOutputSize(renderer_, &pw, &ph) != 0 || pw <= 0 || ph <= 0) return {wx, wy};
  // Window points to output pixels (a high-density display has more pixels than points), then
  // through the letterbox.
  return letterboxFor(pw, ph).toContent(wx * pw / w, wy * ph / h);
}

// The keys of measures_ hold no font or language, so sizes from the former language would be found
// again if they weren't cleared here.
void SdlRenderer::setLanguage(const std::string& language) {
  fonts_.setLanguage(language);
  for (auto& [key, e] : texts_)
    if (e.texture) SDL_DestroyTexture(e.texture);
  texts_.clear();
  measures_.clear();
}

// ---- frames

void SdlRenderer::beginFrame() {
  // The target is chosen before the clear and the clip, as both act on whichever target is
  // current.
  if (target_) SDL_SetRenderTarget(renderer_, target_);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  // Nothing is drawn on the bars: what lies outside the content stays off the window.
  const SDL_Rect content{static_cast<int>(std::lround(box_.offsetX)), static_cast<int>(std::lround(box_.offsetY)),
                         static_cast<int>(std::lround(Stage::kWidth * box_.scale)),
                         static_cast<int>(std::lround(Stage::kHeight * box_.scale))};
  // Set after the clear, so the bars are black while later draws are confined to the content.
  if (window_) SDL_RenderSetClipRect(renderer_, &content);
}

void SdlRenderer::endFrame() {
  // The last batch has to go out while target_ is still the render target and the clip still
  // applies.
  flush();
  if (window_) {
    SDL_RenderSetClipRect(renderer_, nullptr);
    if (target_) {
      SDL_SetRenderTarget(renderer_, nullptr);
      // Stretches nothing in practice: target_ was created at the window's output size.
      SDL_RenderCopy(renderer_, target_, nullptr, nullptr);
    }
    SDL_RenderPresent(renderer_);
  } else {
    // SDL may queue commands, so this makes sure the surface holds the finished frame for whoever
    // reads it next.
    SDL_RenderFlush(renderer_);
  }
}

// The order matters. The frame number rises first, so texts drawn now are stamped with it, and the
// size is settled before beginFrame() uses the letterbox and target. Texts are evicted after
// endFrame(), once no pending batch can still refer to their textures.
void SdlRenderer::render(const Stage& stage) {
  ++frame_;
  updateOutputSize();
  if (recording_) recorded_.clear();
  culled_ = 0;
  beginFrame();
  stage.draw(*this);
  endFrame();
  if (!recording_) evictTexts();
}

void SdlRenderer::setRecording(bool on) {
  recording_ = on;
  recorded_.clear();
}

// Sends the stored calls between the same beginFrame() and endFrame() as a normal frame, but
// leaves frame_ and the culling count alone. The stored positions are output pixels, so they
// belong to the output size at which they were recorded.
void SdlRenderer::replayRecorded() {
  beginFrame();
  for (const DrawCall& c : recorded_) {
    switch (c.kind) {
      case DrawCall::Copy:
      case DrawCall::CopyEx:
        // Colour, alpha and blend mode are state kept on the texture, and a later draw of the same
        // texture may have changed them, so they are set again for each call.
        SDL_SetTextureColorMod(c.texture, c.color.r, c.color.g, c.color.b);
        SDL_SetTextureAlphaMod(c.texture, c.color.a);
        SDL_SetTextureBlendMode(c.texture, c.blend);
        if (c.kind == DrawCall::Copy) SDL_RenderCopyF(renderer_, c.texture, &c.src, &c.dst);
        else
          SDL_RenderCopyExF(renderer_, c.texture, &c.src, &c.dst, c.angle, nullptr,
                            static_cast<SDL_RendererFlip>(c.flip));
        break;
      case DrawCall::Fill:
        SDL_SetRenderDrawBlendMode(renderer_, c.blend);
        SDL_SetRenderDrawColor(renderer_, c.color.r, c.color.g, c.color.b, c.color.a);
        SDL_RenderFillRectF(renderer_, &c.dst);
        break;
      case DrawCall::Geometry:
        if (c.texture) {
          // Vertex colours already contain tint and alpha. A modulation left by an earlier copy
          // would be multiplied in a second time.
          SDL_SetTextureColorMod(c.texture, 255, 255, 255);
          SDL_SetTextureAlphaMod(c.texture, 255);
          SDL_SetTextureBlendMode(c.texture, c.blend);
        } else SDL_SetRenderDrawBlendMode(renderer_, c.blend);
        SDL_RenderGeometry(renderer_, c.texture, c.vertices.data(), static_cast<int>(c.vertices.size()),
                           c.indices.data(), static_cast<int>(c.indices.size()));
        break;
    }
  }
  endFrame();
}

// Returns true when the last frame is on show or could be shown again from target_. It returns
// false when there is no stored frame of the current output size, in which case the stage has to
// be rendered anew.
bool SdlRenderer::presentLast() {
  if (!window_) return frame_ > 0;  // the surface still holds it
  int w = 0, h = 0;
  if (!target_ || SDL_GetRendererOutputSize(renderer_, &w, &h) != 0 || w != targetW_ || h != targetH_) return false;
  // The window keeps showing the last frame until something uncovers or resizes it.
  if (!pump_.exposed) return true;
  // Cleared before the copy, so one exposure leads to one repaint.
  pump_.exposed = false;
  SDL_RenderCopy(renderer_, target_, nullptr, nullptr);
  SDL_RenderPresent(renderer_);
  return true;
}

// Returns false and prints the reason on failure. Headless, the frame surface itself is written.
// With a window the pixels are read into a temporary surface, which every path after its creation
// frees.
bool SdlRenderer::savePng(const std::string& file) {
  SDL_Surface* shot = surface_;
  SDL_Surface* owned = nullptr;
  if (window_) {
    int w = targetW_, h = targetH_;
    if (w <= 0 || h <= 0) SDL_GetRendererOutputSize(renderer_, &w, &h);
    owned = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    if (!owned) {
      std::fprintf(stderr, "render: can't take a screenshot: %s\n", SDL_GetError());
      return false;
    }
    // Reads from target_ because a window's back buffer has no dependable contents once it has
    // been presented.
    if (target_) SDL_SetRenderTarget(renderer_, target_);
    int rc = SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, owned->pixels, owned->pitch);
    if (target_) SDL_SetRenderTarget(renderer_, nullptr);
    if (rc != 0) {
      std::fprintf(stderr, "render: can't read the frame: %s\n", SDL_GetError());
      SDL_FreeSurface(owned);
      return false;
    }
    shot = owned;
  } else {
    SDL_RenderFlush(renderer_);
  }
  const std::string error = writePngFile(shot, file);
  const bool ok = error.empty();
  if (!ok) std::fprintf(stderr, "render: screenshot not written: %s\n", error.c_str());
  if (owned) SDL_FreeSurface(owned);
  return ok;
}

// ---- triangles

Affine SdlRenderer::toOutput(const Affine& m) const { return box_.toOutput() * m; }

bool SdlRenderer::reachesTarget(const Affine& out, double left, double top, double right, double bottom,
                                double margin) {
  Bounds b;
  // All four corners are needed, since under a rotation or mirroring any of them can become the
  // outermost one.
  for (Vec2 p : {Vec2{left, top}, Vec2{right, top}, Vec2{right, bottom}, Vec2{left, bottom}}) b.add(out.apply(p));
  // The content's part of the output: the bars around it are never drawn on.
  const double x0 = box_.offsetX, y0 = box_.offsetY, x1 = x0 + kStageW * box_.scale, y1 = y0 + kStageH * box_.scale;
  // A box that isn't finite is left to the drawing code, which refuses it.
  if (b.xMax >= x0 - margin && b.yMax >= y0 - margin && b.xMin <= x1 + margin && b.yMin <= y1 + margin) return true;
  // An inverted range, or one holding NaN, fails these comparisons and is not counted as culled.
  if (!(b.xMin <= b.xMax) || !(b.yMin <= b.yMax)) return true;
  ++culled_;
  return false;
}

// Sends the waiting triangles as one call and empties the lists. batchTexture_ and batchBlend_
// keep their values, so the next shape of the same kind simply starts a new batch. With nothing
// waiting it has no effect, and callers may use it freely before a direct draw.
void SdlRenderer::flush() {
  if (!indices_.empty()) {
    if (batchTexture_) {  // vertex colours carry tint and alpha here
      SDL_SetTextureColorMod(batchTexture_, 255, 255, 255);
      SDL_SetTextureAlphaMod(batchTexture_, 255);
      SDL_SetTextureBlendMode(batchTexture_, batchBlend_);
    } else SDL_SetRenderDrawBlendMode(renderer_, batchBlend_);
    SDL_RenderGeometry(renderer_, batchTexture_, vertices_.data(), static_cast<int>(vertices_.size()),
                       indices_.data(), static_cast<int>(indices_.size()));
    if (recording_) {
      DrawCall call{DrawCall::Geometry, batchTexture_};
      call.blend = batchBlend_;
      // Copied rather than moved, so the working vectors keep their capacity for the next batch.
      call.vertices = vertices_;
      call.indices = indices_;
      recorded_.push_back(std::move(call));
    }
  }
  vertices_.clear();
  indices_.clear();
}

// Call this before adding vertices: it may empty the lists, so a base index taken earlier would
// point at the wrong vertices.
void SdlRenderer::batch(SDL_Texture* texture, SDL_BlendMode blend) {
  if (texture != batchTexture_ || blend != batchBlend_ || vertices_.size() > kBatchVertexLimit) {
    flush();
    batchTexture_ = texture;
    batchBlend_ = blend;
  }
}

// Tries the cheapest way first: a plain copy when upright, a turned copy when there is no shear,
// and triangles for the rest. The corners are in local units and u, v are fractions of the
// texture. An invalid transform or a colour that rounds to zero alpha draws nothing.
void SdlRenderer::quad(SDL_Texture* texture, SDL_BlendMode blend, const Affine& local, double x0, double y0,
                       double x1, double y1, float u0, float v0, float u1, float v1, SDL_Color color) {
  Affine m = toOutput(local);
  if (!finite(m) || color.a == 0 || !reachesTarget(m, x0, y0, x1, y1)) return;
  // SDL's blitters (also rotating ones) are far faster than its triangle rasteriser in software.
  if (texture && axisAligned(m)) {
    copy(texture, blend, m, x0, y0, x1, y1, u0, v0, u1, v1, color);
    return;
  }
  if (texture && rotatedCopy(texture, blend, m, x0, y0, x1, y1, u0, v0, u1, v1, color)) return;
  batch(texture, blend);
  int base = static_cast<int>(vertices_.size());
  auto vert = [&](double x, double y, float u, float v) {
    Vec2 p = m.apply({x, y});
    vertices_.push_back(SDL_Vertex{{static_cast<float>(p.x), static_cast<float>(p.y)}, color, {u, v}});
  };
  vert(x0, y0, u0, v0);
  vert(x1, y0, u1, v0);
  vert(x1, y1, u1, v1);
  vert(x0, y1, u0, v1);
  // Two triangles share the diagonal from the first corner to the third. With base 8 the indices
  // are 8, 9, 10 and 8, 10, 11.
  indices_.insert(indices_.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

void SdlRenderer::copy(SDL_Texture* texture, SDL_BlendMode blend, const Affine& m, double x0, double y0,
                       double x1, double y1, float u0, float v0, float u1, float v1, SDL_Color color) {
  int tw = 0, th = 0;
  if (SDL_QueryTexture(texture, nullptr, nullptr, &tw, &th) != 0) return;
  // Triangles batched earlier lie beneath this picture, so they must reach SDL first.
  flush();
  Vec2 p0 = m.apply({x0, y0}), p1 = m.apply({x1, y1});
  int flip = SDL_FLIP_NONE;
  // The picture is flipped when exactly one of the screen direction and the texture direction runs
  // backwards. If both do, they cancel out, so a mirrored transform with swapped u values draws
  // unflipped.
  if ((p1.x < p0.x) != (u1 < u0)) flip |= SDL_FLIP_HORIZONTAL;
  if ((p1.y < p0.y) != (v1 < v0)) flip |= SDL_FLIP_VERTICAL;
  SDL_FRect dst{static_cast<float>(std::min(p0.x, p1.x)), static_cast<float>(std::min(p0.y, p1.y)),
                static_cast<float>(std::abs(p1.x - p0.x)), static_cast<float>(std::abs(p1.y - p0.y))};
  // Fractions become whole texels of the actual texture: u from 0.25 to 0.75 on a width of 64
  // gives x = 16 and a width of 32.
  SDL_Rect src{static_cast<int>(std::lround(std::min(u0, u1) * tw)), static_cast<int>(std::lround(std::min(v0, v1) * th)),
               static_cast<int>(std::lround(std::abs(u1 - u0) * tw)), static_cast<int>(std::lround(std::abs(v1 - v0) * th))};
  if (src.w <= 0 || src.h <= 0 || dst.w <= 0 || dst.h <= 0) return;
  SDL_SetTextureColorMod(texture, color.r, color.g, color.b);
  SDL_SetTextureAlphaMod(texture, color.a);
  SDL_SetTextureBlendMode(texture, blend);
  if (flip == SDL_FLIP_NONE) SDL_RenderCopyF(renderer_, texture, &src, &dst);
  else SDL_RenderCopyExF(renderer_, texture, &src, &dst, 0, nullptr, static_cast<SDL_RendererFlip>(flip));
  if (recording_)
    recorded_.push_back({flip == SDL_FLIP_NONE ? DrawCall::Copy : DrawCall::CopyEx, texture, src, dst, 0, flip,
                         color, blend});
}

// Returns false when the caller has to draw triangles instead, and true when the quad is dealt
// with, even if it was too small to draw anything.
bool SdlRenderer::rotatedCopy(SDL_Texture* texture, SDL_BlendMode blend, const Affine& m, double x0, double y0,
                              double x1, double y1, float u0, float v0, float u1, float v1, SDL_Color color) {
  // Only rotation and per-axis scale (no shear): m = rotation(angle) * scale(kx, ky).
  const double kx = std::hypot(m.a, m.b), ky = std::hypot(m.c, m.d);
  // The dot product of the transformed axes is zero when they stay perpendicular. The tolerance
  // grows with their lengths, so rounding errors in a large scale aren't taken for shear.
  if (kx == 0 || ky == 0 || std::abs(m.a * m.c + m.b * m.d) > 1e-9 * kx * ky) return false;
  int tw = 0, th = 0;
  if (SDL_QueryTexture(texture, nullptr, nullptr, &tw, &th) != 0) return false;
  // A negative determinant means the transform mirrors. The angle follows the x axis, so the
  // mirroring is expressed as a vertical flip: a left-right mirrored picture comes out as a turn
  // of 180 degrees plus that flip.
  const bool mirrored = m.a * m.d - m.b * m.c < 0;
  int flip = SDL_FLIP_NONE;
  if ((x1 < x0) != (u1 < u0)) flip |= SDL_FLIP_HORIZONTAL;
  if (((y1 < y0) != (v1 < v0)) != mirrored) flip |= SDL_FLIP_VERTICAL;
  // SDL turns the picture about the centre of dst when no pivot is given. The unrotated box is
  // therefore placed around the transformed centre, not at a transformed corner.
  Vec2 centre = m.apply({(x0 + x1) / 2, (y0 + y1) / 2});
  const double w = std::abs(x1 - x0) * kx, h = std::abs(y1 - y0) * ky;
  SDL_FRect dst{static_cast<float>(centre.x - w / 2), static_cast<float>(centre.y - h / 2), static_cast<float>(w),
                static_cast<float>(h)};
  SDL_Rect src{static_cast<int>(std::lround(std::min(u0, u1) * tw)), static_cast<int>(std::lround(std::min(v0, v1) * th)),
               static_cast<int>(std::lround(std::abs(u1 - u0) * tw)), static_cast<int>(std::lround(std::abs(v1 - v0) * th))};
  if (src.w <= 0 || src.h <= 0 || dst.w <= 0 || dst.h <= 0) return true;
  flush();
  // The x axis lands on (a, b), so its direction is the rotation. With a = 0 and b = 2 the angle
  // is 90 degrees, clockwise on screen because y points down, as SDL expects.
  const double angle = std::atan2(m.b, m.a) * 180.0 / 3.14159265358979323846;
  SDL_SetTextureColorMod(texture, color.r, color.g, color.b);
  SDL_SetTextureAlphaMod(texture, color.a);
  SDL_SetTextureBlendMode(texture, blend);
  SDL_RenderCopyExF(renderer_, texture, &src, &dst, angle, nullptr, static_cast<SDL_RendererFlip>(flip));
  if (recording_) recorded_.push_back({DrawCall::CopyEx, texture, src, dst, angle, flip, color, blend});
  return true;
}

// Adds an untextured shape in one colour to the batch, so neighbouring shapes with the same blend
// mode share a call. The points are in local units.
void SdlRenderer::mesh(const shapes::Mesh& mh, const Affine& local, SDL_BlendMode blend, SDL_Color color) {
  Affine m = toOutput(local);
  if (mh.indices.empty() || !finite(m) || color.a == 0) return;
  Bounds box;
  for (Vec2 q : mh.points) box.add(q);
  if (!reachesTarget(m, box.xMin, box.yMin, box.xMax, box.yMax)) return;
  batch(nullptr, blend);
  int base = static_cast<int>(vertices_.size());
  for (Vec2 q : mh.points) {
    Vec2 p = m.apply(q);
    vertices_.push_back(SDL_Vertex{{static_cast<float>(p.x), static_cast<float>(p.y)}, color, {0, 0}});
  }
  // The mesh numbers its points from zero, so each index is shifted past the vertices already
  // waiting.
  for (int i : mh.indices) indices_.push_back(base + i);
}

// ---- images

SDL_Texture* SdlRenderer::halved(SDL_Texture* full) {
  Uint32 format = 0;
  int w = 0, h = 0;
  if (SDL_QueryTexture(full, &format, nullptr, &w, &h) != 0 || w < 2 || h < 2) return nullptr;
  SDL_Texture* half = SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_TARGET, (w + 1) / 2, (h + 1) / 2);
  if (!half) return nullptr;
  // Drawn by the renderer's own scaler, as every draw of the full texture would have been.
  flush();
  SDL_Texture* previous = SDL_GetRenderTarget(renderer_);
  bool ok = SDL_SetRenderTarget(renderer_, half) == 0;
  if (ok) {
    SDL_SetTextureColorMod(full, 255, 255, 255);
    SDL_SetTextureAlphaMod(full, 255);
    // With blending off, colour and alpha are copied as they are, not mixed with the new texture's
    // undefined contents.
    SDL_SetTextureBlendMode(full, SDL_BLENDMODE_NONE);
    ok = SDL_RenderCopy(renderer_, full, nullptr, nullptr) == 0;
  }
  // Restored on failure as well, or the rest of the frame would be drawn into the wrong target.
  SDL_SetRenderTarget(renderer_, previous);
  if (!ok) {
    SDL_DestroyTexture(half);
    return nullptr;
  }
  SDL_SetTextureBlendMode(half, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(half, SDL_ScaleModeNearest);
  return half;
}

// The decision is made once and holds for every later draw of the image. A picture 100 texels wide
// drawn 50 pixels wide is halved, and one drawn 60 wide is not, because 120 exceeds 100. Both axes
// must qualify.
void SdlRenderer::chooseScale(ImageEntry& e, const Affine& out, double w, double h, const SourceRect* src) {
  // The art is drawn at twice the size the stage shows it (a 960 x 640 window). The headless target
  // shows the stage at its own size, so a picture first drawn at half its pixels or less is halved
  // once here rather than scaled down on every draw.
  e.scaleChosen = true;
  if (window_ || !e.texture) return;
  // With a source rectangle just that region is stretched over the box, so its size is what
  // counts, not the whole picture's.
  const double texelsW = src && src->w > 0 ? src->w : e.w, texelsH = src && src->h > 0 ? src->h : e.h;
  const double drawnW = std::hypot(out.a, out.b) * w, drawnH = std::hypot(out.c, out.d) * h;
  if (!(drawnW * 2 <= texelsW + 1e-6 && drawnH * 2 <= texelsH + 1e-6)) return;
  if (SDL_Texture* half = halved(e.texture)) {
    SDL_DestroyTexture(e.texture);
    e.texture = half;
    e.halved = true;
  }
}

// A failed load is cached with a null texture, so a missing file is reported and listed once
// rather than on every draw. The returned reference survives later insertions, as an unordered_map
// doesn't move its elements.
SdlRenderer::ImageEntry& SdlRenderer::loadImage(const std::string& path) {
  if (auto it = images_.find(path); it != images_.end()) return it->second;
  ImageEntry e;
  std::string why = "no such file under the asset folders";
  if (auto file = assets_.resolve(path)) {
    if (SDL_Surface* s = IMG_Load(file->c_str())) {
      e.texture = SDL_CreateTextureFromSurface(renderer_, s);
      e.file = file->string();
      e.w = s->w;  // source rectangles are given in the file's pixels, whatever the texture's size
      e.h = s->h;
      SDL_FreeSurface(s);
      if (e.texture) SDL_SetTextureScaleMode(e.texture, window_ ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
      else why = SDL_GetError();
    } else {
      why = IMG_GetError();
    }
  }
  if (!e.texture) {
    missing_.push_back(path);
    std::fprintf(stderr, "image: can't load \"%s\" (%s); drawing a placeholder\n", path.c_str(), why.c_str());
  }
  return images_.emplace(path, e).first->second;
}

// Returns nullptr if the mirrored copy can't be made, and image() then lets SDL flip. The attempt
// is marked before it starts, so a failure isn't repeated.
SDL_Texture* SdlRenderer::mirroredTexture(ImageEntry& e) {
  if (e.mirrorTried) return e.mirrored;
  e.mirrorTried = true;
  Uint32 format = 0;
  if (!e.texture || SDL_QueryTexture(e.texture, &format, nullptr, nullptr, nullptr) != 0) return nullptr;
  // The file is read again because this kind of texture doesn't let its pixels be read back.
  SDL_Surface* loaded = IMG_Load(e.file.c_str());
  if (!loaded) return nullptr;
  SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, format, 0);
  SDL_FreeSurface(loaded);
  if (!s) return nullptr;
  const int bpp = s->format->BytesPerPixel;
  if (SDL_LockSurface(s) == 0) {
    for (int y = 0; y < s->h; ++y) {
      auto* row = static_cast<Uint8*>(s->pixels) + static_cast<ptrdiff_t>(y) * s->pitch;
      // Swaps pixels inwards from both ends. In a row of 5, pixels 0 and 4 and then 1 and 3 change
      // places, and the middle one stays.
      for (int l = 0, r = s->w - 1; l < r; ++l, --r)
        std::swap_ranges(row + l * bpp, row + (l + 1) * bpp, row + r * bpp);
    }
    SDL_UnlockSurface(s);
    e.mirrored = SDL_CreateTextureFromSurface(renderer_, s);
  }
  SDL_FreeSurface(s);
  // The mirrored copy gets the same reduction as the original, so both look alike. If that fails
  // it becomes null and the flipping fallback is used.
  if (e.mirrored && e.halved) {
    SDL_Texture* half = halved(e.mirrored);
    SDL_DestroyTexture(e.mirrored);
    e.mirrored = half;
  }
  if (e.mirrored) SDL_SetTextureScaleMode(e.mirrored, window_ ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  return e.mirrored;
}

// Does the full load and caches it, so a successful probe saves the work at the first draw and a
// failed one adds the path to the missing list.
bool SdlRenderer::probe(const std::string& path) { return loadImage(path).texture != nullptr; }

// The tint is replaced by the default colour while the style's alpha is kept, so a placeholder
// fades along with the picture it stands in for.
void SdlRenderer::placeholder(const Affine& m, double w, double h, const DrawStyle& s) {
  DrawStyle plain = s;
  plain.tint = Color{};
  SDL_Color c = modulate(Color{}, plain);
  if (checker_) quad(checker_, SDL_BLENDMODE_BLEND, m, 0, 0, w, h, 0, 0, 1, 1, c);
  mesh_.clear();
  shapes::rect(w, h, 0, 0, nullptr, &mesh_, 1);
  mesh(mesh_, m, SDL_BLENDMODE_BLEND, c);
}

void SdlRenderer::image(const std::string& path, const Affine& m, double w, double h, const DrawStyle& s,
                        const SourceRect* src) {
  // Written as negated comparisons so that NaN is refused along with zero and negative sizes.
  if (!(w > 0) || !(h > 0)) return;
  const Affine out = toOutput(m);
  // Tested before loading, so a picture that stays outside the target never has its file read.
  if (finite(out) && !reachesTarget(out, 0, 0, w, h)) return;
  ImageEntry& e = loadImage(path);
  if (!e.texture) {
    placeholder(m, w, h, s);
    return;
  }
  if (!e.scaleChosen) chooseScale(e, out, w, h, src);
  float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
  // e.w and e.h are the file's pixels even when the texture was halved, so the fractions hold for
  // both. In a picture 128 wide, a region at x = 32 with width 64 runs from 0.25 to 0.75.
  if (src && src->w > 0 && src->h > 0 && e.w > 0 && e.h > 0) {
    u0 = static_cast<float>(src->x / e.w);
    v0 = static_cast<float>(src->y / e.h);
    u1 = static_cast<float>((src->x + src->w) / e.w);
    v1 = static_cast<float>((src->y + src->h) / e.h);
  }
  SDL_Texture* texture = e.texture;
  if (s.flipX) {
    // The same region of the mirrored picture, drawn the right way round; without one, SDL flips.
    if (SDL_Texture* mirrored = mirroredTexture(e)) {
      texture = mirrored;
      // Mirroring moves the region to the other side: 0.25 to 0.5 becomes 0.5 to 0.75. The pair is
      // computed before either value is assigned, so the new u0 doesn't disturb u1.
      std::tie(u0, u1) = std::pair(1 - u1, 1 - u0);
    } else {
      std::swap(u0, u1);
    }
  }
  quad(texture, blendOf(s), m, 0, 0, w, h, u0, v0, u1, v1, modulate(Color{}, s));
}

// ---- vector shapes

void SdlRenderer::rect(const Affine& m, double w, double h, double radius, const Color& fill, const Color& stroke,
                       double strokeWidth, const DrawStyle& s) {
  // Zero is allowed, unlike in image(), since a box without width or height can still have a
  // visible stroke.
  if (!(w >= 0) || !(h >= 0)) return;
  Affine out = toOutput(m);
  // The stroke is centred on the edge, so half of it lies outside the box and has to count when
  // culling.
  const double reach = stroke.a > 0 && strokeWidth > 0 ? strokeWidth / 2 : 0;
  if (finite(out) && !reachesTarget(out, -reach, -reach, w + reach, h + reach)) return;
  // The square root of the area scale averages both axes: scales of 4 and 1 give 2. Corner detail
  // thus follows the radius in output pixels rather than in local units.
  double pixelsPerUnit = std::sqrt(std::abs(out.a * out.d - out.b * out.c));
  int segments = shapes::cornerSegments(radius * pixelsPerUnit);
  bool hasFill = fill.a > 0, hasStroke = stroke.a > 0 && strokeWidth > 0;
  if (segments == 0 && axisAligned(out) && finite(out)) {
    uprightRect(out, w, h, hasFill ? &fill : nullptr, hasStroke ? &stroke : nullptr, strokeWidth, s);
    return;
  }
  mesh_.clear();
  mesh2_.clear();
  // A null pointer is passed for a part that isn't wanted. The fill is drawn first, so the
  // stroke's inner half covers its edge.
  shapes::rect(w, h, radius, segments, hasFill ? &mesh_ : nullptr, hasStroke ? &mesh2_ : nullptr, strokeWidth);
  if (hasFill) mesh(mesh_, m, blendOf(s), modulate(fill, s));
  if (hasStroke) mesh(mesh2_, m, blendOf(s), modulate(stroke, s));
}

void SdlRenderer::uprightRect(const Affine& out, double w, double h, const Color* fill, const Color* stroke,
                              double strokeWidth, const DrawStyle& s) {
  // Sorting the two transformed corners keeps width and height positive under a mirroring
  // transform.
  auto box = [&](double x0, double y0, double x1, double y1, SDL_Color c) {
    if (c.a == 0) return;
    Vec2 p0 = out.apply({x0, y0}), p1 = out.apply({x1, y1});
    SDL_FRect r{static_cast<float>(std::min(p0.x, p1.x)), static_cast<float>(std::min(p0.y, p1.y)),
                static_cast<float>(std::abs(p1.x - p0.x)), static_cast<float>(std::abs(p1.y - p0.y))};
    if (r.w <= 0 || r.h <= 0) return;
    SDL_SetRenderDrawBlendMode(renderer_, blendOf(s));
    SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
    SDL_RenderFillRectF(renderer_, &r);
    if (recording_) recorded_.push_back({DrawCall::Fill, nullptr, {}, r, 0, 0, c, blendOf(s)});
  };
  // These fills bypass the batch, so anything waiting in it has to be drawn beneath them first.
  flush();
  if (fill && w > 0 && h > 0) box(0, 0, w, h, modulate(*fill, s));
  if (!stroke) return;
  SDL_Color c = modulate(*stroke, s);
  const double hw = strokeWidth / 2;
  // The stroke leaves no gap in the middle, so one box covers it. A width of 2 with a stroke of 3
  // gives a single box 5 wide. Four strips would overlap here and show darker where a translucent
  // colour is laid twice.
  if (w - strokeWidth <= 0 || h - strokeWidth <= 0) {
    box(-hw, -hw, w + hw, h + hw, c);
    return;
  }
  // The strips meet without overlapping, so a translucent stroke blends evenly. For a 100 x 50 box
  // with a stroke of 4, the top runs from y = -2 to 2 over the full width, and the sides fill y =
  // 2 to 48.
  box(-hw, -hw, w + hw, hw, c);          // top
  box(-hw, h - hw, w + hw, h + hw, c);   // bottom
  box(-hw, hw, hw, h - hw, c);           // left
  box(w - hw, hw, w + hw, h - hw, c);    // right
}

void SdlRenderer::polyline(const Affine& m, const std::vector<Vec2>& points, double width, const Color& color,
                           const DrawStyle& s) {
  mesh_.clear();
  shapes::polyline(points, width, mesh_);
  mesh(mesh_, m, blendOf(s), modulate(color, s));
}

// ---- text

TextSize SdlRenderer::measure(const std::string& utf8In, const TextStyle& t) {
  std::string text = utf8::repair(utf8In);
  const int px = pixelSize(t.size);
  // Zero stands for no wrapping, so a tiny positive width such as 0.3 is raised to 1 instead of
  // rounding to 0.
  const int wrap = t.wrapWidth > 0 ? std::max(1, static_cast<int>(std::lround(t.wrapWidth))) : 0;
  std::string key = text;
  key += '\x1f';
  key += std::to_string(px) + '/' + std::to_string(wrap);
  if (auto it = measures_.find(key); it != measures_.end()) return it->second;
  SDL_Point p = fonts_.measure(text, px, wrap);
  // Wrapped text reports the wrap width it was given, not the width of its longest line.
  TextSize size{wrap > 0 ? t.wrapWidth : static_cast<double>(p.x), static_cast<double>(p.y)};
  if (measures_.size() >= kMeasureCacheLimit) measures_.clear();
  measures_.emplace(std::move(key), size);
  return size;
}

// Returns nullptr when the text can't be turned into a texture. That result is cached too, so the
// failure isn't retried on each draw. The pointer stays valid until the entry is erased.
SdlRenderer::TextEntry* SdlRenderer::textEntry(const std::string& text, const TextStyle& t, int px, int wrap) {
  std::string key = text;
  key += '\x1f';
  // The key must name everything that changes the pixels, or a text would be shown in another's
  // font, size, wrapping or alignment.
  key += fonts_.face().file + '#' + std::to_string(fonts_.face().index) + '/' + std::to_string(px) + '/' +
         std::to_string(wrap) + '/' + std::to_string(t.align);
  auto it = texts_.find(key);
  if (it == texts_.end()) {
    TextEntry e;
    if (SDL_Surface* surf = fonts_.render(text, px, wrap, t.align)) {
      e.texture = SDL_CreateTextureFromSurface(renderer_, surf);
      e.w = surf->w;
      e.h = surf->h;
      SDL_FreeSurface(surf);
      if (e.texture) SDL_SetTextureScaleMode(e.texture, window_ ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    }
    it = texts_.emplace(std::move(key), e).first;
  }
  // evictTexts() judges idleness by this stamp, so it is renewed on cache hits as well.
  it->second.lastFrame = frame_;
  return it->second.texture ? &it->second : nullptr;
}

void SdlRenderer::text(const std::string& utf8In, const TextStyle& t, const Color& color, const Affine& m,
                       const DrawStyle& s) {
  if (utf8In.empty()) return;
  const Affine out = toOutput(m);
  const Vec2 origin = box_.toContent(out.tx, out.ty);
  // A text whose origin is on the stage is taken as visible without being measured. The box is
  // checked just for the others.
  const bool originInside = origin.x >= 0 && origin.y >= 0 && origin.x <= kStageW && origin.y <= kStageH;
  if (!originInside && finite(out)) {
    // Its measured box (cached) decides before anything is rasterised; a glyph may overhang it a
    // little, hence the margin.
    const TextSize size = measure(utf8In, t);
    const double w = t.wrapWidth > 0 ? t.wrapWidth : size.width;
    // The margin is in output pixels: a size of 20 at a scale of 2 allows (4 + 10) * 2 = 28.
    if (!reachesTarget(out, 0, 0, w, size.height, (4 + t.size * 0.5) * box_.scale)) return;
  }
  std::string text = utf8::repair(utf8In);
  const double k = textScale_;
  // Size and wrap width are enlarged by the same factor, so lines break in nearly the same places.
  // A size of 16 at a text scale of 1.5 is rasterised at 24.
  const int px = pixelSize(t.size * k);
  const int wrap = t.wrapWidth > 0 ? std::max(1, static_cast<int>(std::lround(t.wrapWidth * k))) : 0;
  TextEntry* e = textEntry(text, t, px, wrap);
  if (!e) return;
  // Rasterised at textScale_ times the size (crisp in a large window); drawn back at content size.
  const double unit = 1 / k;
  double w = e->w * unit, h = e->h * unit, x0 = 0;
  // The texture may be narrower than the wrap width, so it is shifted within it. For 120 units of
  // text in 200, x0 is 80 when align is positive, 40 when it is zero and 0 when it is negative.
  if (t.wrapWidth > 0) x0 = t.align < 0 ? 0 : t.align > 0 ? t.wrapWidth - w : (t.wrapWidth - w) / 2;
  quad(e->texture, blendOf(s), m, x0, 0, x0 + w, h, 0, 0, 1, 1, modulate(color, s));
}

void SdlRenderer::evictTexts() {
  // A small cache is left alone, however old its texts are.
  if (texts_.size() <= kTextCacheSoftLimit) return;
  for (auto it = texts_.begin(); it != texts_.end();) {
    // A text last drawn on frame 10 goes on frame 101, as 10 + 90 is then less than the frame
    // number. Above 4096 entries, those not drawn this frame go as well, and since size() shrinks
    // while erasing, that stops once the count is back at 4096.
    if (it->second.lastFrame + kTextIdleFrames < frame_ || (texts_.size() > 16 * kTextCacheSoftLimit &&
                                                            it->second.lastFrame != frame_)) {
      if (it->second.texture) SDL_DestroyTexture(it->second.texture);
      // erase() returns the next entry, as the iterator to the removed one is no longer valid.
      it = texts_.erase(it);
    } else {
      ++it;
    }
  }
}

// A failure to open the window or surface leaves here as the constructor's std::runtime_error, so
// the result is never null.
std::unique_ptr<Renderer> makeSdlRenderer(const RendererOptions& options) {
  return std::make_unique<SdlRenderer>(options);
}

}  // namespace eng
