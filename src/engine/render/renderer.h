#pragma once
// Draws the stage into a window or, headless, into a 480 x 320 software surface.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/display/canvas.h"
#include "engine/display/stage.h"

namespace eng {

struct RendererOptions {
  bool headless = true;
  int windowWidth = 960, windowHeight = 640;
  std::string title = "Tarnwick";
  std::string language = "en";  // picks the font file for the logical display font
  std::vector<std::filesystem::path> assetRoots;  // searched in order for every image path
};

class Renderer {
 public:
  virtual ~Renderer() = default;
  // Draws one frame of the stage (and presents it, in a window).
  virtual void render(const Stage& stage) = 0;
  // Shows the last drawn frame again; false when it can't (nothing drawn yet, the window's size
  // changed), and the frame must be drawn.
  virtual bool presentLast() { return false; }
  // Writes the last rendered frame as PNG; false (with a console line) when it can't.
  virtual bool savePng(const std::string& file) = 0;
  virtual TextMetrics& textMetrics() = 0;
  virtual ImageProbe& imageProbe() = 0;
  // Window points to content units through the letterbox (a point on a bar lies outside 480 x 320).
  virtual Vec2 windowToContent(double wx, double wy) const = 0;
  virtual void setLanguage(const std::string& language) = 0;
  // Every image path that could not be loaded, once each, in the order they were asked for.
  virtual const std::vector<std::string>& missingImages() const = 0;
};

// SDL2 renderer: a window, or a software surface when headless.
std::unique_ptr<Renderer> makeSdlRenderer(const RendererOptions& options);

}  // namespace eng
