#include "ui/scroll_view.h"

#include <algorithm>

#include "ui/ui_services.h"

namespace game {

ScrollView::ScrollView(eng::Engine& engine, ScrollViewOptions options)
    : ScrollGroup(engine), top_(options.top), bottom_(options.bottom), motion_(engine, Axis::Y, kStopSpeed) {
  y = top_;
  motion_.onSlow = [this] { fadeBar(0, DragMotion::kSpringBackMs); };
  motion_.onStep = [this](ScrollGroup&) { limits(); };
}

ScrollView::~ScrollView() {
  // A view that still has a parent is being destroyed with that parent, which takes the bar with it
  // (and must not be edited while it tears its children down).
  if (bar_ && !bar_->removed() && !(parent() && bar_->parent() == parent())) bar_->removeSelf();
}

std::shared_ptr<ScrollView> newScrollView(eng::Engine& engine, ScrollViewOptions options) {
  auto view = std::make_shared<ScrollView>(engine, options);
  view->motion_.setTarget(view);
  std::weak_ptr<eng::DisplayObject> weak = view->weak_from_this();
  view->onTouch = [weak](const eng::TouchEvent& e) {
    auto keep = weak.lock();
    return keep ? static_cast<ScrollView&>(*keep).handleTouch(e) : false;
  };
  return view;
}

double ScrollView::lowerLimit() const { return kContentHeight - height() - bottom_; }

bool ScrollView::handleTouch(const eng::TouchEvent& e) {
  switch (e.phase) {
    case eng::TouchPhase::Began:
      motion_.begin(e.y, e.time);
      if (bar_) fadeBar(1, 200);
      focus_.take(e);
      return true;
    case eng::TouchPhase::Moved:
      if (!focus_.follows(e)) return false;
      motion_.move(e.y, lowerLimit(), top_);
      moveScrollBar();
      return true;
    case eng::TouchPhase::Ended:
    case eng::TouchPhase::Cancelled:
      if (!focus_.follows(e)) return false;
      motion_.release(e.time);
      focus_.release();
      return true;
  }
  return false;
}

// After each momentum frame: spring back from beyond either limit.
void ScrollView::limits() {
  double lower = lowerLimit();
  if (y > top_) {
    motion_.settle(top_);
    fadeBar(0, DragMotion::kSpringBackMs);
  } else if (y < lower && lower < 0) {
    motion_.settle(lower);
    fadeBar(0, DragMotion::kSpringBackMs);
  } else if (y < lower) {  // the content is no taller than the room: back to the top
    motion_.settle(top_);
    fadeBar(0, DragMotion::kSpringBackMs);
  }
  moveScrollBar();
}

void ScrollView::fadeBar(double alpha, int ms) {
  if (!bar_) return;
  owner_.cancel(barTween_);
  barTween_ = owner_.tween(*bar_, eng::TweenSpec{.alpha = alpha, .timeMs = ms});
}

// The bar stands in screen coordinates, directly above the view in the view's parent.
void ScrollView::placeBar() {
  if (!bar_ || bar_->parent() || !parent()) return;
  auto& siblings = parent()->children();
  auto it = std::find_if(siblings.begin(), siblings.end(), [&](auto& c) { return c.get() == this; });
  parent()->insertAt(static_cast<size_t>(it - siblings.begin()) + 1, bar_);
}

void ScrollView::addScrollBar(int r, int g, int b, int a) {
  removeScrollBar();
  double room = kContentHeight - top_ - bottom_;
  double h = height();
  // Content no taller than its room needs no bar: it has height 0 and draws nothing.
  barHeight_ = (h <= 0 || h <= room) ? 0 : room * h / (2 * h - room);
  yRatio_ = h > 0 ? barHeight_ / h : 0;
  bar_ = std::make_shared<eng::Rect>(engine_.stage(), kBarWidth, barHeight_);
  bar_->cornerRadius = 2;
  bar_->fill = eng::Color::rgb(r, g, b, a);
  bar_->anchorX = 0;
  bar_->anchorY = 0.5;
  bar_->x = kVisibleContentWidth - kBarInset;
  bar_->y = barHeight_ / 2 + top_;
  bar_->isVisible = barHeight_ > 0;
  bar_->name = "scrollBar";
  placeBar();
  fadeBar(0, DragMotion::kSpringBackMs);
}

void ScrollView::moveScrollBar() {
  if (!bar_) return;
  placeBar();
  double half = barHeight_ / 2;
  double c = -y * yRatio_ + half + top_;
  if (c < kBarMargin + top_ + half) c = kBarMargin + top_ + half;
  if (c > kContentHeight - bottom_ - kBarMargin - half) c = kContentHeight - bottom_ - kBarMargin - half;
  bar_->y = c;
}

void ScrollView::removeScrollBar() {
  if (!bar_) return;
  owner_.cancel(barTween_);
  if (!bar_->removed()) bar_->removeSelf();
  bar_.reset();
  barHeight_ = yRatio_ = 0;
}

void ScrollView::cleanUp() {
  motion_.stop();
  owner_.cancelAll();
  tween_ = {};
  barTween_ = {};
  removeScrollBar();
  focus_.release();
  onTouch = nullptr;
  cleanedUp_ = true;
}

}  // namespace game
