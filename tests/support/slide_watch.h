#pragma once
// Watches a slide on the game clock: steps frames until an object's x has stopped moving and
// tells how many frames it moved and where it came to rest. A linear tween of T ms moves an
// object in T / 33.3 equal steps, one a frame.
#include <cmath>
#include <vector>

#include "engine/testing/harness.h"

namespace twtest {

struct Slide {
  std::vector<double> steps;  // the x moved in each frame that moved it
  double from = 0, to = 0;
};

inline Slide watchSlideX(eng::Harness& h, const eng::DisplayObject& o, int maxFrames = 120) {
  Slide s;
  s.from = s.to = o.x;
  int still = 0;
  for (int n = 0; n < maxFrames && still < 3; ++n) {
    h.frames(1);
    const double step = o.x - s.to;
    s.to = o.x;
    if (std::fabs(step) > 1e-9) {
      s.steps.push_back(step);
      still = 0;
    } else if (!s.steps.empty()) {
      ++still;
    }
  }
  return s;
}

}  // namespace twtest
