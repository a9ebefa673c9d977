#pragma once
// `mapElementsController`: turns an element code into a track element (an image from the theme's
// element folder, a static body whose fixtures come from the shape table, and at most one surface
// flag) or, for code 204, into a power-up box (a sensor whose position goes to the app context's
// `powerUpPositions`).
//
// How the racer reads what it touched: every element and box body carries eng::UserData with
// `flags` from ElementFlags below and `id` the element's own id (never 0). A body whose flags hold
// kMapElement or kPowerUp is a track element; `find(id)` gives its record. Bits from 8 up are not
// used by track elements and are free for the race's other bodies.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/physics/physics.h"
#include "race/map_elements.h"

namespace eng {
class Engine;
class Image;
}  // namespace eng

namespace game {

struct AppContext;
class MapInfo;

namespace ElementFlags {
inline constexpr uint32_t kMapElement = 1u << 0;  // ground: the racer counts as on the ground
inline constexpr uint32_t kBounce = 1u << 1;      // jelly and the first jump pad
inline constexpr uint32_t kBoost = 1u << 2;       // ice
inline constexpr uint32_t kBoost2 = 1u << 3;      // slides
inline constexpr uint32_t kSlow = 1u << 4;        // mud
inline constexpr uint32_t kPowerUp = 1u << 5;     // a power-up box (never with kMapElement)
inline constexpr uint32_t kSurfaceMask = kBounce | kBoost | kBoost2 | kSlow;
}  // namespace ElementFlags

// The surface flag an element name carries (0 for none).
uint32_t surfaceFlagOf(std::string_view name);

// One element or power-up box of a track.
struct MapElement {
  uint64_t id = 0;       // the body's UserData id
  int code = 0;          // 2 to 317
  std::string name;      // final name: with its "R" and its variant number ("R1Av3")
  uint32_t flags = 0;    // ElementFlags
  double x = 0, y = 0;   // track px: the centre of its grid cell
  std::shared_ptr<eng::Image> image;  // the caller inserts it into a layer
  eng::BodyId body;      // {} when the name has no shape entry

  bool mapElement() const { return flags & ElementFlags::kMapElement; }
  bool bounce() const { return flags & ElementFlags::kBounce; }
  bool boost() const { return flags & ElementFlags::kBoost; }
  bool boost2() const { return flags & ElementFlags::kBoost2; }
  bool slow() const { return flags & ElementFlags::kSlow; }
  bool powerUp() const { return flags & ElementFlags::kPowerUp; }
};

// The power-up box's image and sensor, px around its position.
inline constexpr const char* kPowerUpBoxImage = "images/map/element/forest/crate.png";
inline constexpr double kPowerUpBoxHalfSide = 13;

class MapElementsController {
 public:
  using Console = std::function<void(const std::string&)>;

  // The shape table is built once, here, and serves every race of the run.
  MapElementsController(AppContext& app, const MapInfo& mapInfo, ShapeTable shapes, Console console = {});
  // Reads the shape table from the asset folders (map_elements.json).
  MapElementsController(AppContext& app, const MapInfo& mapInfo, Console console = {});
  ~MapElementsController();
  MapElementsController(const MapElementsController&) = delete;
  MapElementsController& operator=(const MapElementsController&) = delete;

  // The element of that code at (x, y) in track px for a race on that map, its body made in the
  // started physics world; null for a code outside 2 to 317 (with a console line).
  std::shared_ptr<MapElement> createMapElement(double x, double y, int code, int mapId);

  // The element whose body carries that id, while it exists; null otherwise.
  std::shared_ptr<MapElement> find(uint64_t id) const;
  // Removes the element: its image leaves its layer and its body is destroyed.
  void remove(MapElement& element);

  const ShapeTable& shapes() const { return shapes_; }

 private:
  AppContext& app_;
  const MapInfo& mapInfo_;
  ShapeTable shapes_;
  Console console_;
  uint64_t nextId_ = 1;
  std::map<uint64_t, std::weak_ptr<MapElement>> live_;
  int sinceSweep_ = 0;
  std::shared_ptr<MapElement> makeBox(double x, double y);
  std::shared_ptr<MapElement> track(std::shared_ptr<MapElement> e);
};

}  // namespace game
