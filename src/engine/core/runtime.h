#pragma once
// The event loop: one game clock in fixed 30 Hz frames, timers, frame listeners, queued input and
// the per-frame phases. The same loop drives the window and the tests; only who calls step() differs.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/random.h"
#include "engine/core/timers.h"

namespace eng {

struct ListenerId {
  uint64_t value = 0;
  explicit operator bool() const { return value != 0; }
  bool operator==(const ListenerId&) const = default;
};

// What runs in a frame after the timers, the input and the frame listeners, in this order.
enum class Phase { Physics, Bodies, Animation, Render, Count };

class Runtime {
 public:
  static constexpr double kFrameMs = 1000.0 / 30.0;

  Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // The frame's time in ms since start; every callback of a frame reads the same value.
  double now() const { return now_; }
  int64_t frameCount() const { return frame_; }
  double wallSeconds() const;  // wall clock in seconds since the epoch
  void setWallClock(std::function<double()> clock) { wall_ = std::move(clock); }

  TimerId after(int delayMs, Timers::Callback fn, int repeat = 1);
  void cancel(TimerId id) { timers_.cancel(id); }
  bool alive(TimerId id) const { return timers_.alive(id); }
  Timers& timers() { return timers_; }

  // Added during a frame: runs from the next frame. Removed: not called again.
  ListenerId addFrameListener(std::function<void(double nowMs)> fn);
  void removeFrameListener(ListenerId id);
  size_t frameListenerCount() const;

  // Input and system events are queued and delivered in the next frame's input step.
  void post(std::function<void()> event);
  void setPhase(Phase phase, std::function<void()> fn);

  // One frame: clock, due timers, queued input, frame listeners, then the phases. Each timer
  // callback, input event, listener and phase is dispatched on its own: one that fails (and is
  // handled) holds back none of the others.
  void step();
  // Steps frames until the clock stands at or past now() + ms (whole frames).
  void advance(double ms);

  // Every callback from the outside world runs through here: errors go to the error handler,
  // and work deferred to the end of the dispatch (object destruction) runs when it ends.
  void dispatch(const std::function<void()>& fn);
  bool dispatching() const { return depth_ > 0; }
  void deferToEndOfDispatch(std::function<void()> fn);

  // Returns true when the error counts as handled. Without a handler, or when it returns false,
  // the error is printed and the fatal handler runs (by default: the process ends with status 1).
  void setErrorHandler(std::function<bool(const std::exception&)> handler) { onError_ = std::move(handler); }
  void setFatalHandler(std::function<void(const std::exception&)> handler) { onFatal_ = std::move(handler); }

  Random& random() { return gameplay_; }   // gameplay stream
  Random& cosmetic() { return cosmetic_; } // trails and other looks
  void seed(uint64_t s);

  void requestQuit(int status = 0) { quit_ = true; quitStatus_ = status; }
  bool quitRequested() const { return quit_; }
  int quitStatus() const { return quitStatus_; }

 private:
  struct Listener {
    uint64_t id;
    std::function<void(double)> fn;
    bool removed = false;
  };
  double now_ = 0;
  int64_t frame_ = 0;
  Timers timers_;
  std::vector<std::shared_ptr<Listener>> listeners_, addedListeners_;
  uint64_t nextListener_ = 1;
  std::vector<std::function<void()>> queue_;
  std::function<void()> phases_[static_cast<int>(Phase::Count)];
  int depth_ = 0;
  std::vector<std::function<void()>> deferred_;
  std::function<bool(const std::exception&)> onError_;
  std::function<void(const std::exception&)> onFatal_;
  std::function<double()> wall_;
  Random gameplay_{1}, cosmetic_{2};
  bool quit_ = false;
  int quitStatus_ = 0;
  void guarded(const std::function<void()>& fn);
};

// Runs the loop against the wall clock at 30 frames a second, sleeping between frames, until a quit
// is requested. `poll` is called before every frame to turn platform events into posted events.
void runRealTime(Runtime& rt, const std::function<void()>& poll, double runForMs = -1);

}  // namespace eng
