#pragma once
// `puJump`: an extra jump of the user's racer, stronger the faster it is falling. The push goes to
// the racer's body only, not to its ghost.
#include <memory>

#include "race/power_up_object.h"

namespace game {

struct PuJump {
  // The force (px units as the racer's own forces) for a vertical velocity in px/s.
  static eng::Vec2 forceFor(double vy);
  // `new` (user, racers).
  static std::shared_ptr<PowerUpObject> create(const PowerUpEnv& env, int user, Racers& racers);
};

}  // namespace game
