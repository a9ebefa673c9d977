// The social link against the stand-in social server, over real sockets on the simulated clock.
#include <gtest/gtest.h>

#include "net/full_accept_queue.h"
#include "net/link_fixture.h"
#include "support/peers/loopback.h"

using nlohmann::json;
using twtest::LinkFixture;

namespace {
constexpr double kFrame = eng::Runtime::kFrameMs;
}

TEST(TcpSocial, SignsInWithTheExactLoginLineFirstAndTheFirstLineMakesItConnected) {
  LinkFixture f(twtest::loopbackAddress(16, 20));
  f.start();
  EXPECT_EQ(f.server->connectionCount(), 0u);  // the connect runs from a timer, after the caller
  f.h.advance(20);
  ASSERT_TRUE(f.server->waitForLines(0, 1));
  EXPECT_EQ(f.server->lines(0)[0], R"({"m":"l","u":"ada","p":42,"t":"s3cret-token","v":"2.3"})");
  EXPECT_FALSE(f.link.isConnected());
  f.link.startTCP([](const json&) {});  // a socket exists: nothing changes, not even the receiver
  f.server->sendLine(0, {{"m", "l"}, {"a", 1}});
  f.h.advance(1000);
  ASSERT_EQ(f.received.size(), 1u);
  EXPECT_EQ(f.received[0].line, (json{{"m", "l"}, {"a", 1}}));
  EXPECT_FALSE(f.received[0].connected);  // the check stops only after the receiver returned
  EXPECT_TRUE(f.link.isConnected());
  EXPECT_EQ(f.server->connectionCount(), 1u);
}

TEST(TcpSocial, ReadsOneLineATickAtEachPollPeriod) {
  for (int period : {1000, 100, 50}) {
    LinkFixture f(twtest::loopbackAddress(16, 21));
    f.up();
    f.received.clear();
    f.server->send(0, "{\"m\":\"d\",\"n\":1}\n{\"m\":\"d\",\"n\":2}\n{\"m\":\"d\",\"n\":3}\n");
    const double t0 = f.h.now();
    if (period != 1000) f.link.setReceiveInterval(period);
    else f.link.setReceiveInterval();
    f.h.advance(period * 3 + kFrame);
    ASSERT_EQ(f.received.size(), 3u) << period;
    for (int k = 0; k < 3; ++k) {
      const double due = t0 + period * (k + 1);
      EXPECT_GE(f.received[k].at, due - 0.001) << period << " line " << k;
      EXPECT_LT(f.received[k].at, due + kFrame) << period << " line " << k;
      EXPECT_EQ(f.received[k].line["n"], k + 1);
    }
  }
}

TEST(TcpSocial, AKeepAliveFromTheServerIsConsumedAndDoesNotMakeTheLinkReady) {
  LinkFixture f(twtest::loopbackAddress(16, 22));
  f.connect();
  f.server->send(0, "{\"m\":\"m\"}\n");
  f.h.advance(1000);
  EXPECT_TRUE(f.received.empty());
  EXPECT_TRUE(f.link.isConnected());  // any line stops the check
  testing::internal::CaptureStdout();
  f.link.sendPacket({{"m", "h"}});  // not ready: refused
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("no tcp sosial connection"), std::string::npos);
  f.server->sendLine(0, {{"m", "l"}, {"a", 1}});
  f.h.advance(1000);
  f.link.sendPacket({{"m", "h"}});
  ASSERT_TRUE(f.server->waitForLines(0, 2));
  EXPECT_EQ(f.server->lines(0), (std::vector<std::string>{f.server->lines(0)[0], R"({"m":"h"})"}));
}

