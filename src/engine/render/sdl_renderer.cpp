// Temporary stand-in until the SDL renderer lands.
#include "engine/render/renderer.h"

namespace eng {
namespace {
class NullRenderer final : public Renderer, TextMetrics, ImageProbe {
 public:
  void render(const Stage&) override {}
  bool savePng(const std::string&) override { return false; }
  TextMetrics& textMetrics() override { return *this; }
  ImageProbe& imageProbe() override { return *this; }
  Vec2 windowToContent(double wx, double wy) const override { return {wx / 2, wy / 2}; }
  void setLanguage(const std::string&) override {}
  const std::vector<std::string>& missingImages() const override { return missing_; }
  TextSize measure(const std::string& s, const TextStyle& t) override {
    return {s.empty() ? 0 : 0.55 * t.size * s.size(), std::ceil(t.size * 1.17)};
  }
  bool probe(const std::string&) override { return true; }
  std::vector<std::string> missing_;
};
}  // namespace
std::unique_ptr<Renderer> makeSdlRenderer(const RendererOptions&) { return std::make_unique<NullRenderer>(); }
bool pumpPlatformEvents(class Engine&);
}  // namespace eng
