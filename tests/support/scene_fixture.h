#pragma once
// Every harness checks its images when it ends (tests/support/missing_images.cpp): a test fails,
// listing every image path the renderer could not load, unless its harness allows missing images.
// expectNoMissingImages(harness) checks at any point of a test, and can draw the stage first. A
// path listed needs a line in tools/artgen/images.txt (interface images) or a frame table under
// assets/sheets/ (sprite sheets).
#include <gtest/gtest.h>

#include <string>

#include "engine/testing/harness.h"

namespace twtest {

// Checks what the renderer has recorded so far. Images are recorded when they are made; sprite
// sheets when they are first drawn (headless runs draw only for screenshots), so prefer the
// overload below unless the stage must stay undrawn.
inline void expectNoMissingImages(const eng::Harness& harness) {
  const auto& missing = harness.missingImages();
  if (missing.empty()) return;
  std::string list;
  for (const auto& path : missing) list += "\n  " + path;
  ADD_FAILURE() << missing.size() << " image(s) could not be loaded (a placeholder box was drawn):"
                << list;
}

// Draws the stage once, so every visible sprite sheet is loaded too, then checks.
inline void expectNoMissingImages(eng::Harness& harness) {
  harness.engine().renderer().render(harness.stage());
  expectNoMissingImages(static_cast<const eng::Harness&>(harness));
}

}  // namespace twtest
