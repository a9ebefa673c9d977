// The network facilities over real sockets on 127.0.0.1, against the stand-in peers. Waiting for
// the network is a bounded polling loop (a short sleep between polls, a deadline on every loop).
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "engine/net/http_client.h"
#include "engine/net/net.h"
#include "engine/net/socket_address.h"
#include "engine/net/tcp_socket.h"
#include "net/full_accept_queue.h"
#include "engine/net/udp_socket.h"
#include "support/peers/http_peer.h"
#include "support/peers/loopback.h"
#include "support/peers/tcp_line_server.h"
#include "support/peers/udp_echo_peer.h"
#include "support/peers/loopback.h"

namespace {

using Clock = std::chrono::steady_clock;

// Polls until done() or the deadline; true when done.
bool pollUntil(const std::function<bool()>& done, int timeoutMs = 3000) {
  // The deadline is fixed once, before the first check, so time spent inside done() counts against
  // the limit too.
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    // The clock is read only after done() has returned false. So done() runs at least once even
    // with a timeout of 0, and a condition that comes true during the last sleep still counts as
    // success.
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The next line from the socket, polling for it until the deadline.
std::optional<std::string> nextLine(eng::TcpSocket& s, int timeoutMs = 3000) {
  std::optional<std::string> line;
  // The predicate stores the line it tests, because receiveLine() removes a line as it hands it
  // out and a second call would lose it. An empty line is a value as well and ends the poll; on
  // timeout the result is nullopt.
  pollUntil([&] { return (line = s.receiveLine()).has_value(); }, timeoutMs);
  return line;
}

// Steps the loop until done() or the deadline.
bool stepUntil(eng::Runtime& rt, const std::function<bool()>& done, int timeoutMs = 5000) {
  return pollUntil([&] {
    // The step comes before the check, so callbacks that run in this step are already visible to
    // done().
    rt.step();
    return done();
  }, timeoutMs);
}

// Keeps the loop running for a while (for "never happens" checks).
void stepFor(eng::Runtime& rt, int ms) {
  // There is no early exit here: the whole time passes, so that something that should not happen
  // gets its chance to happen.
  auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < end) {
    rt.step();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// A local port where nothing listens.
int closedPort() {
  // The zeroed address asks for port 0, so bind() lets the kernel pick a free port and
  // getsockname() reads back which one. The socket never listens, and after the close the port is
  // free for others again, so callers use the number straight away.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  // The kernel stores the port in network byte order, while the socket classes take it as a plain
  // int.
  return ntohs(a.sin_port);
}

// A client already connected to its own server. The server is declared first, so it exists before
// the socket connects and is destroyed after it. The checks are EXPECT because gtest's ASSERT
// macros return from the function, which a constructor does not allow.
struct Connected {
  twtest::TcpLineServer server;
  eng::TcpSocket socket;
  Connected() {
    socket.setNoDelay(true);
    EXPECT_TRUE(socket.connect("127.0.0.1", server.port(), 3000)) << socket.lastError();
    // The kernel can complete a handshake before the server has accepted it. Waiting here makes
    // connection index 0 valid for the tests that use it at once.
    EXPECT_TRUE(server.waitForConnections(1));
  }
};

// ---- TCP -------------------------------------------------------------------------------------

TEST(TcpSocket, ConnectsWithNoDelayAndSendsBytesUnchanged) {
  Connected c;
  EXPECT_EQ(c.socket.status(), eng::TcpStatus::Connected);
  EXPECT_TRUE(c.socket.noDelay());
  EXPECT_EQ(c.socket.peerHost(), "127.0.0.1");
  // 23 bytes that text handling could damage: a two-byte UTF-8 letter, a NUL, 0xff (never valid in
  // UTF-8) and a CR LF pair. The NUL is added as a string of length 1, because building from a
  // literal would stop at it.
  const std::string bytes = std::string("{\"m\":\"l\",\"u\":\"\xc3\xa9\"}\n") + std::string(1, '\0') + "\xff\r\n";
  EXPECT_TRUE(c.socket.send(bytes));
  ASSERT_TRUE(c.server.waitForReceived(0, bytes.size()));
  EXPECT_EQ(c.server.received(0), bytes);
}

TEST(TcpSocket, NoDelayAskedAfterConnectIsApplied) {
  twtest::TcpLineServer server;
  eng::TcpSocket s;
  ASSERT_TRUE(s.connect("127.0.0.1", server.port(), 3000));
  // The option is off unless asked for, so the check after setNoDelay() shows a real change on the
  // open connection.
  EXPECT_FALSE(s.noDelay());
  s.setNoDelay(true);
  EXPECT_TRUE(s.noDelay());
}

TEST(TcpSocket, GivesOneLinePerCallFromOnePacket) {
  Connected c;
  // Four lines in one write: "one", "two" with its "\r" removed, an empty line, and "three". The
  // empty line must come out as "", which is different from nullopt, the sign that no complete
  // line is waiting.
  ASSERT_TRUE(c.server.send(0, "one\ntwo\r\n\nthree\n"));
  EXPECT_EQ(nextLine(c.socket), "one");
  // The rest is already here: each call hands out exactly one more line, then nothing.
  EXPECT_EQ(c.socket.receiveLine(), "two");
  EXPECT_EQ(c.socket.receiveLine(), "");
  EXPECT_EQ(c.socket.receiveLine(), "three");
  EXPECT_EQ(c.socket.receiveLine(), std::nullopt);
}

TEST(TcpSocket, KeepsAPartialLineUntilItsEndArrives) {
  Connected c;
  ASSERT_TRUE(c.server.send(0, "{\"m\":"));
  // Poll for a while: the partial line is never handed out.
  auto end = Clock::now() + std::chrono::milliseconds(100);
  while (Clock::now() < end) {
    ASSERT_EQ(c.socket.receiveLine(), std::nullopt);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // These bytes finish one line and begin another: {"m": joined with "m"} gives {"m":"m"}, while
  // the new {"m" has no end yet and must stay in the buffer.
  ASSERT_TRUE(c.server.send(0, "\"m\"}\n{\"m\""));
  EXPECT_EQ(nextLine(c.socket), "{\"m\":\"m\"}");
  EXPECT_EQ(c.socket.receiveLine(), std::nullopt);
  EXPECT_EQ(c.socket.status(), eng::TcpStatus::Connected);
}

TEST(TcpSocket, SeesAPeerThatClosesAfterItsLastLines) {
  Connected c;
  ASSERT_TRUE(c.server.send(0, "last\nalso\nunfinished"));
  c.server.closeConnection(0);
  std::vector<std::string> lines;
  ASSERT_TRUE(pollUntil([&] {
    // At most one line is taken per poll, so the close may be noticed while complete lines are
    // still buffered. That is why the lines are collected both here and in the drain after the
    // loop, and compared only at the end.
    if (auto l = c.socket.receiveLine()) lines.push_back(*l);
    return c.socket.status() != eng::TcpStatus::Connected;
  }));
  EXPECT_EQ(c.socket.status(), eng::TcpStatus::PeerClosed);
  // Complete lines received before the close still come out, one per call; the tail is dropped.
  while (auto l = c.socket.receiveLine()) lines.push_back(*l);
  EXPECT_EQ(lines, (std::vector<std::string>{"last", "also"}));
  EXPECT_FALSE(c.socket.send("x\n"));
}

TEST(TcpSocket, WritingToAClosedPeerFailsWithoutASignal) {
  Connected c;
  c.server.closeConnection(0);
  // The first writes may still be accepted by the kernel; then the reset makes them fail. A
  // SIGPIPE would end the test process here.
  ASSERT_TRUE(pollUntil([&] {
    // The result is ignored on purpose, since an early write can succeed although the peer is
    // gone. The loop watches the connection state instead.
    c.socket.send("ping\n");
    return !c.socket.connected();
  }));
  EXPECT_NE(c.socket.status(), eng::TcpStatus::Connected);
  EXPECT_FALSE(c.socket.send("ping\n"));
}

// The connect the loop uses never waits: against a listener whose accept queue is full it stays
// in progress call after call, the caller's limit ends it, and the socket is then usable again.
TEST(TcpSocket, AStartedConnectNeverWaitsAndEndsWhereItsCallerSays) {
  const std::string address = twtest::loopbackAddress(29, 30);
  twtest::FullAcceptQueue queue(address, 6787);
  // If the queue were not full, the handshake would complete and the Connecting checks below would
  // prove nothing.
  ASSERT_TRUE(queue.ok());
  eng::TcpSocket s;
  s.startConnect(address, 6787);
  EXPECT_EQ(s.status(), eng::TcpStatus::Connecting);
  // Five calls in a row without a sleep: each must report that the connect is still in progress
  // and must not wait for it.
  for (int k = 0; k < 5; ++k) EXPECT_EQ(s.continueConnect(), eng::TcpStatus::Connecting);
  // Data offered before the connection stands is refused, not queued for later.
  EXPECT_FALSE(s.send("early\n"));
  EXPECT_EQ(s.receiveLine(), std::nullopt);
  // The socket sets no limit of its own on a started connect. The caller decides when it has
  // waited long enough, and this call turns that decision into the Failed state with a "timed out"
  // error.
  s.abandonConnect();
  EXPECT_EQ(s.status(), eng::TcpStatus::Failed);
  EXPECT_EQ(s.lastError(), "connect " + address + ":6787: timed out");
  // A refused address ends the started connect by itself; a listening one connects.
  s.startConnect("127.0.0.1", closedPort());
  while (s.continueConnect() == eng::TcpStatus::Connecting) {}
  EXPECT_EQ(s.status(), eng::TcpStatus::Failed);
  EXPECT_NE(s.lastError().find("refused"), std::string::npos) << s.lastError();
  twtest::TcpLineServer server;
  s.startConnect("127.0.0.1", server.port());
  while (s.continueConnect() == eng::TcpStatus::Connecting) {}
  ASSERT_EQ(s.status(), eng::TcpStatus::Connected) << s.lastError();
  EXPECT_EQ(s.localHost(), "127.0.0.1");
  EXPECT_EQ(s.peerHost(), "127.0.0.1");
}

TEST(TcpSocket, ConnectToAClosedPortFailsAndSaysWhy) {
  eng::TcpSocket s;
  auto start = Clock::now();
  EXPECT_FALSE(s.connect("127.0.0.1", closedPort(), 3000));
  // A refusal must come back before the 3000 ms limit; otherwise it could not be told from a
  // connect that simply ran out of time.
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(3000));
  EXPECT_EQ(s.status(), eng::TcpStatus::Failed);
  EXPECT_NE(s.lastError().find("refused"), std::string::npos) << s.lastError();
  EXPECT_FALSE(s.send("lost\n"));
  EXPECT_EQ(s.receiveLine(), std::nullopt);
}

TEST(TcpSocket, ConnectThatGetsNoAnswerEndsAtItsTimeout) {
  // A listener that never accepts, with its queue full: further handshakes get no answer.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // Even with a backlog of 0 the kernel may complete a few handshakes before the queue counts as
  // full. So the loop below connects up to eight clients until one of them stalls.
  ASSERT_EQ(::listen(fd, 0), 0);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  const int port = ntohs(a.sin_port);
  // Keeps the clients open while the loop goes on. The loop's own socket would otherwise be
  // destroyed at the end of each turn.
  std::vector<eng::TcpSocket> fillers;
  bool stalled = false;
  for (int i = 0; i < 8 && !stalled; ++i) {
    eng::TcpSocket s;
    auto start = Clock::now();
    if (!s.connect("127.0.0.1", port, 300)) {
      auto took = Clock::now() - start;
      // The limit is 300 ms. The lower bound leaves 50 ms for timer rounding, and the upper one
      // leaves room for a busy machine while still catching a connect that ignores its limit.
      EXPECT_GE(took, std::chrono::milliseconds(250));
      EXPECT_LT(took, std::chrono::milliseconds(1500));
      EXPECT_NE(s.lastError().find("timed out"), std::string::npos) << s.lastError();
      stalled = true;
    }
    fillers.push_back(std::move(s));
  }
  ::close(fd);
  // Whether a full queue leaves a handshake unanswered depends on the system. If all eight
  // connects succeeded, the timeout was never exercised, so the test is skipped and not counted as
  // passed.
  if (!stalled) GTEST_SKIP() << "this system answers every handshake of a full listen queue";
}

TEST(TcpSocket, ResolvesANameAndTriesItsAddresses) {
  twtest::TcpLineServer server;  // 127.0.0.1 only: "localhost" may give ::1 first
  eng::TcpSocket s;
  ASSERT_TRUE(s.connect("localhost", server.port(), 3000)) << s.lastError();
  EXPECT_EQ(s.peerHost(), "127.0.0.1");
  eng::TcpSocket bad;
  // The top-level name "invalid" is reserved and never resolves, so this fails with or without a
  // network.
  EXPECT_FALSE(bad.connect("no-such-host.invalid", 1, 1000));
  EXPECT_EQ(bad.status(), eng::TcpStatus::Failed);
  // 70000 is above 65535, the highest TCP port. It must be rejected, not cut down to 16 bits,
  // which would give port 4464.
  EXPECT_FALSE(bad.connect("127.0.0.1", 70000, 1000));
}

TEST(NameLookup, ANumericAddressSkipsTheResolverAndASilentResolverEndsAtTheLimit) {
  // Atomic because a lookup can run on another thread: resolveWith() returns at its limit further
  // down while the lookup function is still blocked.
  std::atomic<int> calls{0};
  // Counts the calls and passes them on to the real lookup, so the addresses are real and the test
  // can still tell whether the resolver was asked.
  auto counting = [&](const std::string& h, int p, int t, std::vector<eng::netdetail::SocketAddress>& out) {
    ++calls;
    return eng::netdetail::systemLookup(h, p, t, out);
  };
  std::string err;
  auto numeric = eng::netdetail::resolveWith(counting, twtest::loopbackAddress(15, 9), 6789, SOCK_STREAM, err, 1000);
  ASSERT_EQ(numeric.size(), 1u);
  EXPECT_EQ(eng::netdetail::hostText(numeric[0]), twtest::loopbackAddress(15, 9));
  EXPECT_EQ(calls.load(), 0);
  EXPECT_EQ(eng::netdetail::resolveWith(counting, "localhost", 6789, SOCK_STREAM, err, 3000).empty(), false);
  EXPECT_EQ(calls.load(), 1);

  // A resolver that never answers: the caller is back at the limit, and the late answer is dropped.
  auto release = std::make_shared<std::promise<void>>();
  // The lookup is still waiting when resolveWith() returns, so it may outlive the caller's
  // variables. The lambda therefore holds its own copy of the shared future and no reference to a
  // local.
  std::shared_future<void> released = release->get_future().share();
  auto silent = [released](const std::string& h, int p, int t, std::vector<eng::netdetail::SocketAddress>& out) {
    released.wait();
    return eng::netdetail::systemLookup("127.0.0.1", p, t, out);
  };
  const auto start = Clock::now();
  auto none = eng::netdetail::resolveWith(silent, "slow.example", 6789, SOCK_STREAM, err, 200);
  const auto took = Clock::now() - start;
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(err, "name lookup timed out");
  // 10 ms below the 200 ms limit, to allow for clock rounding. Together with the error text this
  // shows that the caller waited for the limit and did not fail early.
  EXPECT_GE(took, std::chrono::milliseconds(190));
  EXPECT_LT(took, std::chrono::milliseconds(1500));
  // Lets the blocked lookup go on, so that it does not wait forever after the test.
  release->set_value();
}

TEST(TcpSocket, DropsAnOverlongLineAndGoesOn) {
  Connected c;
  // 100000 bytes over the limit, so the line is too long wherever the packets happen to split it.
  const std::string huge(eng::TcpSocket::kMaxLineBytes + 100000, 'x');
  // A message this large may not fit into the kernel's buffers, and the send could then wait for
  // the reader. The reader is the test thread, so the write needs a thread of its own.
  std::thread writer([&] { c.server.send(0, "before\n" + huge + "\nafter\n"); });
  std::vector<std::string> lines;
  pollUntil([&] {
    if (auto l = c.socket.receiveLine()) lines.push_back(*l);
    // Two lines are expected, not three, because the long one is left out whole. If a piece of it
    // were handed out, it would land in the list and break the comparison below.
    return lines.size() == 2;
  }, 5000);
  writer.join();
  EXPECT_EQ(lines, (std::vector<std::string>{"before", "after"}));
  EXPECT_EQ(c.socket.status(), eng::TcpStatus::Connected);
}

TEST(TcpSocket, QueuesWhatTheKernelCantTakeAndSendsItInOrder) {
  Connected c;
  std::string big;
  // At least 3 MiB (3 << 20 = 3145728 bytes), meant to be more than the kernel takes at once. The
  // numbered lines make a lost, repeated or swapped piece show up in the final comparison.
  for (int i = 0; big.size() < (3u << 20); ++i) big += "line " + std::to_string(i) + "\n";
  ASSERT_TRUE(c.socket.send(big));
  // Sent while part of the big block may still be queued. It has to go behind those bytes and must
  // not be written straight to the kernel ahead of them.
  ASSERT_TRUE(c.socket.send("tail\n"));
  ASSERT_TRUE(pollUntil([&] {
    c.socket.flush();
    // An empty queue only means that the kernel has taken the bytes, so the server's count is
    // checked as well. The 5 is the length of "tail\n".
    return c.socket.queuedBytes() == 0 && c.server.received(0).size() == big.size() + 5;
  }, 10000));
  EXPECT_EQ(c.server.received(0), big + "tail\n");
}

TEST(TcpSocket, AResetFromThePeerFailsTheConnection) {
  Connected c;
  ASSERT_TRUE(c.server.send(0, "kept\n"));
  // The line is read before the reset, because a reset can discard data the receiver has not read
  // yet.
  EXPECT_EQ(nextLine(c.socket), "kept");
  c.server.resetConnection(0);
  ASSERT_TRUE(pollUntil([&] {
    // The socket notices the reset when it is read, so the poll keeps reading although no further
    // line is expected.
    c.socket.receiveLine();
    return !c.socket.connected();
  }));
  // A reset ends in Failed with an error text, whereas an orderly close ends in PeerClosed.
  EXPECT_EQ(c.socket.status(), eng::TcpStatus::Failed);
  EXPECT_NE(c.socket.lastError().find("reset"), std::string::npos) << c.socket.lastError();
}

TEST(TcpLineServer, ListensOnItsOwnLoopbackAddressAndAnswersLinesFromItsThread) {
  twtest::TcpLineServer server({twtest::loopbackAddress(15, 200), 0});
  // The handler runs on the server's thread and captures the server by reference, so it may only
  // use calls that are allowed from there.
  server.setLineHandler([&](size_t conn, const std::string& line) { server.sendLine(conn, "re:" + line); });
  eng::TcpSocket s;
  ASSERT_TRUE(s.connect(twtest::loopbackAddress(15, 200), server.port(), 3000)) << s.lastError();
  EXPECT_EQ(s.peerHost(), twtest::loopbackAddress(15, 200));
  // The second line is split over two sends: "tw" must wait in the server until "o\r\n" completes
  // it.
  ASSERT_TRUE(s.send("one\ntw"));
  EXPECT_EQ(nextLine(s), "re:one");
  ASSERT_TRUE(s.send("o\r\n"));
  EXPECT_EQ(nextLine(s), "re:two");  // the client drops the "\r" the server echoed
  ASSERT_TRUE(server.waitForLines(0, 2));
  EXPECT_EQ(server.receivedLines(0), (std::vector<std::string>{"one", "two\r"}));
  // A queued huge line goes out as the client reads it; the test thread never blocks on it.
  ASSERT_TRUE(server.queue(0, std::string(3u << 20, 'x') + "\nend\n"));
  std::optional<std::string> line;
  // Whatever comes before "end" is overwritten by the next poll, so the test holds whether the
  // huge line is delivered or dropped.
  ASSERT_TRUE(pollUntil([&] { return (line = s.receiveLine()) == "end"; }, 10000));
  EXPECT_TRUE(server.waitForQueueSent(0));
  s.close();
  EXPECT_TRUE(server.waitForClientClose(0));
}

// ---- UDP -------------------------------------------------------------------------------------

std::optional<eng::Datagram> nextDatagram(eng::UdpSocket& s, int timeoutMs = 3000) {
  std::optional<eng::Datagram> d;
  // Receiving removes the datagram, so the predicate keeps the one it found. An empty result after
  // the deadline means that none came.
  pollUntil([&] { return (d = s.receive()).has_value(); }, timeoutMs);
  return d;
}

TEST(UdpSocket, RoundTripsADatagramWithThePeer) {
  twtest::UdpEchoPeer peer;
  eng::UdpSocket s;
  ASSERT_TRUE(s.connect("127.0.0.1", peer.port())) << s.lastError();
  EXPECT_GT(s.localPort(), 0);
  const std::string probe = "{\"m\":\"s\"}\n";
  ASSERT_TRUE(s.send(probe));
  auto echo = nextDatagram(s);
  ASSERT_TRUE(echo);
  EXPECT_EQ(echo->bytes, probe);
  EXPECT_TRUE(echo->fromPeer);
  EXPECT_EQ(echo->fromHost, "127.0.0.1");
  EXPECT_EQ(echo->fromPort, peer.port());
  ASSERT_TRUE(peer.waitForDatagrams(1));
  EXPECT_EQ(peer.received()[0].bytes, probe);
  EXPECT_EQ(peer.received()[0].fromPort, s.localPort());
  EXPECT_EQ(s.receive(), std::nullopt);
}

TEST(UdpSocket, DropsDatagramsFromOtherSendersUnlessAsked) {
  twtest::UdpEchoPeer peer, stranger;
  eng::UdpSocket s;
  ASSERT_TRUE(s.connect("127.0.0.1", peer.port()));
  // The stranger sends first, so its datagram is waiting ahead of the real one. Getting "real" as
  // the first result shows that the other was skipped inside receive(), and the counter confirms
  // it.
  ASSERT_TRUE(stranger.sendTo(s.localPort(), "{\"m\":\"forged\"}\n"));
  ASSERT_TRUE(peer.sendTo(s.localPort(), "{\"m\":\"real\"}\n"));
  auto d = nextDatagram(s);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->bytes, "{\"m\":\"real\"}\n");
  EXPECT_EQ(s.droppedFromOthers(), 1u);

  s.setAcceptAnySender(true);
  ASSERT_TRUE(stranger.sendTo(s.localPort(), "hello"));
  d = nextDatagram(s);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->bytes, "hello");
  EXPECT_FALSE(d->fromPeer);
  EXPECT_EQ(d->fromPort, stranger.port());
}

TEST(UdpSocket, SendsToAnyAddressWithoutAPeer) {
  twtest::UdpEchoPeer peer;
  eng::UdpSocket s;
  EXPECT_FALSE(s.send("x"));  // not open
  ASSERT_TRUE(s.open(0));
  EXPECT_FALSE(s.send("x"));  // no peer
  ASSERT_TRUE(s.sendTo("127.0.0.1", peer.port(), "abc"));
  auto d = nextDatagram(s);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->bytes, "abc");
  // The answer comes from the address just written to, yet it does not count as from the peer:
  // sendTo() sets no peer, only connect() does.
  EXPECT_FALSE(d->fromPeer);
  EXPECT_FALSE(s.sendTo("no-such-host.invalid", 1, "x"));
  s.close();
  EXPECT_EQ(s.receive(), std::nullopt);
  EXPECT_FALSE(s.sendTo("127.0.0.1", peer.port(), "x"));
}

