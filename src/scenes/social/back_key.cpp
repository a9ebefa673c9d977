/*
 * Splits the back key in two: the key listener takes each release and marks it pending, and a
 * frame listener on the visit's owner runs the handler, so the screen is left outside key
 * dispatch.
 */
#include "scenes/social/back_key.h"

namespace game {

void SocialBackKey::install(eng::Owner& visit, std::function<void()> onBack) {
  // A second install replaces the earlier listener instead of adding another one.
  remove();
  key_ = engine_.keys().addListener([this](const eng::KeyEvent& e) {
    if (e.keyName != "back" || e.phase != eng::KeyPhase::Up) return false;
    if (armed_) pending_ = true;
    return true;
  });
  visit.addFrameListener([this, onBack = std::move(onBack)](double) {
    if (!pending_) return;
    pending_ = false;
    armed_ = false;  // a second release before the screen has gone does nothing
    onBack();
  });
}

void SocialBackKey::remove() {
  if (key_.value) engine_.keys().removeListener(key_);
  key_ = {};
  armed_ = pending_ = false;
}

ButtonOptions bottomLeftButton(const AppContext& app, eng::Group& view, const char* image, const char* over) {
  const BackButton& b = app.gameDataTable.backButton;
  ButtonOptions o;
  o.displayGroup = &view;
  o.width = b.width;
  o.height = b.height;
  o.x = b.x;
  o.y = b.y;
  o.image = image;
  o.over = over;
  return o;
}

}  // namespace game
