/*
 * Keeps timers in a vector of slots recycled through a free list, and names each one by slot
 * number plus generation. Releasing a slot raises its generation, so ids handed out earlier stop
 * matching even once the slot is reused. A firing pass first collects the ids that are due, then
 * checks each again just before its callback, since callbacks may cancel or add timers.
 */
#include "engine/core/timers.h"

#include <algorithm>

namespace eng {

TimerId Timers::after(double nowMs, int delayMs, Callback fn, int repeat) {
  uint32_t slot;
  if (!free_.empty()) {
    slot = free_.back();
    free_.pop_back();
  } else {
    slot = static_cast<uint32_t>(slots_.size());
    slots_.emplace_back();
  }
  Slot& s = slots_[slot];
  s.used = true;
  s.delay = std::max(0, delayMs);
  s.due = nowMs + s.delay;
  s.remaining = std::max(0, repeat);
  s.order = nextOrder_++;
  s.fn = std::move(fn);
  ++live_;
  return TimerId{slot + 1, s.gen};
}

bool Timers::alive(TimerId id) const {
  if (!id || id.slot == 0 || id.slot > slots_.size()) return false;
  const Slot& s = slots_[id.slot - 1];
  return s.used && s.gen == id.gen;
}

void Timers::release(uint32_t slot) {
  Slot& s = slots_[slot];
  s.used = false;
  s.fn = nullptr;
  ++s.gen;
  if (s.gen == 0) s.gen = 1;
  free_.push_back(slot);
  --live_;
}

void Timers::cancel(TimerId id) {
  if (!alive(id)) return;
  release(id.slot - 1);
}

void Timers::runDue(double nowMs, const std::function<void(const Callback&)>& run) {
  struct Due {
    double due;
    uint64_t order;
    TimerId id;
  };
  std::vector<Due> due;
  for (uint32_t i = 0; i < slots_.size(); ++i) {
    const Slot& s = slots_[i];
    if (s.used && s.due <= nowMs + 1e-9) due.push_back({s.due, s.order, TimerId{i + 1, s.gen}});
  }
  std::sort(due.begin(), due.end(), [](const Due& a, const Due& b) {
    return a.due != b.due ? a.due < b.due : a.order < b.order;
  });
  for (const Due& d : due) {
    if (!alive(d.id)) continue;  // cancelled by an earlier callback
    Slot& s = slots_[d.id.slot - 1];
    bool last = s.remaining == 1;
    if (!last) {
      if (s.remaining > 1) --s.remaining;
      // Counts from the previous due time, not from nowMs, so late frames cause no drift: a 100 ms
      // timer due at 100 but run at 250 becomes due at 200 and fires again on the next call.
      s.due += s.delay;
      if (s.delay == 0) s.due = nowMs + 1e-6;  // a zero-delay repeater fires once per frame
    }
    // Taken out of the slot before it runs: a callback that adds a timer can reallocate slots_ and
    // leave s dangling.
    Callback fn = last ? std::move(s.fn) : s.fn;
    if (last) release(d.id.slot - 1);
    if (!fn) continue;
    if (run) run(fn);
    else fn();
  }
}

void Timers::clear() {
  for (uint32_t i = 0; i < slots_.size(); ++i)
    if (slots_[i].used) release(i);
}

}  // namespace eng
