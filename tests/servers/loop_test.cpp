// The servers' poll loop over real loopback sockets: lines however the bytes arrive, a too long
// line ending only its own connection, a close that still delivers what was queued, datagrams,
// and timers that cancel or add others while they run.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "servers/loop.h"
#include "support/peers/loopback.h"

namespace {

using tws::ConnId;
using tws::PollLoop;

// Records what the loop hands it; echoes every line, and answers "bye" with "bye" and a close.
struct EchoService : tws::LineService {
  explicit EchoService(PollLoop& l) : loop(l) {}
  void onOpen(ConnId c) override { opened.push_back(c); }
  void onLine(ConnId c, const std::string& line) override {
    lines[c].push_back(line);
    if (line.starts_with("fill ")) {  // "fill N": N bytes queued at once, the line end included
      loop.send(c, std::string(std::stoul(line.substr(5)) - 1, 'x'));
      openAfterFill = loop.isOpen(c);
      return;
    }
    loop.send(c, "echo:" + line);
    if (line == "bye") {
      loop.send(c, "bye");
      loop.close(c);
    }
  }
  void onClose(ConnId c) override { closed.push_back(c); }
  PollLoop& loop;
  std::vector<ConnId> opened, closed;
  std::map<ConnId, std::vector<std::string>> lines;
  bool openAfterFill = false;
};

// A non-blocking loopback client of the loop's port.
struct Client {
  // `from`: the local address to connect from (any loopback address), else the system's choice.
  Client(const std::string& host, int port, const std::string& from = "") {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (!from.empty()) {
      sockaddr_in local{};
      local.sin_family = AF_INET;
      ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
      ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    }
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, host.c_str(), &sa.sin_addr);
    connected = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
  }
  ~Client() { ::close(fd); }
  // Queues the bytes and writes what the socket takes now; take() writes the rest.
  void write(const std::string& bytes) {
    pending += bytes;
    flush();
  }
  void flush() {
    while (!pending.empty()) {
      ssize_t n = ::send(fd, pending.data(), pending.size(), MSG_NOSIGNAL);
      if (n <= 0) return;
      pending.erase(0, static_cast<size_t>(n));
    }
  }
  // Writes what is still queued and takes in what has arrived; `ended` once the server closed.
  void take() {
    flush();
    char buf[65536];
    for (;;) {
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n > 0) {
        got.append(buf, static_cast<size_t>(n));
      } else {
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) ended = true;
        return;
      }
    }
  }
  int fd = -1;
  bool connected = false;
  bool ended = false;
  std::string pending;
  std::string got;
};

// Rounds of the loop (each waiting at most a few ms for sockets) until done(), bounded.
bool pumpUntil(PollLoop& loop, const std::function<bool()>& done, std::vector<Client*> clients = {},
               int timeoutMs = 3000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    loop.runOnce(5);
    for (Client* c : clients) c->take();
    if (done()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
  }
}

struct LoopRig {
  explicit LoopRig(tws::LoopLimits limits = {}) : loop("127.0.0.1", limits) {
    const std::string err = loop.listenLines(0, service, &port);
    EXPECT_EQ(err, "");
  }
  PollLoop loop;
  EchoService service{loop};
  int port = 0;
};

TEST(PollLoop, LinesArriveWholeHoweverTheBytesAreSplit) {
  LoopRig rig;
  Client c("127.0.0.1", rig.port);
  ASSERT_TRUE(c.connected);
  ASSERT_TRUE(pumpUntil(rig.loop, [&] { return rig.service.opened.size() == 1; }));
  const ConnId id = rig.service.opened[0];
  // Half a line, its end with a CR-LF and a second line in one packet, an empty line, a last one.
  c.write("{\"a\":");
  pumpUntil(
      rig.loop, [] { return false; }, {}, 30);
  EXPECT_TRUE(rig.service.lines[id].empty());
  c.write("1}\r\n{\"b\":2}\n");
  c.write("\nlast");
  c.write("\n");
  ASSERT_TRUE(pumpUntil(rig.loop, [&] { return rig.service.lines[id].size() == 4; }));
  EXPECT_EQ(rig.service.lines[id],
            (std::vector<std::string>{"{\"a\":1}", "{\"b\":2}", "", "last"}));
  ASSERT_TRUE(pumpUntil(rig.loop, [&] { return c.got.size() >= 40; }, {&c}));
  EXPECT_EQ(c.got, "echo:{\"a\":1}\necho:{\"b\":2}\necho:\necho:last\n");
}

