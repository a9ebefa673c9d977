/*
 * Turns an expanded track into one picture. drawTrack picks a scale from the column count, then
 * walks the grid code by code; the name behind a code decides between a box, a round mark and the
 * polygons from shapeOf, which colourOf tints by name prefix. Positions are worked out in track
 * units, 80 a column and 50 a row with y growing downwards, and multiplied by the scale to get
 * pixels. Later painting covers earlier, so the start points and goal line come last.
 */
#include "draw.h"

#include <algorithm>
#include <cmath>

#include "canvas.h"
#include "race/map_element_names.h"
#include "shapes.h"

namespace mapgen {

namespace {

using artgen::Rgba;

bool startsWith(const std::string& s, const std::string& p) { return s.rfind(p, 0) == 0; }

// The first matching prefix wins, so narrow tests must stay above wide ones: "0stotte" has to be
// tested before the plain "0", or those pillars would take the fill colour. Mirrored names are
// reduced first and share the colour of their originals.
Rgba colourOf(std::string name) {
  name = std::string(game::unmirrored(name));
  if (startsWith(name, "gele") || name == "Jump1") return {235, 90, 200, 255};
  if (startsWith(name, "is")) return {120, 220, 250, 255};
  if (startsWith(name, "slow")) return {120, 80, 40, 255};
  if (startsWith(name, "Slide1-")) return {40, 90, 230, 255};
  if (startsWith(name, "Br_")) return {170, 120, 60, 255};
  if (startsWith(name, "stotte") || startsWith(name, "0stotte")) return {140, 110, 80, 255};
  if (startsWith(name, "1G") || startsWith(name, "3H")) return {95, 85, 110, 255};  // ceilings
  if (startsWith(name, "0")) return {110, 90, 70, 255};                              // fill
  // The fills under a slope or a rise: ground, the grass runs along the slope above them.
  if (startsWith(name, "1C2-") || startsWith(name, "1D2-") || startsWith(name, "3C") || startsWith(name, "3D2-") ||
      startsWith(name, "3G2-"))
    return {110, 90, 70, 255};
  return {90, 160, 70, 255};
}

}  // namespace

bool drawTrack(const Track& track, const std::string& file, std::string& error) {
  const int rows = static_cast<int>(track.grid.size());
  // The width comes from the first row alone and is used to index every row, so the grid must be
  // rectangular.
  const int cols = rows ? static_cast<int>(track.grid.front().size()) : 0;
  // One pixel for 5 units until the picture would pass 4000 pixels: 249 columns give 80 * 249 + 80
  // = 20000 units, exactly 4000 pixels, and longer tracks shrink further.
  const double scale = std::min(0.2, 4000.0 / std::max(1, 80 * cols + 80));
  const int w = static_cast<int>(std::ceil((80.0 * cols + 80) * scale)), h = static_cast<int>(std::ceil((50.0 * rows + 50) * scale));
  artgen::Canvas canvas(w, h);
  canvas.fill({0, 0, w, h}, Rgba{200, 225, 245, 255});
  // Grid lines every 10 columns, so distances can be read off.
  for (int c = 0; c <= cols; c += 10)
    canvas.fill({static_cast<int>((80.0 * c + 40) * scale), 0, 1, h}, Rgba{170, 195, 220, 255});
  auto px = [&](double v) { return v * scale; };
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c)
      for (int code : track.grid[static_cast<size_t>(r)][static_cast<size_t>(c)]) {
        if (code == game::kEmptyElementCode) continue;
        // The centre of the cell; shape points are offsets from it.
        const double x = 80.0 * (c + 1), y = 50.0 * (r + 1);
        std::string name(game::mapElementName(code));
        if (game::variantCount(name) > 0) name += "1";
        // Each shape is drawn in the box of its cell (and the cells around it), in that box's pixels.
        const artgen::Rect cell{static_cast<int>(px(x - 80)), static_cast<int>(px(y - 75)),
                                static_cast<int>(px(160)) + 2, static_cast<int>(px(200)) + 2};
        auto local = [&](double tx, double ty) { return std::pair{px(tx) - cell.x, px(ty) - cell.y}; };
        if (code == game::kPowerUpElementCode) {
          auto [x0, y0] = local(x - 13, y - 13);
          auto [x1, y1] = local(x + 13, y + 13);
          canvas.shape(cell, artgen::box(x0, y0, x1, y1), Rgba{250, 210, 40, 255}, Rgba{120, 90, 0, 255});
          continue;
        }
        if (game::isDecoration(name)) {
          Rgba mark = name == "Goal" ? Rgba{220, 30, 30, 255} : Rgba{30, 120, 40, 160};
          auto [cx, cy] = local(x, y + 10);
          canvas.paint(cell, artgen::ellipse(cx, cy, px(14), px(14)), mark);
          continue;
        }
        for (const Polygon& p : shapeOf(name)) {
          // Drawn in the box around the polygon alone, one pixel wider for its edge.
          double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
          for (size_t i = 0; i + 1 < p.size(); i += 2) {
            x0 = std::min(x0, px(x + p[i])), x1 = std::max(x1, px(x + p[i]));
            y0 = std::min(y0, px(y + p[i + 1])), y1 = std::max(y1, px(y + p[i + 1]));
          }
          // Canvas shapes take points relative to their rectangle, hence the subtraction of
          // around.x and around.y below.
          const artgen::Rect around{static_cast<int>(x0) - 1, static_cast<int>(y0) - 1,
                                    static_cast<int>(x1 - x0) + 3, static_cast<int>(y1 - y0) + 3};
          std::vector<std::pair<double, double>> pts;
          for (size_t i = 0; i + 1 < p.size(); i += 2)
            pts.emplace_back(px(x + p[i]) - around.x, px(y + p[i + 1]) - around.y);
          canvas.shape(around, artgen::polygon(pts), colourOf(name), Rgba{40, 50, 40, 255});
        }
      }
  // Start points and the goal line.
  const double startY = 50.0 * track.groundRow - 43;
  for (int i = 1; i <= 4; ++i) {
    const artgen::Rect dot{static_cast<int>(px(296 + 40 * i)) - 4, static_cast<int>(px(startY)) - 4, 9, 9};
    canvas.paint(dot, artgen::ellipse(px(296 + 40 * i) - dot.x, px(startY) - dot.y, 2.5, 2.5), Rgba{230, 30, 30, 255});
  }
  // The goal feature ends a track with 15 columns and puts "Goal" on the first of them. With 100
  // columns that is index 85, centred at 6880, so the line stands at 6915.
  const double goalX = 80.0 * (cols - 14) + 35;
  canvas.fill({static_cast<int>(px(goalX)), 0, 2, h}, Rgba{230, 30, 30, 255});
  return canvas.savePng(file, error);
}

}  // namespace mapgen
