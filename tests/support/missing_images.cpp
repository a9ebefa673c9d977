// Every harness a test makes must end without a missing image: a screen that asks for a file that
// doesn't exist fails its test, naming the path (a line in tools/artgen/images.txt fixes it).
#include <gtest/gtest.h>

#include <string>

#include "engine/testing/harness.h"

namespace {
const bool installed = [] {
  eng::Harness::setMissingImageReport([](const std::vector<std::string>& paths) {
    std::string list;
    for (const auto& p : paths) list += "\n  " + p;
    ADD_FAILURE() << paths.size() << " image(s) could not be loaded (a placeholder box was drawn):" << list;
  });
  return true;
}();
}  // namespace