// Bound to one numeric local address; a name there is refused, never looked up.
TEST(UdpSocket, OpensOnANumericLocalAddressAndRefusesAName) {
  const std::string local = twtest::loopbackAddress(15, 202);
  eng::UdpSocket s;
  ASSERT_TRUE(s.openOn(local)) << s.lastError();
  EXPECT_EQ(s.localHost(), local);
  EXPECT_GT(s.localPort(), 0);
  eng::UdpSocket named;
  EXPECT_FALSE(named.openOn("localhost"));
  EXPECT_EQ(named.lastError(), "bind localhost: not a numeric address");
  EXPECT_EQ(named.localHost(), "");
}

TEST(UdpEchoPeer, AnswersThroughItsResponderFromItsOwnAddress) {
  twtest::UdpEchoPeer peer({twtest::loopbackAddress(15, 201), 0});
  // Returning nullopt means no answer. "quiet" is received and recorded but gets no reply, so the
  // first datagram the client sees is the "pong" for its second message.
  peer.setResponder([](std::string_view bytes) -> std::optional<std::string> {
    if (bytes == "ping") return std::string("pong");
    return std::nullopt;
  });
  eng::UdpSocket s;
  ASSERT_TRUE(s.connect(twtest::loopbackAddress(15, 201), peer.port()));
  ASSERT_TRUE(s.send("quiet"));
  ASSERT_TRUE(s.send("ping"));
  auto d = nextDatagram(s);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->bytes, "pong");
  EXPECT_TRUE(d->fromPeer);
  ASSERT_TRUE(peer.waitForDatagrams(2));
  EXPECT_EQ(peer.received()[0].bytes, "quiet");
  // Sends without a request before it, to the address of the last datagram received, which here is
  // the client's.
  ASSERT_TRUE(peer.sendToLastSender("later"));
  d = nextDatagram(s);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->bytes, "later");
}

