#pragma once
// What a screen shows over time on the game clock: each value a reading takes, with the time of
// the first frame it shows in. A change logged at t also says the frame before t still showed the
// value before it.
#include <cmath>
#include <utility>
#include <vector>

#include "engine/testing/harness.h"

namespace twtest {

// Reads `read` now and after each frame until `ms` have passed. Gives every change as (time,
// value), the first entry being the value now; times count from `fromMs` and are rounded to a
// tenth of a millisecond.
template <class Read>
auto timeline(eng::Harness& h, double fromMs, double ms, Read read) {
  using Value = decltype(read());
  const auto at = [&] { return std::round((h.now() - fromMs) * 10) / 10; };
  std::vector<std::pair<double, Value>> seen{{at(), read()}};
  const double end = h.now() + ms;
  while (h.now() + 1e-6 < end) {
    h.frames(1);
    Value v = read();
    if (!(v == seen.back().second)) seen.emplace_back(at(), std::move(v));
  }
  return seen;
}

}  // namespace twtest
