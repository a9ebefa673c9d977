/*
 * Draws race-track pictures: one PNG for each element and theme from the polygons of a JSON shape
 * table, and three kinds of scenery on a canvas the caller owns. drawElementImages walks the names
 * and themes; drawElement then draws either a freehand decoration or the element's fixtures,
 * choosing fill, top band and surface mark from the name and its surface, and saves the result.
 * Names are sorted by their prefixes, so the order of the prefix tests matters. The entry points
 * share only constants.
 */
#include "track_art.h"

#include <cmath>
#include <fstream>
#include <map>

#include <nlohmann/json.hpp>

#include "race/map_element_names.h"

namespace artgen {

namespace fs = std::filesystem;

namespace {

struct Theme {
  const char* name;
  Rgba ground, top, leaf, accent;
};

// The name is also the output folder under images/map/element, and a further row adds one more
// image for each element.
const Theme kThemes[] = {
    {"forest", {120, 85, 55, 255}, {80, 170, 60, 255}, {60, 150, 60, 255}, {200, 60, 60, 255}},
    {"candy", {190, 110, 140, 255}, {250, 225, 240, 255}, {240, 120, 190, 255}, {120, 200, 240, 255}},
    {"beach", {215, 185, 125, 255}, {245, 228, 175, 255}, {90, 170, 80, 255}, {240, 150, 60, 255}},
    {"fall", {105, 72, 48, 255}, {215, 125, 40, 255}, {200, 90, 30, 255}, {230, 190, 50, 255}},
    {"snow", {115, 125, 150, 255}, {240, 245, 252, 255}, {60, 120, 90, 255}, {160, 200, 240, 255}},
};

// substr cuts p.size() down to what s has, so a name shorter than the prefix compares unequal.
bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

const double kPi = 3.14159265358979;

// A polygon of the table (element px around the centre) as an inside test in image pixels.
Inside fixtureInside(const std::vector<double>& shape, double scale, double cx, double cy) {
  std::vector<std::pair<double, double>> pts;
  // The list holds x and y in turn, and a leftover odd number is ignored. With scale 2 and centre
  // (80, 50), the point (-40, -25) lands on (0, 0).
  for (size_t i = 0; i + 1 < shape.size(); i += 2) pts.emplace_back(cx + shape[i] * scale, cy + shape[i + 1] * scale);
  return polygon(pts);
}

void drawDecoration(Canvas& c, std::string_view name, const Theme& t) {
  const int w = c.width(), h = c.height();
  const Rect all{0, 0, w, h};
  const Rgba leafEdge = shade(t.leaf, 0.5), trunk{110, 75, 45, 255};
  if (name == "Goal") {
    // Two posts and a chequered banner between them.
    c.shape(all, box(w * 0.1, h * 0.05, w * 0.16, h), Rgba{240, 240, 240, 255}, Rgba{60, 60, 60, 255});
    c.shape(all, box(w * 0.84, h * 0.05, w * 0.9, h), Rgba{240, 240, 240, 255}, Rgba{60, 60, 60, 255});
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 10; ++x) {
        Rgba sq = (x + y) % 2 ? Rgba{20, 20, 20, 255} : Rgba{250, 250, 250, 255};
        // The extra pixel closes the gaps that rounding down would leave: at w = 160 the first
        // columns start at 25, 36 and 47 and are 11 wide.
        c.fill({static_cast<int>(w * 0.16 + x * w * 0.068), static_cast<int>(h * 0.08 + y * h * 0.1),
                static_cast<int>(w * 0.068) + 1, static_cast<int>(h * 0.1) + 1},
               sq);
      }
    return;
  }
  if (startsWith(name, "busk")) {
    c.shape(all, unite({ellipse(w * 0.3, h * 0.78, w * 0.22, h * 0.24), ellipse(w * 0.55, h * 0.7, w * 0.26, h * 0.32),
                        ellipse(w * 0.75, h * 0.8, w * 0.2, h * 0.2)}),
            t.leaf, leafEdge);
    c.paint(all, ellipse(w * 0.5, h * 0.6, w * 0.04, h * 0.06), t.accent);
    return;
  }
  if (startsWith(name, "veg")) {
    std::vector<Inside> blades;
    for (int i = 0; i < 7; ++i) {
      // The tips take three heights in turn, 0.35, 0.43 and 0.51 of the image from the top.
      double x = w * (0.15 + 0.11 * i), top = h * (0.35 + 0.08 * (i % 3));
      blades.push_back(polygon({{x - w * 0.04, h - 0.5}, {x, top}, {x + w * 0.04, h - 0.5}}));
    }
    c.shape(all, unite(blades), shade(t.leaf, 1.15), leafEdge);
    return;
  }
  // Trees: a trunk standing on the bottom edge (the big trees: on the row three quarters down)
  // and a round crown.
  const bool big = startsWith(name, "tre") && !startsWith(name, "tree");
  // On a 200 px canvas a big tree thus stands at row 150, and its crown scales with that height.
  const double base = big ? h * 0.75 : h;
  c.shape(all, box(w * 0.45, base * 0.45, w * 0.55, base), trunk, shade(trunk, 0.5));
  c.shape(all, unite({ellipse(w * 0.5, base * 0.32, w * 0.26, base * 0.3), ellipse(w * 0.36, base * 0.45, w * 0.16, base * 0.18),
                      ellipse(w * 0.64, base * 0.45, w * 0.16, base * 0.18)}),
          t.leaf, leafEdge);
}

// The mark of a surface flag over the filled shape.
void drawMark(Canvas& c, game::ElementSurface surface, const Inside& inside) {
  const int w = c.width(), h = c.height();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (!inside(x + 0.5, y + 0.5)) continue;
      bool on = false;
      Rgba col{255, 255, 255, 170};
      switch (surface) {
        case game::ElementSurface::Bounce: {  // dots
          // One dot of radius 4 in the middle of each 20 px tile.
          double dx = std::fmod(x, 20.0) - 10, dy = std::fmod(y, 20.0) - 10;
          on = dx * dx + dy * dy < 16;
          break;
        }
        case game::ElementSurface::Boost:  // diagonal streaks
          on = (x + y) % 24 < 3;
          break;
        case game::ElementSurface::Boost2: {  // chevrons pointing right
          int yy = std::abs(y % 30 - 15);
          on = ((x - yy) % 28 + 28) % 28 < 4;
          break;
        }
        case game::ElementSurface::Slow: {  // dark blobs
          // y / 18 is a whole-number division: each band of 18 rows shifts its blobs 9 px further
          // than the band above, so they don't line up in columns.
          double dx = std::fmod(x + (y / 18) * 9, 26.0) - 13, dy = std::fmod(y, 18.0) - 9;
          on = dx * dx / 36 + dy * dy / 16 < 1;
          col = Rgba{60, 35, 15, 200};
          break;
        }
        case game::ElementSurface::None: break;
      }
      if (on) c.blend(x, y, col);
    }
}

