// Console lines repeated in a row, on the game clock: printed the first time, then once a minute
// with the count since the last printing; a different line first prints the count left over.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "data/console.h"

namespace {

std::vector<std::string> linesOf(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

const char* kDown = "no tcp sosial connection from getPacketFromServer";

}  // namespace

TEST(ConsoleLines, ARepeatedLineIsPrintedFirstThenOnceAMinuteWithItsCount) {
  double now = 0;
  game::setConsoleClock([&now] { return now; });
  testing::internal::CaptureStdout();
  game::consoleLine(kDown);
  for (int i = 1; i <= 207; ++i) {  // 208 in the first minute, the last at 59 999 ms
    now = i * (59999.0 / 207);
    game::consoleLine(kDown);
  }
  std::vector<std::string> lines = linesOf(testing::internal::GetCapturedStdout());
  ASSERT_EQ(lines, (std::vector<std::string>{kDown})) << "quiet until a minute has passed";

  testing::internal::CaptureStdout();
  now = 60000;  // one minute after it was printed: printed with the count
  game::consoleLine(kDown);
  now = 60500;
  game::consoleLine(kDown);
  game::consoleLine(kDown);
  now = 61000;
  game::consoleLine("social: connected");  // another line: the two left over first
  game::consoleLine("social: connected");
  now = 121000;
  game::consoleLine(kDown);  // after another line it is new again
  lines = linesOf(testing::internal::GetCapturedStdout());
  EXPECT_EQ(lines, (std::vector<std::string>{std::string(kDown) + " (208 more times in a row)",
                                             std::string(kDown) + " (2 more times in a row)", "social: connected",
                                             "social: connected (1 more time in a row)", kDown}));

  // Without a game clock every line is printed.
  game::setConsoleClock(nullptr);
  testing::internal::CaptureStdout();
  game::consoleLine("x");
  game::consoleLine("x");
  EXPECT_EQ(linesOf(testing::internal::GetCapturedStdout()), (std::vector<std::string>{"x", "x"}));
}
