#include "race/map_elements.h"

#include <array>
#include <cmath>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "data/console.h"

namespace game {

namespace {

// A run of names: `stem` + first ... `stem` + last, or the names as given.
void run(std::vector<std::string>& out, const std::string& stem, int first, int last) {
  for (int i = first; i <= last; ++i) out.push_back(stem + std::to_string(i));
}

void mirrorOf(std::vector<std::string>& out, int firstCode, int lastCode) {
  for (int c = firstCode; c <= lastCode; ++c) out.push_back("R" + out[static_cast<size_t>(c - 1)]);
}

std::vector<std::string> buildNames() {
  std::vector<std::string> n;
  n.reserve(kElementCodeCount);
  n.push_back("null");                                                        // 1
  n.push_back("1Av");                                                          // 2
  n.push_back("1B");
  run(n, "1C1-", 1, 4), run(n, "1C2-", 1, 3), run(n, "1D1-", 1, 2), run(n, "1D2-", 1, 2);
  run(n, "1E1-", 1, 2), run(n, "1E2-", 1, 2), run(n, "1F1-", 1, 4), run(n, "1F2-", 1, 3);
  run(n, "1G1-", 1, 3), run(n, "1G2-", 1, 3), run(n, "1H1-", 1, 3), run(n, "1H2-", 1, 2);  // ..36
  mirrorOf(n, 2, 36);                                                          // 37..71
  run(n, "2A1-", 1, 2), run(n, "2A2-", 1, 2);
  n.push_back("2B"), n.push_back("2C");                                        // ..77
  mirrorOf(n, 72, 77);                                                         // 78..83
  n.push_back("3A");
  run(n, "3B", 1, 2), run(n, "3C", 1, 2), run(n, "3D1-", 1, 2), run(n, "3D2-", 1, 2);
  run(n, "3E1-", 1, 2), run(n, "3E2-", 1, 2), run(n, "3F1-", 1, 2), run(n, "3F2-", 1, 2);
  run(n, "3G1-", 1, 3), run(n, "3G2-", 1, 3), run(n, "3H1-", 1, 3), run(n, "3H2-", 1, 3);
  run(n, "3I1-", 1, 4), run(n, "3I2-", 1, 4);                                  // ..120
  mirrorOf(n, 84, 120);                                                        // 121..157
  run(n, "busk", 1, 3), mirrorOf(n, 158, 160);                                 // 158..163
  run(n, "tre", 1, 4), mirrorOf(n, 164, 167);                                  // 164..171
  run(n, "veg", 1, 4), mirrorOf(n, 172, 175);                                  // 172..179
  for (int s = 1; s <= 4; ++s) run(n, "stone" + std::to_string(s) + "-1-", 1, 2);  // 180..187
  mirrorOf(n, 180, 187);                                                       // 188..195
  run(n, "Stup", 1, 4), mirrorOf(n, 196, 199);                                 // 196..203
  n.push_back("powerUp");                                                      // 204
  n.push_back("Goal");                                                         // 205
  for (const char* s : {"stotte1", "stotte1-2", "stotte1v2", "stotte1v2-2", "stotte2", "stotte2-2"}) n.push_back(s);
  for (const char* s : {"Rstotte1", "Rstotte1-2", "Rstotte2", "Rstotte2-2"}) n.push_back(s);  // ..215
  run(n, "gele", 1, 3), run(n, "is", 1, 3), run(n, "slow", 1, 3);              // 216..224
  for (const char* s : {"0Av", "0A2v", "0Bv", "0Cv", "0Dv", "0Ev", "0Fv"}) n.push_back(s);  // 225..231
  mirrorOf(n, 225, 231);                                                       // 232..238
  run(n, "veg", 5, 6), mirrorOf(n, 239, 240);                                  // 239..242
  run(n, "tree1-", 1, 2), run(n, "tree2-", 1, 2), n.push_back("tree3");        // 243..247
  mirrorOf(n, 243, 247);                                                       // 248..252
  for (int s = 1; s <= 4; ++s) run(n, "candyStone" + std::to_string(s) + "-", 1, 2);  // 253..260
  mirrorOf(n, 253, 260);                                                       // 261..268
  n.push_back("stottev");                                                      // 269
  for (int s = 1; s <= 3; ++s) run(n, "0stotte" + std::to_string(s) + "-", 1, 3);  // 270..278
  mirrorOf(n, 270, 278);                                                       // 279..287
  run(n, "RSlide1-", 1, 4), run(n, "RSlide2-", 1, 3);                          // 288..294
  run(n, "Jump", 1, 2);                                                        // 295..296
  for (const char* s : {"Br_0-0", "Br_0-1", "Br_1-1", "Br_1-2", "Br_2-1", "Br_2-2", "Br_3-1"}) n.push_back(s);
  mirrorOf(n, 297, 303);                                                       // 304..310
  run(n, "Slide1-", 1, 4), run(n, "Slide2-", 1, 3);                            // 311..317
  return n;
}

const std::vector<std::string>& names() {
  static const std::vector<std::string> table = buildNames();
  return table;
}

struct Variant {
  const char* name;
  int count;
};
constexpr std::array<Variant, 15> kVariants{{{"1Av", 4},  {"R1Av", 4}, {"0Av", 4},  {"R0Av", 4}, {"0Cv", 4},
                                             {"R0Cv", 4}, {"0Bv", 6},  {"R0Bv", 6}, {"0Dv", 3},  {"R0Dv", 3},
                                             {"0Ev", 3},  {"R0Ev", 3}, {"0Fv", 2},  {"R0Fv", 2}, {"stottev", 4}}};

double cross(double ox, double oy, double ax, double ay, double bx, double by) {
  return (ax - ox) * (by - oy) - (ay - oy) * (bx - ox);
}

// Empty when the polygon is usable: 3 to 8 finite vertices around a convex shape of some area.
std::string polygonProblem(const std::vector<double>& s) {
  if (s.size() % 2 != 0) return "odd number of coordinates";
  size_t n = s.size() / 2;
  if (n < 3 || n > static_cast<size_t>(eng::Physics::kMaxPolygonVertices)) return "needs 3 to 8 vertices";
  for (double v : s)
    if (!std::isfinite(v)) return "a vertex is not finite";
  double area = 0;
  int sign = 0;
  for (size_t i = 0; i < n; ++i) {
    size_t j = (i + 1) % n, k = (i + 2) % n;
    area += s[2 * i] * s[2 * j + 1] - s[2 * j] * s[2 * i + 1];
    double c = cross(s[2 * i], s[2 * i + 1], s[2 * j], s[2 * j + 1], s[2 * k], s[2 * k + 1]);
    if (std::abs(c) < 1e-9) continue;
    int cs = c > 0 ? 1 : -1;
    if (sign != 0 && cs != sign) return "not convex";
    sign = cs;
  }
  if (std::abs(area) / 2 < 1.0) return "encloses no area";
  return {};
}

}  // namespace

std::string_view mapElementName(int code) {
  if (code < 1 || code > kElementCodeCount) return {};
  return names()[static_cast<size_t>(code - 1)];
}

int mapElementCode(std::string_view name) {
  const auto& n = names();
  for (size_t i = 0; i < n.size(); ++i)
    if (n[i] == name) return static_cast<int>(i) + 1;
  return 0;
}

int variantCount(std::string_view name) {
  for (const Variant& v : kVariants)
    if (name == v.name) return v.count;
  return 0;
}

std::vector<std::string> finalElementNames() {
  std::vector<std::string> out;
  for (const std::string& n : names()) {
    if (n == "null" || n == "powerUp") continue;
    if (int count = variantCount(n)) {
      run(out, n, 1, count);
    } else {
      out.push_back(n);
    }
  }
  return out;
}

// ---- shape table

const std::vector<ElementFixture>* ShapeTable::get(std::string_view name) const {
  auto it = entries_.find(name);
  return it == entries_.end() ? nullptr : &it->second.table;
}

const std::vector<eng::FixtureDef>* ShapeTable::fixtures(std::string_view name) const {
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
    return;
  }
  std::stringstream text;
  text << in.rdbuf();
  parse(text.str());
}

