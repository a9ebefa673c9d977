// Checks over the shipped track data: every grid's form, where the racers stand and run, and
// that every element the grids can make has a shape and an image.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/system/system.h"
#include "race/map_backgrounds.h"
#include "race/map_element_names.h"
#include "race/map_elements.h"
#include "race/maps.h"
#include "track_geometry.h"

using namespace game;
using namespace twtest;

namespace {

// Loads the shipped maps and element shapes once through data(), lays a Track over a map and
// follows its running surface in 10 px samples, so that the tests judge the ground a racer meets.
// walk gathers faults, surface samples and jumps in a Walk and stops at the first fault, so the
// surface is complete only while faults is empty; tests that measure it assert this first. Columns
// and rows count from 1, with centres at multiples of 80 and 50 px, y grows downward, and the grid
// vectors are indexed one lower.
struct Walk {
  std::vector<std::string> faults;
  std::vector<std::pair<double, double>> surface;  // x, y every 10 px
  std::vector<std::pair<double, double>> steps;    // x, rise of every rise a racer must jump (jelly exits aside)
};

// Follows the running surface from the start to the end of the track, as a racer that jumps one
// row and bounces out of jelly would.
Walk walk(const Track& t, double startY) {
  Walk w;
  auto start = t.surfaceBelow(336, startY);
  if (!start) {
    w.faults.push_back("no ground under the start");
    return w;
  }
  double y = start->first;
  bool jelly = start->second;
  for (double x = 300; x <= 80.0 * t.columns; x += 10) {
    // A row is 50 px, so a probe 51 px above the last surface finds ground up to one row higher.
    // From y 400 the probe is 349: a step at 350 lies below it, while ground that starts at 340
    // already contains it.
    double probe = y - 51;
    double cur;
    bool curJelly = false, bounced = false;
    if (t.inside(x, probe)) {
      // The probe is inside solid ground, so the rise is more than a row. Climb to its top pixel
      // by pixel; the limit of -100 ends the climb if the ground reaches past the top of the map.
      double top = probe;
      while (t.inside(x, top) && top > -100) top -= 1;
      if (!jelly) {
        w.faults.push_back("a rise of " + std::to_string(int(y - top)) + " px at x " + std::to_string(int(x)));
        return w;
      }
      cur = top;
      bounced = true;  // out of a jelly pit: no jump needed
    } else {
      auto s = t.surfaceBelow(x, probe);
      if (!s) {
        w.faults.push_back("a bottomless drop at x " + std::to_string(int(x)));
        return w;
      }
      cur = s->first;
      curJelly = s->second;
    }
    // A rise of up to 8 px between samples counts as slope, not as a jump: 50 px over one 80 px
    // column is 6.25 px per sample.
    if (y - cur > 8 && !bounced) w.steps.push_back({x, y - cur});
    for (double k = 5; k <= 100; k += 5)
      if (t.inside(x, cur - k)) {
        w.faults.push_back("less than two rows of headroom at x " + std::to_string(int(x)));
        return w;
      }
    y = cur;
    jelly = curJelly;
    w.surface.push_back({x, y});
  }
  return w;
}

// Gives the height of the sample nearest to x, or 1e9 without samples. The strict comparison keeps
// the left one on a tie: x 10915 takes the sample at 10910, not 10920.
double surfaceAt(const Walk& w, double x) {
  double best = 1e9, bestDx = 1e9;
  for (auto [sx, sy] : w.surface)
    if (std::abs(sx - x) < bestDx) bestDx = std::abs(sx - x), best = sy;
  return best;
}

// console must stay the first member: members are built in order, and the callbacks can write to
// it while maps and shapes are built. They hold this, so the object must keep its address.
struct Shipped {
  std::vector<std::string> console;
  Maps maps{shipped("maps.json"), [this](const std::string& l) { console.push_back(l); }};
  ShapeTable shapes = MapElements(shipped("map_elements.json"), [this](const std::string& l) {
                        console.push_back(l);
                      }).physicsData();
};

Shipped& data() {
  static Shipped s;
  return s;
}

}  // namespace

TEST(TrackData, EveryGridHasItsForm) {
  std::ifstream in(shipped("maps.json"));
  nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
  ASSERT_TRUE(doc.is_object());
  EXPECT_EQ(doc.size(), 38u);
  for (int id = 1; id <= 38; ++id) {
    // Asserted before the lookup, because operator[] on a non-const object adds a null entry for a
    // missing key. Together with the size of 38 it rules out other keys.
    ASSERT_TRUE(doc.contains(std::to_string(id))) << id;
    const auto& rows = doc[std::to_string(id)];
    ASSERT_TRUE(rows.is_array() && !rows.empty() && rows[0].is_array()) << id;
    size_t columns = rows[0].size();
    for (const auto& row : rows) {
      ASSERT_TRUE(row.is_array() && row.size() >= columns) << id;
      for (const auto& cell : row) {
        // The type is tested before get<int>, which would throw on text. A cell is one code or a
        // list of codes, and an empty list passes.
        auto ok = [](const nlohmann::json& v) { return v.is_number_integer() && v.get<int>() >= 1 && v.get<int>() <= 317; };
        if (cell.is_array()) {
          for (const auto& e : cell) EXPECT_TRUE(ok(e)) << id << ": " << e;
        } else {
          EXPECT_TRUE(ok(cell)) << id << ": " << cell;
        }
      }
    }
  }
  // The message is built only on failure, so front() is not called on an empty console.
  EXPECT_TRUE(data().console.empty()) << data().console.front();
}