TEST(PollLoop, ATooLongLineClosesOnlyItsConnection) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"no line end yet", std::string(tws::kMaxLineBytes + 1, 'x')},
      {"a whole line", std::string(tws::kMaxLineBytes + 1, 'y') + "\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    LoopRig rig;
    Client bad("127.0.0.1", rig.port), good("127.0.0.1", rig.port);
    ASSERT_TRUE(pumpUntil(rig.loop, [&] { return rig.service.opened.size() == 2; }));
    bad.write(k.bytes);
    ASSERT_TRUE(pumpUntil(rig.loop, [&] { return bad.ended; }, {&bad}))
        << "the long line's sender stays connected";
    ASSERT_EQ(rig.service.closed.size(), 1u);
    EXPECT_TRUE(rig.service.lines[rig.service.closed[0]].empty());
    EXPECT_FALSE(rig.loop.isOpen(rig.service.closed[0]));
    // The other connection is still served, and a line of exactly the limit is taken.
    good.write(std::string(tws::kMaxLineBytes, 'z') + "\nping\n");
    bad.take();
    ASSERT_TRUE(pumpUntil(
        rig.loop, [&] { return good.got.find("echo:ping\n") != std::string::npos; }, {&good}));
    EXPECT_FALSE(good.ended);
    EXPECT_EQ(rig.loop.connectionCount(), 1u);
  }
}

TEST(PollLoop, AClosedConnectionGetsWhatWasQueuedThenItsEndAndNothingAfter) {
  LoopRig rig;
  Client c("127.0.0.1", rig.port);
  ASSERT_TRUE(pumpUntil(rig.loop, [&] { return rig.service.opened.size() == 1; }));
  const ConnId id = rig.service.opened[0];
  // "bye" is answered, then the connection closed; the line after it in the same packet is not
  // handed on, and a send after the close writes nothing.
  c.write("bye\nafter\n");
  ASSERT_TRUE(pumpUntil(rig.loop, [&] { return c.ended; }, {&c}));
  EXPECT_EQ(c.got, "echo:bye\nbye\n");
  EXPECT_EQ(rig.service.lines[id], std::vector<std::string>{"bye"});
  EXPECT_EQ(rig.service.closed, std::vector<ConnId>{id});
  rig.loop.send(id, "late");
  rig.loop.close(id);
  pumpUntil(
      rig.loop, [] { return false; }, {}, 20);
  EXPECT_EQ(rig.service.closed.size(), 1u) << "onClose came twice";
}

TEST(PollLoop, APeerThatLeavesIsClosedOnceAndItsIdNeverComesBack) {
  LoopRig rig;
  {
    Client c("127.0.0.1", rig.port);
    ASSERT_TRUE(pumpUntil(rig.loop, [&] { return rig.service.opened.size() == 1; }));
    c.write("half a line");
  }
  ASSERT_TRUE(pumpUntil(rig.loop, [&] { return rig.service.closed.size() == 1; }));
  EXPECT_TRUE(rig.service.lines[rig.service.opened[0]].empty());
  Client again("127.0.0.1", rig.port);
  ASSERT_TRUE(pumpUntil(rig.loop, [&] { return rig.service.opened.size() == 2; }));
  EXPECT_NE(rig.service.opened[1], rig.service.opened[0]);
}

TEST(PollLoop, TimersCancelledOrAddedWhileOthersRun) {
  PollLoop loop("127.0.0.1");
  std::vector<std::string> ran;
  tws::TimerId second = 0, third = 0;
  loop.after(0, [&] {
    ran.push_back("first");
    loop.cancel(second);  // due in the same round: must not run
    loop.after(0, [&] { ran.push_back("added"); });
  });
  second = loop.after(0, [&] { ran.push_back("second"); });
  third = loop.after(0, [&] {
    ran.push_back("third");
    loop.cancel(third);  // cancelling the running timer is harmless
  });
  loop.runOnce(0);
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "third"}));
  loop.runOnce(0);
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "third", "added"}));
  loop.cancel(0);
  loop.cancel(second);
  loop.runOnce(0);
  EXPECT_EQ(ran.size(), 3u);
}

