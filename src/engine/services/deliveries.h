#pragma once
// What a local stand-in service has scheduled to tell its listeners, on the loop. Every delivery
// runs from a timer of the runtime (so never inside the call that caused it), and all of them are
// cancelled when the stand-in is destroyed.
//
// A listener may destroy the stand-in or replace itself while it is being called. A delivery that
// calls more than one listener in a row checks `life()` between the calls:
//   auto life = deliveries_.life();
//   first(); if (life.expired()) return; second();
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/runtime.h"

namespace eng {

class Deliveries {
 public:
  explicit Deliveries(Runtime& rt) : rt_(rt) {}
  ~Deliveries() { cancelAll(); }
  Deliveries(const Deliveries&) = delete;
  Deliveries& operator=(const Deliveries&) = delete;

  // Runs fn after delayMs (0: the next frame).
  TimerId after(int delayMs, std::function<void()> fn) {
    prune();
    TimerId id = rt_.after(std::max(0, delayMs), std::move(fn));
    ids_.push_back(id);
    return id;
  }
  void cancel(TimerId& id) {
    rt_.cancel(id);
    id = {};
  }
  void cancelAll() {
    for (TimerId id : ids_) rt_.cancel(id);
    ids_.clear();
  }
  // Deliveries that have not run yet.
  size_t pending() const {
    return static_cast<size_t>(std::count_if(ids_.begin(), ids_.end(), [&](TimerId id) { return rt_.alive(id); }));
  }
  // Expires when the owner (and so this object) is destroyed.
  std::weak_ptr<void> life() const { return life_; }
  Runtime& runtime() const { return rt_; }

 private:
  Runtime& rt_;
  std::vector<TimerId> ids_;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
  void prune() {
    std::erase_if(ids_, [&](TimerId id) { return !rt_.alive(id); });
  }
};

}  // namespace eng
