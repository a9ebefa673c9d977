#pragma once
// What every power-up module shares: the object a use makes (`PowerUpObject`), the object that
// lies or rolls on the track with a body of its own (`PlacedPowerUp`: blade, trap, bounce trap),
// what the modules read of the race (`PowerUpEnv`), and who decides a hit on this device.
//
// Lifetimes: the registry of `powerUps` holds the objects; every timer, frame listener and contact
// listener of an object belongs to it (its Owner, its body) and holds only a weak handle to it, so
// a step that comes after the object was removed, or after the registry dropped it at the race's
// clean-up, does nothing.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "context/app_context.h"
#include "avatar/create_sprite.h"
#include "engine/core/owner.h"
#include "engine/engine.h"
#include "race/player.h"
#include "race/race_random.h"

namespace game {

// Wind-up codes: the real power-up follows 200 ms after its wind-up, as its own use.
enum WindUpCode { kBladeWindUp = 51, kTrapWindUp = 52, kMagnetWindUp = 57, kBounceTrapWindUp = 58 };
inline constexpr int kWindUpOffset = 50;

// What the power-up modules read of the race.
struct PowerUpEnv {
  AppContext& app;     // engine, gameType, collision filters, the power-up sets
  RaceRandom& random;  // gameplay draws (a bot's ninja victim)

  eng::Engine& engine() const { return app.engine; }
  bool practice() const { return app.gameType == GameType::Practice; }
  // One of the shared power-up sets of `gameDataTable.animations`; a one-frame placeholder set
  // when the race has none.
  eng::FrameSetPtr set(eng::FrameSetPtr Animations::*field) const;
  // One of the race's collision filters, as the physics takes it.
  eng::CollisionFilter filter(CollisionFilter CollisionFilters::*field) const;
};

// The two fixtures of a trap or bounce trap: a solid polygon (density 0.6, friction 1, bounce
// 0.3, the power-up filter: it rests on the track) and a trigger sensor (the obstacle filter: it
// meets every fixture of every racer).
std::array<eng::FixtureDef, 2> trapFixtures(const PowerUpEnv& env, std::vector<eng::Vec2> solid,
                                            std::vector<eng::Vec2> trigger);

// The racer this device drives: the one carrying `mobileUser`, or the one with this device's user
// name.
bool drivenHere(const Player& racer, const std::string& username);

// The racer a body belongs to (the racer group's body, not its ghost), when it is still racing in
// the list.
Player* racerOfBody(Racers& racers, const eng::ContactSide& side);

// `PowerUpObject`: what each module's `new` answers. `x`, `y`: the object's place for a blade,
// trap or bounce trap; for a ninja used online the victim's racer index and 1; else 1 and 1.
class PowerUpObject : public std::enable_shared_from_this<PowerUpObject> {
 public:
  PowerUpObject() = default;
  PowerUpObject(double x_, double y_) : x(x_), y(y_) {}
  virtual ~PowerUpObject() = default;
  PowerUpObject(const PowerUpObject&) = delete;
  PowerUpObject& operator=(const PowerUpObject&) = delete;

  double x = 1, y = 1;

  // Blade, trap and bounce trap have both operations; the others neither.
  virtual bool hasUpdate() const { return false; }
  virtual void update() {}
  virtual bool hasRemoveObject() const { return false; }
  virtual void removeObject() {}
  // Whether removeObject has run (the object's body and display are gone).
  virtual bool removed() const { return false; }
};

// A power-up object with a display object in the game layer and a dynamic body bound to it.
class PlacedPowerUp : public PowerUpObject {
 public:
  static constexpr int kSpareMs = 500;  // the user passes unharmed this long
  PlacedPowerUp(const PowerUpEnv& env, Racers& racers);
  ~PlacedPowerUp() override;

  bool hasUpdate() const override { return true; }
  void update() override {}
  bool hasRemoveObject() const override { return true; }
  // Stops the object's listeners and timers, removes its body and display; a second call does
  // nothing.
  void removeObject() override;
  bool removed() const override { return removed_; }

  eng::BodyId body() const { return body_; }
  const std::shared_ptr<eng::DisplayObject>& display() const { return display_; }
  // Whether the object still spares its user (the first 500 ms).
  bool sparesUser() const { return sparing_; }
  int user() const { return user_; }

 protected:
  PowerUpEnv env_;
  Racers& racers_;
  eng::Owner owner_;
  std::shared_ptr<eng::DisplayObject> display_;
  eng::BodyId body_;
  int user_ = 0;
  bool sparing_ = true;
  bool removed_ = false;
  std::string followUp_;

  // Puts `display` into `layer` with a body of `fixtures` at `at` (the object's x, y), binds them,
  // and listens for contacts (each began contact goes to `contactBegan`); starts the 500 ms of
  // sparing and the removal after `lifeMs`.
  void place(eng::Group& layer, std::shared_ptr<eng::DisplayObject> display, eng::Vec2 at,
             std::span<const eng::FixtureDef> fixtures, bool fixedRotation, int lifeMs);
  // A trap's picture: a sprite on `set` at half scale, placed free to rotate.
  void placeSprite(eng::Group& layer, const eng::FrameSetPtr& set, eng::Vec2 at,
                   std::span<const eng::FixtureDef> fixtures, int lifeMs);
  // Plays the sprite's `sequence`; when a sequence ends while it is pending, plays `then`.
  void snap(const char* sequence, const char* then);
  bool snapping() const { return !followUp_.empty(); }

  std::shared_ptr<eng::Sprite> sprite_;
  virtual void contactBegan(const eng::Contact& contact) = 0;
  // Runs `fn` on this object after `ms`, unless it was removed or dropped meanwhile.
  void later(int ms, std::function<void(PlacedPowerUp&)> fn);
};

}  // namespace game