MapElements MapElements::fromText(std::string_view json, Console console) {
  MapElements m;
  m.console_ = std::move(console);
  if (!m.console_) m.console_ = [](const std::string& line) { consoleLine(line); };
  m.parse(json);
  return m;
}

void MapElements::parse(std::string_view json) {
  nlohmann::json doc = nlohmann::json::parse(json.begin(), json.end(), nullptr, false);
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
      auto number = [&](const char* key, double& into) {
        auto it = j.find(key);
        if (it != j.end() && it->is_number()) into = it->get<double>();
      };
      number("density", f.density);
      number("friction", f.friction);
      number("bounce", f.bounce);
      if (auto it = j.find("pe_fixture_id"); it != j.end() && it->is_string()) f.pe_fixture_id = it->get<std::string>();
      if (auto it = j.find("filter"); it != j.end() && it->is_object()) {
        f.categoryBits = it->value("categoryBits", f.categoryBits);
        f.maskBits = it->value("maskBits", f.maskBits);
      }
      std::string problem;
      if (auto it = j.find("shape"); it != j.end()) {
        if (!it->is_array()) {
          problem = "shape is not a list";
        } else {
          for (const auto& v : *it) {
            if (!v.is_number()) {
              problem = "a coordinate is not a number";
              break;
            }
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
    for (ElementFixture f : fixtures) {
      for (double& v : f.shape) v *= scale;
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
      e.table.push_back(std::move(f));
      e.physics.push_back(std::move(d));
    }
    t.entries_.emplace(name, std::move(e));
  }
  return t;
}

}  // namespace game