// ---- HTTP ------------------------------------------------------------------------------------

struct Replies {
  std::vector<eng::HttpReply> got;
  eng::HttpClient::Callback take() {
    return [this](const eng::HttpReply& r) { got.push_back(r); };
  }
};

TEST(HttpClient, GetsAReplyOnceOnTheLoop) {
  twtest::HttpPeer peer;
  peer.reply("/status.html", {200, "{\"m\":\"a\",\"t\":\"down\"}", "application/json"});
  eng::Runtime rt;
  eng::HttpClient http(rt);
  Replies r;
  http.get(peer.url("/status.html?lang=en&x=%20"), r.take());
  EXPECT_TRUE(r.got.empty());  // never inside the call
  ASSERT_TRUE(stepUntil(rt, [&] { return !r.got.empty(); }));
  // Runs on for 50 ms after the first reply, so that a second call of the same callback would be
  // caught by the size check.
  stepFor(rt, 50);
  ASSERT_EQ(r.got.size(), 1u);
  EXPECT_TRUE(r.got[0].ok);
  EXPECT_EQ(r.got[0].status, 200);
  EXPECT_EQ(r.got[0].body, "{\"m\":\"a\",\"t\":\"down\"}");
  ASSERT_EQ(peer.requests().size(), 1u);
  EXPECT_EQ(peer.requests()[0].method, "GET");
  // The target arrives as written: "%20" is neither decoded nor encoded a second time.
  EXPECT_EQ(peer.requests()[0].target, "/status.html?lang=en&x=%20");
  EXPECT_EQ(peer.requests()[0].body, "");
  // Idle again: the client no longer polls.
  EXPECT_EQ(http.pending(), 0u);
  EXPECT_EQ(rt.frameListenerCount(), 0u);
}