TEST(PollLoop, DatagramsReachTheirSocketsHandlerAndAnswersGoBack) {
  PollLoop loop("127.0.0.1");
  std::vector<std::string> got;
  std::optional<tws::UdpId> id;
  id = loop.openUdp([&](const tws::UdpPeer& from, const std::string& bytes) {
    got.push_back(bytes);
    loop.sendDatagram(*id, from, "re:" + bytes);
    if (bytes == "stop") loop.closeUdp(*id);  // from inside its own handler
  });
  ASSERT_TRUE(id);
  const int port = loop.udpPort(*id);
  ASSERT_GT(port, 0);
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  ::inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
  for (const char* m : {"one", "stop", "three"})
    ::sendto(fd, m, std::strlen(m), 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  std::vector<std::string> answers;
  ASSERT_TRUE(pumpUntil(loop, [&] {
    char buf[64];
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n > 0) answers.emplace_back(buf, static_cast<size_t>(n));
    return answers.size() == 2;
  }));
  EXPECT_EQ(got, (std::vector<std::string>{"one", "stop"}));
  EXPECT_EQ(answers, (std::vector<std::string>{"re:one", "re:stop"}));
  EXPECT_EQ(loop.udpPort(*id), 0);
  ::close(fd);
}

TEST(PollLoop, APortInUseIsRefusedWithOneLineNamingIt) {
  const std::string host = twtest::loopbackAddress(25, 90);
  PollLoop first(host), second(host);
  EchoService a(first), b(second);
  int port = 0;
  ASSERT_EQ(first.listenLines(0, a, &port), "");
  const std::string err = second.listenLines(port, b);
  EXPECT_EQ(err, host + ":" + std::to_string(port) + ": Address already in use");
}

// ---- What one connection may cost ----

TEST(PollLoop, AReaderThatTakesNothingIsClosedPastOneMebibyteUnsent) {
  LoopRig rig;
  Client c("127.0.0.1", rig.port);
  ASSERT_TRUE(pumpUntil(rig.loop, [&] { return rig.service.opened.size() == 1; }));
  // Exactly 1 MiB waiting to be sent is still taken; the reader gets all of it.
  c.write("fill 1048576\n");
  ASSERT_TRUE(pumpUntil(rig.loop, [&] { return !rig.service.lines.empty(); }));
  EXPECT_TRUE(rig.service.openAfterFill);
  ASSERT_TRUE(pumpUntil(rig.loop, [&] { return c.got.size() == 1048576; }, {&c}, 10000));
  EXPECT_FALSE(c.ended);
  // One byte more and the connection is closed: nothing of it is written.
  c.got.clear();
  c.write("fill 1048577\n");
  ASSERT_TRUE(pumpUntil(rig.loop, [&] { return c.ended; }, {&c}));
  EXPECT_FALSE(rig.service.openAfterFill);
  EXPECT_TRUE(c.got.empty());
  EXPECT_EQ(rig.service.closed.size(), 1u);
}

TEST(PollLoop, APipeliningPeerThatNeverReadsDoesNotHoldUpTheOthers) {
  LoopRig rig;
  std::vector<std::unique_ptr<Client>> flooders;
  for (int i = 0; i < 20; ++i) flooders.push_back(std::make_unique<Client>("127.0.0.1", rig.port));
  Client polite("127.0.0.1", rig.port);
  ASSERT_TRUE(pumpUntil(rig.loop, [&] { return rig.service.opened.size() == 21; }));
  std::string burst;
  for (int k = 0; k < 20000; ++k) burst += "r\n";
  for (auto& f : flooders) f->write(burst);  // and never read
  polite.write("hello\n");
  ASSERT_TRUE(pumpUntil(rig.loop, [&] { return polite.got == "echo:hello\n"; }, {&polite}));
  size_t handled = 0;
  for (auto& [id, lines] : rig.service.lines) handled += lines.size();
  EXPECT_LT(handled, 20u * 20000u) << "the polite client waited for every flooded line";
}

TEST(PollLoop, AtMostSixtyFourConnectionsFromOneAddress) {
  LoopRig rig;
  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < 64; ++i) clients.push_back(std::make_unique<Client>("127.0.0.1", rig.port, "127.0.55.1"));
  ASSERT_TRUE(pumpUntil(rig.loop, [&] { return rig.service.opened.size() == 64; }));
  Client extra("127.0.0.1", rig.port, "127.0.55.1");
  Client other("127.0.0.1", rig.port, "127.0.55.2");
  ASSERT_TRUE(pumpUntil(rig.loop, [&] { return extra.ended && rig.service.opened.size() == 65; }, {&extra}));
  // The 65th from one address was closed unseen; another address is served; a place that frees
  // up is taken again.
  other.write("hi\n");
  ASSERT_TRUE(pumpUntil(rig.loop, [&] { return other.got == "echo:hi\n"; }, {&other}));
  clients.pop_back();
  ASSERT_TRUE(pumpUntil(rig.loop, [&] { return rig.service.closed.size() == 1; }));
  Client again("127.0.0.1", rig.port, "127.0.55.1");
  again.write("back\n");
  ASSERT_TRUE(pumpUntil(rig.loop, [&] { return again.got == "echo:back\n"; }, {&again}));
}

