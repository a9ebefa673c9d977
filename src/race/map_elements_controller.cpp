/*
 * Resolves an element code to a list name, adds a variant number where there is one, and uses that
 * final name to pick the image, the surface flag and the fixtures. createMapElement sends the
 * power-up code to makeBox; both take the next id, store it in the body's user data and finish in
 * track. The caller owns the returned element, while the controller keeps a weak pointer by id, so
 * find can lead from a touched body back to its record. Calling remove is what destroys the body
 * and takes the image off its layer.
 */
#include "race/map_elements_controller.h"

#include "context/app_context.h"
#include "data/console.h"
#include "engine/engine.h"
#include "race/map_info.h"

namespace game {

namespace {

// The big trees hang right and down from their cell's centre, at twice the tile's size.
bool isBigTree(std::string_view name) {
  // The length test comes first, so reading name[3] stays in range: "tre1" passes, "Rtre1" and
  // "tre12" do not.
  return name.size() == 4 && name.substr(0, 3) == "tre" && name[3] >= '1' && name[3] <= '4';
}

ShapeTable loadShapes(AppContext& app, const MapElementsController::Console& console) {
  auto file = app.engine.assets().resolve("map_elements.json");
  // Not fatal: with an empty table elements still get an image and flags but no body. Power-up
  // boxes keep theirs, since makeBox builds its sensor in code.
  if (!file) {
    console("map elements: map_elements.json not found; elements have no bodies");
    return {};
  }
  return MapElements(*file, console).physicsData(1);
}

}  // namespace

uint32_t surfaceFlagOf(std::string_view name) {
  switch (elementSurface(name)) {
    case ElementSurface::Bounce: return ElementFlags::kBounce;
    case ElementSurface::Boost: return ElementFlags::kBoost;
    case ElementSurface::Boost2: return ElementFlags::kBoost2;
    case ElementSurface::Slow: return ElementFlags::kSlow;
    case ElementSurface::None: break;
  }
  return 0;
}

MapElementsController::MapElementsController(AppContext& app, const MapInfo& mapInfo, ShapeTable shapes,
                                             Console console)
    : app_(app), mapInfo_(mapInfo), shapes_(std::move(shapes)), console_(std::move(console)) {
  if (!console_) console_ = [](const std::string& line) { consoleLine(line); };
}

MapElementsController::MapElementsController(AppContext& app, const MapInfo& mapInfo, Console console)
    : MapElementsController(app, mapInfo, ShapeTable{}, std::move(console)) {
  // Runs after the delegated constructor, so console_ already has its fallback when loadShapes
  // reports through it; the parameter itself has been moved from by then.
  shapes_ = loadShapes(app, console_);
}

MapElementsController::~MapElementsController() = default;

std::shared_ptr<MapElement> MapElementsController::track(std::shared_ptr<MapElement> e) {
  // Elements dropped without `remove` (their race scene discarded) leave stale entries: swept now
  // and then, not at every element.
  if (++sinceSweep_ >= 4096) {
    // Expired entries do not mislead find, whose lock gives null for them; the sweep only bounds
    // the size of the map.
    std::erase_if(live_, [](const auto& entry) { return entry.second.expired(); });
    sinceSweep_ = 0;
  }
  live_[e->id] = e;
  return e;
}

std::shared_ptr<MapElement> MapElementsController::createMapElement(double x, double y, int code, int mapId) {
  std::string_view listName = mapElementName(code);
  if (listName.empty() || code == kEmptyElementCode) {
    console_("map elements: no element for code " + std::to_string(code));
    return nullptr;
  }
  if (code == kPowerUpElementCode) return makeBox(x, y);

  auto e = std::make_shared<MapElement>();
  e->id = nextId_++;
  e->code = code;
  e->name = std::string(listName);
  // The variant is drawn once, before the lookups below, so image, flags and fixtures all belong
  // to the same final name.
  if (int count = variantCount(listName))
    e->name += std::to_string(app_.engine.runtime().cosmetic().between(1, count));
  e->x = x;
  e->y = y;

  eng::Stage& stage = app_.engine.stage();
  const std::string folder = "images/map/element/" + mapInfo_.getMapElementTheme(mapId) + "/";
  const bool mirrored = e->name.front() == 'R';
  if (isBigTree(e->name)) {
    e->image = stage.newImage(nullptr, folder + e->name + ".png", 160, 100);
    e->image->anchorX = 0;
    e->image->anchorY = 0;
  } else {
    // A mirrored element shares the picture of its plain twin: "R1Av3" loads "1Av3.png" and flips
    // it. Its fixtures are looked up with the "R" kept, so the shape is not flipped here.
    e->image = stage.newImage(nullptr, folder + (mirrored ? e->name.substr(1) : e->name) + ".png", 80, 50);
    e->image->flipX = mirrored;
  }
  // The fallback is a new image, so it carries neither the flip nor the corner anchor set above.
  if (!e->image->loaded()) e->image = stage.newImage(nullptr, folder + "1Av1.png", 80, 50);
  e->image->x = x;
  e->image->y = y;
  e->image->name = e->name;

  e->flags = surfaceFlagOf(e->name) | ElementFlags::kMapElement;
  if (const auto* fixtures = shapes_.fixtures(e->name)) {
    eng::BodyDef def;
    def.type = eng::BodyType::Static;
    def.positionPx = {x, y};
    def.user = eng::UserData{e->id, e->flags};
    e->body = app_.engine.physics().createBody(def, *fixtures);
    // The element is still returned: it shows on the track, but nothing can touch it.
    if (!e->body) console_("map elements: " + e->name + ": no body (" + app_.engine.physics().lastError() + ")");
  } else {
    console_("map elements: no shape for " + e->name);
  }
  return track(std::move(e));
}

std::shared_ptr<MapElement> MapElementsController::makeBox(double x, double y) {
  auto e = std::make_shared<MapElement>();
  e->id = nextId_++;
  e->code = kPowerUpElementCode;
  e->name = "powerUp";
  e->x = x;
  e->y = y;
  e->flags = ElementFlags::kPowerUp;
  e->image = app_.engine.stage().newImage(nullptr, kPowerUpBoxImage, 80, 50);
  e->image->x = x;
  e->image->y = y;
  e->image->name = e->name;
  app_.powerUpPositions.push_back(PowerUpPosition{x, y, {0, 0, 0, 0}});

  const double h = kPowerUpBoxHalfSide;
  // With a half side of 13 this is a 26 px square centred on the position. As a sensor it reports
  // contacts without pushing the racer.
  eng::FixtureDef sensor = eng::FixtureDef::polygon({{h, -h}, {h, h}, {-h, h}, {-h, -h}});
  sensor.sensor = true;
  const CollisionFilter& obstacle = app_.globals.filters.obstacleFilter;
  sensor.filter = eng::CollisionFilter{obstacle.categoryBits, obstacle.maskBits};
  eng::BodyDef def;
  def.type = eng::BodyType::Static;
  def.positionPx = {x, y};
  def.user = eng::UserData{e->id, e->flags};
  e->body = app_.engine.physics().createBody(def, std::span<const eng::FixtureDef>(&sensor, 1));
  return track(std::move(e));
}

std::shared_ptr<MapElement> MapElementsController::find(uint64_t id) const {
  auto it = live_.find(id);
  return it == live_.end() ? nullptr : it->second.lock();
}

void MapElementsController::remove(MapElement& element) {
  if (element.image) element.image->removeSelf();
  app_.engine.physics().destroyBody(element.body);
  // Others may still hold the record, so it must not keep the handle of a destroyed body.
  element.body = {};
  live_.erase(element.id);
}

}  // namespace game
