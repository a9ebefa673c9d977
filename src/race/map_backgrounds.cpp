/*
 * Holds the fixed scenery plan of each map and draws it into the scene's layers. Short lists of
 * images are kept under a letter, a table row per map picks a letter, sky, clouds and start
 * height, and both are joined into full layouts at first use. A track's size has to be set before
 * its scenery is generated; generating also works out goal x and start y, which the getters and
 * the map-name label then rely on. Heights are counted in rows up from the track's bottom edge, so
 * one plan fits grids of different heights.
 */
#include "race/map_backgrounds.h"

#include <array>
#include <map>

#include "engine/engine.h"
#include "race/map_info.h"

namespace game {

namespace {

constexpr const char* kFolder = "images/map/background/";

// A row of mountains: one file, one size, the x and k of each image, one d.
std::vector<BackImage> mountains(const std::string& file, std::vector<double> xs, std::vector<double> ks,
                                 double d = 0) {
  // The loop runs over xs, so ks must hold at least as many values.
  std::vector<BackImage> out;
  for (size_t i = 0; i < xs.size(); ++i) out.push_back({file, 1050, 375, xs[i], ks[i], d});
  return out;
}

// Candy backgrounds: "bakgrunn" + n; sets F to J draw their first image larger.
std::vector<BackImage> candy(std::vector<int> ns, std::vector<double> xs, std::vector<double> ks, bool bigFirst,
                             double w = 1050, double h = 375) {
  // The count comes from ns; xs and ks must be at least as long.
  std::vector<BackImage> out;
  for (size_t i = 0; i < ns.size(); ++i) {
    // Only the first image can take the larger 1090 by 426 size, and it then ignores w and h.
    bool big = bigFirst && i == 0;
    out.push_back({"candy/bakgrunn" + std::to_string(ns[i]) + ".png", big ? 1090 : w, big ? 426 : h, xs[i], ks[i], 0});
  }
  return out;
}

const std::map<char, std::vector<BackImage>>& backSets() {
  static const std::map<char, std::vector<BackImage>> sets = [] {
    const std::string forest = "forest/bkg_mountains.png", beach = "beach/bkg_mountains.png",
                      fall = "fall/bkg_mountains.png", snow = "snow/bkg_mountains.png";
    // Steps of 980 px under images 1050 px wide make neighbours overlap by 70 px, so no gap shows.
    // Six images starting at 0 reach x = 5950.
    const std::vector<double> six{0, 980, 1960, 2940, 3920, 4900}, four45{-45, 935, 1915, 2895},
        five45{-45, 935, 1915, 2895, 3875};
    std::map<char, std::vector<BackImage>> s;
    s['A'] = mountains(forest, six, {8, 7, 6, 6, 7, 8});
    s['B'] = mountains(forest, six, {9, 9, 9, 8, 9, 9});
    s['C'] = mountains(forest, {-490, 1080, 2940, 3920, 4900}, {9, 5, 5, 6, 7});
    s['D'] = mountains(forest, six, {9, 8, 9, 9, 9, 9});
    // This set passes its own image size, 818 by 320, and k may be a fraction: 15.5 is fifteen and
    // a half rows.
    s['E'] = candy({2, 2, 1, 1, 2, 1, 2, 1}, {-150, 400, 1200, 1700, 2060, 3500, 4000, 4800},
                   {19, 17, 18, 15.5, 16, 15.5, 17, 17}, false, 818, 320);
    s['F'] = candy({1, 2, 1, 2}, {-100, 980, 1960, 2940}, {9, 9, 8, 9}, true);
    s['G'] = candy({1, 2, 1, 2, 1, 2}, {90, 980, 1960, 2940, 3920, 4900}, {9, 8, 9, 8, 8, 9}, true);
    s['H'] = candy({1, 2}, {290, 980}, {7, 8}, false);
    s['I'] = candy({1, 2, 1, 2}, {-100, 980, 1960, 2940}, {16, 16, 15, 16}, true);
    s['J'] = candy({1, 2, 1, 2}, {-100, 980, 1960, 2940}, {22, 22, 21, 22}, true);
    s['K'] = mountains(forest, six, {7, 7, 7, 7, 7, 7});
    s['L'] = mountains(beach, {-400, 600, 1600, 2600}, {8, 8, 8, 8});
    s['M'] = mountains(beach, four45, {15, 15, 15, 15}, 10);
    s['N'] = mountains(beach, {-300, 700, 1700, 2700, 3700, 4700, 5700}, {8, 8, 8, 8, 8, 8, 8}, 10);
    s['O'] = mountains(beach, four45, {8, 8, 8, 8}, 10);
    s['P'] = mountains(beach, five45, {13, 13, 13, 13, 13}, 10);
    s['Q'] = mountains(beach, five45, {8, 8, 8, 8, 8}, 10);
    s['R'] = mountains(fall, five45, {8, 8, 8, 8, 8}, 10);
    s['S'] = mountains(fall, six, {9, 9, 9, 8, 9, 9});
    s['T'] = mountains(snow, six, {9, 9, 9, 8, 9, 9});
    s['U'] = mountains(snow, six, {9, 8, 9, 9, 9, 9});
    return s;
  }();
  return sets;
}

// Plain pointers and numbers keep the table constexpr; the letter in set must be a key of
// backSets.
struct Row {
  char set;
  const char* sky;
  const char* clouds;
  double kc;
  int perCloud;
  double startY;
};

// By map id, 1 to 38.
constexpr std::array<Row, 38> kLayouts{{
    {'A', "forest/bkg_sundown.png", "forest", 15, 10, 357}, {'B', "forest/bkg_sunup.png", "forest", 15, 10, 507},
    {'A', "forest/bkg_day.png", "forest", 15, 10, 507},     {'C', "forest/bkg_day.png", "forest", 15, 10, 257},
    {'A', "forest/bkg_sundown.png", "forest", 15, 10, 257}, {'D', "forest/bkg_sunup.png", "forest", 15, 10, 257},
    {'E', "forest/bkg_day.png", "candy", 25, 10, 357},      {'F', "forest/bkg_sundown.png", "candy", 15, 10, 357},
    {'G', "forest/bkg_day.png", "candy", 15, 10, 507},      {'H', "forest/bkg_sunup.png", "candy", 15, 10, 807},
    {'I', "forest/bkg_sundown.png", "candy", 15, 10, 357},  {'J', "forest/bkg_sundown.png", "candy", 15, 10, 357},
    {'D', "forest/bkg_sunup.png", "forest", 15, 10, 507},   {'D', "forest/bkg_sunup.png", "forest", 15, 10, 357},
    {'D', "forest/bkg_sunup.png", "forest", 15, 10, 507},   {'K', "forest/bkg_day.png", "forest", 15, 10, 657},
    {'A', "forest/bkg_day.png", "forest", 15, 10, 357},     {'A', "forest/bkg_day.png", "forest", 15, 10, 357},
    {'A', "forest/bkg_day.png", "forest", 15, 10, 407},     {'L', "beach/bkg_sundown.png", "forest", 15, 20, 407},
    {'M', "beach/bkg_day.png", "forest", 15, 10, 957},      {'N', "beach/bkg_sundown.png", "forest", 15, 10, 457},
    {'O', "beach/bkg_sunup.png", "forest", 15, 10, 357},    {'P', "beach/bkg_sunup.png", "forest", 15, 10, 157},
    {'Q', "beach/bkg_day.png", "forest", 15, 10, 357},      {'R', "fall/bkg_sunup.png", "forest", 15, 10, 357},
    {'R', "fall/bkg_day.png", "forest", 15, 10, 357},       {'R', "fall/bkg_day.png", "forest", 15, 10, 357},
    {'R', "fall/bkg_sunup.png", "forest", 15, 10, 357},     {'S', "fall/bkg_sunup.png", "forest", 15, 10, 507},
    {'S', "beach/bkg_sundown.png", "forest", 15, 10, 457},  {'T', "snow/bkg_sundown.png", "forest", 15, 10, 357},
    {'T', "snow/bkg_sunup.png", "forest", 15, 10, 507},     {'T', "snow/bkg_day.png", "forest", 15, 10, 507},
    {'T', "forest/bkg_sunup.png", "forest", 15, 10, 507},   {'T', "forest/bkg_day.png", "forest", 15, 10, 357},
    {'U', "snow/bkg_sunup.png", "forest", 15, 10, 257},     {'D', "forest/bkg_sunup.png", "forest", 15, 10, 257},
}};

std::vector<SceneryLayout> buildLayouts() {
  std::vector<SceneryLayout> out;
  // Maps may share a letter, as 1, 3 and 5 do with A; each layout gets its own copy of the images.
  // A letter without a set makes at() throw.
  for (const Row& r : kLayouts)
    out.push_back(SceneryLayout{backSets().at(r.set), r.sky, r.clouds, r.kc, r.perCloud, r.startY});
  return out;
}

void placeBottomLeft(eng::DisplayObject& o, double x, double y) {
  // Anchor (0, 1) makes the given point the image's bottom-left corner, since y grows downwards.
  o.anchorX = 0;
  o.anchorY = 1;
  o.x = x;
  o.y = y;
}

}  // namespace

const SceneryLayout& MapBackgrounds::layout(int mapId) {
  // Built once and not changed afterwards, so the returned reference stays valid between calls.
  static const std::vector<SceneryLayout> layouts = buildLayouts();
  if (mapId < 1 || mapId > static_cast<int>(layouts.size())) mapId = 1;
  return layouts[static_cast<size_t>(mapId - 1)];
}

MapBackgrounds::MapBackgrounds(eng::Engine& engine, const MapInfo& mapInfo, std::string font)
    : engine_(engine), mapInfo_(mapInfo), font_(std::move(font)) {}

// Only stores the values; nothing is drawn or recomputed until generateBackgrounds runs.
void MapBackgrounds::setVariables(int mapId, double tileWidth, double tileHeight, int columns, int rows) {
  mapId_ = mapId;
  tileWidth_ = tileWidth;
  tileHeight_ = tileHeight;
  columns_ = columns;
  rows_ = rows;
}

void MapBackgrounds::generateBackgrounds(eng::Group& gameLayer, eng::Group& nearLayer, eng::Group& mountainLayer,
                                         eng::Group& cloudLayer, eng::Group& skyLayer) {
  eng::Stage& stage = engine_.stage();
  eng::Random& random = engine_.runtime().cosmetic();
  const SceneryLayout& l = layout(mapId_);
  // Starts the clouds from the left edge again; otherwise a second track would carry on where the
  // last one ended.
  cloudCursor_ = 0;
  for (const BackImage& b : l.backImages) {
    auto image = stage.newImage(&mountainLayer, kFolder + b.file, b.width, b.height);
    // With 50 px tiles, 12 rows, k = 8 and d = 0, the bottom edge is at 50 * (12 - 8) = 200; d =
    // 10 would lower it to 210.
    placeBottomLeft(*image, b.x, tileHeight_ * (rows_ - b.k) + b.d);
  }
  // Whole-number division drops the remainder: 125 columns at 10 per cloud give 12 clouds, and
  // fewer than 10 columns give none. The test avoids a division by zero.
  const int clouds = l.columnsPerCloud > 0 ? columns_ / l.columnsPerCloud : 0;
  for (int i = 0; i < clouds; ++i) {
    // With 20 rows and cloud row 15 this is 250, moved up or down by at most 80.
    double y = tileHeight_ * (rows_ - l.cloudRow) + static_cast<double>(random.between(-80, 80));
    // With 80 px tiles each cloud starts 20 to 180 px right of the one before. That is less than
    // the 200 px cloud width, so neighbours overlap in x, and the scatter need not reach the end
    // of a long track.
    double x = cloudCursor_ + 20 + static_cast<double>(random.between(0, static_cast<int64_t>(2 * tileWidth_)));
    cloudCursor_ = x;
    std::string file = std::string(kFolder) + l.cloudFolder + "/cloud" + std::to_string(random.between(1, 6)) + ".png";
    placeBottomLeft(*stage.newImage(&cloudLayer, file, 200, 100), x, y);
  }
  // 100 columns of 80 px give 80 * 86 + 35 = 6915. The 14 matches kRunOutColumns in Map, so the
  // two must change together.
  goalX_ = tileWidth_ * (columns_ - 14) + 35;
  startY_ = l.startY;
  // The sky covers y 0 to 360 whatever the track's size.
  placeBottomLeft(*stage.newImage(&skyLayer, kFolder + l.sky, 480, 360), 0, 360);
}

void MapBackgrounds::insertMapName(eng::Group& layer, double x) {
  // The y uses the start height of the last generated scenery: 357 puts the label at 432. The text
  // is made at 80 and shown at half scale.
  auto label = engine_.stage().newText(&layer, mapInfo_.getMapName(mapId_), x + 90, startY_ + 75, font_, 80);
  label->color = eng::Color{1, 1, 1, 1};
  label->xScale = label->yScale = 0.5;
  label->name = "mapName";
}

}  // namespace game
