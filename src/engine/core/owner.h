#pragma once
// Ties timers, tweens and frame listeners to a lifetime: cancelAll() (a control's cleanUp) ends
// them all, and so does the destructor.
//
// The destructor cancels timers and frame listeners through the runtime, which outlives every
// display object. It does not call into Tweens (the engine tears the tween set down before the
// stage, so a control still on stage at shutdown would reach a dead object): every tween a control
// starts moves the control itself or one of its own display objects, which are gone or removed
// when it is destroyed, and the engine drops a tween whose object is gone.
#include <functional>
#include <vector>

#include "engine/engine.h"

namespace eng {

class Owner {
 public:
  explicit Owner(Engine& engine);
  ~Owner();
  Owner(const Owner&) = delete;
  Owner& operator=(const Owner&) = delete;

  // The runtime's timer (repeat count, 0 = for ever).
  TimerId after(int delayMs, std::function<void()> fn, int repeat = 1);
  // Cancels and clears the id; harmless for a null or finished one.
  void cancel(TimerId& id);

  TweenId tween(DisplayObject& target, TweenSpec spec);
  void cancel(TweenId& id);

  // Runs from the next frame, once a frame, until removed.
  ListenerId addFrameListener(std::function<void(double nowMs)> fn);
  void remove(ListenerId& id);

  void cancelAll();

  // What is still live (for tests).
  size_t liveTimers() const;
  size_t liveTweens() const;
  size_t liveListeners() const { return listeners_.size(); }

  Engine& engine() const { return engine_; }

 private:
  Engine& engine_;
  std::vector<TimerId> timers_;
  std::vector<TweenId> tweens_;
  std::vector<ListenerId> listeners_;
  void prune();
};

}  // namespace eng
