#pragma once
// Timers on the game clock: a delay and a repeat count (0 = for ever), cancellable at any time.
#include <cstdint>
#include <functional>
#include <vector>

namespace eng {

struct TimerId {
  uint32_t slot = 0, gen = 0;  // {} means none
  explicit operator bool() const { return gen != 0; }
  bool operator==(const TimerId&) const = default;
};

class Timers {
 public:
  using Callback = std::function<void()>;

  // Fires first at now + delayMs, then every delayMs, `repeat` times in all (0 = for ever).
  TimerId after(double nowMs, int delayMs, Callback fn, int repeat = 1);
  // Harmless for a null, stale or finished id, twice, and from inside the timer's own callback.
  void cancel(TimerId id);
  bool alive(TimerId id) const;
  // Runs every timer due at or before nowMs, in due order (ties: creation order); each fires
  // at most once per call. A timer made inside a callback is never run in the same call.
  // `run` calls each callback (the loop dispatches each one on its own, so that one that fails
  // holds back none of the others); without it, they are called directly.
  void runDue(double nowMs, const std::function<void(const Callback&)>& run = {});
  size_t count() const { return live_; }
  void clear();

 private:
  struct Slot {
    uint32_t gen = 1;
    bool used = false;
    double due = 0;
    int delay = 0;
    int remaining = 0;  // 0 = for ever
    uint64_t order = 0;
    Callback fn;
  };
  std::vector<Slot> slots_;
  std::vector<uint32_t> free_;
  uint64_t nextOrder_ = 0;
  size_t live_ = 0;
  void release(uint32_t slot);
};

}  // namespace eng
