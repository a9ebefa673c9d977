#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/runtime.h"

using namespace eng;

TEST(Timers, RepeatCount) {
  struct Case {
    int repeat;
    double advanceMs;
    int calls;
  };
  for (Case c : {Case{1, 1000, 1}, Case{3, 1000, 3}, Case{0, 1000, 10}, Case{5, 250, 2}}) {
    Runtime rt;
    int calls = 0;
    rt.after(100, [&] { ++calls; }, c.repeat);
    rt.advance(c.advanceMs);
    EXPECT_EQ(calls, c.calls) << "repeat=" << c.repeat << " advance=" << c.advanceMs;
  }
}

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
  rt.cancel(TimerId{});
  // A new timer reusing the slot is not hit by the stale id.
  int other = 0;
  TimerId reused = rt.after(10, [&] { ++other; });
  rt.cancel(id);
  rt.advance(100);
  EXPECT_EQ(other, 1);
  EXPECT_NE(reused, id);
}

TEST(Timers, DueOrderThenCreationOrder) {
  Runtime rt;
  std::vector<int> order;
  rt.after(30, [&] { order.push_back(1); });
  rt.after(10, [&] { order.push_back(2); });
  rt.after(30, [&] { order.push_back(3); });
  rt.step();
  EXPECT_EQ(order, (std::vector<int>{2, 1, 3}));
}

TEST(Timers, TimerMadeInsideCallbackWaitsItsDelay) {
  Runtime rt;
  double firedAt = -1;
  rt.after(0, [&] { rt.after(0, [&] { firedAt = rt.now(); }); });
  rt.step();
  EXPECT_LT(firedAt, 0);
  rt.step();
  EXPECT_NEAR(firedAt, 2 * Runtime::kFrameMs, 1e-9);
}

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

TEST(Runtime, DeferredWorkRunsAtTheEndOfTheDispatch) {
  Runtime rt;
  std::vector<std::string> log;
  rt.dispatch([&] {
    rt.deferToEndOfDispatch([&] { log.push_back("deferred"); });
    log.push_back("body");
  });
  EXPECT_EQ(log, (std::vector<std::string>{"body", "deferred"}));
}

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
  for (int i = 0; i < 10; ++i) c.cosmetic().next();
  EXPECT_EQ(c.random().next(), d.random().next());
}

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