Rgba fillOf(std::string_view name, game::ElementSurface surface, const Theme& t) {
  switch (surface) {
    case game::ElementSurface::Bounce: return {235, 90, 200, 255};
    case game::ElementSurface::Boost: return {150, 215, 250, 255};
    case game::ElementSurface::Boost2: return {60, 110, 230, 255};
    case game::ElementSurface::Slow: return {115, 75, 40, 255};
    case game::ElementSurface::None: break;
  }
  // The surface colour has already won above. "0stotte" must be tested before the plain "0" below,
  // which would give it the ground colour.
  if (startsWith(name, "Br_") || startsWith(name, "stotte") || startsWith(name, "0stotte")) return {165, 115, 60, 255};
  if (startsWith(name, "stone") || startsWith(name, "candyStone") || startsWith(name, "Stup")) return shade(t.ground, 1.3);
  if (startsWith(name, "3")) return shade(t.ground, 0.85);
  if (startsWith(name, "0")) return shade(t.ground, 0.75);
  return t.ground;
}

// The fills the track builder puts under a slope or a rise: ground to the top, since the grass
// runs along the slope above them.
bool underSlope(std::string_view name) {
  return startsWith(name, "1C2-") || startsWith(name, "1D2-") || startsWith(name, "3C") || startsWith(name, "3D2-") ||
         startsWith(name, "3G2-");
}

bool hasTop(std::string_view name) {
  // These names also begin with 1 or 3, so without this test they would get a top band.
  if (underSlope(name)) return false;
  return startsWith(name, "1") || startsWith(name, "3") || startsWith(name, "Slide") || startsWith(name, "Jump") ||
         startsWith(name, "stone") || startsWith(name, "candyStone");
}

