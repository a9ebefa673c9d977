/*
 * Sends and receives single datagrams over one non-blocking socket, which is IPv6 with IPv4 mapped
 * into it where open() can bind that, else IPv4. The peer is kept here and not set in the kernel,
 * so receive() itself sorts out datagrams from other senders. family_, set when the socket opens,
 * decides in which form destination() gives an address, and both connect() and sendTo() go through
 * it before anything is sent. Reads and writes don't wait, but resolving a name can take up to the
 * caller's limit.
 */
#include "engine/net/udp_socket.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "engine/net/socket_address.h"

namespace eng {

using netdetail::errnoText;
using netdetail::SocketAddress;

UdpSocket::UdpSocket() = default;
UdpSocket::~UdpSocket() { close(); }

UdpSocket::UdpSocket(UdpSocket&& other) noexcept { *this = std::move(other); }

UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept {
  if (this == &other) return *this;
  close();
  fd_ = std::exchange(other.fd_, -1);
  family_ = std::exchange(other.family_, 0);
  hasPeer_ = std::exchange(other.hasPeer_, false);
  acceptAny_ = std::exchange(other.acceptAny_, false);
  peer_ = std::move(other.peer_);
  dropped_ = std::exchange(other.dropped_, 0);
  error_ = std::move(other.error_);
  return *this;
}

// acceptAny_ and error_ survive, so setAcceptAnySender() may be called before the socket is
// opened.
void UdpSocket::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  family_ = 0;
  hasPeer_ = false;
  peer_.reset();
  dropped_ = 0;
}

bool UdpSocket::open(int localPort) {
  close();
  error_.clear();
  if (localPort < 0 || localPort > 65535) {
    error_ = "bad port";
    return false;
  }
  int fd = ::socket(AF_INET6, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd >= 0) {
    // Turned off so that IPv4 datagrams reach this socket too, with mapped addresses.
    int off = 0;
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    sockaddr_in6 any{};
    any.sin6_family = AF_INET6;
    any.sin6_addr = in6addr_any;
    any.sin6_port = htons(static_cast<uint16_t>(localPort));
    // Any bind failure, a port in use included, leads to the IPv4 try, so error_ comes from that
    // one.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any) == 0) {
      fd_ = fd;
      family_ = AF_INET6;
      return true;
    }
    ::close(fd);
  }
  fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error_ = "socket: " + errnoText(errno);
    return false;
  }
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_addr.s_addr = htonl(INADDR_ANY);
  any.sin_port = htons(static_cast<uint16_t>(localPort));
  if (::bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) {
    error_ = "bind: " + errnoText(errno);
    ::close(fd);
    return false;
  }
  fd_ = fd;
  family_ = AF_INET;
  return true;
}

bool UdpSocket::openOn(const std::string& localHost, int localPort) {
  close();
  error_.clear();
  std::string err;
  // Numeric only: a name is refused, never looked up.
  const std::vector<SocketAddress> addresses = netdetail::numericAddress(localHost, localPort, SOCK_DGRAM, err);
  if (addresses.empty()) {
    error_ = "bind " + localHost + ": " + err;
    return false;
  }
  const SocketAddress& a = addresses.front();
  const int fd = ::socket(a.family(), SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error_ = "socket: " + errnoText(errno);
    return false;
  }
  if (::bind(fd, a.raw(), a.length) != 0) {
    error_ = "bind: " + errnoText(errno);
    ::close(fd);
    return false;
  }
  fd_ = fd;
  family_ = a.family();
  return true;
}

std::string UdpSocket::localHost() const {
  if (fd_ < 0) return {};
  SocketAddress a;
  // getsockname() takes the room available from the length and writes the real size back.
  a.length = sizeof a.storage;
  if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&a.storage), &a.length) != 0) return {};
  return netdetail::hostText(a);
}

// Asks the system, so after open(0) this gives the port it picked.
int UdpSocket::localPort() const {
  if (fd_ < 0) return 0;
  SocketAddress a;
  a.length = sizeof a.storage;
  if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&a.storage), &a.length) != 0) return 0;
  return netdetail::portOf(a);
}

