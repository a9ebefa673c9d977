#pragma once
// `puBounceTrap`: a spring on the track. It knocks the racer this device drives once in its life at
// most and, in practice, one other racer besides; it springs for every racer that touches it. It
// spares its user for 500 ms and is removed 30000 ms after it was made.
#include <memory>

#include "race/power_up_object.h"

namespace game {

class PuBounceTrap final : public PlacedPowerUp {
 public:
  static constexpr double kOffsetX = -15;  // from the user's racer
  static constexpr int kLifeMs = 30000;

  // `new` (user, user's racer, x, y, gameLayer, racers): at the user's racer's x − 15 and y when
  // it is given, else at (x, y).
  static std::shared_ptr<PuBounceTrap> create(const PowerUpEnv& env, int user, Player* userRacer,
                                              double x, double y, eng::Group& gameLayer,
                                              Racers& racers);

  PuBounceTrap(const PowerUpEnv& env, Racers& racers) : PlacedPowerUp(env, racers) {}

  bool ownFlag() const { return ownFlag_; }
  bool practiceFlag() const { return practiceFlag_; }
  bool playing() const { return snapping(); }
  const std::shared_ptr<eng::Sprite>& sprite() const { return sprite_; }

 private:
  bool ownFlag_ = true;       // this device's racer not knocked yet
  bool practiceFlag_ = true;  // no other racer knocked yet (practice)

  void contactBegan(const eng::Contact& contact) override;
};

}  // namespace game
