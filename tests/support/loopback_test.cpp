// The test processes' loopback blocks: a process's addresses lie in its own block, and a block
// that is held (by this process or another) is refused, so a second draw lands elsewhere.
#include <gtest/gtest.h>

#include <string>

#include "support/peers/loopback.h"
#include "support/peers/tcp_line_server.h"

namespace {

TEST(LoopbackBlock, AddressesLieInTheProcesssBlockAndAHeldBlockIsRefused) {
  const int r = twtest::loopbackBlock();
  EXPECT_GE(r, 2);
  EXPECT_LE(r, 254);
  EXPECT_EQ(twtest::loopbackAddress(16, 20), "127." + std::to_string(r) + ".16.20");
  EXPECT_EQ(twtest::loopbackAddress(1, 254), "127." + std::to_string(r) + ".1.254");
  EXPECT_EQ(twtest::detail::claimLoopbackBlock(r), -1) << "the block this process holds was claimed again";
  const int other = twtest::detail::drawLoopbackBlock();  // as a second process would
  EXPECT_NE(other, r);
  EXPECT_GE(other, 2);
  EXPECT_LE(other, 254);
  EXPECT_EQ(twtest::detail::claimLoopbackBlock(other), -1);
  // A peer on a fixed port binds in the block.
  twtest::TcpLineServer peer({twtest::loopbackAddress(30, 1), 6787});
  EXPECT_EQ(peer.host(), "127." + std::to_string(r) + ".30.1");
}

}  // namespace