TEST(TcpSocial, TheCheckSendsItsKeepAliveOnItsTickAndReconnectsWhenNothingCame) {
  LinkFixture f(twtest::loopbackAddress(16, 23));
  f.connect();
  f.server->send(0, "{\"m\":\"m\"}\n");  // stops the check; the check period becomes 20000
  f.h.advance(1000);
  f.link.closeTCP();
  ASSERT_TRUE(f.server->waitForClientClose(0));
  f.start();  // the marks survive the close: the first tick finds a line seen, no data
  f.h.advance(20);
  ASSERT_TRUE(f.server->waitForLines(1, 1));
  f.h.advance(20000 - 3 * kFrame);
  EXPECT_EQ(f.server->lines(1).size(), 1u);
  f.h.advance(2 * kFrame);
  ASSERT_TRUE(f.server->waitForLines(1, 2));
  EXPECT_EQ(f.server->lines(1)[1], R"({"m":"m"})");
  // No answer within one check period: the next tick reconnects with a new login.
  f.h.advance(20000 + 2 * kFrame);
  ASSERT_TRUE(f.server->waitForLines(2, 1));
  EXPECT_EQ(f.server->lines(2)[0].substr(0, 8), R"({"m":"l")");
  EXPECT_FALSE(f.link.isConnected());
}

TEST(TcpSocial, AServerCloseIsNoticedAtOnceAfterTheBufferedLinesAndReconnectsWithin5s) {
  LinkFixture f(twtest::loopbackAddress(16, 24));
  f.up();
  f.link.setReceiveInterval(100);
  f.received.clear();
  f.server->send(0, "{\"m\":\"d\",\"n\":1}\n{\"m\":\"d\",\"n\":2}\n");
  f.server->closeConnection(0);
  const double closedAt = f.h.now();
  f.h.advance(300 + kFrame);
  ASSERT_EQ(f.received.size(), 2u);  // both lines still delivered
  EXPECT_FALSE(f.link.isConnected());  // the loss was noticed: the check runs again
  // The check restarted when the loss was noticed (the third tick, 300 ms after the close).
  f.h.advance(5000 - 2 * kFrame);
  EXPECT_EQ(f.server->connectionCount(), 1u);
  f.h.advance(3 * kFrame);
  ASSERT_TRUE(f.server->waitForLines(1, 1));
  EXPECT_LE(f.h.now() - closedAt, 5000 + 300 + 3 * kFrame);
  EXPECT_EQ(f.server->lines(1)[0], f.server->lines(0)[0]);  // the same login again
  EXPECT_FALSE(f.link.isConnected());
  f.server->sendLine(1, {{"m", "l"}, {"a", 1}});
  f.h.advance(100 + kFrame);
  EXPECT_TRUE(f.link.isConnected());
}

TEST(TcpSocial, ARefusedConnectAsksTheStatusPageAndAnOutageClosesTheLinkForTheRun) {
  LinkFixture f(twtest::loopbackAddress(16, 25), false);  // nothing listens there
  f.statusPeer.reply("/status.html", {200, R"({"m":"a","t":"Back at noon"})", "application/json"});
  f.wifiOn = false;
  f.start();
  f.h.advance(20);  // the connect step has run and asked the page
  ASSERT_TRUE(twtest::pollHttpUntil(f.h, [&] { return f.errors.server.has_value(); }));
  EXPECT_TRUE(f.wifiOn);  // the network type is read on every attempt
  EXPECT_EQ(f.errors.server, "Back at noon");
  for (auto* text : {&f.errors.quickplay, &f.errors.friends, &f.errors.market, &f.errors.ranking, &f.errors.earnCoins})
    EXPECT_EQ(*text, game::HttpReserveClient::kDownText);
  EXPECT_EQ(f.statusPeer.requests().size(), 1u);
  // The next check tick closes the link instead of reconnecting, and nothing opens it again.
  twtest::SocialServer late(twtest::loopbackAddress(16, 25));
  f.h.advance(5000);
  f.start();
  f.h.advance(30000);
  EXPECT_EQ(late.connectionCount(), 0u);
  EXPECT_EQ(f.statusPeer.requests().size(), 1u);
  EXPECT_TRUE(f.link.isConnected());  // closed: no check runs
}

