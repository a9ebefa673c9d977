/*
 * Ties a control to one touch through the stage's focus.
 */
#include "ui/touch_focus.h"

#include "engine/display/stage.h"

namespace game {

void TouchFocus::take(const eng::TouchEvent& e) {
  touchId_ = e.id;
  held_ = true;
  control_.stage().setFocus(&control_, e.id);
}

void TouchFocus::release() {
  if (!held_) return;
  held_ = false;
  eng::Stage& stage = control_.stage();
  // Another object may hold this touch's focus by now and must keep it.
  if (stage.focusOf(touchId_) == &control_) stage.setFocus(nullptr, touchId_);
}

}  // namespace game
