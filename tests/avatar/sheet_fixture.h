#pragma once
// Test helpers for sprite sheets: a throw-away asset root holding sheet files and atlas images
// written on demand, and a canvas that records what is drawn.
#include <filesystem>
#include <string>
#include <vector>

#include "engine/display/canvas.h"

namespace testsheets {

// One frame as the sheet file writes it.
struct Frame {
  int cx = 0, cy = 0, w = 1, h = 1;  // picture place in the box and size
  int tx = 2, ty = 2;                // picture place in the atlas
  int boxW = 1, boxH = 1;
};

// The frame-table text of a sheet file.
std::string sheetJson(const std::vector<Frame>& frames);

// A real (uncompressed) RGBA PNG of the given size.
void writePng(const std::filesystem::path& file, int width, int height);

class TempAssets {
 public:
  TempAssets();
  ~TempAssets();
  TempAssets(const TempAssets&) = delete;
  TempAssets& operator=(const TempAssets&) = delete;

  const std::filesystem::path& root() const { return root_; }
  void write(const std::string& relative, const std::string& text) const;
  // The named sheet's file and atlas at the paths its name gives: `count` frames of one box,
  // each picture half the box, in the box's middle, all sharing one atlas place.
  void addSheet(const std::string& name, int count, int boxW = 200, int boxH = 200) const;
  // The same with frames given; the atlas is made `atlasW` x `atlasH`.
  void addSheet(const std::string& name, const std::vector<Frame>& frames, int atlasW = 512,
                int atlasH = 512) const;

 private:
  std::filesystem::path root_;
};

struct ImageCall {
  std::string path;
  eng::Affine m;
  double w = 0, h = 0;
  bool hasSrc = false;
  eng::SourceRect src;
  eng::DrawStyle style;
  eng::Vec2 topLeft() const { return m.apply({0, 0}); }
  eng::Vec2 centre() const { return m.apply({w / 2, h / 2}); }
};

struct RectCall {
  eng::Affine m;
  double w = 0, h = 0;
};

class RecordingCanvas final : public eng::Canvas {
 public:
  void image(const std::string& path, const eng::Affine& m, double w, double h, const eng::DrawStyle& s,
             const eng::SourceRect* src) override;
  void text(const std::string&, const eng::TextStyle&, const eng::Color&, const eng::Affine&,
            const eng::DrawStyle&) override {}
  void rect(const eng::Affine& m, double w, double h, double, const eng::Color&, const eng::Color&, double,
            const eng::DrawStyle&) override {
    rects.push_back({m, w, h});
  }
  void polyline(const eng::Affine&, const std::vector<eng::Vec2>&, double, const eng::Color&,
                const eng::DrawStyle&) override {}
  std::vector<ImageCall> images;
  std::vector<RectCall> rects;
};

}  // namespace testsheets