TEST(TcpSocial, StatusRepliesThatSayNothingChangeNothing) {
  const std::string bodies[] = {"", "not json", R"(["m","a"])", R"({"m":"b","t":"x"})", R"({"t":"x"})",
                                R"({"m":"a","t":""})", R"({"m":"a","t":7})", R"({"m":"a"})",
                                // nested too deep: refused whole, though it would say "down"
                                R"({"m":"a","t":"x","y":)" + std::string(100000, '[') + std::string(100000, ']') + "}"};
  for (const std::string& body : bodies) {
    eng::Harness h;
    game::ErrorTable errors;
    game::HttpReserveClient status(h.engine().net().http(), "http://127.0.0.1:1/", errors);
    status.apply(body);
    EXPECT_FALSE(errors.server.has_value()) << body;
    const bool down = body.find(R"("m":"a")") != std::string::npos && body[0] == '{' && body.size() < 100;
    EXPECT_EQ(errors.quickplay.has_value(), down) << body;
  }
}

TEST(TcpSocial, ACorruptLineGivesOneNoticeAndLeavesTheCheckRunning) {
  LinkFixture f(twtest::loopbackAddress(16, 26));
  f.connect();
  f.server->send(0, "not json\n\n[1,2]\n");
  f.h.advance(3000);
  ASSERT_EQ(f.received.size(), 3u);
  for (const auto& d : f.received) EXPECT_EQ(d.line, (json{{"corrupt", true}}));
  EXPECT_FALSE(f.link.isConnected());
}

TEST(TcpSocial, TheReplyWatchdogReconnectsOnlyWhenNoLineOfAnyKindCameBack) {
  struct Case {
    const char* answer;  // sent 3 s after the request, or nothing
    bool reconnects;
  };
  for (const Case c : {Case{nullptr, true}, Case{"{\"m\":\"m\"}\n", false}, Case{"{\"m\":\"d\"}\n", false}}) {
    LinkFixture f(twtest::loopbackAddress(16, 27));
    f.up();
    f.link.sendPacket({{"m", "d"}});
    f.h.advance(1000);
    f.link.sendPacket({{"m", "h"}});  // a second send arms no second watchdog
    ASSERT_TRUE(f.server->waitForLines(0, 3));
    f.h.advance(2000);
    if (c.answer) {
      f.server->send(0, c.answer);
    }
    f.h.advance(2000 + 2 * kFrame);  // the watchdog has fired
    f.h.advance(100);
    if (c.reconnects) {
      EXPECT_TRUE(f.server->waitForLines(1, 1)) << "answer " << (c.answer ? c.answer : "none");
      EXPECT_FALSE(f.link.isConnected());
    } else {
      f.h.advance(10000);
      EXPECT_EQ(f.server->connectionCount(), 1u) << c.answer;
      EXPECT_TRUE(f.link.isConnected()) << c.answer;
    }
  }
}

TEST(TcpSocial, CloseAndReopenWithinTheWatchdogTimeNeverFiresTheOldWatchdog) {
  LinkFixture f(twtest::loopbackAddress(16, 28));
  f.up();
  f.link.sendPacket({{"m", "d"}});
  f.h.advance(1000);
  f.link.closeTCP();
  f.link.setReceiveInterval(50);  // closed: no effect, and nothing remembered
  f.start();
  f.h.advance(20);
  ASSERT_TRUE(f.server->waitForLines(1, 1));
  f.server->sendLine(1, {{"m", "l"}, {"a", 1}});
  f.h.advance(1000 - 3 * kFrame);
  EXPECT_EQ(f.received.size(), 1u);  // polled at 1000 ms, not 50
  f.h.advance(2 * kFrame);
  ASSERT_EQ(f.received.size(), 2u);
  f.h.advance(8000);
  EXPECT_EQ(f.server->connectionCount(), 2u);
  EXPECT_TRUE(f.link.isConnected());
}

TEST(TcpSocial, NoAccountNoConnection) {
  LinkFixture f(twtest::loopbackAddress(16, 29));
  f.login.reset();
  f.start();
  f.h.advance(12000);
  EXPECT_EQ(f.server->connectionCount(), 0u);
}

