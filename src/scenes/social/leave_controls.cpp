/*
 * Routes two inputs, the Home button and the back key, into one leave callback that runs at most
 * once per visit. The constructor builds the button without a listener; enter() starts a visit and
 * exit() takes its listeners off again, so the two belong in pairs.
 */
#include "scenes/social/leave_controls.h"

#include "ui/gui.h"

namespace game {

LeaveControls::LeaveControls(AppContext& app, eng::Group& view, std::function<void()> leave)
    : app_(app), leave_(std::move(leave)) {
  const BackButton& back = app_.gameDataTable.backButton;
  ButtonOptions home;
  home.image = "images/gui/button/home.png";
  home.over = "images/gui/button/homeOver.png";
  home.width = back.width;
  home.height = back.height;
  home.x = back.x;
  home.y = back.y;
  home.displayGroup = &view;
  std::weak_ptr<bool> alive = alive_;
  home.onRelease = [this, alive](const ButtonEvent&) {
    if (!alive.expired() && !leaving_) {
      leaving_ = true;
      leave_();
    }
    return true;
  };
  home_ = app_.gui->newButton(home);
  home_->name = "homeButton";
}

LeaveControls::~LeaveControls() {
  *alive_ = false;
  app_.engine.keys().removeListener(backKey_);
}

void LeaveControls::enter(eng::Owner& visit, const std::string& sceneName) {
  leaving_ = false;
  std::weak_ptr<bool> alive = alive_;
  backKey_ = app_.engine.keys().addListener([this, alive, &visit](const eng::KeyEvent& e) {
    if (alive.expired() || e.keyName != "back") return false;
    if (e.phase == eng::KeyPhase::Up && armed_ && !leaving_) {
      leaving_ = true;
      // leaving_ is already set while the callback waits, so a Home release in between cannot
      // start a second departure.
      visit.after(1, [this, alive] {  // at the next frame
        if (!alive.expired()) leave_();
      });
    }
    return true;
  });
  visit.after(kArmMs, [this, sceneName] {
    // The screen can change within the 200 ms; arming then would make Home live for a screen that
    // is no longer current.
    if (app_.engine.scenes().current() != sceneName) return;
    armed_ = true;
    home_->addListener();
  });
}

void LeaveControls::exit() {
  armed_ = false;
  home_->removeListener();
  app_.engine.keys().removeListener(backKey_);
}

void LeaveControls::raise(eng::Group& view) { home_->updateDisplay(view); }

}  // namespace game
