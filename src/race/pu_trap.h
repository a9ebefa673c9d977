#pragma once
// `puTrap`: a trap that falls onto the track and snaps at every racer that runs into it. It hurts
// the racer this device drives and, in practice, every racer; after each hit it is disarmed for
// 1000 ms. It spares its user for 500 ms and is removed 30000 ms after it was made.
#include <memory>

#include "race/power_up_object.h"

namespace game {

class PuTrap final : public PlacedPowerUp {
 public:
  static constexpr int kRearmMs = 1000, kLifeMs = 30000;

  // `new` (user, user's racer, x, y, gameLayer, racers): at the user's racer when it is given,
  // else at (x, y).
  static std::shared_ptr<PuTrap> create(const PowerUpEnv& env, int user, Player* userRacer,
                                        double x, double y, eng::Group& gameLayer, Racers& racers);

  PuTrap(const PowerUpEnv& env, Racers& racers) : PlacedPowerUp(env, racers) {}

  bool armed() const { return armed_; }
  bool closing() const { return snapping(); }
  const std::shared_ptr<eng::Sprite>& sprite() const { return sprite_; }

 private:
  bool armed_ = true;

  void contactBegan(const eng::Contact& contact) override;
};

}  // namespace game
