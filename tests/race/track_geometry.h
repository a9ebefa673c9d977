#pragma once
// The solid geometry of a shipped track, for the checks that read where racers can stand and run.
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "race/map_element_names.h"
#include "race/map_elements.h"
#include "race/maps.h"

namespace twtest {

using namespace game;

inline std::filesystem::path shipped(const std::string& name) { return std::filesystem::path(TW_SOURCE_DIR) / "assets" / name; }

struct Piece {
  std::vector<eng::Vec2> pts;
  double minX, maxX;
  bool jelly;
};

inline bool isFullTile(const std::vector<eng::FixtureDef>& f) {
  if (f.size() != 1 || f[0].verticesPx.size() != 4) return false;
  for (auto v : f[0].verticesPx)
    if (std::abs(std::abs(v.x) - 40) > 1e-9 || std::abs(std::abs(v.y) - 25) > 1e-9) return false;
  return true;
}

inline std::string shapeName(int code) {
  std::string n(mapElementName(code));
  return variantCount(n) ? n + "1" : n;  // every variant shares one shape
}

// The solid geometry of one map: every element with a shape that is neither a decoration nor a box.
class Track {
 public:
  Track(const MapGrid& g, const ShapeTable& shapes) : grid(g), columns(g.columns()), shapes_(shapes) {
    buckets_.resize(static_cast<size_t>(columns) + 3);
    for (int r = 1; r <= g.rowCount(); ++r)
      for (int c = 1; c <= columns; ++c)
        for (int code : g.rows[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)]) {
          if (code == kEmptyElementCode || code == kPowerUpElementCode) continue;
          std::string name = shapeName(code);
          if (isDecoration(name)) continue;
          const auto* f = shapes.fixtures(name);
          if (!f) continue;
          for (const auto& fixture : *f) {
            Piece p{{}, 1e9, -1e9, elementSurface(name) == ElementSurface::Bounce};
            for (auto v : fixture.verticesPx) {
              p.pts.push_back({80.0 * c + v.x, 50.0 * r + v.y});
              p.minX = std::min(p.minX, 80.0 * c + v.x);
              p.maxX = std::max(p.maxX, 80.0 * c + v.x);
            }
            pieces_.push_back(p);
            buckets_[static_cast<size_t>(c)].push_back(pieces_.size() - 1);
          }
        }
  }
  // The vertical extent of the solid at x: [top, bottom] of each piece that spans x.
  template <class F>
  void eachSpan(double x, F&& f) const {
    int c = static_cast<int>(std::floor((x + 40) / 80));
    for (int cc = c - 1; cc <= c + 1; ++cc) {
      if (cc < 0 || cc >= static_cast<int>(buckets_.size())) continue;
      for (size_t i : buckets_[static_cast<size_t>(cc)]) {
        const Piece& p = pieces_[i];
        if (x < p.minX - 1e-9 || x > p.maxX + 1e-9) continue;
        double top = 1e9, bottom = -1e9;
        for (size_t k = 0; k < p.pts.size(); ++k) {
          eng::Vec2 a = p.pts[k], b = p.pts[(k + 1) % p.pts.size()];
          if ((x < std::min(a.x, b.x) - 1e-9) || (x > std::max(a.x, b.x) + 1e-9)) continue;
          double y = a.x == b.x ? std::min(a.y, b.y) : a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x);
          double y2 = a.x == b.x ? std::max(a.y, b.y) : y;
          top = std::min(top, y);
          bottom = std::max(bottom, y2);
        }
        if (top <= bottom) f(top, bottom, p.jelly);
      }
    }
  }
  bool inside(double x, double y) const {
    bool in = false;
    eachSpan(x, [&](double top, double bottom, bool) { in = in || (y > top + 0.5 && y < bottom - 0.5); });
    return in;
  }
  // The first solid surface at or below y at x, and whether it is jelly.
  std::optional<std::pair<double, bool>> surfaceBelow(double x, double y) const {
    std::optional<std::pair<double, bool>> best;
    eachSpan(x, [&](double top, double, bool jelly) {
      if (top >= y - 0.5 && (!best || top < best->first)) best = {top, jelly};
    });
    return best;
  }
  const MapGrid& grid;
  int columns;

 private:
  const ShapeTable& shapes_;
  std::vector<Piece> pieces_;
  std::vector<std::vector<size_t>> buckets_;
};

}  // namespace twtest
