#pragma once
// A racer test rig: the race's physics world (30 px a unit, 1/30 s steps, iterations 2 and 4,
// gravity 20 units/s² down), a small fixture track of flagged tiles, the simulated clock, the
// silent sound backend and a scripted random generator; racers made as the race scene makes them,
// with no scene around them.
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "context/app_context.h"
#include "avatar/accessories.h"
#include "avatar/create_sprite.h"
#include "engine/testing/harness.h"
#include "race/player.h"
#include "race/race_random.h"

namespace racertest {

// Hands out the scripted values first (each clamped into the range asked for), then the
// engine's gameplay stream.
class ScriptedRandom final : public game::RaceRandom {
 public:
  explicit ScriptedRandom(eng::Random& stream) : stream_(stream) {}
  void script(std::initializer_list<int64_t> values) { script_.insert(script_.end(), values); }
  int64_t between(int64_t lo, int64_t hi) override;
  size_t draws() const { return draws_; }

 private:
  eng::Random& stream_;
  std::deque<int64_t> script_;
  size_t draws_ = 0;
};

struct PlayedSound {
  std::string name;
  int channel;
};

class RacerRig {
 public:
  // The top of the fixture track's floor, and the y a racer standing on it has.
  static constexpr double kFloorTop = 300;
  static constexpr double kStandY = kFloorTop - 17;
  static constexpr double kTile = 80, kTileHeight = 50;

  explicit RacerRig(game::GameType type = game::GameType::Practice);
  static constexpr double kStartMs = 1000;
  ~RacerRig();
  RacerRig(const RacerRig&) = delete;
  RacerRig& operator=(const RacerRig&) = delete;

  eng::Engine& engine() { return harness.engine(); }
  eng::Physics& physics() { return harness.engine().physics(); }
  double now() const { return harness.now(); }

  // One tile (80 x 50) whose top edge lies at `top`, from x0 to x0 + 80, with element flags.
  eng::BodyId tile(double x0, uint32_t flags, double top = kFloorTop);
  // A run of tiles from x0 to x1 (whole tiles).
  void floor(double x0, double x1, uint32_t flags, double top = kFloorTop);
  // A power-up box (a sensor square of 26 px) centred at (x, y), with an image the lookup gives.
  std::shared_ptr<game::MapElement> box(double x, double y);

  // A racer made and put into the list; it plays sounds into `sounds`.
  std::shared_ptr<game::Player> add(int index, bool local, game::AvatarSelection avatar = {1, 1, 1, 1},
                                    int startPowerUp = 0, double startY = kStandY);

  // Racer 1 (local) on a normal floor from 0 to `floorEnd`, the tick started and run for `ms`
  // (1500 ms: at top speed).
  std::shared_ptr<game::Player> runningRacer(double floorEnd = 8000, double ms = 1500);

  // The race tick: every 100 ms each racer is accelerated (rolled out once past the goal).
  // `onTick` runs after each tick.
  void startTick(std::function<void()> onTick = {});
  void stopTick();

  void frames(int n) { harness.frames(n); }
  void advance(double ms) { harness.advance(ms); }
  // Frames until the clock has gone `ms` past now.
  void runFor(double ms);
  // Frames up to the last one at or before the time t.
  void runUntil(double t);

  // Puts a dynamic racer at a place with a velocity (its first acceleration step made first).
  void place(game::Player& racer, eng::Vec2 at, eng::Vec2 v = {});

  // Starts with the clock past 500 ms: a racer's last pick-up time is 0 at creation, and a race
  // never starts before that.
  eng::Harness harness;
  game::AppContext app;
  ScriptedRandom random;
  game::Racers racers;
  game::RaceServices services;
  std::vector<PlayedSound> sounds;
  std::vector<std::shared_ptr<game::MapElement>> boxes;
  struct PickUp {
    int x, y, index, powerUp;
  };
  std::vector<PickUp> pickUps;

 private:
  eng::TimerId tick_;
  uint64_t nextElement_ = 1;
};

eng::HarnessOptions rigOptions();

}  // namespace racertest
