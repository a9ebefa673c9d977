#pragma once
// The SDL2 renderer behind `makeSdlRenderer`: the stage's display list drawn into a resizable
// window with the stage letterboxed (one scale, bars at the sides or top), or headless into a 480 x 320 software surface.
// Images and texts go through SDL's blitters when their transform has no shear (upright, rotated
// or mirrored), everything else as triangles with SDL_RenderGeometry (so every affine transform
// works). Internal to the engine.
#include <SDL.h>

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/render/fonts.h"
#include "engine/render/letterbox.h"
#include "engine/render/renderer.h"
#include "engine/render/shapes.h"
#include "engine/system/system.h"

namespace eng {

// Window-event state the event pump keeps between calls.
struct PumpState {
  bool minimised = false;
  bool mouseDown = false;
  bool exposed = false;  // the window must be shown again (uncovered, resized)
  std::map<SDL_FingerID, int64_t> fingers;  // SDL finger -> our touch id (the mouse is 0)
  int64_t nextFinger = 1;
};

class SdlRenderer final : public Renderer, public Canvas, public TextMetrics, public ImageProbe {
 public:
  explicit SdlRenderer(const RendererOptions& options);
  ~SdlRenderer() override;

  // Renderer
  void render(const Stage& stage) override;
  bool savePng(const std::string& file) override;
  bool presentLast() override;
  TextMetrics& textMetrics() override { return *this; }
  ImageProbe& imageProbe() override { return *this; }
  Vec2 windowToContent(double wx, double wy) const override;
  void setLanguage(const std::string& language) override;
  const std::vector<std::string>& missingImages() const override { return missing_; }

  // Canvas
  void image(const std::string& path, const Affine& m, double w, double h, const DrawStyle& s,
             const SourceRect* src = nullptr) override;
  void text(const std::string& utf8, const TextStyle& t, const Color& color, const Affine& m,
            const DrawStyle& s) override;
  void rect(const Affine& m, double w, double h, double radius, const Color& fill, const Color& stroke,
            double strokeWidth, const DrawStyle& s) override;
  void polyline(const Affine& m, const std::vector<Vec2>& points, double width, const Color& color,
                const DrawStyle& s) override;

  // TextMetrics, ImageProbe
  TextSize measure(const std::string& utf8, const TextStyle& t) override;
  bool probe(const std::string& path) override;

  bool headless() const { return window_ == nullptr; }
  SDL_Window* window() const { return window_; }
  PumpState& pumpState() { return pump_; }
  FontBook& fonts() { return fonts_; }
  size_t cachedTextCount() const { return texts_.size(); }

  // The SDL draw calls of one frame, kept so that a benchmark can replay exactly what was drawn with
  // nothing of the display list around it.
  struct DrawCall {
    enum Kind { Copy, CopyEx, Fill, Geometry } kind = Copy;
    SDL_Texture* texture = nullptr;
    SDL_Rect src{};
    SDL_FRect dst{};
    double angle = 0;
    int flip = 0;
    SDL_Color color{};
    SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
    std::vector<SDL_Vertex> vertices;
    std::vector<int> indices;
  };
  // Records the SDL calls of the next rendered frames (on) or stops and forgets them (off). While
  // a recording is held no cached texture is dropped, so a replay never draws a freed one.
  void setRecording(bool on);
  const std::vector<DrawCall>& recorded() const { return recorded_; }
  // Clears the target and issues the recorded calls again, as one frame.
  void replayRecorded();
  // How many draws the last frame skipped because they lay wholly outside the target.
  size_t culledLastFrame() const { return culled_; }

 private:
  struct ImageEntry {
    SDL_Texture* texture = nullptr;  // nullptr: the file can't be loaded
    int w = 0, h = 0;
    // The picture mirrored left to right, made the first time the image is drawn flipped: a
    // flipped image is then a plain copy instead of SDL's slower flipping path.
    SDL_Texture* mirrored = nullptr;
    bool mirrorTried = false;
    bool scaleChosen = false;  // headless: whether the texture was halved is decided at its first draw
    bool halved = false;
    std::string file;
  };
  struct TextEntry {
    SDL_Texture* texture = nullptr;
    int w = 0, h = 0;
    uint64_t lastFrame = 0;
  };

  TextLibraries libraries_;
  Assets assets_;
  FontBook fonts_;
  bool videoInitialised_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Surface* surface_ = nullptr;  // headless frame
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* target_ = nullptr;   // windowed frame, kept readable for screenshots
  int targetW_ = 0, targetH_ = 0;
  SDL_Texture* checker_ = nullptr;
  Letterbox box_;                   // content units to output pixels
  double textScale_ = 1;            // texts are rasterised at this multiple of their size
  uint64_t frame_ = 0;
  PumpState pump_;

  std::unordered_map<std::string, ImageEntry> images_;
  std::vector<std::string> missing_;
  std::unordered_map<std::string, TextEntry> texts_;
  std::unordered_map<std::string, TextSize> measures_;

  // Triangles waiting for one SDL_RenderGeometry call (same texture and blend mode).
  std::vector<SDL_Vertex> vertices_;
  std::vector<int> indices_;
  SDL_Texture* batchTexture_ = nullptr;
  SDL_BlendMode batchBlend_ = SDL_BLENDMODE_BLEND;
  shapes::Mesh mesh_, mesh2_;
  bool recording_ = false;
  std::vector<DrawCall> recorded_;
  size_t culled_ = 0;

  void openWindow(const RendererOptions& o);
  void openHeadless();
  void makeChecker();
  void updateOutputSize();
  ImageEntry& loadImage(const std::string& path);
  SDL_Texture* mirroredTexture(ImageEntry& e);
  TextEntry* textEntry(const std::string& repaired, const TextStyle& t, int pixelSize, int wrapPixels);
  void evictTexts();
  void flush();
  void batch(SDL_Texture* texture, SDL_BlendMode blend);
  void quad(SDL_Texture* texture, SDL_BlendMode blend, const Affine& m, double x0, double y0, double x1,
            double y1, float u0, float v0, float u1, float v1, SDL_Color color);
  void copy(SDL_Texture* texture, SDL_BlendMode blend, const Affine& m, double x0, double y0, double x1,
            double y1, float u0, float v0, float u1, float v1, SDL_Color color);
  bool rotatedCopy(SDL_Texture* texture, SDL_BlendMode blend, const Affine& m, double x0, double y0, double x1,
                   double y1, float u0, float v0, float u1, float v1, SDL_Color color);
  void uprightRect(const Affine& out, double w, double h, const Color* fill, const Color* stroke,
                   double strokeWidth, const DrawStyle& s);
  void mesh(const shapes::Mesh& mesh, const Affine& m, SDL_BlendMode blend, SDL_Color color);
  void placeholder(const Affine& m, double w, double h, const DrawStyle& s);
  Affine toOutput(const Affine& m) const;
  // Whether [x0,x1] x [y0,y1] through the output transform `out`, grown by `margin` pixels, can
  // reach the target; counts what it rejects.
  bool reachesTarget(const Affine& out, double x0, double y0, double x1, double y1, double margin = 1);
  SDL_Texture* halved(SDL_Texture* full);  // a new texture of half the size, or nullptr
  void chooseScale(ImageEntry& e, const Affine& out, double w, double h, const SourceRect* src);
  void beginFrame();
  void endFrame();
};

}  // namespace eng
