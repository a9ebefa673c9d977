#pragma once
// `player`: one entrant of a race. A racer is a display group that carries the entrant's physics
// body and draws the composed avatar; every operation the rest of the race needs is one of its
// methods. Its role is fixed at creation:
//   - local: driven by this device (the race scene's controls), rolls its own power-ups, decides
//     the hits it takes and reports them;
//   - remote (online races): driven by another device, moved from received states through its
//     ghost;
//   - bot (practice, every entrant but the local one): driven by the bot driver attached at
//     creation; rolls and takes hits like the local racer and sends nothing.
//
// Lengths in track pixels, speeds in px/s, times in ms of the game clock.
//
// Lifetimes: every timer, tween and frame listener of a racer, its two bodies (racer and ghost)
// and the body's contact listener belong to its Owner and end at `clean()`, or with the racer when
// it is destroyed without one; each delayed step also holds only a weak handle to the racer and
// checks `startedClean`, so nothing scheduled ever touches a cleaned or destroyed racer.
//
// The implementation is spread over player.cpp (creation, movement, sounds, clean-up),
// player_pick_ups.cpp (boxes, rolls, held power-up, wind-up visuals, ninja roulette),
// player_hits.cpp (hits, effects, death and respawn) and player_remote.cpp (ghost, correction,
// disconnection).
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "context/app_context.h"
#include "engine/core/owner.h"
#include "engine/engine.h"
#include "net/game_messages.h"
#include "race/player_corpses.h"
#include "race/player_display_parts.h"
#include "race/race_random.h"
#include "race/racer_elements.h"

namespace game {

class Player;

// The race's racers by racer index (1-based). Entries stay for the whole race: a racer that left
// keeps its last position.
class Racers {
 public:
  Player* at(int index) const;
  std::shared_ptr<Player> get(int index) const;
  void put(int index, std::shared_ptr<Player> racer);
  int size() const { return static_cast<int>(list_.size()); }  // the highest index
  void clear() { list_.clear(); }

 private:
  std::vector<std::shared_ptr<Player>> list_;  // index - 1
};

// `HitResult`.
enum HitResult { kKilled = 1, kArmor = 2, kShield = 3, kKnocked = 4 };

// `PowerUpId` values the racer itself reads.
enum PowerUpCode {
  kBlade = 1, kTrap = 2, kLightning = 3, kSpeed = 4, kShieldPowerUp = 5, kArmorPowerUp = 6,
  kMagnet = 7, kBounceTrap = 8, kNinja = 9, kJump = 10,
};

// `RacerStatus` and `HitReport` are the game protocol's records (net/game_messages.h).

// The message handler of the race scene, as the bot driver hands it race messages of the online
// form.
using RaceMessageHandler = std::function<void(const nlohmann::json& message)>;

// What the racer needs of the practice bot driver.
class BotDriver {
 public:
  virtual ~BotDriver() = default;
  virtual void setGameFunction(RaceMessageHandler handler, double startTime) = 0;
  virtual void botDied() = 0;
  virtual void cleanBot() = 0;
  virtual void inGoal() = 0;
};

// What every racer of one race shares; the race scene owns it and it outlives the racers.
struct RaceServices {
  AppContext& app;       // engine, gameType, config, gameDataTable, powerUpPositions, filters, avatars
  RaceRandom& random;    // gameplay draws
  eng::Random& cosmetic; // trail frames and offsets
  Racers& racers;
  // Attaches the driver of a practice bot; empty: bots run without one.
  std::function<std::unique_ptr<BotDriver>(Player& bot)> makeBot;
  // `sendPacketGotPU` (box x, box y, racer index, power-up) of the game link.
  std::function<void(int x, int y, int index, int powerUp)> sendPickUp;
  // Finds a touched box's record; empty: the app context's element controller.
  ElementLookup findElement;
};

class Player final : public eng::Group {
 public:
  enum class Role { Local, Remote, Bot };
  enum Surface { kNormal = 1, kBoost = 3, kSlow = 4 };
  enum Fixture { kBodyFixture = 0, kFeetFixture = 1, kHeadFixture = 2 };
  static constexpr double kStartX = 296, kStartStep = 40;
  static constexpr double kTopSpeed = 350;

  using PlaySoundFn = std::function<void(const std::string& name, int channel)>;
  using KillMessageFn = std::function<void(int killer, int code, int victim)>;
  using HitReportFn = std::function<void(const RacerStatus& status, const HitReport& report)>;
  using PowerUpImageFn = std::function<void(int powerUp)>;