TEST(HttpClient, PostsTheBodyAndContentTypeByteForByte) {
  twtest::HttpPeer peer;
  peer.reply("/userAPI.php", {200, "{\"a\":1}", "application/json"});
  eng::Runtime rt;
  eng::HttpClient http(rt);
  Replies r;
  const std::string body = "action=loginUser&username=" + eng::urlEncode("b\xc3\xa9n") + "&password=" +
                           eng::urlEncode("a&b=c d+%");
  http.post(peer.url("/userAPI.php"), body, "application/x-www-form-urlencoded", r.take());
  ASSERT_TRUE(stepUntil(rt, [&] { return !r.got.empty(); }));
  EXPECT_TRUE(r.got[0].ok);
  EXPECT_EQ(r.got[0].body, "{\"a\":1}");
  ASSERT_EQ(peer.requests().size(), 1u);
  const twtest::HttpPeerRequest q = peer.requests()[0];
  EXPECT_EQ(q.method, "POST");
  EXPECT_EQ(q.target, "/userAPI.php");
  EXPECT_EQ(q.contentType, "application/x-www-form-urlencoded");
  // The expected text is spelled out and not built with urlEncode(), so an error in the encoding
  // shows up too. For example "a&b=c d+%" becomes a%26b%3Dc%20d%2B%25, and the separators between
  // the fields stay bare.
  EXPECT_EQ(q.body, "action=loginUser&username=b%C3%A9n&password=a%26b%3Dc%20d%2B%25");
}

