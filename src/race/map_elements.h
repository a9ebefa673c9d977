#pragma once
// `mapElements`: the fixed list of the 317 element names (an element code is the 1-based position
// of its name), the random-variant table, and the element shape table read from
// assets/map_elements.json: every final element name (with its "R" and its variant number) to its
// ordered list of fixtures.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/physics/physics.h"
#include "race/map_element_names.h"

namespace game {

// One fixture of a shape entry, as the table stores it (px, offsets from the element's position).
struct ElementFixture {
  std::string pe_fixture_id;
  double density = 2;
  double friction = 0.2;
  double bounce = 0;          // restitution, not the surface flag
  uint16_t categoryBits = 2;  // obstacleFilter
  uint16_t maskBits = 21;
  std::vector<double> shape;  // x1, y1, x2, y2, ...; empty when `radius` is used
  std::optional<double> radius;
};

class ShapeTable {
 public:
  // The fixtures of a final name; null when it has none.
  const std::vector<ElementFixture>* get(std::string_view name) const;
  // The same as the physics takes them; null when it has none. Built once at load.
  const std::vector<eng::FixtureDef>* fixtures(std::string_view name) const;
  size_t size() const { return entries_.size(); }
  std::vector<std::string> names() const;

 private:
  friend class MapElements;
  struct Entry {
    std::vector<ElementFixture> table;
    std::vector<eng::FixtureDef> physics;
  };
  std::map<std::string, Entry, std::less<>> entries_;
};

class MapElements {
 public:
  using Console = std::function<void(const std::string&)>;
  // Reads the shape table from a JSON file ({"name": [fixture, ...], ...}). A file that cannot be
  // read gives an empty table; an unusable fixture (not convex, more than 8 vertices, no area,
  // a non-positive radius) is dropped; each problem prints one console line.
  explicit MapElements(std::filesystem::path file, Console console = {});
  // From JSON text, for tests.
  static MapElements fromText(std::string_view json, Console console = {});

  // The table with every `shape` coordinate and every `radius` multiplied by the scale.
  ShapeTable physicsData(double scale = 1) const;

 private:
  MapElements() = default;
  void parse(std::string_view json);
  std::map<std::string, std::vector<ElementFixture>, std::less<>> data_;
  Console console_;
};

}  // namespace game