  // `new` (index, username, avatar, startPowerUp, isLocal, racers, startY): the caller puts the
  // racer into the list afterwards. `avatar` is normalised to indices in place.
  static std::shared_ptr<Player> create(RaceServices& services, int index, std::string username,
                                        AvatarSelection& avatar, int startPowerUp, bool isLocal, double startY);
  Player(eng::Stage& stage, RaceServices& services);
  ~Player() override;

  // Fields other modules read.
  int id = 0;                 // racer index
  const bool player = true;   // traps react to any group carrying it
  bool onGround = true;
  bool mobileUser = false;    // set by the race scene on the local racer
  bool ninjaMark = false;
  bool connected = true;      // written by the race scene

  Role role() const { return role_; }
  bool isLocal() const { return role_ == Role::Local; }

  // --- movement (player.cpp) ---
  void collision(const eng::Contact& contact);
  void stopPlayer();
  void accelerate();
  const std::string& getUsername() const { return username_; }
  void jump();
  bool canJump() const { return !playerDead_ && onGround; }
  void speedPowerUp();
  void calculateRotation();
  int64_t getPlayerGoalTime() const { return goalTime_; }
  void setPlayerGoalTime(int64_t time) { goalTime_ = time; }
  int64_t getCurrentGameTime() const { return currentGameTime_; }
  void setCurrentGameTime(int64_t time) { currentGameTime_ = time; }
  std::shared_ptr<eng::Group> getPlayerHead() const { return parts_.headMarker; }
  std::shared_ptr<eng::Group> getBodyPartsGroup() const { return parts_.bodyPartsGroup; }
  std::shared_ptr<eng::Group> getScreenGroup() const { return parts_.screenGroup; }
  std::shared_ptr<eng::Group> getGhostGroup() const { return parts_.ghostGroup; }
  void pauseSprite();
  void tutorialPause(bool flag);
  void addPlaySoundFunction(PlaySoundFn fn) { playSoundFn_ = std::move(fn); }
  void playSound(const std::string& name);
  void setSoundVolume(double volume);
  void setBotModuleFunction(RaceMessageHandler handler, double startTime);
  void clean();

  // --- pick-ups and the held power-up (player_pick_ups.cpp) ---
  int getPowerUp();
  void usedPowerUp() { heldPowerUp_ = 0; }
  void setPlayerPosition(int place, int racerCount);
  void setUpdatePowerUpImageFunction(PowerUpImageFn fn) { powerUpImageFn_ = std::move(fn); }
  void setPowerUp(double x, double y, int powerUp);
  void addNinjaMark();
  void createBladeAnimation();
  void removeBladeAnimation();
  void createTrapAnimation();
  void removeTrapAnimation();
  void createBounceTrapAnimation();
  void removeBounceTrapAnimation();
  void createMagnetAnimation();
  void playPowerUpJumpEffect();

  // --- hits, effects, death and respawn (player_hits.cpp) ---
  std::optional<int> onCollisionPowerUp(int attacker, int powerUp);
  void playHitAnimation(int powerUp, int result, int attacker);
  void shieldPowerUp();
  void armorPowerUp();
  void showCloud();
  void setPlayerHit(HitReportFn fn) { hitReportFn_ = std::move(fn); }
  void setKillMessageFunction(KillMessageFn fn) { killMessageFn_ = std::move(fn); }

  // --- remote racers (player_remote.cpp) ---
  RacerStatus getPlayerStatus() const;
  RacerStatus getPlayerFinish() const;
  void corrigateOtherPlayers(double x, double y, double vX, double vY, char kind, std::optional<int64_t> sequence);
  void interpolation();
  void forcePlayer();
  void setDisconnected();
  bool isDisconnected() const { return disconnected_; }
  bool canOtherPlayerUsePU() const;

  // --- state, for the race scene, the power-ups and tests ---
  eng::BodyId body() const { return body_; }
  eng::BodyId ghostBody() const { return ghostBody_; }
  eng::Vec2 position() const;  // the racer's x, y
  eng::Vec2 velocity() const;
  eng::Vec2 ghostPosition() const;
  int heldPowerUp() const { return heldPowerUp_; }
  bool playerDead() const { return playerDead_; }
  bool playerInvulnerable() const { return playerInvulnerable_; }
  bool shieldActive() const { return shieldActive_; }
  bool armorActive() const { return armorActive_; }
  bool speedActive() const { return speedActive_; }
  bool spriteIsInAir() const { return spriteIsInAir_; }
  bool spriteIsRunning() const { return spriteIsRunning_; }
  bool startedClean() const { return startedClean_; }
  double topSpeedX() const { return topSpeedX_; }
  double defaultTopSpeed() const { return defaultTopSpeed_; }
  double accelerateX() const { return accelerateX_; }
  double tempSpeedX() const { return tempSpeedX_; }
  int surfaceKind() const { return surface_; }
  int64_t currentUDID() const { return currentUDID_; }
  int powerUpAtTimes() const { return powerUpAtTimes_; }
  int place() const { return place_; }
  int racerCount() const { return racerCount_; }
  int ninjaTarget() const { return ninjaTarget_; }
  int firstChannel() const { return (id - 1) * 5 + 1; }
  const PlayerDisplayParts& parts() const { return parts_; }
  PlayerCorpses& corpses() { return *corpses_; }
  BotDriver* bot() const { return bot_.get(); }
  eng::Owner& owner() { return owner_; }
  // The respawn delay a kill now would wait.
  int respawnDelay() const;

