#pragma once
// The element shape table, made from shape classes: every final element name (each variant, each
// "R" twin) to its fixtures. Every variant of a name shares one class; every twin is the exact
// mirror of the element it is named after; decorations get one small fixture buried inside the
// tile below them, so they are never walls and never ground in mid-air.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace mapgen {

using Polygon = std::vector<double>;  // x1, y1, x2, y2, ... px from the element's position, y down

// The polygons of a final name; empty when the name has none.
std::vector<Polygon> shapeOf(const std::string& finalName);

// The whole table, in code order, as assets/map_elements.json holds it.
nlohmann::ordered_json shapeTable();

}  // namespace mapgen
