#pragma once
// `puBlade`: a rolling blade. It rolls and bounces along the track at about 610 px/s, passes
// through racers and other power-up objects, and strikes every racer whose feet its sensor meets
// (online only the racer this device drives carries a fixture it can meet; in practice every racer
// does). It spares its user for 500 ms, shows blood from its first kill on and is removed 6000 ms
// after it was made.
#include <memory>

#include "race/power_up_object.h"

namespace game {

class PuBlade final : public PlacedPowerUp {
 public:
  static constexpr double kSize = 40;
  static constexpr eng::Vec2 kStartVelocity{610, 5};
  static constexpr double kCruise = 610, kSpeedStep = 40;
  static constexpr double kTurnPerPxPerS = 0.05;  // degrees per frame
  static constexpr int kLifeMs = 6000;
  static constexpr const char* kImage = "images/game/powerup/blade/blade.png";
  static constexpr const char* kBloodImage = "images/game/powerup/blade/blade_blood.png";

  // `new` (user, user's racer, x, y, gameLayer, racers): at the user's racer (y − 2) when it is
  // given, else at (x, y).
  static std::shared_ptr<PuBlade> create(const PowerUpEnv& env, int user, Player* userRacer,
                                         double x, double y, eng::Group& gameLayer, Racers& racers);

  PuBlade(const PowerUpEnv& env, Racers& racers) : PlacedPowerUp(env, racers) {}

  // Drives the horizontal speed back toward 610 px/s in whichever direction it rolls.
  void update() override;
  bool bloody() const { return bloody_; }
  const std::shared_ptr<eng::Image>& plainImage() const { return plain_; }
  const std::shared_ptr<eng::Image>& bloodImage() const { return blood_; }

 private:
  std::shared_ptr<eng::Image> plain_, blood_;
  bool bloody_ = false;

  void contactBegan(const eng::Contact& contact) override;
  void turn();
};

}  // namespace game
