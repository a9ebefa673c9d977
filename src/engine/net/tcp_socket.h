#pragma once
// A TCP client connection carrying text lines. Nothing here waits unless asked to:
// startConnect() begins a connect (the name lookup on a thread of its own, the connect itself
// non-blocking) and continueConnect() moves it on, so the loop keeps its frames while a server is
// slow to answer or its accept queue is full; the caller owns the time limit and ends a connect
// that passed it with abandonConnect(). connect() is the same with a wait up to its time-out, for
// tools and tests. Once connected, receiveLine() gives at most one complete line per call and
// send() queues bytes and writes what the kernel takes at once.
// Nothing here throws, raises SIGPIPE or prints what was sent or received.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

namespace netdetail {
struct SocketAddress;
struct PendingLookup;
}  // namespace netdetail

enum class TcpStatus {
  Idle,        // no connection: never connected, or close() was called
  Connecting,  // startConnect() was called and the connect has not ended yet
  Connected,   // connected; lines can be read and sent
  PeerClosed,  // the other side closed the connection (complete lines already read stay readable)
  Failed,      // the connect failed, or a read or write error ended the connection
};
const char* tcpStatusName(TcpStatus s);

class TcpSocket {
 public:
  // A line (bytes up to "\n") longer than this is dropped whole, with one console line; its
  // bytes are discarded as they arrive, so memory stays bounded.
  static constexpr size_t kMaxLineBytes = 1 << 20;
  // Bytes that may wait in the send queue; a send that would pass it fails the connection.
  static constexpr size_t kMaxQueuedSendBytes = 4 << 20;

  TcpSocket();
  ~TcpSocket();
  TcpSocket(TcpSocket&& other) noexcept;
  TcpSocket& operator=(TcpSocket&& other) noexcept;
  TcpSocket(const TcpSocket&) = delete;
  TcpSocket& operator=(const TcpSocket&) = delete;

  // Resolves host (a name, an IPv4 or an IPv6 address) and tries its addresses in order until
  // one connects or timeoutMs has passed in all, the name lookup included (a resolver that does
  // not answer in time fails the connect at the limit). Closes any earlier connection first. True
  // when connected; otherwise status() is Failed and lastError() says why.
  bool connect(const std::string& host, int port, int timeoutMs);

  // The same connect without waiting: closes any earlier connection, starts the name lookup (a
  // numeric address needs none) and the connect to the first address, and returns. status() is
  // Connecting until continueConnect() sees the end.
  void startConnect(const std::string& host, int port);
  // Moves a connect in progress on without waiting (the next address after one that failed) and
  // returns the status: Connecting while it goes on, then Connected or Failed. Otherwise only
  // returns the status.
  TcpStatus continueConnect();
  // Ends a connect still in progress as failed ("timed out"); harmless otherwise.
  void abandonConnect();

  // TCP_NODELAY. Remembered, and applied to every later connection as well.
  void setNoDelay(bool on);
  // What the connected socket reports (false without a connection).
  bool noDelay() const;

  // The next complete line without its "\n" (and without one "\r" before it), or nothing when no
  // complete line has arrived yet. Reads what the socket has without waiting; a partial line is
  // kept until its end arrives. After the peer closed, the complete lines received before are
  // still returned one per call; an unterminated tail is discarded.
  std::optional<std::string> receiveLine();

  // Queues the bytes and writes as much as the kernel takes now; the rest goes out on later
  // send() and receiveLine() calls (or flush()), in order. False when there is no connection
  // (the bytes are dropped) or the connection failed.
  bool send(std::string_view bytes);
  // Writes queued bytes without waiting; true when the queue is empty afterwards.
  bool flush();
  size_t queuedBytes() const { return out_.size() - outSent_; }

  // Closes the connection; queued bytes not yet written are dropped. Harmless when closed.
  void close();

  // Over-long lines dropped since the socket was made (each counted once).
  size_t droppedLines() const { return droppedLines_; }

  TcpStatus status() const { return status_; }
  bool connected() const { return status_ == TcpStatus::Connected; }
  const std::string& lastError() const { return error_; }
  // Numeric address and port of the connected peer ("" and 0 when none).
  const std::string& peerHost() const { return peerHost_; }
  int peerPort() const { return peerPort_; }
  // Numeric local address of the connection ("" when none): where a companion socket binds.
  const std::string& localHost() const { return localHost_; }

 private:
  int fd_ = -1;
  TcpStatus status_ = TcpStatus::Idle;
  bool noDelay_ = false;
  std::string in_;          // received bytes not yet returned
  size_t scanned_ = 0;      // bytes of in_ already searched for "\n"
  bool discarding_ = false; // inside an over-long line: drop bytes until its "\n"
  size_t droppedLines_ = 0;
  std::string out_;
  size_t outSent_ = 0;
  std::string error_;
  std::string peerHost_;
  int peerPort_ = 0;
  std::string localHost_;
  // The connect in progress: the lookup while it runs, then the addresses left to try (fd_ is
  // the one being tried, if any).
  std::shared_ptr<netdetail::PendingLookup> lookup_;
  std::vector<netdetail::SocketAddress> addresses_;
  size_t nextAddress_ = 0;
  std::string target_;
  std::string lastFailure_;
  int port_ = 0;

  std::optional<std::string> takeLine();
  void becomeConnected(netdetail::SocketAddress peer);  // the connect to `peer` succeeded
  void readAvailable();
  void fail(std::string what, int err);
  void reset();
};

}  // namespace eng
