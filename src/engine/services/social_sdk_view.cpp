#include "engine/services/social_sdk_view.h"

#include "engine/engine.h"

namespace eng {

SocialSdkView::SocialSdkView(Engine& engine, LocalSocialSdk& sdk, std::string font)
    : engine_(engine), sdk_(sdk), font_(std::move(font)), owner_(engine) {
  owner_.addFrameListener([this](double) { sync(); });
  // While the panel is up the back key is its own: it cancels the login, as the network's login
  // screen does, and the screen below never hears it.
  backKey_ = engine_.keys().addListener(
      [this](const KeyEvent& e) {
        // While the panel is up every phase of the key is swallowed, but only the release cancels,
        // so one press gives one cancel.
        if (!panel_ || e.keyName != key_name::kBack) return false;
        if (e.phase == KeyPhase::Up) {
          sdk_.playerCancels();
          sync();
        }
        return true;
      },
      true);
}

SocialSdkView::~SocialSdkView() {
  // The listener captures this and was registered with the keys directly, not through owner_, so
  // it has to be taken off by hand.
  engine_.keys().removeListener(backKey_);
  if (panel_ && !panel_->removed()) panel_->removeSelf();
}

void SocialSdkView::sync() {
  const bool wanted = sdk_.awaitingPlayer();
  if (wanted == (panel_ != nullptr)) {
    if (panel_ && panel_->parent()) panel_->toFront();  // stays above what opened since
    return;
  }
  if (!wanted) {
    // The group may have been removed already; the pointer is cleared either way, because shown()
    // and the comparison above go by it.
    if (!panel_->removed()) panel_->removeSelf();
    panel_.reset();
    return;
  }
  Stage& stage = engine_.stage();
  panel_ = stage.newGroup(&stage.overlay());
  panel_->name = "socialSdkPanel";
  auto back = stage.newRect(panel_.get(), 240, 160, 480, 320);
  back->fill = Color::rgb(24, 40, 88);
  back->onTouch = [](const TouchEvent&) { return true; };  // the sign-in takes every touch
  auto title = stage.newText(panel_.get(), "Social network - stand-in sign-in", 240, 60, font_, 24);
  title->name = "socialSdkTitle";
  const std::string who = sdk_.recordedUsername();
  auto line = stage.newText(panel_.get(),
                            who.empty() ? "Continue signs in as a new player of this machine"
                                        : "Continue signs in as " + who,
                            240, 130, font_, 16);
  line->name = "socialSdkPlayer";
  auto note = stage.newText(panel_.get(), "No real social network is asked: this is the local stand-in.", 240,
                            165, font_, 12);
  note->color = Color{0.8, 0.85, 1, 1};
  button("socialSdkContinue", "Continue", kContinueX, &LocalSocialSdk::playerContinues);
  button("socialSdkCancel", "Cancel", kCancelX, &LocalSocialSdk::playerCancels);
}

// Continue, centred at 160 and 130 wide, spans 95 to 225; Cancel, centred at 320, spans 255 to
// 385, which leaves 30 units between them.
void SocialSdkView::button(const std::string& name, const std::string& label, double x,
                           void (LocalSocialSdk::*answer)()) {
  Stage& stage = engine_.stage();
  auto r = stage.newRect(panel_.get(), x, kButtonY, kButtonW, kButtonH);
  r->fill = Color::rgb(230, 232, 240);
  r->cornerRadius = 8;
  r->name = name;
  auto t = stage.newText(panel_.get(), label, x, kButtonY, font_, 18);
  t->color = Color{0.1, 0.12, 0.25, 1};
  r->onTouch = [this, answer](const TouchEvent& e) {
    if (e.phase == TouchPhase::Ended) {  // released on the button
      (sdk_.*answer)();
      sync();
    }
    return true;
  };
}

}  // namespace eng
