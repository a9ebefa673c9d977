#pragma once
// Interface images from the list file: one line an image,
//
//   <path> <width> <height> <kind> <label> <#rrggbb>
//
// path relative to the asset root (ending ".png"), size in pixels, the kind of picture, a label
// ("-" for none, "_" for a space) and the main colour. Blank lines and lines starting with '#'
// are skipped. Kinds: button, buttonPressed, background, panel, badge, icon, cell, spinner,
// transparent, marker, arrow, solid, sky, mountains, cloud, frame, shopTabs, highlight, shopItem, powerUp.
#include <filesystem>
#include <string>
#include <vector>

namespace artgen {

struct ImageLine {
  int line = 0;  // 1-based line number in the list file
  std::string path;
  int width = 0, height = 0;
  std::string kind;
  std::string label;  // as drawn: "" for none, spaces restored
  std::string colour; // "#rrggbb"
};

const std::vector<std::string>& imageKinds();

// Reads the list; false with every problem (line numbers included) in `errors`.
bool readImageList(const std::filesystem::path& file, std::vector<ImageLine>& out, std::vector<std::string>& errors);

// Draws one image under `outRoot`.
bool drawInterfaceImage(const ImageLine& image, const std::filesystem::path& outRoot, std::string& error);

}  // namespace artgen