bool drawElement(const std::string& name, const nlohmann::json& fixtures, const Theme& t, const fs::path& out,
                 std::string& error) {
  const bool big = name.size() == 4 && startsWith(name, "tre");
  Canvas c(big ? 320 : 160, big ? 200 : 100);
  if (game::isDecoration(name)) {
    drawDecoration(c, name, t);
  } else {
    const game::ElementSurface surface = game::elementSurface(name);
    const Rgba fill = fillOf(name, surface, t), edge = shade(fill, 0.45);
    for (const auto& f : fixtures) {
      if (!f.contains("shape")) continue;
      const Inside inside = fixtureInside(f["shape"].get<std::vector<double>>(), 2.0, 80, 50);
      c.shape({0, 0, 160, 100}, inside, fill, edge);
      if (underSlope(name)) {  // no line along the top either: the slope above sits on it
        // A point counts when it is inside but the one 3 px higher isn't; painting those in the
        // fill colour covers the outline along the top.
        const Inside topRows = [inside](double x, double y) { return inside(x, y) && !inside(x, y - 3); };
        c.paint({0, 0, 160, 100}, topRows, fill);
      }
      if (surface == game::ElementSurface::None && hasTop(name)) {
        // The same test 10 px deep makes a band that follows the fixture's upper side, sloping or
        // flat.
        const Inside topBand = [inside](double x, double y) { return inside(x, y) && !inside(x, y - 10); };
        c.paint({0, 0, 160, 100}, topBand, t.top);
      }
      if (surface != game::ElementSurface::None) drawMark(c, surface, inside);
    }
  }
  return c.savePng((out / "images/map/element" / t.name / (name + ".png")).string(), error);
}

}  // namespace

// Failures are collected and the loop goes on, so one run reports them all; count is added to, not
// reset, and takes in saved images only.
bool drawElementImages(const fs::path& shapeTable, const fs::path& outRoot, int& count, std::vector<std::string>& errors) {
  std::ifstream in(shapeTable);
  // With exceptions off, a missing or malformed file gives a discarded value, which fails the
  // is_object test instead of throwing.
  nlohmann::json table = nlohmann::json::parse(in, nullptr, false);
  if (!table.is_object()) {
    errors.push_back(shapeTable.string() + ": not a shape table");
    return false;
  }
  bool ok = true;
  for (const std::string& name : game::finalElementNames()) {
    if (game::unmirrored(name) != name) continue;  // twins are drawn from their element's image
    auto it = table.find(name);
    if (it == table.end()) {
      errors.push_back(shapeTable.filename().string() + ": no shape for \"" + name + "\"");
      ok = false;
      continue;
    }
    for (const Theme& t : kThemes) {
      std::string error;
      if (drawElement(name, *it, t, outRoot, error)) {
        ++count;
      } else {
        errors.push_back(error);
        ok = false;
      }
    }
  }
  return ok;
}

// Returns whether the kind was one of its own, so on false the caller can go on to other kinds.
bool drawSceneryKind(Canvas& c, const ImageLine& img, Rgba col) {
  const int w = c.width(), h = c.height();
  if (img.kind == "sky") {
    // From the colour at the top to a pale horizon, and a sun.
    for (int y = 0; y < h; ++y) {
      // The max keeps a one-row image from dividing by zero. The factor goes from 0.85 in the top
      // row to 1.45 in the bottom one.
      const double t = static_cast<double>(y) / std::max(1, h - 1);
      c.fill({0, y, w, 1}, shade(col, 0.85 + 0.6 * t));
    }
    c.paint({0, 0, w, h}, ellipse(w * 0.78, h * 0.28, h * 0.09, h * 0.09), Rgba{255, 240, 170, 230});
    return true;
  }
  if (img.kind == "mountains") {
    // A ridge of peaks with light tops; nothing above the ridge.
    for (int x = 0; x < w; ++x) {
      const double u = static_cast<double>(x) / w;
      // Each wave makes a whole number of turns over the width (2, 5 and 11), so the left and
      // right edges meet when the image is repeated. The ridge stays between 0.24 and 0.76 of the
      // height.
      const double ridge = h * (0.5 + 0.14 * std::sin(u * 2 * kPi * 2 + 0.7) + 0.08 * std::sin(u * 2 * kPi * 5 + 1.9) +
                                0.04 * std::sin(u * 2 * kPi * 11));
      for (int y = std::max(0, static_cast<int>(ridge)); y < h; ++y)
        c.set(x, y, y < ridge + h * 0.05 ? shade(col, 1.5) : shade(col, 1.0 - 0.25 * (y - ridge) / h));
    }
    return true;
  }
  if (img.kind == "cloud") {
    // The box fills the gaps between the ellipses and gives the cloud a flat underside.
    c.shape({0, 0, w, h},
            unite({ellipse(w * 0.3, h * 0.62, w * 0.2, h * 0.26), ellipse(w * 0.5, h * 0.45, w * 0.24, h * 0.36),
                   ellipse(w * 0.7, h * 0.62, w * 0.2, h * 0.26), box(w * 0.3, h * 0.6, w * 0.7, h * 0.88)}),
            withAlpha(col, 235), withAlpha(shade(col, 0.85), 235));
    return true;
  }
  return false;
}

}  // namespace artgen
