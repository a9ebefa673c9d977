// The registry of the race's power-up objects and the dispatch of every use to its module.
#include "race/power_ups.h"

#include <utility>

#include "race/pu_armor.h"
#include "race/pu_blade.h"
#include "race/pu_blade_animation.h"
#include "race/pu_bounce_trap.h"
#include "race/pu_bounce_trap_animation.h"
#include "race/pu_jump.h"
#include "race/pu_lightning.h"
#include "race/pu_magnet.h"
#include "race/pu_magnet_animation.h"
#include "race/pu_ninja.h"
#include "race/pu_shield.h"
#include "race/pu_speed.h"
#include "race/pu_trap.h"
#include "race/pu_trap_animation.h"

namespace game {

// Each use is routed by its id to one module's create, which acts at once or builds an object, and
// the object's x and y go back to the caller. Blade, trap, lightning, bounce trap, ninja and jump
// objects are kept in objects_, which a timer steps and clean empties. Speed, shield, armor,
// magnet and the wind-ups finish inside create, so their object is dropped when the use returns.
PowerUps::PowerUps(AppContext& app, RaceRandom& random) : env_{app, random}, owner_(app.engine) {}

PowerUps::~PowerUps() { clean(); }

void PowerUps::init() {
  // Cleaning first means a second init leaves neither an older timer running nor objects of the
  // previous race in the list.
  clean();
  timer_ = owner_.after(
      kUpdateMs, [this] { updateAll(); }, 0);
}

void PowerUps::clean() {
  owner_.cancel(timer_);
  // Removing an object may run handlers that use the power-ups again: work on the list taken.
  auto objects = std::exchange(objects_, {});
  // The local list keeps each object alive through its own removal, and a handler that adds an
  // object pushes to the emptied objects_, so this loop's iterators stay valid.
  for (const auto& object : objects)
    if (object->hasRemoveObject()) object->removeObject();
}

void PowerUps::updateAll() {
  // An object made during a step is stepped from the next one on.
  const size_t n = objects_.size();
  // Indexes are used because an update may append to objects_ or empty it. With 3 entries, one
  // appended meanwhile waits for the next step; after a clean the size is 0 and the second test
  // ends the loop.
  for (size_t i = 0; i < n && i < objects_.size(); ++i) {
    // This copy keeps the object alive if its own update leads to a clean.
    std::shared_ptr<PowerUpObject> object = objects_[i];
    // A removed object keeps its slot until clean, so its flag is what stops further steps.
    if (object->hasUpdate() && !object->removed()) object->update();
  }
}

eng::Vec2 PowerUps::usePowerUp(int id, int user, const std::string& username, Player* userRacer,
                               double x, double y, eng::Group* gameLayer,
                               const eng::DisplayObject* view, Racers* racers) {
  const eng::Vec2 none{1, 1};
  if (!racers || !gameLayer || !view || id == 0) return none;
  // The user plays its sounds and pictures; a use naming no racer makes nothing.
  std::shared_ptr<Player> owner = racers->get(user);
  // The shared pointer holds the user's racer until its sound is played after create.
  if (!owner || owner->startedClean()) return none;
  Racers& list = *racers;
  std::shared_ptr<PowerUpObject> object;
  const char* sound = nullptr;
  bool keep = false;
  switch (id) {
    case kBlade:
      object = PuBlade::create(env_, user, userRacer, x, y, *gameLayer, list);
      sound = "blade_activate";
      keep = true;
      break;
    case kTrap:
      object = PuTrap::create(env_, user, userRacer, x, y, *gameLayer, list);
      sound = "trap_activate";
      keep = true;
      break;
    case kLightning:
      object = PuLightning::create(env_, user, username, list);
      keep = true;
      break;
    case kSpeed:
      object = PuSpeed::create(user, list);
      sound = "speed_activate";
      break;
    case kShieldPowerUp:
      object = PuShield::create(user, list);
      sound = "invul_activate";
      break;
    case kArmorPowerUp:
      object = PuArmor::create(user, list);
      sound = "armor_activate";
      break;
    case kMagnet:
      object = PuMagnet::create(env_, user, username, list);
      sound = "magnet_activate";
      break;
    case kBounceTrap:
      object = PuBounceTrap::create(env_, user, userRacer, x, y, *gameLayer, list);
      sound = "bounce_activate";
      keep = true;
      break;
    case kNinja:
      object = PuNinja::create(env_, user, x, username, list);
      sound = "blade_activate";
      keep = true;
      break;
    case kJump:
      object = PuJump::create(env_, user, list);
      sound = "bounce_activate";
      keep = true;
      break;
    case kBladeWindUp:
      object = PuBladeAnimation::create(user, list);
      break;
    case kTrapWindUp:
      object = PuTrapAnimation::create(user, list);
      break;
    case kMagnetWindUp:
      object = PuMagnetAnimation::create(user, list);
      break;
    case kBounceTrapWindUp:
      object = PuBounceTrapAnimation::create(user, list);
      break;
    default:
      return none;
  }
  // Every case sets object and the default returns early, so no null entry gets into the list.
  if (keep) objects_.push_back(object);
  if (id == kLightning) {
    // Lightning plays through the function given to the registry instead of the user's racer, and
    // stays silent when none was given.
    if (playSound_) playSound_("lightning_activate", -1);
  } else if (sound) {
    owner->playSound(sound);
  }
  // A blade used from the own control by a racer at (300, 200) answers (300, 198); a speed boost
  // answers the default (1, 1), the same as a refused use.
  return {object->x, object->y};
}

}  // namespace game
