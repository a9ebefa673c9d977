#include "engine/core/runtime.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <utility>

namespace eng {

Runtime::Runtime() {
  onFatal_ = [](const std::exception&) { std::exit(1); };
}

double Runtime::wallSeconds() const {
  if (wall_) return wall_();
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

TimerId Runtime::after(int delayMs, Timers::Callback fn, int repeat) {
  return timers_.after(now_, delayMs, std::move(fn), repeat);
}

ListenerId Runtime::addFrameListener(std::function<void(double)> fn) {
  auto l = std::make_shared<Listener>(Listener{nextListener_++, std::move(fn)});
  addedListeners_.push_back(l);
  return ListenerId{l->id};
}

void Runtime::removeFrameListener(ListenerId id) {
  for (auto* list : {&listeners_, &addedListeners_})
    for (auto& l : *list)
      if (l->id == id.value) l->removed = true;
}

size_t Runtime::frameListenerCount() const {
  size_t n = 0;
  for (auto* list : {&listeners_, &addedListeners_})
    for (auto& l : *list) n += l->removed ? 0 : 1;
  return n;
}

void Runtime::post(std::function<void()> event) { queue_.push_back(std::move(event)); }

void Runtime::setPhase(Phase phase, std::function<void()> fn) {
  phases_[static_cast<int>(phase)] = std::move(fn);
}

void Runtime::seed(uint64_t s) {
  gameplay_.seed(s);
  cosmetic_.seed(s ^ 0x5eedc0de5eedc0deULL);
}

void Runtime::guarded(const std::function<void()>& fn) {
  auto report = [this](const std::exception& e) {
    if (onError_ && onError_(e)) return;
    std::fprintf(stderr, "unhandled error: %s\n", e.what());
    onFatal_(e);
  };
  try {
    fn();
  } catch (const std::exception& e) {
    report(e);
  } catch (...) {  // something that isn't an exception object: still never swallowed silently
    report(std::runtime_error("unknown error"));
  }
}

void Runtime::dispatch(const std::function<void()>& fn) {
  // The depth is restored even when an error leaves through the fatal handler (tests rethrow), so
  // later dispatches still run their deferred work.
  struct Depth {
    int& d;
    ~Depth() { --d; }
  };
  ++depth_;
  Depth guard{depth_};
  guarded(fn);
  if (depth_ > 1) return;
  // Outermost: run the deferred work. It runs as part of this dispatch, so what it defers in
  // turn (an object destroyed while another is being destroyed) waits for the next round here
  // instead of running in the middle of it.
  while (!deferred_.empty()) {
    auto work = std::exchange(deferred_, {});
    for (auto& w : work) guarded(w);
  }
}

void Runtime::deferToEndOfDispatch(std::function<void()> fn) {
  if (depth_ == 0) {
    fn();
    return;
  }
  deferred_.push_back(std::move(fn));
}

void Runtime::step() {
  // Listeners added since the last frame's listeners ran join now; removed ones leave. One added
  // during this frame (by a timer, an input event or another listener) waits for the next frame.
  for (auto& l : addedListeners_) listeners_.push_back(std::move(l));
  addedListeners_.clear();
  std::erase_if(listeners_, [](const auto& l) { return l->removed; });
  ++frame_;
  now_ = static_cast<double>(frame_) * kFrameMs;
  timers_.runDue(now_, [&](const Timers::Callback& fn) { dispatch(fn); });
  auto events = std::exchange(queue_, {});
  for (auto& e : events) dispatch(e);
  auto current = listeners_;
  for (auto& l : current) {
    if (l->removed) continue;
    dispatch([&] { l->fn(now_); });
  }
  for (auto& phase : phases_)
    if (phase) dispatch(phase);
}

void Runtime::advance(double ms) {
  double target = now_ + ms;
  while (now_ + 1e-9 < target && !quit_) step();
}

void runRealTime(Runtime& rt, const std::function<void()>& poll, double runForMs) {
  using clock = std::chrono::steady_clock;
  auto start = clock::now();
  const double startNow = rt.now();
  while (!rt.quitRequested()) {
    // A frame runs once the wall clock has reached its time, never before: the game clock never
    // runs ahead of the wall clock, so a run of N ms of game time takes at least N ms.
    auto due = start + std::chrono::duration_cast<clock::duration>(
                           std::chrono::duration<double, std::milli>(rt.now() + Runtime::kFrameMs - startNow));
    auto nowT = clock::now();
    if (due > nowT) std::this_thread::sleep_for(due - nowT);
    else if (nowT - due > std::chrono::seconds(1)) start = nowT - (due - start);  // don't race to catch up
    poll();
    if (rt.quitRequested()) break;
    rt.step();
    if (runForMs >= 0 && rt.now() - startNow >= runForMs) break;
  }
}

}  // namespace eng