TEST(TrackData, EveryFinalNameHasAConvexShapeAndEveryThemeAnImage) {
  const ShapeTable& shapes = data().shapes;
  auto names = finalElementNames();
  EXPECT_EQ(shapes.size(), names.size());
  eng::Assets assets = eng::Assets::defaults();
  for (const auto& name : names) {
    const auto* f = shapes.fixtures(name);
    ASSERT_NE(f, nullptr) << name;
    for (const auto& fixture : *f) {
      EXPECT_LE(fixture.verticesPx.size(), 8u) << name;
      EXPECT_EQ(fixture.filter, (eng::CollisionFilter{2, 21})) << name;
    }
    // A twin is the exact mirror of its element.
    std::string_view base = unmirrored(name);
    if (base != name) {
      const auto* b = shapes.fixtures(base);
      ASSERT_NE(b, nullptr) << name;
      ASSERT_EQ(b->size(), f->size()) << name;
      for (size_t i = 0; i < f->size(); ++i) {
        const auto& mine = (*f)[i].verticesPx;
        const auto& theirs = (*b)[i].verticesPx;
        ASSERT_EQ(mine.size(), theirs.size()) << name;
        for (const auto& v : mine) {
          // Vertices are matched by value, so a twin may list them in another order. A vertex at
          // (40, 25) needs one at exactly (-40, 25) in the element.
          bool found = std::any_of(theirs.begin(), theirs.end(), [&](eng::Vec2 u) { return u.x == -v.x && u.y == v.y; });
          EXPECT_TRUE(found) << name;
        }
      }
    }
    for (const char* theme : {"forest", "candy", "beach", "fall", "snow"})
      EXPECT_TRUE(assets.resolve("images/map/element/" + std::string(theme) + "/" + std::string(base) + ".png"))
          << theme << " " << name;
  }
  // The ground tiles exactly as the track's rules give them.
  EXPECT_EQ(shapes.get("1C1-1")->front().shape, (std::vector<double>{40, 25, -39, 25, 40, 12}));
  // The numbers are x, y pairs around the tile's centre: the top edge goes from -12 on the left to
  // -25 on the right, a rise of 13 px.
  EXPECT_EQ(shapes.get("1C1-4")->front().shape, (std::vector<double>{40, 25, -40, 25, -40, -12, 40, -25}));
  for (const char* full : {"1Av1", "1Av4", "1B", "1C2-1", "1C2-2"}) EXPECT_TRUE(isFullTile(*shapes.fixtures(full))) << full;
  EXPECT_TRUE(assets.resolve("images/map/element/forest/crate.png"));
}

TEST(TrackData, RacersStartOnGroundRunWithHeadroomAndNeverFallForEver) {
  for (int id = 1; id <= 38; ++id) {
    const MapGrid& g = data().maps.grid(id);
    Track t(g, data().shapes);
    const double startY = MapBackgrounds::layout(id).startY;
    for (int i = 1; i <= 4; ++i) {
      double x = 296 + 40 * i;
      auto ground = t.surfaceBelow(x, startY);
      ASSERT_TRUE(ground) << id;
      EXPECT_NEAR(ground->first, startY + 18, 2) << "map " << id << ": the racers stand on the ground";
      // The ground may lie 2 px higher than startY + 18, so the free space is tested down to
      // startY + 16 and no further.
      for (double dy = -18; dy <= 16; dy += 2) EXPECT_FALSE(t.inside(x, startY + dy)) << id;
    }
    Walk w = walk(t, startY);
    EXPECT_TRUE(w.faults.empty()) << "map " << id << ": " << w.faults.front();
    for (auto [x, rise] : w.steps) EXPECT_LE(rise, 51) << "map " << id << " x " << x;
    for (int c = 1; c <= t.columns; ++c) EXPECT_TRUE(t.surfaceBelow(80.0 * c, -1000)) << "map " << id << " column " << c;
  }
}