TEST(HttpClient, OtherMethodsAndServerErrors) {
  twtest::HttpPeer peer;
  peer.reply("/me", {500, "oops", "text/plain"});
  eng::Runtime rt;
  eng::HttpClient http(rt);
  Replies r;
  eng::HttpRequest req;
  req.method = "DELETE";
  req.url = peer.url("/me?fields=username%2Cid");
  http.request(req, r.take());
  ASSERT_TRUE(stepUntil(rt, [&] { return !r.got.empty(); }));
  // An answer with an error status is still an answer: ok, with its status and text.
  EXPECT_TRUE(r.got[0].ok);
  EXPECT_EQ(r.got[0].status, 500);
  EXPECT_EQ(r.got[0].body, "oops");
  ASSERT_EQ(peer.requests().size(), 1u);
  EXPECT_EQ(peer.requests()[0].method, "DELETE");
  EXPECT_EQ(peer.requests()[0].target, "/me?fields=username%2Cid");
}

TEST(HttpClient, TransportFailuresReportTheErrorFlag) {
  eng::Runtime rt;
  eng::HttpOptions small;
  // The /big reply has 5000 bytes, five times this limit.
  small.maxReplyBytes = 1000;
  eng::HttpClient http(rt, small);
  twtest::HttpPeer peer;
  peer.reply("/big", {200, std::string(5000, 'b'), "text/plain"});
  peer.reply("/slow", {200, "late", "text/plain", 2000});
  struct Case {
    const char* name;
    eng::HttpRequest req;
  };
  eng::HttpRequest slow;
  slow.url = peer.url("/slow");
  // Far below the 2000 given for the /slow reply, so the request's own limit ends it first.
  slow.timeoutMs = 200;
  eng::HttpRequest badMethod;
  // A space is not allowed in an HTTP method. Passed through, it would change the request line.
  badMethod.method = "GET /x";
  badMethod.url = peer.url("/big");
  const Case cases[] = {
      {"refused", {"GET", "http://127.0.0.1:" + std::to_string(closedPort()) + "/status.html", "", "", 0}},
      {"too large", {"GET", peer.url("/big"), "", "", 0}},
      {"timed out", slow},
      {"not http", {"GET", "file:///etc/hostname", "", "", 0}},
      {"bad address", {"GET", "http://", "", "", 0}},
      {"bad method", badMethod},
  };
  for (const Case& c : cases) {
    Replies r;
    http.request(c.req, r.take());
    ASSERT_TRUE(stepUntil(rt, [&] { return !r.got.empty(); })) << c.name;
    stepFor(rt, 20);
    ASSERT_EQ(r.got.size(), 1u) << c.name;
    EXPECT_FALSE(r.got[0].ok) << c.name;
    EXPECT_EQ(r.got[0].status, 0) << c.name;
    // No partial data comes with a failure. The oversized reply reports status 0 and an empty body
    // although the peer answers with 200, and the file address must not deliver a local file's
    // contents.
    EXPECT_EQ(r.got[0].body, "") << c.name;
    EXPECT_FALSE(r.got[0].error.empty()) << c.name;
  }
}

