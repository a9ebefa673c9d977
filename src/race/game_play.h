#pragma once
// `gamePlay`: the race scene. It builds one race from the app context's entrants, map and game
// type: the six display layers with their parallax, the HUD, the track, the racers (by racer index
// 1 to 4), the power-up registry and, in practice, the bots; it runs the countdown, the race tick,
// the places, the kill feed and the mini-map, exchanges race messages with the game link (or with
// the bots, which use the same message path), watches the link and the other racers, and hands the
// results to the results screens. The first-race tutorial runs its hints over it.
//
// The race state lives for one visit. Every timer, tween, frame listener and alert of the race
// belongs to the visit's Owner and ends in `exitScene`; steps scheduled for later also check the
// visit they were made in, so none of them acts on a race that has been left.
//
// The implementation is spread over game_play.cpp (set-up, layers, HUD, camera, controls, quit
// dialog, stopping, leaving and clean-up), game_play_flow.cpp (countdown, race tick, places, kill
// feed, ranking and results) and game_play_messages.cpp (race messages, status, watchdogs).
#include <array>
#include <cstdint>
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
#include "race/player.h"
#include "race/race_message.h"

namespace game {

class PowerUps;
class TutorialModule;

class GamePlay final : public eng::Scene {
 public:
  static constexpr int kMaxRacers = 4;
  static constexpr int kTickMs = 100;
  static constexpr int kStatusMs = 500;
  static constexpr int kStatusAfterJumpMs = 10;
  static constexpr int kCountdownMs = 1000;
  static constexpr int kSilentRacerMs = 18000;
  static constexpr int kIdleMs = 5000;
  static constexpr int kArmMs = 500;
  static constexpr int kLeaveDelayMs = 200;
  static constexpr int kWindUpMs = 200;
  static constexpr int kResultsMs = 2000;
  static constexpr double kSilenceMs = 12000;
  static constexpr int kReservedChannels = 21;

  // Race state, for one visit.
  struct RaceState {
    bool started = false, stopped = false, online = true, armed = false, backPending = false;
    bool iconShown = false, finishPending = true, resultsScheduled = false, statsReceived = false;
    bool tutorial = false;
    int place = 1;
    int leftCount = 0;
    double lastHeard = 0, startTime = 0;
    std::string countdownStep = "3";
    bool disconnectAlertShown = false;
    double idleReferenceX = 0;
    int idleStrikes = 0;
    int killLines = 0;
    bool left = false;  // `leaveRace` or the hand-over has run
  };

  explicit GamePlay(AppContext& app);
  ~GamePlay() override;

  void createScene(eng::Group& view) override;
  void enterScene() override;
  void exitScene() override;
  void destroyScene() override;

  // Operations given to the racers, the registry, the hints and the bots.
  void playRaceSound(const std::string& name, int channel = -1);
  void updatePowerUpIcon(int code);
  void removePowerUpIcon();
  void showJumpButton();
  void showPowerUpButton();
  void stopGame();
  void leaveRace();
  void showQuitDialog();
  void onRacePacket(const nlohmann::json& message);
  void sendStatus(const std::optional<PowerUpUse>& use);
  void showCountdownImage(const std::string& text, bool go = false);
  void killMessage(int killer, int code, int victim);
  void updateRanking(int index);

  // `powerUpIconImage`: the icon of a power-up code (99: the finish flag).
  static std::string powerUpIconImage(int code);
  // 0.9, 0.7, 0.4 or 0 by the distance of two x (a content width is 480 px).
  static double volumeByDistance(double a, double b);

  // For tests and tools.
  const RaceState& state() const { return state_; }
  Racers& racers() { return racers_; }
  Player* localRacer() const { return local_.get(); }
  eng::Group* view() const { return view_; }
  eng::Group* gameLayer() const { return gameLayer_.get(); }
  PowerUps* powerUps() const { return powerUps_.get(); }
  TutorialModule* tutorial() const { return tutorial_.get(); }
  int racerCount() const { return racerCount_; }
  const std::vector<std::string>& console() const { return console_; }

 private:
  AppContext& app_;
  eng::Engine& engine_;
  std::unique_ptr<eng::Owner> visit_;          // timers, tweens, listeners, alerts of one visit
  std::shared_ptr<int> visitToken_;           // expires when the visit ends
  RaceState state_;
  eng::Group* view_ = nullptr;
  std::shared_ptr<eng::Group> skyLayer_, cloudLayer_, mountainLayer_, nearLayer_, gameLayer_, frontLayer_;
  std::shared_ptr<eng::Image> selfArrow_, ninjaArrow_, homeButton_, jumpArea_, jumpImage_, powerUpArea_,
      powerUpImage_, networkIcon_, powerUpIcon_, countdownImage_;
  std::shared_ptr<eng::Text> placeLabel_;
  std::shared_ptr<eng::Group> killFeed_;
  std::array<std::string, 4> placeTexts_;
  bool tutorialRace_ = false;  // decided when the scene is made

  std::unique_ptr<StreamRandom> random_;
  std::unique_ptr<RaceServices> services_;
  Racers racers_;
  int racerCount_ = 0;
  std::shared_ptr<Player> local_;
  std::unique_ptr<PowerUps> powerUps_;
  std::unique_ptr<TutorialModule> tutorial_;
  std::vector<std::string> console_;
  std::array<bool, kMaxRacers + 1> leftRace_{};  // a "k" came for that racer index

  eng::TimerId tickTimer_, statusTimer_, countdownTimer_, silentTimer_, idleTimer_;
  eng::ListenerId cameraStep_, backStep_;
  eng::ListenerId keyListener_;
  eng::AlertId disconnectAlert_, quitDialog_;

  bool cleanedUp_ = true;

  void say(const std::string& line);
  bool online() const { return state_.online; }
  // Runs `fn` after `ms` through the visit's owner, unless the visit has ended by then.
  eng::TimerId later(int ms, std::function<void()> fn, int repeat = 1);
  std::shared_ptr<eng::Image> hudImage(const std::string& path, double w, double h, double x, double y,
                                       const std::string& name);
  std::shared_ptr<eng::Text> raceText(eng::Group* parent, const std::string& text, double size);
  std::string placeText(int place) const;

  // Set-up (game_play.cpp).
  bool makeRacers(double startY);
  void cameraStep();
  void installControls();  // the arming timer, the key handler and the back step
  // A key on the race's jump or power-up control: a touch on that control.
  void pressControl(const std::shared_ptr<eng::DisplayObject>& control);
  void arm();
  bool onJumpTouch(const eng::TouchEvent& e);
  bool onPowerUpTouch(const eng::TouchEvent& e);
  void usePowerUpLater(int code);
  void cleanUp();

  // Flow (game_play_flow.cpp).
  void countdownTick();
  void startRace();
  void raceTick();
  void finishRace();
  void resultsHandOver();
  void drawKillLine(int killer, int code, int victim);

  // Watchdogs (game_play_messages.cpp).
  void connectionWatchdog();
  void silentRacerCheck();
  void idleCheck();
  void endRaceDisconnected(bool allOthersLeft);
  void openDisconnectAlert(const std::string& text, const std::string& event);
  void hitReporter(const RacerStatus& status, const HitReport& report);
  void handleRacerMessage(const RaceMessage& message, Player& racer);
};

}  // namespace game