TEST(TrackData, TheGoalColumnAndAFlatRunOut) {
  for (int id = 1; id <= 38; ++id) {
    const MapGrid& g = data().maps.grid(id);
    Track t(g, data().shapes);
    Walk w = walk(t, MapBackgrounds::layout(id).startY);
    ASSERT_TRUE(w.faults.empty()) << id;
    const int C = g.columns();
    // For 150 columns the goal column's centre is 80 * 136 = 10880 and goalX is 10915, so the flat
    // part is tested from the sample at 10760 to the end.
    const double goalX = 80.0 * (C - 14) + 35;
    const double level = surfaceAt(w, goalX);
    for (auto [x, y] : w.surface)
      if (x >= goalX - 160) {
        EXPECT_EQ(y, level) << "map " << id << ": the run-out is flat at x " << x;
      }
    bool goal = false;
    for (const auto& row : g.rows)
      for (int code : row[static_cast<size_t>(C - 15)]) goal = goal || code == kGoalElementCode;
    EXPECT_TRUE(goal) << "map " << id << ": the goal stands on column C - 14";
    for (const auto& row : g.rows)
      for (int c = C - 16; c < C; ++c)
        for (int code : row[static_cast<size_t>(c)]) EXPECT_NE(code, kPowerUpElementCode) << id;
    // Map 38, the tutorial, is exempt. The limits come to 12000 px in 40 s and 26400 px in 90 s,
    // both near 300 px per second.
    if (id <= 37) {
      EXPECT_GE(C, 150) << "map " << id << " is too short for a 40 s race";
      EXPECT_LE(C, 330) << "map " << id << " is too long for a 90 s race";
    }
  }
}

TEST(TrackData, DecorationsStandOnFullTilesAndBoxesLieOnTheWay) {
  for (int id = 1; id <= 38; ++id) {
    const MapGrid& g = data().maps.grid(id);
    Track t(g, data().shapes);
    Walk w = walk(t, MapBackgrounds::layout(id).startY);
    ASSERT_TRUE(w.faults.empty()) << id;
    int boxes = 0;
    for (int r = 1; r <= g.rowCount(); ++r)
      for (int c = 1; c <= g.columns(); ++c)
        for (int code : g.rows[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)]) {
          if (code == kPowerUpElementCode) {
            ++boxes;
            double surface = surfaceAt(w, 80.0 * c);
            // The box's centre must lie less than 60 px above the surface. With the surface at
            // 400, row 7 at 350 passes, while row 6 at 300 and row 8 at 400 fail.
            EXPECT_TRUE(50.0 * r < surface && 50.0 * r > surface - 60) << "map " << id << ": box at column " << c;
            continue;
          }
          std::string name = shapeName(code);
          if (code == kEmptyElementCode || !isDecoration(name)) continue;
          for (const auto& f : *data().shapes.fixtures(name)) {
            double cx = 0, cy = 0;
            for (auto v : f.verticesPx) cx += v.x / f.verticesPx.size(), cy += v.y / f.verticesPx.size();
            // The mean of the vertices picks the cell the shape lies in, which can differ from the
            // cell that lists it: a mean y of 48 gives 0.96, so one row down.
            int rr = r + static_cast<int>(std::lround(cy / 50)), cc = c + static_cast<int>(std::lround(cx / 80));
            bool full = false;
            if (rr >= 1 && rr <= g.rowCount())
              for (int below : g.rows[static_cast<size_t>(rr - 1)][static_cast<size_t>(cc - 1)])
                full = full || (below != 1 && below != kPowerUpElementCode && !isDecoration(shapeName(below)) &&
                                data().shapes.fixtures(shapeName(below)) &&
                                isFullTile(*data().shapes.fixtures(shapeName(below))));
            EXPECT_TRUE(full) << "map " << id << ": " << name << " at row " << r << " column " << c;
            for (auto v : f.verticesPx) {
              // All corners must be strictly within the 80 by 50 px cell, so the shape cannot
              // stick out of the full tile.
              EXPECT_LT(std::abs(80.0 * c + v.x - 80.0 * cc), 40) << id << " " << name;
              EXPECT_LT(std::abs(50.0 * r + v.y - 50.0 * rr), 25) << id << " " << name;
            }
          }
        }
    EXPECT_GE(boxes, id == 38 ? 1 : 4) << "map " << id;
  }
}

TEST(TrackData, TheTutorialMapFitsItsHints) {
  const MapGrid& g = data().maps.grid(38);
  Track t(g, data().shapes);
  Walk w = walk(t, MapBackgrounds::layout(38).startY);
  ASSERT_TRUE(w.faults.empty());
  bool firstStep = false, secondStep = false;
  for (auto [x, rise] : w.steps) {
    EXPECT_GT(x, 800) << "no jump may be needed before the first jump hint";
    firstStep = firstStep || (x > 800 && x <= 900 && rise > 30);
    secondStep = secondStep || (x > 2290 && x <= 2400 && rise > 30);
  }
  EXPECT_TRUE(firstStep) << "a one-row step right after the first jump hint";
  EXPECT_TRUE(secondStep) << "a one-row step right after the second jump hint";
  // Columns 44 and 45 fit: their centres at 3520 and 3600 are past 3500 and, with 13 added, still
  // short of 3650. Column 46 at 3680 is too far.
  bool box = false;
  for (int r = 1; r <= g.rowCount(); ++r)
    for (int c = 1; c <= g.columns(); ++c)
      for (int code : g.rows[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)])
        box = box || (code == kPowerUpElementCode && 80.0 * c > 3500 && 80.0 * c + 13 < 3650);
  EXPECT_TRUE(box) << "a box between the power-up reveal and the power-up hint";
  // The goal must lie past x 4300, where the tutorial's end starts to be timed: 68 columns give
  // 4355, 67 give 4275.
  EXPECT_GT(80.0 * (g.columns() - 14) + 35, 4300);
}
