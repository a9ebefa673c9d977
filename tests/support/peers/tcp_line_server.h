#pragma once
// A stand-in TCP server for tests: listens on a loopback address (127.0.0.1 at a free port unless
// told otherwise), accepts any number of connections on its own thread, records every byte each
// connection receives, and sends what the test scripts: raw bytes in one send call (so a test can
// split a line over packets, put two in one, end one in CRLF or send what is not JSON), or queued
// bytes that its thread writes as the client reads (a huge line the client takes over many polls).
// A connection ends by a close or by a reset. Every wait has a deadline; the destructor stops the
// thread and closes everything.
//
// Tests that need a fixed port give each server its own loopback address (127.R.N.x, from
// loopbackAddress in loopback.h), so tests running in parallel never meet.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace twtest {

struct TcpLineServerOptions {
  std::string host = "127.0.0.1";  // an IPv4 loopback address
  int port = 0;                    // 0: any free port
};

class TcpLineServer {
 public:
  TcpLineServer();
  explicit TcpLineServer(TcpLineServerOptions options);
  ~TcpLineServer();
  TcpLineServer(const TcpLineServer&) = delete;
  TcpLineServer& operator=(const TcpLineServer&) = delete;

  int port() const { return port_; }
  const std::string& host() const { return host_; }

  // Sent to every connection as soon as it is accepted.
  void setGreeting(std::string bytes);
  // Called on the server's thread for every complete line a connection receives (without its
  // "\n"), in order; it may call send(), queue() and the close operations.
  using LineHandler = std::function<void(size_t conn, const std::string& line)>;
  void setLineHandler(LineHandler handler);

  size_t connectionCount() const;
  bool waitForConnections(size_t count, int timeoutMs = 3000) const;

  // Every byte connection `conn` (0 = the first accepted) has received so far.
  std::string received(size_t conn) const;
  bool waitForReceived(size_t conn, size_t bytes, int timeoutMs = 3000) const;
  // The complete lines received so far (split on "\n", which is not kept).
  std::vector<std::string> receivedLines(size_t conn) const;
  bool waitForLines(size_t conn, size_t count, int timeoutMs = 3000) const;

  // Writes the bytes in one send call (one packet on loopback for small writes).
  bool send(size_t conn, std::string_view bytes);
  bool sendLine(size_t conn, std::string_view line) { return send(conn, std::string(line) + "\n"); }
  // Appends to the connection's queue, which the server's thread writes as the client takes it.
  bool queue(size_t conn, std::string bytes);
  bool waitForQueueSent(size_t conn, int timeoutMs = 3000) const;
  // Closes the server's end of the connection (queued bytes not yet written are dropped).
  void closeConnection(size_t conn);
  // Ends the connection with a reset (RST) instead of an orderly close.
  void resetConnection(size_t conn);
  // The client closed its end (the server read the end of the stream, or a reset).
  bool waitForClientClose(size_t conn, int timeoutMs = 3000) const;
  bool clientClosed(size_t conn) const;

  // Waits until the server's thread has taken in everything that had reached it when the call
  // was made (connections, bytes, closes), so a test can check what arrived by a given frame.
  bool sync(int timeoutMs = 3000) const;

 private:
  struct Conn {
    int fd = -1;
    std::string received;
    bool clientClosed = false;
    std::string out;      // queued bytes not yet written
    size_t lineStart = 0; // bytes of `received` already handed to the line handler
  };
  int listenFd_ = -1;
  int port_ = 0;
  std::string host_;
  std::atomic<bool> stop_{false};
  uint64_t rounds_ = 0;  // the thread's loop count, under mu_
  int wakeFd_ = -1;      // an eventfd in the thread's poll set: sync() wakes the thread at once
  mutable std::atomic<int> syncing_{0};  // while a sync() waits, the thread polls without waiting
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  std::vector<Conn> conns_;
  std::string greeting_;
  LineHandler lineHandler_;
  std::thread thread_;
  void run();
  void closeLocked(std::unique_lock<std::mutex>& lock, size_t conn, bool reset);
  // Sockets the test closed, closed by the thread between two polls: a socket closed while
  // another thread polls it would only go (and tell the client) when that poll ends.
  struct PendingClose {
    int fd;
    bool reset;
  };
  std::vector<PendingClose> pendingClose_;
  void closePendingLocked();
};

}  // namespace twtest