TEST(HttpClient, ACancelledRequestNeverCallsBack) {
  twtest::HttpPeer peer;
  peer.reply("/slow", {200, "late", "text/plain", 300});
  peer.reply("/fast", {200, "fast", "text/plain"});
  eng::Runtime rt;
  eng::HttpClient http(rt);
  Replies slow, fast;
  auto id = http.get(peer.url("/slow"), slow.take());
  http.get(peer.url("/fast"), fast.take());
  // Waits until the peer has seen both requests, so the cancel below hits one that is already
  // under way and not one that was never sent.
  ASSERT_TRUE(stepUntil(rt, [&] { return peer.requests().size() == 2 && !fast.got.empty(); }));
  http.cancel(id);
  http.cancel(id);  // twice: harmless
  http.cancel({});
  // Longer than the 300 given for the slow reply, so a late answer would have time to show up.
  stepFor(rt, 500);
  EXPECT_TRUE(slow.got.empty());
  EXPECT_EQ(fast.got.size(), 1u);
  EXPECT_EQ(http.pending(), 0u);
  EXPECT_EQ(rt.frameListenerCount(), 0u);
}

TEST(HttpClient, DestroyingTheClientCancelsEverything) {
  twtest::HttpPeer peer;
  peer.reply("/slow", {200, "late", "text/plain", 200});
  eng::Runtime rt;
  auto http = std::make_unique<eng::HttpClient>(rt);
  Replies r;
  http->get(peer.url("/slow"), r.take());
  // As in the cancel test, the request must have reached the peer before the client goes away. The
  // 400 ms below then outlast the delayed reply.
  ASSERT_TRUE(stepUntil(rt, [&] { return peer.requests().size() == 1; }));
  http.reset();
  stepFor(rt, 400);
  EXPECT_TRUE(r.got.empty());
  EXPECT_EQ(rt.frameListenerCount(), 0u);
}

