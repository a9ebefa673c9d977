// The relay's bad network: delays within their jitter, each peer's lines in order, only statuses
// dropped and at about their share, the same draws for the same seed.
#include <gtest/gtest.h>

#include "servers/relay_faults.h"

namespace {

TEST(RelayFaults, DelaysStayWithinTheirJitterAndKeepEachPeersOrder) {
  tws::RelayFaults faults({150, 30, 0, 7});
  int64_t lastDue = 0, lowest = 1 << 30, highest = 0;
  for (int64_t now = 0; now < 20000; now += 10) {
    const auto in = faults.delivery(1, /*droppable=*/true, now);
    ASSERT_TRUE(in.has_value());  // no loss asked for
    const int64_t due = now + *in;
    EXPECT_GE(due, lastDue) << now;  // never before the line sent ahead of it
    lastDue = due;
    lowest = std::min(lowest, *in);
    highest = std::max(highest, *in);
  }
  EXPECT_GE(lowest, 120);  // a line sent when the one before it is due later waits for it,
  EXPECT_LE(highest, 180 + 10);  // so at most one sending interval beyond the jitter
  EXPECT_LT(lowest, 125);
  EXPECT_GT(highest, 175);
}

TEST(RelayFaults, OnlyStatusesAreDroppedAtAboutTheirShareAndTheSeedRepeatsARun) {
  tws::RelayFaults a({0, 0, 0.1, 3}), b({0, 0, 0.1, 3}), other({0, 0, 0.1, 4});
  int dropped = 0, differ = 0;
  for (int k = 0; k < 10000; ++k) {
    const bool da = !a.delivery(1, true, k).has_value();
    dropped += da;
    EXPECT_EQ(da, !b.delivery(1, true, k).has_value());
    differ += da != !other.delivery(1, true, k).has_value();
    EXPECT_TRUE(a.delivery(2, /*droppable=*/false, k).has_value());
    b.delivery(2, false, k);
    other.delivery(2, false, k);
  }
  EXPECT_GT(dropped, 900);
  EXPECT_LT(dropped, 1100);
  EXPECT_GT(differ, 0);
  EXPECT_FALSE(tws::RelayConditions{}.active());
}

}  // namespace
