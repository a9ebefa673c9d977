#include "engine/core/owner.h"

#include <algorithm>
#include <utility>

namespace eng {

Owner::Owner(Engine& engine) : engine_(engine) {}

Owner::~Owner() {
  for (auto id : timers_) engine_.runtime().cancel(id);
  for (auto id : listeners_) engine_.runtime().removeFrameListener(id);
}

void Owner::prune() {
  std::erase_if(timers_, [&](TimerId id) { return !engine_.runtime().alive(id); });
  std::erase_if(tweens_, [&](TweenId id) { return !engine_.tweens().running(id); });
}

TimerId Owner::after(int delayMs, std::function<void()> fn, int repeat) {
  prune();
  TimerId id = engine_.runtime().after(delayMs, std::move(fn), repeat);
  timers_.push_back(id);
  return id;
}

void Owner::cancel(TimerId& id) {
  if (!id) return;
  engine_.runtime().cancel(id);
  std::erase(timers_, id);
  id = {};
}

TweenId Owner::tween(DisplayObject& target, TweenSpec spec) {
  prune();
  TweenId id = engine_.tweens().to(target, std::move(spec));
  if (engine_.tweens().running(id)) tweens_.push_back(id);
  return id;
}

void Owner::cancel(TweenId& id) {
  if (!id) return;
  engine_.tweens().cancel(id);
  std::erase(tweens_, id);
  id = {};
}

ListenerId Owner::addFrameListener(std::function<void(double)> fn) {
  ListenerId id = engine_.runtime().addFrameListener(std::move(fn));
  listeners_.push_back(id);
  return id;
}

void Owner::remove(ListenerId& id) {
  if (!id) return;
  engine_.runtime().removeFrameListener(id);
  std::erase(listeners_, id);
  id = {};
}

void Owner::cancelAll() {
  for (auto id : std::exchange(timers_, {})) engine_.runtime().cancel(id);
  for (auto id : std::exchange(tweens_, {})) engine_.tweens().cancel(id);
  for (auto id : std::exchange(listeners_, {})) engine_.runtime().removeFrameListener(id);
}

size_t Owner::liveTimers() const {
  return static_cast<size_t>(std::count_if(timers_.begin(), timers_.end(),
                                           [&](TimerId id) { return engine_.runtime().alive(id); }));
}

size_t Owner::liveTweens() const {
  return static_cast<size_t>(std::count_if(tweens_.begin(), tweens_.end(),
                                           [&](TweenId id) { return engine_.tweens().running(id); }));
}

}  // namespace eng
