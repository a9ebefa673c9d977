/*
 * Reads element collision shapes from JSON and turns them into scaled physics fixtures. Parsing
 * checks each fixture, reports and drops the bad ones and keeps the rest unscaled, so one bad
 * entry costs only itself. The table built from that data holds the readable form and the physics
 * form of each fixture side by side in the same order. Loading reports problems through the
 * console instead of failing, and may leave the data empty.
 */
#include "race/map_elements.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/core/json_reader.h"
#include "data/console.h"

namespace game {

namespace {

double cross(double ox, double oy, double ax, double ay, double bx, double by) {
  // Positive or negative by the side to which the path o, a, b turns, and 0 when the three lie on
  // a line.
  return (ax - ox) * (by - oy) - (ay - oy) * (bx - ox);
}

// Empty when the polygon is usable: 3 to 8 finite vertices around a convex shape of some area.
std::string polygonProblem(const std::vector<double>& s) {
  if (s.size() % 2 != 0) return "odd number of coordinates";
  size_t n = s.size() / 2;
  if (n < 3 || n > static_cast<size_t>(eng::Physics::kMaxPolygonVertices)) return "needs 3 to 8 vertices";
  // Tested before the sums because comparisons with NaN are false, which would let such a shape
  // slip past the area test.
  for (double v : s)
    if (!std::isfinite(v)) return "a vertex is not finite";
  double area = 0;
  int sign = 0;
  for (size_t i = 0; i < n; ++i) {
    size_t j = (i + 1) % n, k = (i + 2) % n;
    // Shoelace sum, twice the signed area: a 40 by 40 square gives 3200 or -3200, so 1600 after
    // halving below.
    area += s[2 * i] * s[2 * j + 1] - s[2 * j] * s[2 * i + 1];
    double c = cross(s[2 * i], s[2 * i + 1], s[2 * j], s[2 * j + 1], s[2 * k], s[2 * k + 1]);
    // Three points in line have no turn and are passed over without fixing a direction.
    if (std::abs(c) < 1e-9) continue;
    int cs = c > 0 ? 1 : -1;
    // Either winding is accepted, but all turns must go the same way; an opposite one means a
    // dent.
    if (sign != 0 && cs != sign) return "not convex";
    sign = cs;
  }
  if (std::abs(area) / 2 < 1.0) return "encloses no area";
  return {};
}

}  // namespace

// ---- shape table

const std::vector<ElementFixture>* ShapeTable::get(std::string_view name) const {
  auto it = entries_.find(name);
  return it == entries_.end() ? nullptr : &it->second.table;
}

const std::vector<eng::FixtureDef>* ShapeTable::fixtures(std::string_view name) const {
  // Entry i here and entry i from get describe the same fixture. The pointer is into this table
  // and must not outlive it.
  auto it = entries_.find(name);
  return it == entries_.end() ? nullptr : &it->second.physics;
}

std::vector<std::string> ShapeTable::names() const {
  std::vector<std::string> out;
  for (const auto& [name, entry] : entries_) out.push_back(name);
  return out;
}

MapElements::MapElements(std::filesystem::path file, Console console) : console_(std::move(console)) {
  if (!console_) console_ = [](const std::string& line) { consoleLine(line); };
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    console_("map elements: cannot read " + file.string());
    // The data stays empty, so physicsData then gives a table without entries.
    return;
  }
  std::stringstream text;
  text << in.rdbuf();
  parse(text.str());
}

MapElements MapElements::fromText(std::string_view json, Console console) {
  MapElements m;
  m.console_ = std::move(console);
  // Set before parsing, which already reports through it.
  if (!m.console_) m.console_ = [](const std::string& line) { consoleLine(line); };
  m.parse(json);
  return m;
}

