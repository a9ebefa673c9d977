// mapgen: makes the committed track data from our compact sources. The element shape table
// (assets/map_elements.json) comes from the shape classes in shapes.cpp; the 38 grids
// (assets/maps.json) from the recipes, one file a map.
//
//   mapgen --recipes <folder> --out <folder>          writes maps.json and map_elements.json
//   mapgen --recipes <folder> --check <assets folder> fails unless the committed files are the same bytes
//   mapgen --recipes <folder> --draw <folder>         one PNG a map of each whole track
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "draw.h"
#include "recipe.h"
#include "shapes.h"

namespace fs = std::filesystem;

namespace {

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool writeAll(const fs::path& p, const std::string& text) {
  std::error_code ec;
  fs::create_directories(p.parent_path(), ec);
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  fs::path recipes, out, check, draw;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string k = argv[i];
    if (k == "--recipes") recipes = argv[i + 1];
    else if (k == "--out") out = argv[i + 1];
    else if (k == "--check") check = argv[i + 1];
    else if (k == "--draw") draw = argv[i + 1];
  }
  if (recipes.empty() || (out.empty() && check.empty() && draw.empty())) {
    std::fputs("usage: mapgen --recipes <folder> (--out <folder> | --check <folder> | --draw <folder>)\n", stderr);
    return 2;
  }
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(recipes))
    if (e.path().extension() == ".txt") files.push_back(e.path());
  std::sort(files.begin(), files.end());

  std::vector<std::string> errors;
  std::vector<mapgen::Track> tracks;
  for (const auto& f : files) {
    mapgen::Track t;
    if (mapgen::expandRecipe(f, t, errors)) tracks.push_back(std::move(t));
  }
  std::sort(tracks.begin(), tracks.end(), [](const auto& a, const auto& b) { return a.mapId < b.mapId; });
  for (size_t i = 0; i < tracks.size(); ++i)
    if (i > 0 && tracks[i].mapId == tracks[i - 1].mapId)
      errors.push_back("map " + std::to_string(tracks[i].mapId) + " has two recipes");
  for (const auto& e : errors) std::fprintf(stderr, "mapgen: %s\n", e.c_str());
  if (!errors.empty()) return 1;

  const std::string maps = mapgen::gridsJson(tracks);
  // One entry a line, so a change to one shape shows as one changed line.
  std::string shapes = "{\n";
  const auto table = mapgen::shapeTable();
  size_t left = table.size();
  for (const auto& [name, fixtures] : table.items())
    shapes += nlohmann::ordered_json(name).dump() + ": " + fixtures.dump() + (--left ? ",\n" : "\n");
  shapes += "}\n";
  int status = 0;
  if (!out.empty()) {
    if (!writeAll(out / "maps.json", maps) || !writeAll(out / "map_elements.json", shapes)) {
      std::fprintf(stderr, "mapgen: cannot write into %s\n", out.string().c_str());
      return 1;
    }
  }
  if (!check.empty()) {
    for (auto [name, text] : {std::pair<std::string, const std::string*>{"maps.json", &maps},
                              {"map_elements.json", &shapes}}) {
      if (readAll(check / name) != *text) {
        std::fprintf(stderr, "mapgen: %s differs from what the sources give; run mapgen --out\n",
                     (check / name).string().c_str());
        status = 1;
      }
    }
  }
  if (!draw.empty()) {
    for (const auto& t : tracks) {
      char file[32];
      std::snprintf(file, sizeof file, "map%02d.png", t.mapId);
      std::string error;
      if (!mapgen::drawTrack(t, (draw / file).string(), error)) {
        std::fprintf(stderr, "mapgen: %s\n", error.c_str());
        status = 1;
      }
    }
  }
  std::printf("mapgen: %zu tracks\n", tracks.size());
  return status;
}
