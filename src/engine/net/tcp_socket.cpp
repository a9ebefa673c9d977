/*
 * Runs a text-line connection over one non-blocking descriptor without holding up the caller's
 * loop. A connect goes from name lookup to one address attempt after another, and each
 * continueConnect() call takes it as far as it can go at once. After that receiveLine() drives
 * both directions: it writes queued bytes, then cuts lines from in_, reading from the kernel only
 * when in_ holds no complete line. A connection error or a close by the peer drops the send queue
 * but keeps in_, so complete lines already received can still be taken.
 */
#include "engine/net/tcp_socket.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>

#include "engine/net/socket_address.h"

namespace eng {

using netdetail::errnoText;

namespace {
constexpr size_t kReadChunk = 64 * 1024;
constexpr int kReadsPerCall = 16;  // at most 1 MiB read from the kernel per receiveLine()
}  // namespace

const char* tcpStatusName(TcpStatus s) {
  switch (s) {
    case TcpStatus::Idle: return "idle";
    case TcpStatus::Connecting: return "connecting";
    case TcpStatus::Connected: return "connected";
    case TcpStatus::PeerClosed: return "closed by peer";
    case TcpStatus::Failed: return "failed";
  }
  return "?";
}

TcpSocket::TcpSocket() = default;

TcpSocket::~TcpSocket() { close(); }

TcpSocket::TcpSocket(TcpSocket&& other) noexcept { *this = std::move(other); }

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept {
  if (this == &other) return *this;
  close();
  fd_ = std::exchange(other.fd_, -1);
  status_ = std::exchange(other.status_, TcpStatus::Idle);
  noDelay_ = other.noDelay_;
  in_ = std::move(other.in_);
  scanned_ = std::exchange(other.scanned_, 0);
  discarding_ = std::exchange(other.discarding_, false);
  droppedLines_ = std::exchange(other.droppedLines_, 0);
  out_ = std::move(other.out_);
  outSent_ = std::exchange(other.outSent_, 0);
  error_ = std::move(other.error_);
  peerHost_ = std::move(other.peerHost_);
  peerPort_ = std::exchange(other.peerPort_, 0);
  localHost_ = std::move(other.localHost_);
  lookup_ = std::move(other.lookup_);
  addresses_ = std::move(other.addresses_);
  nextAddress_ = std::exchange(other.nextAddress_, 0);
  target_ = std::move(other.target_);
  lastFailure_ = std::move(other.lastFailure_);
  port_ = std::exchange(other.port_, 0);
  // A moved-from string has an unspecified value, and queuedBytes() subtracts outSent_ from
  // out_.size(), so both buffers are emptied by hand.
  other.in_.clear();
  other.out_.clear();
  return *this;
}

// Leaves noDelay_ and droppedLines_ alone, as they outlive a connection; fd_ and status_ are the
// caller's to set.
void TcpSocket::reset() {
  in_.clear();
  scanned_ = 0;
  discarding_ = false;
  out_.clear();
  outSent_ = 0;
  error_.clear();
  peerHost_.clear();
  peerPort_ = 0;
  localHost_.clear();
  lookup_.reset();
  addresses_.clear();
  nextAddress_ = 0;
  target_.clear();
  lastFailure_.clear();
  port_ = 0;
}

void TcpSocket::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  reset();
  status_ = TcpStatus::Idle;
}

// An err of 0 means `what` is the whole message. in_ stays as it is, so takeLine() can still hand
// out its complete lines.
void TcpSocket::fail(std::string what, int err) {
  error_ = err ? what + ": " + errnoText(err) : std::move(what);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  out_.clear();
  outSent_ = 0;
  lookup_.reset();
  addresses_.clear();
  nextAddress_ = 0;
  status_ = TcpStatus::Failed;
}

bool TcpSocket::connect(const std::string& host, int port, int timeoutMs) {
  using clock = std::chrono::steady_clock;
  // The name lookup counts against the same limit as the connect.
  const auto deadline = clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
  startConnect(host, port);
  while (continueConnect() == TcpStatus::Connecting) {
    // Cut to whole milliseconds, so less than 1 ms left counts as none. A time-out of 0 still gets
    // one continueConnect() pass.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
    if (left <= 0) {
      abandonConnect();
      break;
    }
    if (lookup_) {
      netdetail::waitLookup(lookup_, static_cast<int>(left));
    } else if (fd_ >= 0) {
      pollfd p{fd_, POLLOUT, 0};
      ::poll(&p, 1, static_cast<int>(left));
    }
  }
  return connected();
}

