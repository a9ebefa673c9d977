#pragma once
// The stand-in servers' one event loop: a single thread polls every socket (listening TCP, line
// connections, the HTTPS connections of the account service, UDP sockets) with poll(), runs due
// timers between polls, and hands each service complete lines, requests and datagrams. Nothing
// blocks: sends are queued per connection and written as the socket takes them, and slow work
// goes to a small worker pool. Services never
// see a file descriptor; they name connections by id.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tws {

using ConnId = uint64_t;   // a TCP connection; never reused within a run
using UdpId = uint64_t;    // a UDP socket
using TimerId = uint64_t;  // a one-shot timer; 0 is never a timer

// The longest line (or HTTP request head plus body) a connection may send: a longer one is
// dropped, and the connection is closed.
constexpr size_t kMaxLineBytes = 64 * 1024;

// What one connection may cost the loop. A peer that reads nothing must not hold everybody up
// or fill memory, and idle or half-open connections must not use up the file descriptors.
struct LoopLimits {
  size_t maxUnsentBytes = 1u << 20;   // past this much unsent output the connection is closed
  int linesPerTurn = 32;              // lines handled a connection a round, then the next one's
  int64_t firstLineMs = 30000;        // a line connection that sends no first line in this time
  int64_t httpRequestMs = 30000;      // an HTTP connection that has not sent its request in this time
  size_t perAddress = 64;             // connections open at once from one peer address
  int64_t acceptPauseMs = 250;        // listeners rest this long when no descriptor is left
};

// A service that speaks one JSON line at a time over TCP (the social and the game servers).
// Calls arrive on the loop's thread; a service may call the loop from inside them.
class LineService {
 public:
  virtual ~LineService() = default;
  virtual void onOpen(ConnId conn) {}
  // One complete line, without its "\n" (a trailing "\r" removed too, unless the service keeps
  // it to see who sends CR LF).
  virtual void onLine(ConnId conn, const std::string& line) = 0;
  virtual bool keepsCarriageReturn() const { return false; }
  // The connection is gone (closed by either side, reset, or dropped for a too long line). No
  // send to it does anything after this.
  virtual void onClose(ConnId conn) {}
};

// An HTTP request as the account service sees it (one request a connection).
struct HttpRequest {
  std::string method;  // "GET", "POST"
  std::string target;  // "/userAPI.php", "/status.html"
  std::string contentType;
  std::string body;
};
struct HttpResponse {
  int status = 200;
  std::string contentType = "application/json";
  std::string body;
};
// The answer to a request, given once, on the loop's thread, now or later (after work on the
// pool); a connection that is gone by then takes nothing.
using HttpRespond = std::function<void(HttpResponse)>;
using HttpHandler = std::function<void(const HttpRequest&, HttpRespond)>;

struct UdpPeer {
  uint32_t addressBe = 0;  // IPv4, network order
  uint16_t portBe = 0;
  bool operator==(const UdpPeer&) const = default;
};
using DatagramHandler = std::function<void(const UdpPeer& from, const std::string& bytes)>;

class Loop {
 public:
  virtual ~Loop() = default;

  // Milliseconds of a steady clock, and of the wall clock (UTC, for days and weeks).
  virtual int64_t nowMs() const = 0;
  virtual int64_t wallMs() const = 0;

  // Writes `line` and "\n" (queued; nothing is written once the connection is gone).
  virtual void send(ConnId conn, std::string_view line) = 0;
  // Closes after what is queued has been written (or at once when the peer takes nothing);
  // onClose follows.
  virtual void close(ConnId conn) = 0;
  virtual bool isOpen(ConnId conn) const = 0;
  // The peer's IPv4 address (network order) of an open connection; 0 when it is unknown.
  virtual uint32_t peerAddress(ConnId conn) const = 0;

  // Runs `work` on a small pool of worker threads (slow hashing), then `done` on the loop's
  // thread. `work` must touch nothing the loop's thread uses.
  virtual void offload(std::function<void()> work, std::function<void()> done) = 0;

  // A UDP socket on the loop's address at a free port; nullopt when none can be opened.
  virtual std::optional<UdpId> openUdp(DatagramHandler onDatagram) = 0;
  virtual int udpPort(UdpId id) const = 0;
  virtual void sendDatagram(UdpId id, const UdpPeer& to, std::string_view bytes) = 0;
  virtual void closeUdp(UdpId id) = 0;

  // Runs `fn` once, `ms` from now, on the loop's thread.
  virtual TimerId after(int64_t ms, std::function<void()> fn) = 0;
  virtual void cancel(TimerId id) = 0;
};

}  // namespace tws

// The loop itself: poll() over every socket of the program, on one address (IPv4). Listening
// sockets are added before run(); services get their connections through the Loop interface.
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <openssl/types.h>

