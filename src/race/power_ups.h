#pragma once
// `powerUps`: turns one use of a power-up by one racer into its effect on this device. Every
// device runs every use of every racer, so all devices show the same objects: the own racer's
// uses come from the race scene's power-up control, the other racers' (and the bots') from race
// messages. `usePowerUp` hands each use to the `pu…` module of its id; the registry keeps the
// objects made during the race, steps them every 100 ms and removes them at the race's clean-up.
//
// A power-up never changes another racer itself: it calls that racer's `onCollisionPowerUp`, and
// only on the racers whose hits this device decides (online the racer this device drives; in
// practice every racer).
//
// Calling order: `init` once per race after the racers are built, then `addPlaySoundFunction`,
// then any number of `usePowerUp`; at teardown `clean` before the racers are cleaned.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "race/power_up_object.h"

namespace game {

class PowerUps {
 public:
  // The race scene's `playRaceSound` (name, channel); the registry plays without a channel (-1).
  using PlaySoundFn = std::function<void(const std::string& name, int channel)>;
  static constexpr int kUpdateMs = 100;

  PowerUps(AppContext& app, RaceRandom& random);
  ~PowerUps();
  PowerUps(const PowerUps&) = delete;
  PowerUps& operator=(const PowerUps&) = delete;

  // A new, empty registry and its 100 ms step (in list order, `update` of every entry that has
  // one and has not removed itself).
  void init();
  // Cancels the step, calls `removeObject` of every entry that has one, in list order, and drops
  // every entry. Steps the objects scheduled then do nothing.
  void clean();
  void addPlaySoundFunction(PlaySoundFn play) { playSound_ = std::move(play); }

  // One use: `id` a PowerUpId 1..10 or a wind-up code 51, 52, 57, 58; `user` the racer index of
  // its user; `username` this device's user name; `userRacer` given only when the use comes from
  // this device's own power-up control (the object then appears at that racer, else at x, y, the
  // place the message carries; for a ninja x is the victim's racer index, 0 from the own control).
  // Sounds and wind-up pictures always go through `racers[user]`; a use naming no racer makes
  // nothing. `view` must be present and is not otherwise read.
  // Answers the made object's x and y, or (1, 1) when the racers, the layer, the view or the id
  // is absent, the id makes nothing, or no racer has that index.
  eng::Vec2 usePowerUp(int id, int user, const std::string& username, Player* userRacer, double x,
                       double y, eng::Group* gameLayer, const eng::DisplayObject* view,
                       Racers* racers);

  // The registry, in the order made (for the scene's tests and the race's own checks).
  const std::vector<std::shared_ptr<PowerUpObject>>& objects() const { return objects_; }
  bool running() const { return static_cast<bool>(timer_); }

 private:
  PowerUpEnv env_;
  eng::Owner owner_;
  eng::TimerId timer_;
  std::vector<std::shared_ptr<PowerUpObject>> objects_;
  PlaySoundFn playSound_;

  void updateAll();
};

}  // namespace game
