#include "support/peers/tcp_line_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace twtest {

TcpLineServer::TcpLineServer() {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(listenFd_, 16) != 0)
    throw std::runtime_error("TcpLineServer: cannot listen on 127.0.0.1");
  socklen_t len = sizeof a;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
  thread_ = std::thread([this] { run(); });
}

TcpLineServer::~TcpLineServer() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  for (auto& c : conns_)
    if (c.fd >= 0) ::close(c.fd);
  if (listenFd_ >= 0) ::close(listenFd_);
}

void TcpLineServer::setGreeting(std::string bytes) {
  std::lock_guard lock(mu_);
  greeting_ = std::move(bytes);
}

void TcpLineServer::run() {
  while (!stop_) {
    std::vector<pollfd> fds{{listenFd_, POLLIN, 0}};
    std::vector<size_t> index;
    {
      std::lock_guard lock(mu_);
      for (size_t i = 0; i < conns_.size(); ++i)
        if (conns_[i].fd >= 0 && !conns_[i].clientClosed) {
          fds.push_back({conns_[i].fd, POLLIN, 0});
          index.push_back(i);
        }
    }
    if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
    if (fds[0].revents & POLLIN) {
      int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::lock_guard lock(mu_);
        if (!greeting_.empty()) ::send(fd, greeting_.data(), greeting_.size(), MSG_NOSIGNAL);
        conns_.push_back(Conn{fd, {}, false});
        cv_.notify_all();
      }
    }
    for (size_t k = 1; k < fds.size(); ++k) {
      if (!(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[65536];
      std::lock_guard lock(mu_);  // held over recv: the test may close (and the system reuse) the fd
      Conn& c = conns_[index[k - 1]];
      if (c.fd != fds[k].fd) continue;  // closed by the test meanwhile
      ssize_t n = ::recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (n > 0) c.received.append(buf, static_cast<size_t>(n));
      else c.clientClosed = true;
      cv_.notify_all();
    }
  }
}

namespace {
auto deadlineIn(int ms) { return std::chrono::steady_clock::now() + std::chrono::milliseconds(ms); }
}  // namespace

size_t TcpLineServer::connectionCount() const {
  std::lock_guard lock(mu_);
  return conns_.size();
}

bool TcpLineServer::waitForConnections(size_t count, int timeoutMs) const {
  std::unique_lock lock(mu_);
  return cv_.wait_until(lock, deadlineIn(timeoutMs), [&] { return conns_.size() >= count; });
}

std::string TcpLineServer::received(size_t conn) const {
  std::lock_guard lock(mu_);
  return conn < conns_.size() ? conns_[conn].received : std::string();
}

bool TcpLineServer::waitForReceived(size_t conn, size_t bytes, int timeoutMs) const {
  std::unique_lock lock(mu_);
  return cv_.wait_until(lock, deadlineIn(timeoutMs),
                        [&] { return conn < conns_.size() && conns_[conn].received.size() >= bytes; });
}

bool TcpLineServer::waitForClientClose(size_t conn, int timeoutMs) const {
  std::unique_lock lock(mu_);
  return cv_.wait_until(lock, deadlineIn(timeoutMs),
                        [&] { return conn < conns_.size() && conns_[conn].clientClosed; });
}

bool TcpLineServer::send(size_t conn, std::string_view bytes) {
  std::lock_guard lock(mu_);
  if (conn >= conns_.size() || conns_[conn].fd < 0) return false;
  ssize_t n = ::send(conns_[conn].fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  return n == static_cast<ssize_t>(bytes.size());
}

void TcpLineServer::closeConnection(size_t conn) {
  std::lock_guard lock(mu_);
  if (conn >= conns_.size() || conns_[conn].fd < 0) return;
  ::close(conns_[conn].fd);
  conns_[conn].fd = -1;
}

}  // namespace twtest
