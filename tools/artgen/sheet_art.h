#pragma once
// Atlas images for the sprite sheets: every distinct texture rectangle of a frame table is drawn
// once, filling exactly that rectangle, in a colour chosen by the sheet's animal and part, with a
// dark 1 px outline, a label and, where the rectangle is big enough, a simple shape saying what
// the picture is. Everything outside the rectangles stays transparent.
#include <filesystem>
#include <string>

namespace artgen {

struct SheetImage {
  std::string name;       // the sheet's name, the frame table's file stem
  std::string imagePath;  // relative to the asset root
  int width = 0, height = 0;
  int pictures = 0;  // distinct texture rectangles drawn
};

// Reads the frame table `json` and writes its atlas image under `outRoot`. False with a message
// naming the file on bad input (an unknown sheet name, malformed JSON, a bad rectangle) or a
// failed write.
bool drawSheet(const std::filesystem::path& json, const std::filesystem::path& outRoot,
               SheetImage& result, std::string& error);

}  // namespace artgen
