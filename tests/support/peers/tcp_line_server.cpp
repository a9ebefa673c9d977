/*
 * One thread runs a poll loop that accepts, reads, writes queued bytes and closes sockets, while
 * the test's calls read or change the same state under mu_ and wait on cv_ for the loop to move it
 * on. Entries in conns_ are never removed, so a connection's number and its received bytes stay
 * valid after it closes. Direct sends happen on the caller's thread; queued bytes and the test's
 * closes are left to the loop.
 */
#include "support/peers/tcp_line_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <utility>

namespace twtest {

TcpLineServer::TcpLineServer() : TcpLineServer(TcpLineServerOptions{}) {}

TcpLineServer::TcpLineServer(TcpLineServerOptions options) : host_(std::move(options.host)) {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  int one = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(options.port));
  if (::inet_pton(AF_INET, host_.c_str(), &a.sin_addr) != 1)
    throw std::runtime_error("TcpLineServer: not an IPv4 address: " + host_);
  // A fixed port on this address may still be held for a moment by another run of the same test
  // (a second checkout's suite on the same machine): wait a bounded time for it to come free.
  const auto bindDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  bool bound = listenFd_ >= 0 && ::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  // Only a fixed port that is in use is retried; errno still belongs to the last bind here. Any
  // other failure throws at once.
  while (!bound && listenFd_ >= 0 && options.port != 0 && errno == EADDRINUSE &&
         std::chrono::steady_clock::now() < bindDeadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    bound = ::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  if (!bound || ::listen(listenFd_, 16) != 0)
    throw std::runtime_error("TcpLineServer: cannot listen on " + host_ + ":" + std::to_string(options.port));
  // With port 0 the system picked the port, so it is read back from the socket.
  socklen_t len = sizeof a;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
  wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  thread_ = std::thread([this] { run(); });
}

TcpLineServer::~TcpLineServer() {
  // Nothing wakes the thread here; the 10 ms poll timeout bounds how long it takes to notice.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  // The thread has ended, so no lock is needed. Sockets in this list already have fd -1 in conns_,
  // so the loop below doesn't close them twice.
  closePendingLocked();
  for (auto& c : conns_)
    if (c.fd >= 0) ::close(c.fd);
  if (listenFd_ >= 0) ::close(listenFd_);
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

void TcpLineServer::setGreeting(std::string bytes) {
  std::lock_guard lock(mu_);
  greeting_ = std::move(bytes);
}

void TcpLineServer::setLineHandler(LineHandler handler) {
  std::lock_guard lock(mu_);
  lineHandler_ = std::move(handler);
}

void TcpLineServer::run() {
  while (!stop_) {
    std::vector<pollfd> fds{{listenFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    // Slots 0 and 1 of fds are the listener and the wake-up, so slot k belongs to connection
    // index[k - 2]; the two numberings differ once some connections are left out.
    std::vector<size_t> index;
    {
      std::lock_guard lock(mu_);
      closePendingLocked();
      ++rounds_;
      cv_.notify_all();
      for (size_t i = 0; i < conns_.size(); ++i)
        if (conns_[i].fd >= 0 && (!conns_[i].clientClosed || !conns_[i].out.empty())) {
          short events = conns_[i].clientClosed ? 0 : POLLIN;
          if (!conns_[i].out.empty()) events |= POLLOUT;
          fds.push_back({conns_[i].fd, events, 0});
          index.push_back(i);
        }
    }
    // A timeout also starts a new round, so rounds_ advances even when nothing happens.
    if (::poll(fds.data(), fds.size(), syncing_ ? 0 : 10) <= 0) continue;
    if (fds[1].revents & POLLIN) {
      uint64_t count = 0;
      // Reading resets the eventfd's counter; left set, it would end every later poll at once.
      [[maybe_unused]] ssize_t drained = ::read(wakeFd_, &count, sizeof count);
    }
    while (fds[0].revents & POLLIN) {
      int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);  // blocking, as the test's sends expect
      if (fd < 0) break;  // the listening socket does not block: nothing more to accept
      {
        // Without this, small sends could be held back and merged, losing the packet splits a test
        // asks for.
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::lock_guard lock(mu_);
        // Sent before the connection is listed, so nothing the test sends can come ahead of the
        // greeting.
        if (!greeting_.empty()) ::send(fd, greeting_.data(), greeting_.size(), MSG_NOSIGNAL);
        conns_.push_back(Conn{fd, {}, false, {}, 0});
        cv_.notify_all();
      }
    }
    std::vector<std::pair<size_t, std::string>> lines;
    LineHandler handler;
    for (size_t k = 2; k < fds.size(); ++k) {
      std::lock_guard lock(mu_);  // held over recv: the test may close (and the system reuse) the fd
      Conn& c = conns_[index[k - 2]];
      if (c.fd != fds[k].fd) continue;  // closed by the test meanwhile
      if ((fds[k].revents & POLLOUT) && !c.out.empty()) {
        // The client may take only part: of 10 queued bytes with 4 accepted, 6 stay for a later
        // round. A real error drops the queue, so an empty queue doesn't prove delivery.
        ssize_t n = ::send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) c.out.erase(0, static_cast<size_t>(n));
        else if (n < 0 && errno != EAGAIN && errno != EINTR) c.out.clear();
        cv_.notify_all();
      }
      // Hang-ups and errors are reported even when not asked for; they go on to recv, which shows
      // the end of the stream.
      if (!(fds[k].revents & (POLLIN | POLLHUP | POLLERR)) || c.clientClosed) continue;
      // Everything waiting now (up to 4 MiB a round), so sync() sees all that had arrived.
      for (int reads = 0; reads < 64 && !c.clientClosed; ++reads) {
        char buf[65536];
        ssize_t n = ::recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) break;
        if (n > 0) {
          c.received.append(buf, static_cast<size_t>(n));
          // "ab\ncd" hands over "ab" and moves lineStart to 3; "cd" waits for its newline. A "\r"
          // before the newline stays in the line.
          for (size_t nl; (nl = c.received.find('\n', c.lineStart)) != std::string::npos; c.lineStart = nl + 1)
            lines.emplace_back(index[k - 2], c.received.substr(c.lineStart, nl - c.lineStart));
        } else {
          c.clientClosed = true;  // the end of the stream, or a reset
        }
      }
      handler = lineHandler_;
      cv_.notify_all();
    }
    // Called with mu_ free, because the handler may call send(), queue() or a close, which lock
    // it. Lines that arrive while no handler is set are not kept for a later one.
    if (handler)
      for (const auto& [conn, line] : lines) handler(conn, line);
  }
}

namespace {
auto deadlineIn(int ms) { return std::chrono::steady_clock::now() + std::chrono::milliseconds(ms); }

std::vector<std::string> completeLines(const std::string& bytes) {
  std::vector<std::string> out;
  size_t start = 0;
  // A tail without its newline is left out: "a\n\nb" gives "a" and an empty line.
  for (size_t nl; (nl = bytes.find('\n', start)) != std::string::npos; start = nl + 1)
    out.push_back(bytes.substr(start, nl - start));
  return out;
}

// Matches the size of completeLines() without building the strings, since waits run it at each
// wake-up.
size_t countLines(const std::string& bytes) {
  size_t n = 0;
  for (char c : bytes) n += c == '\n';
  return n;
}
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

std::vector<std::string> TcpLineServer::receivedLines(size_t conn) const { return completeLines(received(conn)); }

bool TcpLineServer::waitForLines(size_t conn, size_t count, int timeoutMs) const {
  std::unique_lock lock(mu_);
  return cv_.wait_until(lock, deadlineIn(timeoutMs), [&] {
    return conn < conns_.size() && countLines(conns_[conn].received) >= count;
  });
}

bool TcpLineServer::waitForClientClose(size_t conn, int timeoutMs) const {
  std::unique_lock lock(mu_);
  return cv_.wait_until(lock, deadlineIn(timeoutMs),
                        [&] { return conn < conns_.size() && conns_[conn].clientClosed; });
}

bool TcpLineServer::sync(int timeoutMs) const {
  std::unique_lock lock(mu_);
  // The round under way may have polled before the call; the next one polls after it and accepts
  // what was waiting, and the one after reads from those connections too.
  const uint64_t target = rounds_ + 3;
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t woken = ::write(wakeFd_, &one, sizeof one);
  // A count rather than a flag, so one sync() ending doesn't slow another still waiting.
  ++syncing_;
  const bool done = cv_.wait_until(lock, deadlineIn(timeoutMs), [&] { return rounds_ >= target; });
  --syncing_;
  return done;
}

bool TcpLineServer::clientClosed(size_t conn) const {
  std::lock_guard lock(mu_);
  return conn < conns_.size() && conns_[conn].clientClosed;
}

bool TcpLineServer::send(size_t conn, std::string_view bytes) {
  std::lock_guard lock(mu_);
  if (conn >= conns_.size() || conns_[conn].fd < 0) return false;
  // This blocks with mu_ held until the socket takes the bytes, so data the client reads slowly
  // belongs in queue().
  ssize_t n = ::send(conns_[conn].fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  return n == static_cast<ssize_t>(bytes.size());
}

bool TcpLineServer::queue(size_t conn, std::string bytes) {
  std::lock_guard lock(mu_);
  if (conn >= conns_.size() || conns_[conn].fd < 0) return false;
  // The thread isn't woken; it starts asking for room to write in its next round.
  conns_[conn].out += bytes;
  return true;
}

bool TcpLineServer::waitForQueueSent(size_t conn, int timeoutMs) const {
  std::unique_lock lock(mu_);
  return cv_.wait_until(lock, deadlineIn(timeoutMs),
                        [&] { return conn < conns_.size() && conns_[conn].out.empty(); });
}

void TcpLineServer::closePendingLocked() {
  for (const PendingClose& c : pendingClose_) {
    if (c.reset) {
      // Lingering for zero seconds makes close() drop unsent data and send a reset.
      linger l{1, 0};
      ::setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    }
    ::close(c.fd);
  }
  if (!pendingClose_.empty()) cv_.notify_all();
  pendingClose_.clear();
}

void TcpLineServer::closeLocked(std::unique_lock<std::mutex>& lock, size_t conn, bool reset) {
  if (conn >= conns_.size() || conns_[conn].fd < 0) return;
  pendingClose_.push_back({conns_[conn].fd, reset});
  // Marked closed at once, so later sends and queues are refused even before the socket itself is
  // closed.
  conns_[conn].fd = -1;
  conns_[conn].out.clear();
  if (std::this_thread::get_id() == thread_.get_id()) {
    closePendingLocked();  // from the line handler: the thread is not polling now
    return;
  }
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t woken = ::write(wakeFd_, &one, sizeof one);
  // The wait releases mu_ so the thread can do the close; on return it has normally been done, or
  // 3 seconds have passed.
  cv_.wait_until(lock, deadlineIn(3000), [&] { return pendingClose_.empty(); });
}

void TcpLineServer::closeConnection(size_t conn) {
  std::unique_lock lock(mu_);
  closeLocked(lock, conn, false);
}

void TcpLineServer::resetConnection(size_t conn) {
  std::unique_lock lock(mu_);
  closeLocked(lock, conn, true);
}

}  // namespace twtest
