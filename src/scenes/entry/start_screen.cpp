/*
 * Shows the three ways into an account and makes sure none is left on the device before one is
 * chosen. Each entry clears the session first, and only 200 ms later do the buttons start to
 * listen. A tap goes through leaveFor, which changes scene, discards this one and logs the choice.
 * armed_ guards that path from the moment of entry until the exit.
 */
#include "scenes/entry/start_screen.h"

#include "net/comm.h"
#include "scenes/entry/lib_facebook.h"
#include "scenes/entry/menu_kit.h"
#include "ui/gui.h"

namespace game {

StartScreen::StartScreen(AppContext& app) : app_(app), life_(app.engine), visit_(app.engine) {}

void StartScreen::createScene(eng::Group& view) {
  addBackground(app_, view, "images/gui/background/startScreen.png");
  const BackButton& back = app_.gameDataTable.backButton;
  const Localized& l = *app_.localized;

  // The release handler keeps scene and event as bare pointers, so callers must pass string
  // literals or text that outlives the button.
  auto make = [&](const char* image, const char* over, double x, ButtonLabel label, const char* name,
                  const char* scene, const char* event) {
    ButtonOptions o;
    o.image = image;
    o.over = over;
    o.width = back.width;
    o.height = back.height;
    o.x = x;
    o.y = back.y;
    o.displayGroup = &view;
    o.text = std::move(label);
    o.onRelease = [this, scene, event](const ButtonEvent&) {
      leaveFor(scene, event);
      return true;
    };
    auto b = app_.gui->newButton(o);
    b->name = name;
    return b;
  };
  ButtonLabel use(l.get("Use"));
  use.size = 14;
  use.x = 8;
  use.y = -8;
  use.color[0] = use.color[1] = use.color[2] = 255;
  facebookButton_ = make("images/gui/button/facebookBlank.png", "images/gui/button/facebookBlankOver.png", back.x,
                         use, "facebookButton", "facebookScene", "startScene - facebook");
  registerButton_ = make("images/gui/button/blank.png", "images/gui/button/blankOver.png", 240,
                         ButtonLabel(l.get("Register")), "registerButton", "registerScene", "startScene - register");
  ButtonLabel login(l.get("Login"));
  login.languageSizes["ar"] = 13;
  loginButton_ = make("images/gui/button/blank.png", "images/gui/button/blankOver.png", 430, login, "loginButton",
                      "loginScene", "startScene - login");
}

void StartScreen::enterScene() {
  // Runs before the buttons are armed, so whichever scene the player picks starts without the
  // previous player's data.
  signOutLocally();
  visit_.after(200, [this] {
    if (app_.engine.scenes().current() == "startScreen") arm(true);
  });
  app_.analytics->logEvent("Enter startScene");
}

void StartScreen::signOutLocally() {
  // Account requests still under way belong to the device's last account: forgotten.
  if (app_.comm) app_.comm->forgetAccountRequests();
  // Nothing here depends on the wrapper's answer, so the listener is empty and the local clean-up
  // goes straight on.
  if (app_.facebook && app_.facebook->isLoggedIn()) app_.facebook->logout([](const SocialEvent&) {});
  app_.onlineFriends.clear();
  app_.gameInvites.clear();
  app_.playerInfo.reset();
  app_.config->tutorial = false;
  app_.database->reset();
  // Written after the reset, so that the store ends up holding this starting avatar instead of
  // having it cleared again.
  app_.database->setAvatarData({1, 1, 1, 1});
}

// The flag and the listeners change together. Buttons that do not exist are skipped, so the call
// is valid before createScene and after destroyScene as well.
void StartScreen::arm(bool on) {
  armed_ = on;
  for (auto* b : {facebookButton_.get(), registerButton_.get(), loginButton_.get()}) {
    if (!b) continue;
    if (on) b->addListener();
    else b->removeListener();
  }
}

void StartScreen::leaveFor(const char* scene, const char* event) {
  // Besides the listeners, this check refuses a release that arrives before arming or after the
  // exit.
  if (!armed_) return;
  auto& scenes = app_.engine.scenes();
  scenes.goTo(scene);
  scenes.discard("startScreen");
  app_.analytics->logEvent(event);
}

// The pending 200 ms timer is cancelled too; otherwise a quick exit could be followed by a late
// arming.
void StartScreen::exitScene() {
  arm(false);
  visit_.cancelAll();
}

void StartScreen::destroyScene() {
  facebookButton_.reset();
  registerButton_.reset();
  loginButton_.reset();
}

}  // namespace game