TEST(PollLoop, AConnectionThatSaysNothingIsClosedAfterItsTime) {
  EXPECT_EQ(tws::LoopLimits{}.firstLineMs, 30000);
  tws::LoopLimits limits;
  limits.firstLineMs = 200;  // the test's own, short
  LoopRig rig(limits);
  Client silent("127.0.0.1", rig.port), talker("127.0.0.1", rig.port);
  talker.write("hi\n");
  ASSERT_TRUE(pumpUntil(rig.loop, [&] { return silent.ended; }, {&silent, &talker}));
  EXPECT_FALSE(talker.ended);
  EXPECT_EQ(rig.loop.connectionCount(), 1u);
  // Once a line has come there is no such limit.
  pumpUntil(rig.loop, [] { return false; }, {&talker}, 400);
  EXPECT_FALSE(talker.ended);
}

// Work on the pool that waits until the test lets it go. Whatever fails, it is let go when this
// ends, so declared after the rig it is let go before the loop joins its worker.
struct HeldWork {
  std::mutex m;
  std::condition_variable cv;
  bool released = false;
  void wait() {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return released; });
  }
  void letGo() {
    {
      std::lock_guard<std::mutex> lock(m);
      released = true;
    }
    cv.notify_all();
  }
  ~HeldWork() { letGo(); }
};

TEST(PollLoop, WorkOnThePoolLeavesTheLoopServingAndItsAnswerComesAfter) {
  LoopRig rig;
  // An HTTP request whose work waits until the test lets it go; lines are served meanwhile.
  HeldWork held;  // after the rig: let go before the loop joins its worker
  int port = 0;
  ASSERT_EQ(rig.loop.listenHttp(
                0,
                [&](const tws::HttpRequest&, tws::HttpRespond respond) {
                  auto result = std::make_shared<std::string>();
                  rig.loop.offload(
                      [&, result] {
                        held.wait();
                        *result = "worked";
                      },
                      [respond, result] { respond({200, "text/plain", *result}); });
                },
                nullptr, &port),
            "");
  Client http("127.0.0.1", port), line("127.0.0.1", rig.port);
  http.write("GET /x HTTP/1.1\r\nHost: a\r\n\r\n");
  line.write("ping\n");
  ASSERT_TRUE(pumpUntil(rig.loop, [&] { return line.got == "echo:ping\n"; }, {&line, &http}));
  EXPECT_TRUE(http.got.empty());
  held.letGo();
  ASSERT_TRUE(pumpUntil(rig.loop, [&] { return http.ended; }, {&http}));
  EXPECT_TRUE(http.got.starts_with("HTTP/1.1 200 OK\r\n")) << http.got;
  EXPECT_TRUE(http.got.ends_with("\r\n\r\nworked")) << http.got;
}