namespace tws {

class PollLoop final : public Loop {
 public:
  // `address`: the IPv4 address every socket binds to (the caller checks it is loopback).
  explicit PollLoop(std::string address, LoopLimits limits = {});
  ~PollLoop() override;
  PollLoop(const PollLoop&) = delete;
  PollLoop& operator=(const PollLoop&) = delete;

  const std::string& address() const { return address_; }

  // A listening TCP socket on address:port (0: a free port, written to *boundPort) whose
  // connections speak lines to `service`. Empty when listening, else one line naming the
  // address, the port and the reason ("127.0.0.1:6787: Address already in use").
  std::string listenLines(int port, LineService& service, int* boundPort = nullptr);
  // The same for HTTP: one request a connection, answered by `handler`, then closed. With `tls`
  // (a server context) every connection speaks TLS first; without it, plain HTTP.
  std::string listenHttp(int port, HttpHandler handler, SSL_CTX* tls, int* boundPort = nullptr);

  // Calls `onReadable` whenever `fd` (owned by the caller) can be read (a signal pipe).
  void watch(int fd, std::function<void()> onReadable);

  // Runs due timers, then waits at most `maxWaitMs` (−1: until a socket or timer is due) for the
  // sockets and handles what they bring.
  void runOnce(int maxWaitMs);
  // How long that round's poll would wait now, at most `maxWaitMs` (−1: none due), for tests.
  int waitMs(int maxWaitMs) const;
  // Rounds of runOnce until stop().
  void run();
  void stop() { stopped_ = true; }
  bool stopped() const { return stopped_; }

  // Open TCP connections (line and HTTP), for tests.
  size_t connectionCount() const;
  // How often accept() failed for want of a descriptor, and whether the listeners rest now.
  uint64_t acceptFailures() const { return acceptFailures_; }
  bool listenersResting() const { return nowMs() < restUntil_; }

  int64_t nowMs() const override;
  int64_t wallMs() const override;
  void send(ConnId conn, std::string_view line) override;
  void close(ConnId conn) override;
  bool isOpen(ConnId conn) const override;
  uint32_t peerAddress(ConnId conn) const override;
  void offload(std::function<void()> work, std::function<void()> done) override;
  std::optional<UdpId> openUdp(DatagramHandler onDatagram) override;
  int udpPort(UdpId id) const override;
  void sendDatagram(UdpId id, const UdpPeer& to, std::string_view bytes) override;
  void closeUdp(UdpId id) override;
  TimerId after(int64_t ms, std::function<void()> fn) override;
  void cancel(TimerId id) override;

 private:
  struct Listener;
  struct Conn;
  struct Udp;

  std::string listen(int port, int* boundPort, std::unique_ptr<Listener> listener);
  void accept(Listener& l);
  void onConnEvent(ConnId id, short revents);
  void readLines(Conn& c);
  void handleLines(Conn& c);  // the complete lines waiting in `in`, up to the turn's budget
  void readHttp(Conn& c);
  void answerHttp(Conn& c, const HttpResponse& res);
  bool flush(Conn& c);                         // false when the connection failed
  long rawRead(Conn& c, char* buf, size_t n);  // >0 bytes, 0 end, −1 would block, −2 failed
  long rawWrite(Conn& c, const char* buf, size_t n);
  bool handshake(Conn& c);  // false when it failed
  void closeNow(Conn& c);
  void reap();
  void runTimers();
  void workerMain();
  void takeFinishedWork();

  std::string address_;
  uint32_t addressBe_ = 0;
  LoopLimits limits_;
  int64_t restUntil_ = 0;
  uint64_t round_ = 0;
  std::map<uint32_t, size_t> perAddress_;  // open connections by peer address
  uint64_t acceptFailures_ = 0;
  bool stopped_ = false;
  std::vector<std::unique_ptr<Listener>> listeners_;
  std::map<ConnId, std::unique_ptr<Conn>> conns_;
  std::map<UdpId, std::unique_ptr<Udp>> udps_;
  std::vector<std::pair<int, std::function<void()>>> watched_;
  std::map<std::pair<int64_t, TimerId>, std::function<void()>> timers_;
  std::map<TimerId, int64_t> timerDue_;
  ConnId nextConn_ = 1;
  UdpId nextUdp_ = 1;
  TimerId nextTimer_ = 1;

  // The worker pool: started at the first offload; `wake_` is a pipe whose read end the loop
  // watches, written when a piece of work is done.
  struct Job {
    std::function<void()> work, done;
  };
  std::vector<std::thread> workers_;
  std::mutex jobsMutex_;
  std::condition_variable jobsReady_;
  std::deque<Job> jobs_;
  std::vector<std::function<void()>> finished_;
  bool quitting_ = false;
  int wake_[2] = {-1, -1};
};

}  // namespace tws
