#pragma once
// `tutorialModule`: the hints of the first-race tutorial. By the racer's x along map 38 it reveals
// the jump control (past 600) and the power-up image (past 3500), holds the world at three hint
// zones with a dimmed screen and a bobbing arrow over the control to tap, and ends the tutorial
// 1500 ms after x 4300 by going to the play menu.
//
// Every tween and timer belongs to the module's Owner: `clean` (the race scene's clean-up) and the
// module's destruction end them, so nothing touches the arrow once the scene's view is released.
#include <functional>
#include <memory>

#include "engine/core/owner.h"
#include "engine/engine.h"

namespace game {

class Player;

class TutorialModule {
 public:
  static constexpr double kRevealJumpX = 600, kRevealPowerUpX = 3500, kEndX = 4300;
  static constexpr int kEndDelayMs = 1500;
  static constexpr int kBobMs = 500;
  static constexpr int kSecondHintGapMs = 300;
  enum Hint { kNone = 0, kFirstJump = 1, kSecondJump = 2, kPowerUpHint = 3 };

  // `leave`: goes to the play menu and discards the race (the scene's hand-over).
  TutorialModule(eng::Engine& engine, std::function<void()> leave);
  ~TutorialModule();

  void init(eng::Group& view, eng::Physics& physics);
  void setFunctions(std::function<void()> showJump, std::function<void()> showPowerUp);
  void update(Player& racer);
  bool jumpButtonClicked();
  bool puButtonClicked();
  // Ends the bobbing and the pending end; the hint images stay until the view goes.
  void clean();

  // State, for tests.
  int activeHint() const { return activeHint_; }
  bool paused() const { return paused_; }
  int secondHintCount() const { return secondCount_; }
  bool endPending() const { return endPending_; }
  eng::Image* arrow() const { return arrow_.get(); }
  eng::Image* dimming() const { return dimming_.get(); }

 private:
  eng::Engine& engine_;
  std::function<void()> leave_;
  eng::Owner owner_;
  eng::Physics* physics_ = nullptr;
  std::weak_ptr<eng::Group> view_;
  std::shared_ptr<eng::Image> dimming_, arrow_;
  std::weak_ptr<Player> racer_;
  int activeHint_ = kNone;
  bool firstShown_ = false, powerUpShown_ = false;
  int secondCount_ = 0;
  double secondDismissedAt_ = 0;
  bool paused_ = false, jumpRevealPending_ = true, showPUOnce_ = true, endPending_ = true;
  std::function<void()> showJump_, showPowerUp_;
  eng::TweenId bob_;
  eng::TimerId endTimer_;

  void showArrow(bool left);
  void hold(Player& racer);
  void release();
  void bobTo(double y);
};

}  // namespace game
