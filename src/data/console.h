#pragma once
// The game's diagnostic lines: one short line on the console, flushed at once.
#include <cstdio>
#include <string>
#include <string_view>

namespace game {

inline void consoleLine(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// Outside text made safe for such a line: printable ASCII only (others become '?'), at most
// `limit` characters, then "...".
inline std::string printableText(std::string_view text, size_t limit = 64) {
  std::string out;
  for (char c : text.substr(0, limit)) out.push_back(c >= 0x20 && c < 0x7f ? c : '?');
  if (text.size() > limit) out += "...";
  return out;
}

}  // namespace game
