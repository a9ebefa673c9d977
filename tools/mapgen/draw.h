#pragma once
// A whole track drawn to one PNG, scaled to fit: every element's fixtures in a colour that says
// what it is (ground, slope, jelly, ice, mud, slide, plank, pillar), decorations as round marks,
// power-up boxes as yellow squares, the start points and the goal line.
#include <string>

#include "recipe.h"

namespace mapgen {

bool drawTrack(const Track& track, const std::string& file, std::string& error);

}  // namespace mapgen