void TcpSocket::startConnect(const std::string& host, int port) {
  close();
  status_ = TcpStatus::Connecting;
  target_ = host + ":" + std::to_string(port);
  port_ = port;
  lastFailure_ = "timed out";
  std::string err;
  lookup_ = netdetail::startLookup(netdetail::systemLookup, host, port, SOCK_STREAM, addresses_, err);
  // No lookup but a filled list is the numeric case, ready for continueConnect(); only having
  // neither of the two is a failure.
  if (!lookup_ && addresses_.empty()) fail("resolve " + host + ": " + err, 0);
}

void TcpSocket::becomeConnected(netdetail::SocketAddress peer) {
  // `peer` is a copy: it is often one of the addresses cleared here.
  status_ = TcpStatus::Connected;
  addresses_.clear();
  nextAddress_ = 0;
  peerHost_ = netdetail::hostText(peer);
  peerPort_ = port_;
  netdetail::SocketAddress local;
  local.length = sizeof local.storage;
  if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&local.storage), &local.length) == 0)
    localHost_ = netdetail::hostText(local);
  if (noDelay_) setNoDelay(true);
}

TcpStatus TcpSocket::continueConnect() {
  if (status_ != TcpStatus::Connecting) return status_;
  if (lookup_) {
    std::string err;
    if (!netdetail::lookupDone(lookup_, addresses_, err)) return status_;
    lookup_.reset();
    if (addresses_.empty()) {
      // The last colon is the one before the port, even with an IPv6 host: from "::1:80" this
      // takes "::1".
      fail("resolve " + target_.substr(0, target_.rfind(':')) + ": " + err, 0);
      return status_;
    }
  }
  // Each turn checks the attempt in progress or starts the next one; the loop ends when an attempt
  // is pending, one connects or the list runs out.
  for (;;) {
    if (fd_ >= 0) {
      // The attempt in progress: still going, connected, or failed (then the next address).
      pollfd p{fd_, POLLOUT, 0};
      int ready;
      do ready = ::poll(&p, 1, 0);
      while (ready < 0 && errno == EINTR);
      if (ready == 0) return status_;
      // A failed connect makes the socket writable too, so SO_ERROR is needed to tell success from
      // failure.
      int soErr = 0;
      socklen_t len = sizeof soErr;
      if (ready < 0) soErr = errno;
      else if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &soErr, &len) != 0) soErr = errno;
      if (soErr == 0) {
        // nextAddress_ was advanced when the attempt began, so address 0 is in use while it reads
        // 1.
        becomeConnected(addresses_[nextAddress_ - 1]);
        return status_;
      }
      ::close(fd_);
      fd_ = -1;
      lastFailure_ = errnoText(soErr);
    }
    if (nextAddress_ >= addresses_.size()) {
      fail("connect " + target_ + ": " + lastFailure_, 0);
      return status_;
    }
    const netdetail::SocketAddress& a = addresses_[nextAddress_++];
    const int fd = ::socket(a.family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      lastFailure_ = errnoText(errno);
      continue;
    }
    const int rc = ::connect(fd, a.raw(), a.length);
    // An interrupted connect goes on in the kernel, so EINTR is handled like EINPROGRESS.
    if (rc == 0 || errno == EINPROGRESS || errno == EINTR) {
      fd_ = fd;  // checked at once on the next turn of the loop, and later calls
      continue;
    }
    lastFailure_ = errnoText(errno);
    ::close(fd);
  }
}

void TcpSocket::abandonConnect() {
  if (status_ != TcpStatus::Connecting) return;
  // Replaces the error of an address that failed earlier, so the message names the time limit.
  lastFailure_ = "timed out";
  fail("connect " + target_ + ": " + lastFailure_, 0);
}

void TcpSocket::setNoDelay(bool on) {
  noDelay_ = on;
  if (fd_ < 0) return;
  int v = on ? 1 : 0;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &v, sizeof v);
}

bool TcpSocket::noDelay() const {
  if (fd_ < 0) return false;
  int v = 0;
  socklen_t len = sizeof v;
  if (::getsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &v, &len) != 0) return false;
  return v != 0;
}

