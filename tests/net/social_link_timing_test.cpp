// The social link's reply watchdog on the game clock: a send with no line back reconnects exactly
// 5000 ms later, not a frame before.
#include <gtest/gtest.h>

#include "engine/core/runtime.h"
#include "net/link_fixture.h"
#include "support/peers/loopback.h"

using nlohmann::json;
using twtest::LinkFixture;

namespace {

constexpr double kFrame = eng::Runtime::kFrameMs;

void until(LinkFixture& f, double t) {
  while (f.h.now() + 1e-6 < t) f.h.frames(1);
}

TEST(SocialLinkTimers, ASendWithNoLineBackReconnects5000msLaterNotAFrameBefore) {
  LinkFixture f(twtest::loopbackAddress(16, 70));
  f.up();
  f.link.sendPacket({{"m", "d"}});
  const double sent = f.h.now();
  ASSERT_TRUE(f.server->waitForLines(0, 2));
  until(f, sent + 5000 - kFrame);
  EXPECT_TRUE(f.link.isConnected()) << "a frame before 5000 ms";
  EXPECT_EQ(f.server->connectionCount(), 1u);
  f.h.frames(1);
  EXPECT_FALSE(f.link.isConnected()) << "at 5000 ms the link reconnects and checks again";
  EXPECT_TRUE(f.server->waitForClientClose(0));
  f.h.frames(1);  // the connect step, 10 ms later
  ASSERT_TRUE(f.server->waitForLines(1, 1));
  EXPECT_EQ(f.server->lines(1)[0], f.server->lines(0)[0]) << "the same login again";
}

}  // namespace
