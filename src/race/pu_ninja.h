#pragma once
// `puNinja`: a strike on the racer the ninja roulette marks. In practice a human user strikes every
// marked racer and a bot strikes a racer index drawn from 1 to 4 (maybe itself). Online the user's
// device names the victim (the marked racer, 0 for none) in the use it sends, and each device
// strikes its own racer when it is the victim.
#include <memory>
#include <string>

#include "race/power_up_object.h"

namespace game {

struct PuNinja {
  // `new` (user, victim, this device's user name, racers): `victim` is 0 from this device's own
  // control, else the x the message carries. Online the answer's x is the victim's index (0 when
  // no racer carried the mark) and its y is 1.
  static std::shared_ptr<PowerUpObject> create(const PowerUpEnv& env, int user, double victim,
                                               const std::string& username, Racers& racers);
};

}  // namespace game
