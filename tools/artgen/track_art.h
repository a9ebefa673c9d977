#pragma once
// Race-track art: the element images of the five themes, drawn from the element shape table
// itself (so what a racer sees is where it stands), and the scenery kinds of the image list
// (sky, mountains, cloud).
#include <filesystem>
#include <string>
#include <vector>

#include "canvas.h"
#include "ui_art.h"

namespace artgen {

// Every element image under images/map/element/<theme>/: one a final name (a mirrored twin uses
// the image of the element it mirrors, drawn flipped), 160 x 100 px (the big trees 320 x 200).
// Each fixture is filled in the theme's colours with a top edge; the surface flags get a mark
// (bounce: dots, boost: streaks, boost2: chevrons, slow: blobs); decorations, whose fixture is
// buried below them, get a picture of what they are.
bool drawElementImages(const std::filesystem::path& shapeTable, const std::filesystem::path& outRoot, int& count,
                       std::vector<std::string>& errors);

// The kinds "sky", "mountains" and "cloud" of the image list; false for any other kind.
bool drawSceneryKind(Canvas& c, const ImageLine& img, Rgba colour);

}  // namespace artgen