bool UdpSocket::destination(const std::string& host, int port, int timeoutMs, SocketAddress& out) {
  std::string err;
  auto addresses = netdetail::resolve(host, port, SOCK_DGRAM, err, timeoutMs);
  for (const auto& a : addresses) {
    if (family_ == AF_INET6) {
      out = netdetail::toMappedV6(a);
      return true;
    }
    // An IPv4 socket can't send to IPv6 addresses, so the first IPv4 one in the list is taken.
    if (a.family() == AF_INET) {
      out = a;
      return true;
    }
  }
  error_ = "resolve " + host + ": " + (addresses.empty() ? err : "no IPv4 address");
  return false;
}

bool UdpSocket::connect(const std::string& host, int port, int timeoutMs) {
  if (port < 1 || port > 65535) {
    error_ = "bad port";
    return false;
  }
  if (fd_ < 0 && !open(0)) return false;
  SocketAddress a;
  // On failure an earlier peer stays set, and a socket opened just above stays open.
  if (!destination(host, port, timeoutMs, a)) return false;
  peer_ = std::make_unique<SocketAddress>(a);
  hasPeer_ = true;
  return true;
}

bool UdpSocket::sendRaw(const SocketAddress& to, std::string_view bytes) {
  for (;;) {
    ssize_t n = ::sendto(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL, to.raw(), to.length);
    // An empty datagram is a success: 0 bytes sent equals size 0. A full send buffer isn't waited
    // for; it ends below as an error.
    if (n >= 0) return static_cast<size_t>(n) == bytes.size();
    if (errno == EINTR) continue;
    error_ = "send: " + errnoText(errno);
    return false;
  }
}

bool UdpSocket::send(std::string_view bytes) {
  if (fd_ < 0 || !hasPeer_) return false;
  return sendRaw(*peer_, bytes);
}

bool UdpSocket::sendTo(const std::string& host, int port, std::string_view bytes, int timeoutMs) {
  if (fd_ < 0) return false;
  SocketAddress a;
  if (!destination(host, port, timeoutMs, a)) return false;
  return sendRaw(a, bytes);
}

std::optional<Datagram> UdpSocket::receive() {
  if (fd_ < 0) return std::nullopt;
  // One buffer per thread keeps 64 KiB off the stack; the bytes are copied into the Datagram
  // before the next call reuses it.
  static thread_local char buf[kMaxDatagramBytes + 1];
  // Datagrams from strangers are skipped, a bounded number per call so a flood can't stall a tick.
  for (int skipped = 0; skipped < 64;) {
    SocketAddress from;
    from.length = sizeof from.storage;
    // MSG_TRUNC makes n the datagram's real length even when the buffer was too small, which the
    // size check below relies on.
    ssize_t n = ::recvfrom(fd_, buf, sizeof buf, MSG_TRUNC, reinterpret_cast<sockaddr*>(&from.storage),
                           &from.length);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Nothing waiting is no error and leaves error_ as it was.
      if (errno != EAGAIN && errno != EWOULDBLOCK) error_ = "receive: " + errnoText(errno);
      return std::nullopt;
    }
    bool fromPeer = hasPeer_ && netdetail::sameEndpoint(from, *peer_);
    if (hasPeer_ && !fromPeer && !acceptAny_) {
      ++dropped_;
      ++skipped;
      continue;
    }
    if (static_cast<size_t>(n) > kMaxDatagramBytes) {  // cannot happen over IP; never hand on a cut one
      ++skipped;
      continue;
    }
    Datagram d;
    // n may be 0 here: an empty datagram is returned with empty bytes, unlike TCP, where 0 means
    // the end.
    d.bytes.assign(buf, static_cast<size_t>(n));
    d.fromHost = netdetail::hostText(from);
    d.fromPort = netdetail::portOf(from);
    d.fromPeer = fromPeer;
    return d;
  }
  // Reached after 64 skipped datagrams, so an empty result doesn't prove that nothing is waiting.
  return std::nullopt;
}

}  // namespace eng
