#pragma once
// Driving a runtime's loop against real sockets: tests that wait on a peer across the network
// step the loop on wall time until a condition holds (bounded), or for a while to see that
// nothing more happens.
#include <chrono>
#include <functional>
#include <thread>

#include "engine/core/runtime.h"

namespace twtest {

// Steps the loop until done() or the deadline; true when done.
inline bool stepLoopUntil(eng::Runtime& rt, const std::function<bool()>& done, int timeoutMs = 5000) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    rt.step();
    if (done()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Keeps the loop running for ms of wall time.
inline void stepLoopFor(eng::Runtime& rt, int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    rt.step();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace twtest
