#pragma once
// `scrollView`: a display group the user drags up and down, with momentum after a fling, half-speed
// movement and a 400 ms spring-back past its ends, and an optional scroll bar that shows while the
// view is touched or moving. Its y is the scroll position; `top` is its y at rest and its upper
// limit, and the lower limit is 320 - H - `bottom` (H: the height of the content inserted into it).
// Made by newScrollView (the module's `new`).
#include <memory>

#include "ui/touch_focus.h"
#include "engine/engine.h"
#include "ui/drag_motion.h"

namespace game {

struct ScrollViewOptions {
  double top = 0;
  double bottom = 0;
};

class ScrollView final : public ScrollGroup {
 public:
  static constexpr double kStopSpeed = 0.01;  // px per ms
  static constexpr double kBarWidth = 5;
  static constexpr double kBarInset = 8;      // from the right edge of the visible content
  static constexpr double kBarMargin = 5;     // kept from both ends of the view's room

  ScrollView(eng::Engine& engine, ScrollViewOptions options);
  ~ScrollView() override;

  double top() const { return top_; }
  double bottom() const { return bottom_; }
  // The lower limit follows at once.
  void changeBottom(double bottom) { bottom_ = bottom; }
  double lowerLimit() const;

  // Replaces any bar by a new one sized for the content now in the view (0..255 each).
  void addScrollBar(int r = 0, int g = 0, int b = 0, int a = 120);
  void moveScrollBar();
  void removeScrollBar();
  // Stops the per-frame work and the tweens and removes the bar; the owner then removes the view.
  void cleanUp();

  std::shared_ptr<eng::Rect> scrollBar() const { return bar_; }
  double yRatio() const { return yRatio_; }
  double velocity() const { return motion_.velocity; }
  const DragMotion& motion() const { return motion_; }
  bool focused() const { return focus_.held(); }

 private:
  friend std::shared_ptr<ScrollView> newScrollView(eng::Engine&, ScrollViewOptions);
  double top_, bottom_;
  DragMotion motion_;
  TouchFocus focus_{*this};
  std::shared_ptr<eng::Rect> bar_;
  double barHeight_ = 0, yRatio_ = 0;
  eng::TweenId barTween_;

  bool handleTouch(const eng::TouchEvent& e);
  void limits();
  void fadeBar(double alpha, int ms);
  void placeBar();
};

std::shared_ptr<ScrollView> newScrollView(eng::Engine& engine, ScrollViewOptions options = {});

}  // namespace game
