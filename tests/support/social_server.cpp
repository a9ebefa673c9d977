/*
 * Accepts TCP clients on one address and serves them all from a single polling thread, keeping for
 * each connection the bytes received and the bytes still to send. Test calls and the thread share
 * the connection list under one mutex, and the thread signals a condition variable that the
 * waiting calls sleep on. A connection keeps its index for the server's whole life: a closed one
 * stays in the list with descriptor -1, so what it sent can still be read.
 */
#include "support/social_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <sstream>
#include <stdexcept>

namespace twtest {

namespace {
auto deadlineIn(int ms) { return std::chrono::steady_clock::now() + std::chrono::milliseconds(ms); }

// Gives only lines that have ended: "a\nb\nc" yields "a" and "b", and the tail "c" is left out
// until its newline arrives.
std::vector<std::string> splitLines(const std::string& bytes) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t nl; (nl = bytes.find('\n', start)) != std::string::npos; start = nl + 1)
    out.push_back(bytes.substr(start, nl - start));
  return out;
}
}  // namespace

SocialServer::SocialServer(std::string address) : address_(std::move(address)) {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port is fixed, so without address reuse a new server could fail to bind while connections
  // of an earlier one linger in TIME_WAIT.
  int one = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(kPort);
  if (listenFd_ < 0 || ::inet_pton(AF_INET, address_.c_str(), &a.sin_addr) != 1 ||
      ::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listenFd_, 16) != 0) {
    // A constructor that throws gets no destructor call, so the socket is closed here.
    if (listenFd_ >= 0) ::close(listenFd_);
    throw std::runtime_error("SocialServer: cannot listen on " + address_);
  }
  thread_ = std::thread([this] { run(); });
}

SocialServer::~SocialServer() {
  stop_ = true;
  // Once the thread has ended, the connections can be walked and closed without the lock.
  if (thread_.joinable()) thread_.join();
  for (auto& c : conns_)
    if (c.fd >= 0) ::close(c.fd);
  if (listenFd_ >= 0) ::close(listenFd_);
}

// Sends what the socket takes without blocking; the caller holds mu_. If the socket is full, the
// rest stays in `out` and run() asks poll for POLLOUT to continue later. Emptying the queue
// signals waitForFlushed.
void SocialServer::writeQueued(Conn& c) {
  while (c.fd >= 0 && !c.out.empty()) {
    ssize_t n = ::send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n <= 0) {
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
      c.out.clear();  // the client is gone
      return;
    }
    c.out.erase(0, static_cast<size_t>(n));
  }
  cv_.notify_all();
}

void SocialServer::run() {
  while (!stop_) {
    std::vector<pollfd> fds{{listenFd_, POLLIN, 0}};
    // Slot 0 of fds is the listening socket, and fds[k] belongs to conns_[index[k - 1]]. The two
    // differ once a connection is skipped: with connection 0 closed and 1 open, fds[1] is
    // connection 1 and index[0] is 1.
    std::vector<size_t> index;
    {
      std::lock_guard lock(mu_);
      for (size_t i = 0; i < conns_.size(); ++i)
        if (conns_[i].fd >= 0) {
          // After the end of the stream a socket stays readable for good, so still asking for
          // POLLIN would make poll return at once and the loop spin.
          short events = conns_[i].clientClosed ? 0 : POLLIN;
          if (!conns_[i].out.empty()) events |= POLLOUT;
          if (!events) continue;
          fds.push_back({conns_[i].fd, events, 0});
          index.push_back(i);
        }
    }
    // The 10 ms limit also bounds how long the idle loop takes to notice a stop or newly queued
    // bytes.
    if (::poll(fds.data(), fds.size(), 10) <= 0) continue;
    if (fds[0].revents & POLLIN) {
      int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        // Turns off Nagle's algorithm, so small writes aren't held back to be merged with later
        // ones.
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::lock_guard lock(mu_);
        conns_.push_back(Conn{fd, {}, {}, false});
        cv_.notify_all();
      }
    }
    for (size_t k = 1; k < fds.size(); ++k) {
      std::lock_guard lock(mu_);
      // Looked up afresh under the lock, since an accept may have moved the vector's storage. The
      // index still holds because entries are never erased.
      Conn& c = conns_[index[k - 1]];
      if (c.fd != fds[k].fd) continue;  // closed by the test meanwhile
      if (fds[k].revents & POLLOUT) writeQueued(c);
      if (!(fds[k].revents & (POLLIN | POLLHUP | POLLERR)) || c.clientClosed) continue;
      char buf[65536];
      ssize_t n = ::recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      // Zero bytes mean the client ended its stream; a hard error such as a reset is treated the
      // same way.
      if (n > 0) c.received.append(buf, static_cast<size_t>(n));
      else c.clientClosed = true;
      cv_.notify_all();
    }
  }
}

