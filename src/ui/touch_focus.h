#pragma once
// The one touch a control follows from its Began to its end. While it follows one, it holds the
// stage's focus for that touch, so the moves and the end reach it wherever the finger goes; other
// touches are not its own.
#include <cstdint>

#include "engine/display/display_object.h"

namespace game {

class TouchFocus {
 public:
  explicit TouchFocus(eng::DisplayObject& control) : control_(control) {}
  TouchFocus(const TouchFocus&) = delete;
  TouchFocus& operator=(const TouchFocus&) = delete;

  // A touch began on the control: follow it (instead of any earlier one) and hold its focus.
  void take(const eng::TouchEvent& e);
  // Whether the event belongs to the touch followed.
  bool follows(const eng::TouchEvent& e) const { return held_ && e.id == touchId_; }
  // Stops following; gives the focus back when the control still holds it. Harmless when nothing
  // is followed, and after the control's own action removed it or left the screen.
  void release();
  bool held() const { return held_; }

 private:
  eng::DisplayObject& control_;
  bool held_ = false;
  int64_t touchId_ = 0;
};

}  // namespace game
