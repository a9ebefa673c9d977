/*
 * Binds a UDP socket and serves it from one background thread, which polls, reads a datagram,
 * answers it and then logs it. The mutex guards the log and the responder, which callers on other
 * threads also reach, and the condition variable wakes waiters when the log grows. Datagrams a
 * test sends itself leave through the same socket, so the receiver sees them come from the peer's
 * port.
 */
#include "support/peers/udp_echo_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <utility>

namespace twtest {

UdpEchoPeer::UdpEchoPeer() : UdpEchoPeer(UdpEchoPeerOptions{}) {}

UdpEchoPeer::UdpEchoPeer(UdpEchoPeerOptions options) : host_(std::move(options.host)) {
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(options.port));
  if (::inet_pton(AF_INET, host_.c_str(), &a.sin_addr) != 1)
    throw std::runtime_error("UdpEchoPeer: not an IPv4 address: " + host_);
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
    throw std::runtime_error("UdpEchoPeer: cannot bind " + host_);
  socklen_t len = sizeof a;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
  // With port 0 the kernel picks a port at bind time, so the real number has to be read back from
  // the socket.
  port_ = ntohs(a.sin_port);
  thread_ = std::thread([this] { run(); });
}

UdpEchoPeer::~UdpEchoPeer() {
  // An idle thread sees the flag after at most one 10 ms poll. It is joined before the close, so
  // it can't poll a closed descriptor.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (fd_ >= 0) ::close(fd_);
}

void UdpEchoPeer::setResponder(Responder responder) {
  std::lock_guard lock(mu_);
  responder_ = std::move(responder);
}

void UdpEchoPeer::run() {
  while (!stop_) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 10) <= 0) continue;
    char buf[65536];
    sockaddr_in from{};
    socklen_t len = sizeof from;
    ssize_t n = ::recvfrom(fd_, buf, sizeof buf, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &len);
    // Zero is not a failure here: an empty datagram is valid, and is answered and logged like the
    // others.
    if (n < 0) continue;
    const std::string bytes(buf, static_cast<size_t>(n));
    char host[INET_ADDRSTRLEN] = {0};
    ::inet_ntop(AF_INET, &from.sin_addr, host, sizeof host);
    Responder responder;
    {
      // Copied under the lock but called outside it, so a responder may itself call received() or
      // setResponder() without a deadlock.
      std::lock_guard lock(mu_);
      responder = responder_;
    }
    if (responder) {
      if (auto reply = responder(bytes))
        ::sendto(fd_, reply->data(), reply->size(), 0, reinterpret_cast<sockaddr*>(&from), len);
    } else if (echo_) {
      ::sendto(fd_, buf, static_cast<size_t>(n), 0, reinterpret_cast<sockaddr*>(&from), len);
    }
    // Logged after the answer, so a test woken by waitForDatagrams knows the reply has already
    // been handed to the socket.
    std::lock_guard lock(mu_);
    received_.push_back({bytes, ntohs(from.sin_port), host});
    cv_.notify_all();
  }
}

std::vector<UdpEchoPeer::Received> UdpEchoPeer::received() const {
  std::lock_guard lock(mu_);
  return received_;
}

bool UdpEchoPeer::waitForDatagrams(size_t count, int timeoutMs) const {
  std::unique_lock lock(mu_);
  return cv_.wait_until(lock, std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs),
                        [&] { return received_.size() >= count; });
}

bool UdpEchoPeer::sendTo(int port, std::string_view bytes) { return sendTo("127.0.0.1", port, bytes); }

bool UdpEchoPeer::sendTo(const std::string& host, int port, std::string_view bytes) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  if (::inet_pton(AF_INET, host.c_str(), &to.sin_addr) != 1) return false;
  return ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
         static_cast<ssize_t>(bytes.size());
}

bool UdpEchoPeer::sendToLastSender(std::string_view bytes) {
  std::string host;
  int port = 0;
  {
    std::lock_guard lock(mu_);
    if (received_.empty()) return false;
    host = received_.back().fromHost;
    port = received_.back().fromPort;
  }
  return sendTo(host, port, bytes);
}

}  // namespace twtest
