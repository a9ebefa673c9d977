#pragma once
// The game's diagnostic lines: one short line on the console, flushed at once.
//
// A line repeated in a row is printed the first time; while it keeps coming, it is printed again
// once a minute of game time with the count of the repeats since it was last printed, and the
// count left when another line comes is printed before that line. The text of a line never
// changes. Repeats are counted on the game clock the app installs (setConsoleClock); without
// one, every line is printed.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace game {

void consoleLine(std::string_view line);

// The game clock in ms for the repeat rule; an empty function removes it. Either way the repeat
// count starts afresh.
void setConsoleClock(std::function<double()> nowMs);

// How long a repeated line stays quiet between two printings, in game ms.
inline constexpr double kConsoleRepeatMs = 60000;

// Outside text made safe for such a line: printable ASCII only (others become '?'), at most
// `limit` characters, then "...".
inline std::string printableText(std::string_view text, size_t limit = 64) {
  std::string out;
  for (char c : text.substr(0, limit)) out.push_back(c >= 0x20 && c < 0x7f ? c : '?');
  if (text.size() > limit) out += "...";
  return out;
}

}  // namespace game
