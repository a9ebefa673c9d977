#pragma once
// A TCP client connection carrying text lines. connect() blocks for at most its time-out (the one
// blocking call the loop allows); everything after it is non-blocking: receiveLine() gives at most
// one complete line per call, send() queues bytes and writes what the kernel takes at once.
// Nothing here throws, raises SIGPIPE or prints what was sent or received.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace eng {

enum class TcpStatus {
  Idle,        // no connection: never connected, or close() was called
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

  TcpSocket() = default;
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

  std::optional<std::string> takeLine();
  void readAvailable();
  void fail(std::string what, int err);
  void reset();
};

}  // namespace eng
