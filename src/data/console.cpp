/*
 * Prints lines to standard output under one lock and folds a run of equal lines into counts.
 * consoleLine compares each line with the last one kept in a single static record; setConsoleClock
 * decides whether folding happens, and swapping the clock ends the current run.
 */
#include "data/console.h"

#include <cstdio>
#include <mutex>

namespace game {
namespace {

struct RepeatState {
  std::mutex mutex;
  std::function<double()> clock;
  std::string last;        // the last line that came
  bool any = false;        // a line came since the count started
  uint64_t unprinted = 0;  // repeats of `last` not printed yet
  double printedAt = 0;    // game time when `last` was last printed
};

RepeatState& state() {
  static RepeatState s;
  return s;
}

void write(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void writeRepeats(const std::string& line, uint64_t count) {
  write(line + " (" + std::to_string(count) + (count == 1 ? " more time" : " more times") + " in a row)");
}

}  // namespace

void consoleLine(std::string_view line) {
  RepeatState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.clock) {
    write(line);
    return;
  }
  // The clock runs while the lock is held, so it must not call consoleLine itself: the mutex is
  // not recursive.
  const double now = s.clock();
  if (s.any && line == s.last) {
    ++s.unprinted;
    // With the first print at 0 ms, repeats at 20000 and 40000 stay quiet and one at 60000 prints
    // "(3 more times in a row)".
    if (now - s.printedAt >= kConsoleRepeatMs) {
      writeRepeats(s.last, s.unprinted);
      s.unprinted = 0;
      s.printedAt = now;
    }
    return;
  }
  if (s.unprinted > 0) writeRepeats(s.last, s.unprinted);
  s.last.assign(line);
  s.any = true;
  s.unprinted = 0;
  s.printedAt = now;
  write(line);
}

void setConsoleClock(std::function<double()> nowMs) {
  RepeatState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Pending repeats go out before `last` is cleared, or their count would be lost.
  if (s.unprinted > 0) writeRepeats(s.last, s.unprinted);
  s.clock = std::move(nowMs);
  s.last.clear();
  s.any = false;
  s.unprinted = 0;
}

}  // namespace game