// The two states in which the loop once polled with no wait at all, round after round, until
// something else happened: an HTTP answer on the pool past the request's time, and a closed
// connection with lines left for its next turn. Neither has anything due, so the poll may wait
// its whole bound; a closed one still gets its output as soon as its socket takes it.
TEST(PollLoop, NothingDueMeansNoSpinWhileAnAnswerIsWorkedOutOrAClosedPeerIsSent) {
  EXPECT_EQ(tws::LoopLimits{}.httpRequestMs, 30000);
  {
    tws::LoopLimits limits;
    limits.httpRequestMs = 100;  // the test's own, short
    LoopRig rig(limits);
    HeldWork held;
    bool asked = false;
    int port = 0;
    ASSERT_EQ(rig.loop.listenHttp(
                  0,
                  [&](const tws::HttpRequest&, tws::HttpRespond respond) {
                    asked = true;
                    rig.loop.offload(
                        [&] { held.wait(); },
                        [respond] { respond({200, "text/plain", "worked"}); });
                  },
                  nullptr, &port),
              "");
    Client http("127.0.0.1", port);
    http.write("GET /x HTTP/1.1\r\nHost: a\r\n\r\n");
    ASSERT_TRUE(pumpUntil(rig.loop, [&] { return asked; }, {&http}));
    const int64_t askedAt = rig.loop.nowMs();
    ASSERT_TRUE(pumpUntil(rig.loop, [&] { return rig.loop.nowMs() >= askedAt + 100; }, {&http}));
    EXPECT_EQ(rig.loop.waitMs(1000), 1000);
    EXPECT_EQ(rig.loop.waitMs(-1), -1);
    held.letGo();
    ASSERT_TRUE(pumpUntil(rig.loop, [&] { return http.ended; }, {&http}));
    EXPECT_TRUE(http.got.ends_with("\r\n\r\nworked")) << http.got;
  }
  {
    tws::LoopLimits limits;
    limits.linesPerTurn = 1;
    LoopRig rig(limits);
    Client peer("127.0.0.1", rig.port);
    peer.write("a\nb\nc\n");  // all there at its first read: one is handled, two wait
    ASSERT_TRUE(pumpUntil(rig.loop, [&] {
      return !rig.service.opened.empty() && rig.service.lines[rig.service.opened[0]].size() == 1;
    }));
    rig.loop.close(rig.service.opened[0]);
    EXPECT_EQ(rig.loop.waitMs(1000), 1000);
    // Sent well inside the close's 5 s of grace, and the lines left are not handled.
    ASSERT_TRUE(pumpUntil(rig.loop, [&] { return peer.ended; }, {&peer}, 2000));
    EXPECT_EQ(peer.got, "echo:a\n");
    EXPECT_EQ(rig.service.lines[rig.service.opened[0]].size(), 1u);
  }
}

// Lowers the soft limit of open files so that only `spare` more can be opened; restores it.
struct FewFiles {
  explicit FewFiles(int spare) {
    ::getrlimit(RLIMIT_NOFILE, &saved);
    int highest = 0;
    for (int fd = 0; fd < 65536 && fd < static_cast<int>(saved.rlim_cur); ++fd)
      if (::fcntl(fd, F_GETFD) != -1) highest = fd;
    // The holes below the highest open descriptor are filled first, or they would be spare too.
    for (int fd = 0; fd >= 0 && fd < highest;) {
      fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (fd >= 0) fillers.push_back(fd);
    }
    rlimit lower = saved;
    lower.rlim_cur = static_cast<rlim_t>(highest + 2 + spare);
    ::setrlimit(RLIMIT_NOFILE, &lower);
  }
  ~FewFiles() {
    ::setrlimit(RLIMIT_NOFILE, &saved);
    for (int fd : fillers) ::close(fd);
  }
  rlimit saved{};
  std::vector<int> fillers;
};

TEST(PollLoop, WithNoDescriptorLeftTheListenersRestInsteadOfSpinning) {
  tws::LoopLimits limits;
  limits.acceptPauseMs = 60000;  // longer than the test: a second failure would be a spin
  LoopRig rig(limits);
  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < 20; ++i) clients.push_back(std::make_unique<Client>("127.0.0.1", rig.port));
  {
    FewFiles few(5);
    ASSERT_TRUE(pumpUntil(rig.loop, [&] { return rig.loop.acceptFailures() > 0; }));
    EXPECT_TRUE(rig.loop.listenersResting());
    for (int round = 0; round < 200; ++round) rig.loop.runOnce(0);
    EXPECT_EQ(rig.loop.acceptFailures(), 1u);
    EXPECT_LT(rig.service.opened.size(), 20u);
  }
  // Those taken are served meanwhile.
  clients[0]->write("still\n");
  const ConnId first = rig.service.opened.at(0);
  ASSERT_TRUE(pumpUntil(rig.loop, [&] { return !rig.service.lines[first].empty(); }, {clients[0].get()}));
}

TEST(PollLoop, AfterItsRestAListenerTakesTheWaitingConnections) {
  tws::LoopLimits limits;
  limits.acceptPauseMs = 50;
  LoopRig rig(limits);
  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < 20; ++i) clients.push_back(std::make_unique<Client>("127.0.0.1", rig.port));
  {
    FewFiles few(5);
    ASSERT_TRUE(pumpUntil(rig.loop, [&] { return rig.loop.acceptFailures() > 0; }));
  }
  ASSERT_TRUE(pumpUntil(rig.loop, [&] { return rig.service.opened.size() == 20; }));
  EXPECT_EQ(rig.loop.connectionCount(), 20u);
}

}  // namespace