size_t SocialServer::connectionCount() const {
  std::lock_guard lock(mu_);
  return conns_.size();
}

bool SocialServer::waitForConnections(size_t count, int timeoutMs) const {
  std::unique_lock lock(mu_);
  return cv_.wait_until(lock, deadlineIn(timeoutMs), [&] { return conns_.size() >= count; });
}

std::string SocialServer::received(size_t conn) const {
  std::lock_guard lock(mu_);
  return conn < conns_.size() ? conns_[conn].received : std::string();
}

std::vector<std::string> SocialServer::lines(size_t conn) const { return splitLines(received(conn)); }

std::vector<std::string> SocialServer::allLines() const {
  std::vector<std::string> out;
  // The lock is taken anew for the count and for each connection, so this is no single snapshot: a
  // connection accepted after the count is left out.
  for (size_t c = 0, n = connectionCount(); c < n; ++c)
    for (auto& l : lines(c)) out.push_back(std::move(l));
  return out;
}

bool SocialServer::waitForLines(size_t conn, size_t count, int timeoutMs) const {
  std::unique_lock lock(mu_);
  return cv_.wait_until(lock, deadlineIn(timeoutMs), [&] {
    return conn < conns_.size() && splitLines(conns_[conn].received).size() >= count;
  });
}

// True means the bytes were accepted for sending, not that they have gone. The immediate write
// lets a short message leave without waiting for the thread.
bool SocialServer::send(size_t conn, std::string_view bytes) {
  std::lock_guard lock(mu_);
  if (conn >= conns_.size() || conns_[conn].fd < 0) return false;
  conns_[conn].out.append(bytes);
  writeQueued(conns_[conn]);
  return true;
}

bool SocialServer::sendLine(size_t conn, const nlohmann::json& message) { return send(conn, message.dump() + "\n"); }

// Flushed means handed to the kernel; the client may not have read the bytes yet.
bool SocialServer::waitForFlushed(size_t conn, int timeoutMs) const {
  std::unique_lock lock(mu_);
  return cv_.wait_until(lock, deadlineIn(timeoutMs), [&] { return conn < conns_.size() && conns_[conn].out.empty(); });
}

void SocialServer::closeConnection(size_t conn) {
  std::lock_guard lock(mu_);
  if (conn >= conns_.size() || conns_[conn].fd < 0) return;
  // shutdown sends the end of the stream now; a close alone waits while the server's thread
  // still polls the socket.
  ::shutdown(conns_[conn].fd, SHUT_RDWR);
  ::close(conns_[conn].fd);
  // The mark makes run() pass over this entry, even if it polled the old descriptor just before.
  conns_[conn].fd = -1;
  conns_[conn].out.clear();
}

bool SocialServer::waitForClientClose(size_t conn, int timeoutMs) const {
  std::unique_lock lock(mu_);
  return cv_.wait_until(lock, deadlineIn(timeoutMs),
                        [&] { return conn < conns_.size() && conns_[conn].clientClosed; });
}

}  // namespace twtest