std::optional<std::string> TcpSocket::takeLine() {
  for (;;) {
    // Starts after the bytes searched before, so a long line arriving in pieces isn't searched
    // from its start each time.
    size_t nl = in_.find('\n', scanned_);
    if (nl == std::string::npos) {
      scanned_ = in_.size();
      if (in_.size() > kMaxLineBytes) {
        std::printf("tcp line longer than %zu bytes dropped\n", kMaxLineBytes);
        ++droppedLines_;
        in_.clear();
        scanned_ = 0;
        // The line's end is still to come: readAvailable() drops bytes up to it, so the rest isn't
        // taken for a new line or counted again.
        discarding_ = true;
      }
      // After the connection ended no more bytes can complete a partial line.
      if (status_ != TcpStatus::Connected) {
        in_.clear();
        scanned_ = 0;
      }
      return std::nullopt;
    }
    std::string line = in_.substr(0, nl);
    in_.erase(0, nl + 1);
    scanned_ = 0;
    // One read can bring both the excess and the "\n": 1,048,000 bytes held plus 1,000 more before
    // the "\n" make 1,049,000, above 1,048,576. The end is already here, so discarding_ stays
    // false.
    if (line.size() > kMaxLineBytes) {
      std::printf("tcp line longer than %zu bytes dropped\n", kMaxLineBytes);
      ++droppedLines_;
      continue;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }
}

void TcpSocket::readAvailable() {
  char buf[kReadChunk];
  for (int i = 0; i < kReadsPerCall && fd_ >= 0; ++i) {
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return;
      fail("receive", errno);
      return;
    }
    if (n == 0) {
      ::close(fd_);
      fd_ = -1;
      out_.clear();
      outSent_ = 0;
      status_ = TcpStatus::PeerClosed;
      error_ = "closed by peer";
      return;
    }
    const char* p = buf;
    size_t len = static_cast<size_t>(n);
    if (discarding_) {
      const void* nl = std::memchr(p, '\n', len);
      if (!nl) continue;  // still inside the over-long line
      size_t skip = static_cast<size_t>(static_cast<const char*>(nl) - p) + 1;
      p += skip;
      len -= skip;
      discarding_ = false;
    }
    // in_ holds at most kMaxLineBytes before this, so one read can take it no more than kReadChunk
    // past the limit.
    in_.append(p, len);
    if (std::memchr(p, '\n', len)) return;  // a complete line is ready; leave the rest in the kernel
    if (in_.size() > kMaxLineBytes) return;  // takeLine drops it
  }
}

std::optional<std::string> TcpSocket::receiveLine() {
  if (status_ == TcpStatus::Connected) flush();
  if (auto line = takeLine()) return line;
  if (status_ != TcpStatus::Connected) return std::nullopt;
  readAvailable();
  return takeLine();
}

bool TcpSocket::flush() {
  if (fd_ < 0) return queuedBytes() == 0;
  while (outSent_ < out_.size()) {
    ssize_t n = ::send(fd_, out_.data() + outSent_, out_.size() - outSent_, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      fail("send", errno);
      return false;
    }
    outSent_ += static_cast<size_t>(n);
  }
  if (outSent_ == out_.size()) {
    out_.clear();
    outSent_ = 0;
    return true;
  }
  // Written bytes are cut off only when they are over 64 KiB and more than half the buffer, so
  // each erase moves less than was sent: with 200,000 of 300,000 sent, it moves 100,000.
  if (outSent_ > (64u << 10) && outSent_ * 2 > out_.size()) {
    out_.erase(0, outSent_);
    outSent_ = 0;
  }
  return false;
}

bool TcpSocket::send(std::string_view bytes) {
  if (status_ != TcpStatus::Connected) return false;
  // Checked before anything is added, so bytes are queued whole or not at all: 4,000,000 waiting
  // plus 200,000 new pass the 4,194,304 limit and end the connection.
  if (queuedBytes() + bytes.size() > kMaxQueuedSendBytes) {
    fail("send queue full", 0);
    return false;
  }
  out_.append(bytes.data(), bytes.size());
  // The result isn't used, as false may only mean that bytes still wait; status_ tells a failure
  // apart.
  flush();
  return status_ == TcpStatus::Connected;
}

}  // namespace eng
