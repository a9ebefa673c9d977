#pragma once
// A power-up test rig: the racer rig (the race's physics world, a fixture track, the simulated
// clock, silent audio, scripted gameplay draws) with the race's power-up registry, a game layer
// and a view, and no scene. The device's user name is "racer1" unless a test says otherwise.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "race/power_ups.h"
#include "race/racer_rig.h"

namespace powertest {

// Whether a point is (x, y), to a thousandth.
inline ::testing::AssertionResult at(eng::Vec2 v, double x, double y) {
  if (std::abs(v.x - x) < 1e-3 && std::abs(v.y - y) < 1e-3) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "(" << v.x << ", " << v.y << ") is not (" << x << ", " << y << ")";
}

struct PowerUpRig {
  explicit PowerUpRig(game::GameType type = game::GameType::Practice)
      : rig(type), powerUps(rig.app, rig.random) {
    auto& stage = rig.engine().stage();
    view = stage.newGroup(&stage.root());
    layer = stage.newGroup(view.get());
    powerUps.init();
    powerUps.addPlaySoundFunction([this](const std::string& name, int channel) {
      registrySounds.push_back({name, channel});
    });
  }

  // A use from this device's own control (`own` given) or from a message (x, y carried).
  eng::Vec2 use(int id, int user, game::Player* own = nullptr, double x = 0, double y = 0) {
    return powerUps.usePowerUp(id, user, username, own, x, y, layer.get(), view.get(), &rig.racers);
  }

  // Names of the sounds the racers played, in order.
  std::vector<std::string> racerSounds() const {
    std::vector<std::string> names;
    for (const auto& s : rig.sounds) names.push_back(s.name);
    return names;
  }

  racertest::RacerRig rig;  // declared first: the registry goes before the racers
  game::PowerUps powerUps;
  std::shared_ptr<eng::Group> view, layer;
  std::string username = "racer1";
  std::vector<racertest::PlayedSound> registrySounds;
};

}  // namespace powertest
