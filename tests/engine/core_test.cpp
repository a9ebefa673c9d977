/*
 * Drives eng::Runtime, the frame loop, and checks when and in what order it runs its callbacks. A
 * frame lasts 1000 / 30 ms of game time; step runs one, advance runs as many as the given time
 * needs, and runRealTime paces them on the wall clock. Within a frame come timers, posted input,
 * frame listeners and then the phases, all reading the same time. Work made during a frame mostly
 * waits for a later one, and deferred work runs as its dispatch ends.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/runtime.h"

using namespace eng;

TEST(Timers, RepeatCount) {
  struct Case {
    int repeat;
    double advanceMs;
    int calls;
  };
  // A repeat count of 0 means no end: in 1000 ms a 100 ms timer fires ten times, the last one due
  // exactly at the final frame. In 250 ms the dues at 100 and 200 are met, so two of the five
  // calls happen.
  for (Case c : {Case{1, 1000, 1}, Case{3, 1000, 3}, Case{0, 1000, 10}, Case{5, 250, 2}}) {
    Runtime rt;
    int calls = 0;
    rt.after(100, [&] { ++calls; }, c.repeat);
    rt.advance(c.advanceMs);
    EXPECT_EQ(calls, c.calls) << "repeat=" << c.repeat << " advance=" << c.advanceMs;
  }
}

// Frame 3 stands at 100 ms, so the dues at 100, 200, 300 and 400 fall on frames 3, 6, 9 and 12.
// The run goes on to frame 15, where a fifth call would show if the count were not kept.
TEST(Timers, HundredMsTimerFiresEveryThirdFrame) {
  Runtime rt;
  std::vector<int64_t> frames;
  rt.after(100, [&] { frames.push_back(rt.frameCount()); }, 4);
  rt.advance(500);
  EXPECT_EQ(frames, (std::vector<int64_t>{3, 6, 9, 12}));
}

TEST(Timers, CancelInsideOwnCallbackAndTwiceIsHarmless) {
  Runtime rt;
  int calls = 0;
  // Declared ahead of the timer because the callback captures it by reference and reads it on a
  // later frame, once the assignment is done.
  TimerId id;
  id = rt.after(50, [&] {
    if (++calls == 3) {
      rt.cancel(id);
      rt.cancel(id);
    }
  }, 0);
  rt.advance(2000);
  EXPECT_EQ(calls, 3);
  EXPECT_FALSE(rt.alive(id));
  rt.cancel(id);
  // A default TimerId names no timer, and cancelling it does nothing.
  rt.cancel(TimerId{});
  // A new timer reusing the slot is not hit by the stale id.
  int other = 0;
  TimerId reused = rt.after(10, [&] { ++other; });
  rt.cancel(id);
  rt.advance(100);
  EXPECT_EQ(other, 1);
  EXPECT_NE(reused, id);
}

// All three are due within the first frame of 33.33 ms. The 10 ms timer goes first, and the two 30
// ms timers keep the order they were made in.
TEST(Timers, DueOrderThenCreationOrder) {
  Runtime rt;
  std::vector<int> order;
  rt.after(30, [&] { order.push_back(1); });
  rt.after(10, [&] { order.push_back(2); });
  rt.after(30, [&] { order.push_back(3); });
  rt.step();
  EXPECT_EQ(order, (std::vector<int>{2, 1, 3}));
}

// Even a delay of 0 puts the inner timer in frame 2. If it ran in the same frame, a callback that
// makes a new zero-delay timer each time could keep the frame from ending.
TEST(Timers, TimerMadeInsideCallbackWaitsItsDelay) {
  Runtime rt;
  double firedAt = -1;
  rt.after(0, [&] { rt.after(0, [&] { firedAt = rt.now(); }); });
  rt.step();
  EXPECT_LT(firedAt, 0);
  rt.step();
  EXPECT_NEAR(firedAt, 2 * Runtime::kFrameMs, 1e-9);
}

// The first listener runs in frames 1 to 3 and then removes itself. The one it adds in frame 1
// starts in frame 2 and outlives it, so after four frames the counts are a = 3, b = 3 and c = 4.
TEST(FrameListeners, AddedDuringFrameRunFromNextAndRemovedStop) {
  Runtime rt;
  int a = 0, b = 0, c = 0;
  ListenerId idB, idA;
  idA = rt.addFrameListener([&](double) {
    ++a;
    if (a == 1) idB = rt.addFrameListener([&](double) { ++b; });
    if (a == 3) rt.removeFrameListener(idA);
  });
  rt.addFrameListener([&](double) { ++c; });
  rt.step();
  EXPECT_EQ(b, 0);
  rt.step();
  EXPECT_EQ(b, 1);
  rt.step();
  rt.step();
  EXPECT_EQ(a, 3);
  EXPECT_EQ(c, 4);
  EXPECT_EQ(b, 3);
}

// The clock moves before the callbacks run: in the first frame a timer, an input and a listener
// all read one frame length, not 0.
TEST(Runtime, EveryCallbackOfAFrameReadsTheFrameTime) {
  Runtime rt;
  std::vector<double> seen;
  rt.after(0, [&] { seen.push_back(rt.now()); });
  rt.post([&] { seen.push_back(rt.now()); });
  rt.addFrameListener([&](double t) { seen.push_back(t); });
  rt.step();
  ASSERT_EQ(seen.size(), 3u);
  for (double t : seen) EXPECT_DOUBLE_EQ(t, Runtime::kFrameMs);
}

// Paced on the wall clock, a frame runs only once the wall clock has reached its game time: a run
// of 200 ms of game time is at least 200 ms long, its first frame included.
TEST(Runtime, ARealTimeRunNeverRunsAFrameBeforeItsTime) {
  Runtime rt;
  // Taken before the run starts, so the measured wall time can't come out shorter than the time
  // the loop itself waited.
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::pair<double, double>> frames;  // game ms, wall ms since the start
  rt.addFrameListener([&](double t) {
    frames.emplace_back(t, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  });
  runRealTime(rt, [] {}, 200);
  // Six frames of 33.33 ms reach 200 ms. The 1e-3 below leaves room for rounding in the
  // comparison.
  ASSERT_GE(frames.size(), 6u);
  EXPECT_GE(frames.back().first, 200);
  for (const auto& [game, wall] : frames) EXPECT_GE(wall + 1e-3, game) << "the frame of " << game << " ms";
}

TEST(Runtime, DeferredWorkRunsAtTheEndOfTheDispatch) {
  Runtime rt;
  std::vector<std::string> log;
  rt.dispatch([&] {
    rt.deferToEndOfDispatch([&] { log.push_back("deferred"); });
    log.push_back("body");
  });
  EXPECT_EQ(log, (std::vector<std::string>{"body", "deferred"}));
}

// The error handler's return value decides: true ends the matter, false passes the error on to the
// fatal handler.
TEST(Runtime, ErrorHandlerDecidesWhetherAnErrorIsHandled) {
  Runtime rt;
  int handled = 0;
  rt.setErrorHandler([&](const std::exception&) { return ++handled > 0; });
  rt.after(10, [] { throw std::runtime_error("boom"); });
  rt.step();
  EXPECT_EQ(handled, 1);
  bool fatal = false;
  rt.setErrorHandler([](const std::exception&) { return false; });
  rt.setFatalHandler([&](const std::exception&) { fatal = true; });
  rt.after(10, [] { throw std::runtime_error("boom"); });
  rt.step();
  EXPECT_TRUE(fatal);
}

TEST(Timers, OneThatThrowsHoldsBackNoneOfTheFramesOtherTimers) {
  Runtime rt;
  std::vector<std::string> log;
  rt.setErrorHandler([&](const std::exception& e) {
    log.push_back(std::string("error ") + e.what());
    return true;
  });
  rt.after(100, [] { throw std::runtime_error("first"); });
  rt.after(100, [&] { log.push_back("second"); });
  rt.addFrameListener([&](double) { log.push_back("listener"); });
  rt.advance(100);
  ASSERT_EQ(rt.frameCount(), 3);
  // Both timers were due in the third frame, and both ran in it, ahead of the frame listener.
  ASSERT_GE(log.size(), 3u);
  // The listener also logged in frames 1 and 2, so just the last three entries belong to frame 3.
  EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end()),
            (std::vector<std::string>{"error first", "second", "listener"}));
}

// One seed sets two streams, random for gameplay and cosmetic for looks. between includes both its
// ends, while uniform can give 0 but not 1.
TEST(Random, SeededStreamsRepeatAndStayInRange) {
  Runtime a, b;
  a.seed(42);
  b.seed(42);
  for (int i = 0; i < 100; ++i) {
    int64_t v = a.random().between(1, 10);
    EXPECT_EQ(v, b.random().between(1, 10));
    EXPECT_GE(v, 1);
    EXPECT_LE(v, 10);
    double u = a.cosmetic().uniform();
    EXPECT_EQ(u, b.cosmetic().uniform());
    EXPECT_GE(u, 0.0);
    EXPECT_LT(u, 1.0);
  }
  // Drawing cosmetics never moves the gameplay stream.
  Runtime c, d;
  c.seed(7);
  d.seed(7);
  // Ten draws on c and none on d: if the streams shared state, the gameplay numbers below would
  // differ.
  for (int i = 0; i < 10; ++i) c.cosmetic().next();
  EXPECT_EQ(c.random().next(), d.random().next());
}

// The sign tells the two listeners apart in one list: positive for the one made by the timer,
// negative for the one made by the input. Both miss frame 1, though listeners run after timers and
// input.
TEST(FrameListeners, AddedByATimerOrInputWaitForTheNextFrame) {
  Runtime rt;
  std::vector<int64_t> ran;
  rt.after(0, [&] { rt.addFrameListener([&](double) { ran.push_back(rt.frameCount()); }); });
  rt.post([&] { rt.addFrameListener([&](double) { ran.push_back(-rt.frameCount()); }); });
  rt.step();
  EXPECT_TRUE(ran.empty());
  rt.step();
  EXPECT_EQ(ran, (std::vector<int64_t>{2, -2}));
}

TEST(Timers, NextDueIsThePreviousDuePlusTheDelayAndNeverTwiceInAFrame) {
  // Frames stand at n * 33.33 ms. A timer fires in the first frame at or past its due time; a
  // repeater's next due time counts from its previous due time, not from the frame it fired in.
  struct Case {
    int delayMs;
    int repeat;
    std::vector<int64_t> frames;
  };
  // With a delay of 50 the first call comes in frame 2 at 66.7 ms and the next is due at 100, in
  // frame 3. Counted from the frame it fired in, it would be due at 116.7 and slip to frame 4.
  for (const Case& c : {Case{50, 4, {2, 3, 5, 6}},        // due 50, 100, 150, 200
                        Case{40, 5, {2, 3, 4, 5, 6}},     // due 40, 80, 120, 160, 200
                        Case{10, 4, {1, 2, 3, 4}},        // due 10, 20, 30, 40: late, once a frame
                        Case{0, 3, {1, 2, 3}}}) {
    Runtime rt;
    std::vector<int64_t> frames;
    rt.after(c.delayMs, [&] { frames.push_back(rt.frameCount()); }, c.repeat);
    rt.advance(400);
    EXPECT_EQ(frames, c.frames) << "delay=" << c.delayMs;
  }
}

TEST(Runtime, FrameTimeIsKeptFromTheFrameCount) {
  Runtime rt;
  for (int i = 0; i < 30000; ++i) rt.step();
  // Compared exactly, because the time is the frame count times the frame length. Adding 33.33 ms
  // up 30000 times would gather rounding errors.
  EXPECT_EQ(rt.now(), 30000 * (1000.0 / 30.0));
  EXPECT_NEAR(rt.now(), 1'000'000, 1e-6);
  // Advancing rounds up to whole frames.
  Runtime r2;
  r2.advance(50);
  EXPECT_EQ(r2.frameCount(), 2);
  // The first call stopped at 66.7 ms, so 100 ms more ends at 166.7, which is frame 5.
  r2.advance(100);
  EXPECT_EQ(r2.frameCount(), 5);
}

TEST(Runtime, AFrameRunsTimersInputListenersThenThePhasesInOrder) {
  Runtime rt;
  std::vector<std::string> log;
  // The phases are set in the reverse of the order they run in, so the order has to come from the
  // phase and not from registration.
  rt.setPhase(Phase::Render, [&] { log.push_back("render"); });
  rt.setPhase(Phase::Animation, [&] { log.push_back("animation"); });
  rt.setPhase(Phase::Bodies, [&] { log.push_back("bodies"); });
  rt.setPhase(Phase::Physics, [&] { log.push_back("physics"); });
  rt.addFrameListener([&](double) { log.push_back("listener1"); });
  rt.addFrameListener([&](double) { log.push_back("listener2"); });
  rt.post([&] { log.push_back("input1"); });
  rt.post([&] { log.push_back("input2"); });
  rt.after(0, [&] { log.push_back("timer"); });
  rt.step();
  EXPECT_EQ(log, (std::vector<std::string>{"timer", "input1", "input2", "listener1", "listener2", "physics",
                                           "bodies", "animation", "render"}));
  // Input posted while input is delivered waits for the next frame.
  log.clear();
  // An empty function clears a phase, which leaves just the two listeners to log in the second
  // frame.
  rt.setPhase(Phase::Render, {});
  rt.setPhase(Phase::Animation, {});
  rt.setPhase(Phase::Bodies, {});
  rt.setPhase(Phase::Physics, {});
  rt.post([&] { rt.post([&] { log.push_back("late input"); }); });
  rt.step();
  EXPECT_EQ(log, (std::vector<std::string>{"listener1", "listener2"}));
}

// The second listener is removed after the frame has begun but before its turn, and must not be
// called. Its id is filled in after the first listener is made, which works because the lambda
// captures it by reference.
TEST(FrameListeners, OneRemovingAnotherOfTheSameFrameStopsIt) {
  Runtime rt;
  std::vector<std::string> log;
  ListenerId second;
  rt.addFrameListener([&](double) {
    log.push_back("first");
    rt.removeFrameListener(second);
  });
  second = rt.addFrameListener([&](double) { log.push_back("second"); });
  rt.addFrameListener([&](double) { log.push_back("third"); });
  rt.step();
  EXPECT_EQ(log, (std::vector<std::string>{"first", "third"}));
  EXPECT_EQ(rt.frameListenerCount(), 2u);
}

TEST(Runtime, AnErrorThatLeavesThroughTheFatalHandlerKeepsDeferredWorkWorking) {
  // The test harness rethrows unhandled errors; the loop must still be usable afterwards.
  struct Case {
    const char* what;
    std::function<void()> thrower;
  };
  for (const Case& c : {Case{"std::exception", [] { throw std::runtime_error("boom"); }},
                        Case{"not an exception object", [] { throw 42; }}}) {
    Runtime rt;
    std::string reported;
    rt.setFatalHandler([&](const std::exception& e) {
      reported = e.what();
      // Rethrows the error being handled, whatever its type, so even the thrown int leaves through
      // dispatch. The handler still gets a std::exception with a text for it.
      throw;
    });
    EXPECT_ANY_THROW(rt.dispatch(c.thrower)) << c.what;
    EXPECT_FALSE(rt.dispatching()) << c.what;
    EXPECT_FALSE(reported.empty()) << c.what;
    bool ran = false;
    rt.dispatch([&] { rt.deferToEndOfDispatch([&] { ran = true; }); });
    EXPECT_TRUE(ran) << c.what;
  }
}

// Work deferred while deferred work runs joins the same dispatch: "second" is queued before
// "first" is logged, yet runs after it.
TEST(Runtime, WorkDeferredByDeferredWorkRunsAfterIt) {
  Runtime rt;
  std::vector<std::string> log;
  rt.dispatch([&] {
    rt.deferToEndOfDispatch([&] {
      rt.deferToEndOfDispatch([&] { log.push_back("second"); });
      log.push_back("first");
    });
  });
  EXPECT_EQ(log, (std::vector<std::string>{"first", "second"}));
}
