#include "engine/services/interstitial_view.h"

#include "engine/engine.h"

namespace eng {

InterstitialView::InterstitialView(Engine& engine, LocalInterstitialNetworkA& a, LocalInterstitialNetworkB& b,
                                   std::string font)
    : engine_(engine), a_(a), b_(b), font_(std::move(font)), owner_(engine) {
  owner_.addFrameListener([this](double) { sync(); });
}

InterstitialView::~InterstitialView() {
  if (panel_ && !panel_->removed()) panel_->removeSelf();
}

void InterstitialView::sync() {
  // With ads from both networks on screen, A is drawn; once it leaves, the next sync() switches to
  // B.
  Showing now = a_.onScreen() ? Showing::A : b_.onScreen() ? Showing::B : Showing::None;
  if (now == showing_) return;
  showing_ = now;
  if (panel_) {
    if (!panel_->removed()) panel_->removeSelf();
    panel_.reset();
  }
  if (now == Showing::None) return;
  Stage& stage = engine_.stage();
  panel_ = stage.newGroup(&stage.overlay());  // newest on top: above the banners
  panel_->name = "interstitial";
  auto back = stage.newRect(panel_.get(), 240, 160, 480, 320);
  back->fill = Color::rgb(16, 16, 24);
  back->onTouch = [](const TouchEvent&) { return true; };  // the ad takes every touch
  auto label = stage.newText(panel_.get(), now == Showing::A ? "Interstitial - network A" : "Interstitial - network B",
                             240, 160, font_, 26);
  label->name = "interstitialNetwork";
  auto mark = stage.newRect(panel_.get(), kCloseX, kCloseY, kCloseSize, kCloseSize);
  mark->fill = Color::rgb(220, 220, 220);
  mark->cornerRadius = kCloseSize / 2;
  mark->name = "interstitialClose";
  auto cross = stage.newText(panel_.get(), "X", kCloseX, kCloseY, font_, 20);
  cross->color = Color{0.1, 0.1, 0.1, 1};
  // now is captured by value, so the tap closes the ad this panel was built for; earlier touch
  // phases are just swallowed.
  mark->onTouch = [this, now](const TouchEvent& e) {
    if (e.phase != TouchPhase::Ended) return true;
    if (now == Showing::A) a_.playerCloses();
    else b_.playerCloses();
    sync();
    return true;
  };
}

}  // namespace eng
