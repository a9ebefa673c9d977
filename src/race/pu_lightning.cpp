// The lightning: the storm over this device's screen, then the strike.
#include "race/pu_lightning.h"

#include "data/console.h"

namespace game {

std::shared_ptr<PuLightning> PuLightning::create(const PowerUpEnv& env, int user,
                                                 const std::string& username, Racers& racers) {
  auto bolt = std::make_shared<PuLightning>();
  bolt->user_ = user;
  bolt->username_ = username;
  bolt->practice_ = env.practice();
  for (int i = 1; i <= racers.size(); ++i) {
    auto racer = racers.get(i);
    bolt->racers_.push_back({racer, racer != nullptr});
  }
  for (int i = 1; i <= racers.size(); ++i) {
    Player* racer = racers.at(i);
    if (racer && !racer->startedClean() && racer->getUsername() == username) racer->showCloud();
  }
  // The runtime's own timer, holding the strike: the strike holds the racers only weakly, so it
  // may come after the race was torn down, and then finds them gone and strikes nobody.
  env.engine().runtime().after(kStrikeMs, [bolt] { bolt->strike(); });
  return bolt;
}

void PuLightning::strike() {
  if (struck_) return;
  struck_ = true;
  const int n = static_cast<int>(racers_.size());
  auto userRacer = user_ >= 1 && user_ <= n ? racers_[user_ - 1].racer.lock() : nullptr;
  for (int i = 1; i <= n; ++i) {
    if (i == user_ || !racers_[i - 1].present) continue;  // the user, or a hole in the list
    auto racer = racers_[i - 1].racer.lock();
    if (!racer || racer->startedClean() || !userRacer || userRacer->startedClean()) {
      consoleLine("createLightning race condition");
      return;
    }
    if (racer->position().x + kReachBehind <= userRacer->position().x) continue;
    if (drivenHere(*racer, username_) || practice_) racer->onCollisionPowerUp(user_, kLightning);
  }
}

}  // namespace game