TEST(HttpClient, ACallbackMayDestroyTheClientOrCancelTheNextReply) {
  eng::Runtime rt;
  // Requests that fail at once are all ready in the same frame.
  auto bad = [] {
    eng::HttpRequest r;
    r.method = "bad";
    r.url = "http://127.0.0.1/";
    return r;
  };
  {
    auto http = std::make_unique<eng::HttpClient>(rt);
    int calls = 0;
    http->request(bad(), [&](const eng::HttpReply&) {
      ++calls;
      // Destroys the client from inside its own callback. The client must not touch its members
      // after that call, and the second reply, ready in the same frame, must be dropped, so calls
      // stays at 1.
      http.reset();
    });
    http->request(bad(), [&](const eng::HttpReply&) { ++calls; });
    stepFor(rt, 50);
    EXPECT_EQ(calls, 1);
  }
  {
    eng::HttpClient http(rt);
    int calls = 0;
    // Declared before the first request because that callback captures it by reference. It is
    // filled in further down, which is in time since callbacks never run inside request().
    eng::HttpRequestId second;
    http.request(bad(), [&](const eng::HttpReply&) {
      ++calls;
      http.cancel(second);
    });
    second = http.request(bad(), [&](const eng::HttpReply&) { ++calls; });
    stepFor(rt, 50);
    EXPECT_EQ(calls, 1);
  }
  EXPECT_EQ(rt.frameListenerCount(), 0u);
}