void MapElements::parse(std::string_view json) {
  // Failed reading becomes a JSON null, so broken text and a wrong top-level type end in the same
  // message.
  nlohmann::json doc = eng::readJson(json).value_or(nlohmann::json());
  if (!doc.is_object()) {
    console_("map elements: the shape table is not a JSON object");
    return;
  }
  for (auto& [name, list] : doc.items()) {
    if (!list.is_array()) {
      console_("map elements: " + name + ": not a list of fixtures");
      continue;
    }
    std::vector<ElementFixture> fixtures;
    for (size_t i = 0; i < list.size(); ++i) {
      const auto& j = list[i];
      std::string at = "map elements: " + name + " fixture " + std::to_string(i + 1) + ": ";
      if (!j.is_object()) {
        console_(at + "not an object");
        continue;
      }
      ElementFixture f;
      // A missing or non-numeric value leaves the field's default in place without a message.
      auto number = [&](const char* key, double& into) {
        auto it = j.find(key);
        if (it != j.end() && it->is_number()) into = it->get<double>();
      };
      number("density", f.density);
      number("friction", f.friction);
      number("bounce", f.bounce);
      if (auto it = j.find("pe_fixture_id"); it != j.end() && it->is_string()) f.pe_fixture_id = it->get<std::string>();
      std::string problem;
      // Filter bits are whole numbers from 0 to 65535; anything else makes the fixture unusable
      // (a text would throw, a fraction or a larger number would not fit the 16 bits).
      if (auto it = j.find("filter"); it != j.end() && it->is_object()) {
        auto bits = [&](const char* key, uint16_t& into) {
          auto b = it->find(key);
          if (b == it->end()) return;
          // Negative numbers and fractions are not unsigned in the parsed JSON, so -1 and 1.5 are
          // refused along with 65536. A missing key keeps the default bits.
          if (b->is_number_unsigned() && b->get<uint64_t>() <= 0xffff) into = static_cast<uint16_t>(b->get<uint64_t>());
          else problem = "filter bits must be whole numbers from 0 to 65535";
        };
        bits("categoryBits", f.categoryBits);
        bits("maskBits", f.maskBits);
      }
      if (!problem.empty()) {
        // already unusable
      } else if (auto it = j.find("shape"); it != j.end()) {
        if (!it->is_array()) {
          problem = "shape is not a list";
        } else {
          for (const auto& v : *it) {
            if (!v.is_number()) {
              problem = "a coordinate is not a number";
              break;
            }
            // Coordinates are flat x, y pairs, so a triangle has six numbers.
            f.shape.push_back(v.get<double>());
          }
          if (problem.empty()) problem = polygonProblem(f.shape);
        }
      } else if (auto r = j.find("radius"); r != j.end() && r->is_number() && r->get<double>() > 0 &&
                                            std::isfinite(r->get<double>())) {
        f.radius = r->get<double>();
      } else {
        problem = "neither a shape nor a radius above 0";
      }
      if (problem.empty() && (!std::isfinite(f.density) || !std::isfinite(f.friction) || !std::isfinite(f.bounce) ||
                              f.density < 0 || f.friction < 0 || f.bounce < 0))
        problem = "density, friction and bounce must be finite and not negative";
      if (!problem.empty()) {
        console_(at + problem + "; dropped");
        continue;
      }
      fixtures.push_back(std::move(f));
    }
    // A name without fixtures is left out altogether, so lookups give null instead of an empty
    // list.
    if (fixtures.empty()) {
      console_("map elements: " + name + ": no usable fixture");
      continue;
    }
    data_[name] = std::move(fixtures);
  }
}

ShapeTable MapElements::physicsData(double scale) const {
  ShapeTable t;
  for (const auto& [name, fixtures] : data_) {
    ShapeTable::Entry e;
    // Taken by value on purpose: scaling changes the copy, so the stored data stays unscaled and
    // another call with a different scale starts from the same numbers.
    for (ElementFixture f : fixtures) {
      for (double& v : f.shape) v *= scale;
      // At scale 0.5 a radius of 20 becomes 10. Density, friction and bounce are not scaled.
      if (f.radius) *f.radius *= scale;
      eng::FixtureDef d;
      if (f.radius) {
        d = eng::FixtureDef::circle(*f.radius);
      } else {
        std::vector<eng::Vec2> pts;
        for (size_t i = 0; i + 1 < f.shape.size(); i += 2) pts.push_back({f.shape[i], f.shape[i + 1]});
        d = eng::FixtureDef::polygon(std::move(pts));
      }
      d.densityKgPerM2 = f.density;
      d.friction = f.friction;
      d.bounce = f.bounce;
      d.filter = eng::CollisionFilter{f.categoryBits, f.maskBits};
      // f is moved away here, so everything taken from it for d has to come first.
      e.table.push_back(std::move(f));
      e.physics.push_back(std::move(d));
    }
    t.entries_.emplace(name, std::move(e));
  }
  return t;
}

}  // namespace game