  // The three fixtures of a racer's or a ghost's body (body, feet, head), body-relative.
  static std::vector<eng::FixtureDef> bodyFixtures(const eng::CollisionFilter& feetFilter,
                                                   const eng::CollisionFilter& otherFilter);

 private:
  RaceServices& services_;
  eng::Engine& engine_;
  eng::Owner owner_;
  Role role_ = Role::Local;
  std::string username_;
  bool tutorialRace_ = false;

  // Speed record.
  double defaultTopSpeed_ = kTopSpeed;
  double defaultAcceleration_ = 30;
  double topSpeedX_ = kTopSpeed;
  double accelerateX_ = 25;
  double tempSpeedX_ = kTopSpeed;
  const double boostMaks_ = 1.5 * kTopSpeed;
  const double boostMaksSlide_ = 2 * kTopSpeed;
  const double slowMaks_ = 0.4 * kTopSpeed;

  // Timing record.
  double groundTime_ = 0;
  int playerDeadtime_ = 3000;
  int64_t goalTime_ = -1;
  int powerUpAtTimes_ = 0;
  int64_t currentGameTime_ = -1;
  int64_t currentUDID_ = -1;

  // Flags.
  bool armorActive_ = false, shieldActive_ = false, speedActive_ = false;
  bool spriteIsRunning_ = false, spriteIsInAir_ = false;
  bool playerDead_ = false, playerInvulnerable_ = false, disconnected_ = false;
  bool startedClean_ = false, tutorialPause_ = false;

  int heldPowerUp_ = 0;
  int place_ = -1, racerCount_ = 1;
  int surface_ = kNormal;
  double lastRollX_ = 0, lastPickUpTime_ = 0;
  int ninjaTarget_ = 1;
  eng::TimerId ninjaMarkTimer_, rouletteTimer_;

  double timeBase_ = 0;
  bool firstStep_ = true;
  std::deque<eng::Vec2> samples_;
  int trailCounter_ = 1;

  int nextChannel_ = 1;
  std::optional<double> lastVolume_;

  PlaySoundFn playSoundFn_;
  KillMessageFn killMessageFn_;
  HitReportFn hitReportFn_;
  PowerUpImageFn powerUpImageFn_;

  std::unique_ptr<BotDriver> bot_;
  std::unique_ptr<PlayerCorpses> corpses_;
  PlayerDisplayParts parts_;
  eng::BodyId body_, ghostBody_;

  int shieldStage_ = 0;
  eng::TimerId respawnTimer_, vulnerableTimer_;

  std::weak_ptr<Player> weak() { return std::static_pointer_cast<Player>(self()); }
  // Runs `fn` on this racer after `ms`, unless it has been cleaned or destroyed meanwhile.
  eng::TimerId later(int ms, std::function<void(Player&)> fn);

  void build(int index, AvatarSelection& avatar, int startPowerUp, bool isLocal, double startY);
  void attachSequenceListeners();

  // Movement helpers.
  void setVelocityBoth(eng::Vec2 v);
  void applyForceBoth(eng::Vec2 f);
  void runAnimation(double v);
  void landed();
  void airCheck();
  void trailParticle();
  // Fades the object out (a tween of this racer's) and removes it.
  void fadeAway(eng::DisplayObject& object, int timeMs, int delayMs = 0);

  // Pick-up helpers.
  void boxContact(const eng::Contact& contact);
  bool pickUpGuard();
  void rollPowerUp();
  void startRoulette(bool fresh);
  void rouletteTurn(bool fresh);

  // Hit helpers.
  void endEffects();
  void endShield();
  void endArmor();
  void endSpeed();
  void kill(int powerUp, int attacker);
  void playDeath(const std::shared_ptr<eng::Sprite>& sprite);
  void respawn();
  void magnetPull(int attacker);
  void bounceKnock();
  void lightningBolt();
  void ninjaSlash();
  void bloodScreen();
  void bloodCorner();
};

// Floors to the hundredth at or below the value.
double floorHundredths(double v);

}  // namespace game