TEST(HttpClient, VerifiesTheServersCertificate) {
  twtest::HttpPeer peer(twtest::HttpPeer::Transport::Tls);
  peer.reply("/userAPI.php", {200, "{\"a\":1}", "application/json"});
  std::filesystem::create_directories(TW_TEST_OUTPUT);
  const std::string ca = std::string(TW_TEST_OUTPUT) + "/net_test_peer_cert.pem";
  ASSERT_TRUE(peer.writeCertificate(ca));
  eng::Runtime rt;

  // A self-signed certificate the system doesn't trust: refused.
  eng::HttpClient systemTrust(rt);
  Replies refused;
  systemTrust.post(peer.url("/userAPI.php"), "action=x", "application/x-www-form-urlencoded", refused.take());
  ASSERT_TRUE(stepUntil(rt, [&] { return !refused.got.empty(); }));
  EXPECT_FALSE(refused.got[0].ok);
  // Checks the reason as well, so that a refused connection or a timeout cannot pass for a
  // rejected certificate.
  EXPECT_NE(refused.got[0].error.find("certificate"), std::string::npos) << refused.got[0].error;

  // Trusted, and the name matches: the request goes through.
  eng::HttpOptions trusted;
  trusted.caFile = ca;
  // A second client is needed because the options are given at construction. The first keeps using
  // the system's trust.
  eng::HttpClient privateTrust(rt, trusted);
  Replies ok;
  privateTrust.post(peer.url("/userAPI.php"), "action=x", "application/x-www-form-urlencoded", ok.take());
  ASSERT_TRUE(stepUntil(rt, [&] { return !ok.got.empty(); }));
  EXPECT_TRUE(ok.got[0].ok) << ok.got[0].error;
  EXPECT_EQ(ok.got[0].body, "{\"a\":1}");

  // Trusted, but issued for another name than the one asked for: refused.
  Replies wrongName;
  // Same server and port, reached through another name. The certificate is trusted by this client,
  // so only the name check can refuse it.
  privateTrust.get("https://localhost:" + std::to_string(peer.port()) + "/userAPI.php", wrongName.take());
  ASSERT_TRUE(stepUntil(rt, [&] { return !wrongName.got.empty(); }));
  EXPECT_FALSE(wrongName.got[0].ok);
  EXPECT_NE(wrongName.got[0].error.find("certificate"), std::string::npos) << wrongName.got[0].error;
  // Only the trusted request reached the handler.
  EXPECT_EQ(peer.requests().size(), 1u);
}

TEST(HttpClient, UrlEncode) {
  struct Case {
    std::string in, out;
  };
  // Letters, digits and - . _ ~ stay as they are, and every other byte becomes % and two uppercase
  // hex digits. A space becomes %20 and not "+", and UTF-8 is encoded byte by byte, so a two-byte
  // letter gives two groups. The last input states its length, 3, because it starts with a NUL.
  const Case cases[] = {
      {"", ""},
      {"username,id", "username%2Cid"},
      {"AZaz09-._~", "AZaz09-._~"},
      {"a b+c", "a%20b%2Bc"},
      {"&=?#/%", "%26%3D%3F%23%2F%25"},
      {"\xc3\xa9\xe4\xb8\xad", "%C3%A9%E4%B8%AD"},
      {std::string("\0\n\xff", 3), "%00%0A%FF"},
  };
  for (const Case& c : cases) EXPECT_EQ(eng::urlEncode(c.in), c.out) << c.in;
}

// ---- Engine ----------------------------------------------------------------------------------

TEST(EngineNet, ServesHttpOnItsLoopAndAnswersTheNetworkType) {
  eng::Engine engine;
  EXPECT_EQ(engine.net().networkType(), eng::NetworkType::Wifi);
  EXPECT_FALSE(engine.net().isMobile());
  EXPECT_STREQ(eng::networkTypeName(engine.net().networkType()), "wifi");
  engine.net().setNetworkType(eng::NetworkType::Mobile);
  EXPECT_TRUE(engine.net().isMobile());

  twtest::HttpPeer peer;
  peer.reply("/status.html", {200, "{}", "application/json"});
  Replies r;
  engine.net().http().get(peer.url("/status.html"), r.take());
  // The engine's client gets its work done on the engine's own runtime, so that is the loop to
  // step here.
  ASSERT_TRUE(stepUntil(engine.runtime(), [&] { return !r.got.empty(); }));
  EXPECT_TRUE(r.got[0].ok);
  EXPECT_EQ(r.got[0].body, "{}");
}

}  // namespace
