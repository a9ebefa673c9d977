/*
 * Builds a small race world with no scene and drives it on the simulated clock. The constructor
 * fills the app context and the race services, whose callbacks record pick-ups and look boxes up
 * in this rig. Tiles, boxes and racers are then added to the same physics world, and tiles and
 * boxes draw their ids from one counter. Racers move under their own power only while the tick is
 * running, and the tick advances only as frames are run. Teardown goes in the reverse direction:
 * tick, racers, physics.
 */
#include "race/racer_rig.h"

#include <algorithm>

#include "avatar/power_up_sets.h"

namespace racertest {

// Counts the draw whether it is scripted or not. A scripted value leaves the engine's stream
// untouched, so later unscripted draws keep their sequence. With 9 scripted and a range of 1 to 5
// the result is 5; if hi is below lo, the upper bound becomes lo and the result is lo.
int64_t ScriptedRandom::between(int64_t lo, int64_t hi) {
  ++draws_;
  if (script_.empty()) return stream_.between(lo, hi);
  const int64_t v = script_.front();
  script_.pop_front();
  return std::clamp(v, lo, std::max(lo, hi));
}

eng::HarnessOptions rigOptions() {
  eng::HarnessOptions o;
  o.seed = 7;
  return o;
}

RacerRig::RacerRig(game::GameType type)
    : harness(rigOptions()),
      app(harness.engine()),
      random(harness.engine().runtime().random()),
      services{app, random, harness.engine().runtime().cosmetic(), racers, {}, {}, {}} {
  app.config = std::make_unique<game::Config>();
  app.gameType = type;
  app.gameDataTable.serverVersion = 33;
  app.accessories = std::make_shared<game::Accessories>();
  app.gameDataTable.animations = std::make_shared<game::Animations>();
  // Needs the accessories and animations made just above, since both pointers are dereferenced
  // here.
  app.createSprite = std::make_shared<game::CreateSprite>(engine(), *app.accessories, *app.gameDataTable.animations);
  game::buildPowerUpSets(app.createSprite->loader(), *app.gameDataTable.animations);

  harness.advance(kStartMs);
  auto& p = physics();
  p.start();
  p.setGravityPxPerS2({0, 20 * eng::Physics::kPxPerMetre});
  p.setIterations(2, 4);

  services.sendPickUp = [this](int x, int y, int index, int powerUp) { pickUps.push_back({x, y, index, powerUp}); };
  // Gives null for an id that belongs to no box, such as a tile's.
  services.findElement = [this](uint64_t id) -> std::shared_ptr<game::MapElement> {
    for (const auto& b : boxes)
      if (b->id == id) return b;
    return nullptr;
  };
}

RacerRig::~RacerRig() {
  // The tick's callback captures this rig and walks the racers, so it must be cancelled before
  // they are cleaned.
  stopTick();
  for (int i = 1; i <= racers.size(); ++i)
    if (auto* r = racers.at(i)) r->clean();
  racers.clear();
  physics().stop();
}

eng::BodyId RacerRig::tile(double x0, uint32_t flags, double top) {
  eng::BodyDef def;
  def.type = eng::BodyType::Static;
  // A body is placed by its centre: x0 0 and top 300 give (40, 325).
  def.positionPx = {x0 + kTile / 2, top + kTileHeight / 2};
  def.user = {nextElement_++, flags};
  eng::FixtureDef f = eng::FixtureDef::box(kTile, kTileHeight);
  f.friction = 0.2;
  f.filter = {2, 21};  // the obstacle filter
  f.user = def.user;
  return physics().createBody(def, std::span<const eng::FixtureDef>(&f, 1));
}

// The last tile may reach past x1: 0 to 200 lays tiles at 0, 80 and 160, ending at 240.
void RacerRig::floor(double x0, double x1, uint32_t flags, double top) {
  for (double x = x0; x < x1; x += kTile) tile(x, flags, top);
}

std::shared_ptr<game::MapElement> RacerRig::box(double x, double y) {
  auto e = std::make_shared<game::MapElement>();
  e->id = nextElement_++;
  e->code = game::kPowerUpElementCode;
  e->name = "powerUp";
  e->flags = game::ElementFlags::kPowerUp;
  e->x = x;
  e->y = y;
  e->image = engine().stage().newImage(nullptr, "images/transparent.png", 26, 26);
  eng::BodyDef def;
  def.positionPx = {x, y};
  // The body carries the element's id, which is the key findElement searches by.
  def.user = {e->id, e->flags};
  eng::FixtureDef f = eng::FixtureDef::box(26, 26);
  f.sensor = true;
  f.filter = {2, 21};
  f.user = def.user;
  e->body = physics().createBody(def, std::span<const eng::FixtureDef>(&f, 1));
  boxes.push_back(e);
  return e;
}

std::shared_ptr<game::Player> RacerRig::add(int index, bool local, game::AvatarSelection avatar, int startPowerUp,
                                            double startY) {
  auto racer = game::Player::create(services, index, "racer" + std::to_string(index), avatar, startPowerUp, local,
                                    startY);
  racer->mobileUser = local;
  racer->addPlaySoundFunction([this](const std::string& name, int channel) { sounds.push_back({name, channel}); });
  racers.put(index, racer);
  engine().stage().root().insert(racer->getBodyPartsGroup());
  engine().stage().root().insert(racer);
  engine().stage().root().insert(racer->getGhostGroup());
  return racer;
}

std::shared_ptr<game::Player> RacerRig::runningRacer(double floorEnd, double ms) {
  floor(0, floorEnd, game::ElementFlags::kMapElement);
  auto racer = add(1, true);
  startTick();
  runFor(ms);
  return racer;
}

void RacerRig::startTick(std::function<void()> onTick) {
  // Cancelling first keeps a single tick alive, so a second call replaces the callback instead of
  // accelerating racers twice.
  stopTick();
  tick_ = engine().runtime().after(
      100,
      [this, onTick] {
        for (int i = 1; i <= racers.size(); ++i) {
          auto* r = racers.at(i);
          if (!r || r->startedClean()) continue;
          if (r->getPlayerGoalTime() > 0)
            r->stopPlayer();
          else
            r->accelerate();
        }
        if (onTick) onTick();
      },
      0);
}

void RacerRig::stopTick() {
  engine().runtime().cancel(tick_);
  tick_ = {};
}

// Stops at the first frame at or past the target, so it may overshoot: 50 ms takes two frames of
// 1/30 s.
void RacerRig::runFor(double ms) {
  const double until = now() + ms;
  while (now() < until) harness.frames(1);
}

// Never steps past t, apart from a tiny allowance for rounding in the summed frame times: from
// 1000, a t of 1050 runs one frame.
void RacerRig::runUntil(double t) {
  while (now() + eng::Runtime::kFrameMs <= t + 1e-6) harness.frames(1);
}

void RacerRig::place(game::Player& racer, eng::Vec2 at, eng::Vec2 v) {
  // A racer's body is static until its first acceleration, and a static body would ignore the
  // velocity. This comes first so that the position and velocity set below are the ones that
  // remain.
  if (physics().type(racer.body()) == eng::BodyType::Static) racer.accelerate();
  physics().setPositionPx(racer.body(), at);
  physics().setVelocityPxPerS(racer.body(), v);
}

}  // namespace racertest
