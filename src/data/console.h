#pragma once
// The game's diagnostic lines: one short line on the console, flushed at once.
#include <cstdio>
#include <string_view>

namespace game {

inline void consoleLine(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace game
