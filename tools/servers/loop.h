#pragma once
// The stand-in servers' one event loop: a single thread polls every socket (listening TCP, line
// connections, the HTTPS connections of the account service, UDP sockets) with poll(), runs due
// timers between polls, and hands each service complete lines, requests and datagrams. Nothing
// blocks: sends are queued per connection and written as the socket takes them. Services never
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

// A service that speaks one JSON line at a time over TCP (the social and the game servers).
// Calls arrive on the loop's thread; a service may call the loop from inside them.
class LineService {
 public:
  virtual ~LineService() = default;
  virtual void onOpen(ConnId conn) {}
  // One complete line, without its "\n" (a trailing "\r" removed too).
  virtual void onLine(ConnId conn, const std::string& line) = 0;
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
using HttpHandler = std::function<HttpResponse(const HttpRequest&)>;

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