TEST(TcpSocial, ALineOverOneMebibyteIsDroppedWithOneCorruptNoticeAndTheNextLineStillArrives) {
  LinkFixture f(twtest::loopbackAddress(16, 30));
  f.up();
  f.link.setReceiveInterval(50);
  f.received.clear();
  f.server->queue(0, "{\"m\":\"d\",\"x\":\"" + std::string(eng::TcpSocket::kMaxLineBytes + 10, 'x') + "\"}\n" +
                         "{\"m\":\"d\",\"n\":2}\n");
  ASSERT_TRUE(twtest::pumpUntil(f.h, [&] { return f.received.size() >= 2; }));
  f.h.advance(500);
  ASSERT_EQ(f.received.size(), 2u);
  EXPECT_EQ(f.received[0].line, (json{{"corrupt", true}}));
  EXPECT_EQ(f.received[1].line["n"], 2);
}

TEST(TcpSocial, NeverPrintsTheTokenOrTheLoginLine) {
  testing::internal::CaptureStdout();
  {
    LinkFixture f(twtest::loopbackAddress(16, 31));
    f.up();
    f.server->closeConnection(0);
    f.h.advance(8000);
    f.link.sendPacket({{"m", "e"}, {"u", "bob"}});
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("s3cret-token"), std::string::npos);
  EXPECT_EQ(out.find("\"m\":\"l\""), std::string::npos);
}

// After a first connect that got no line (the server silent) or that was refused (nothing
// listens), the check tick reconnects every 5000 ms from the start of the link: the network type
// is read by each attempt's connect step, 10 ms (one frame) after its check tick.
TEST(TcpSocial, AfterASilentOrARefusedFirstConnectTheCheckRetriesEvery5000ms) {
  for (const bool silent : {true, false}) {
    SCOPED_TRACE(silent ? "silent" : "refused");
    LinkFixture f(twtest::loopbackAddress(29, silent ? 10 : 11), silent);
    f.wifiOn = false;
    f.start();
    std::vector<double> attempts;
    while (f.h.now() < 15100) {
      f.h.frames(1);
      if (f.wifiOn) {
        attempts.push_back(f.h.now());
        f.wifiOn = false;
      }
    }
    ASSERT_EQ(attempts.size(), 4u);
    const double expected[] = {kFrame, 5000 + kFrame, 10000 + kFrame, 15000 + kFrame};
    for (size_t k = 0; k < 4; ++k) EXPECT_NEAR(attempts[k], expected[k], 1e-6) << "attempt " << k;
    if (silent) {
      ASSERT_TRUE(f.server->waitForConnections(4));
      EXPECT_TRUE(f.server->waitForLines(3, 1));  // each attempt signs in again
      EXPECT_EQ(f.server->lines(3).size(), 1u);
    }
    EXPECT_FALSE(f.link.isConnected());
  }
}

// A server whose accept queue is full never answers the handshake. The connect runs beside the
// frames: the loop goes on while it is in progress (the connect step's end, which reads the network
// type and asks the status page, has not come), and the 3000 ms limit ends it as a failed connect.
TEST(TcpSocial, AConnectToAFullAcceptQueueKeepsTheFramesComingUntilItsLimit) {
  const std::string address = twtest::loopbackAddress(29, 12);
  twtest::FullAcceptQueue queue(address, game::TcpSocial::kPort);
  ASSERT_TRUE(queue.ok());
  LinkFixture f(address, false);
  f.wifiOn = false;
  f.start();
  f.h.frames(1);  // the connect step began at 33.3 ms
  const int64_t first = f.h.runtime().frameCount();
  testing::internal::CaptureStdout();
  f.h.advance(3000 - kFrame);  // the frame before the limit
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(f.h.runtime().frameCount() - first, 89);
  EXPECT_FALSE(f.wifiOn);  // still connecting
  EXPECT_EQ(f.statusPeer.requests().size(), 0u);
  EXPECT_NE(out.find("no tcp sosial connection from getPacketFromServer"), std::string::npos);
  f.link.sendPacket({{"m", "h"}});  // refused while connecting
  f.h.frames(1);  // 3033.3 ms: 3000 ms after the connect began
  EXPECT_TRUE(f.wifiOn);
  ASSERT_TRUE(twtest::pollHttpUntil(f.h, [&] { return f.statusPeer.requests().size() == 1; }));
  EXPECT_FALSE(f.link.isConnected());
  EXPECT_TRUE(queue.nothingAccepted());
}
