#pragma once
// A stand-in TCP server for tests: listens on 127.0.0.1 at a free port, accepts any number of
// connections on its own thread, records every byte each connection receives, and sends what the
// test scripts (raw bytes, so a test can split a line over packets or put two in one). Every wait
// has a deadline; the destructor stops the thread and closes everything.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace twtest {

class TcpLineServer {
 public:
  TcpLineServer();
  ~TcpLineServer();
  TcpLineServer(const TcpLineServer&) = delete;
  TcpLineServer& operator=(const TcpLineServer&) = delete;

  int port() const { return port_; }

  // Sent to every connection as soon as it is accepted.
  void setGreeting(std::string bytes);

  size_t connectionCount() const;
  bool waitForConnections(size_t count, int timeoutMs = 3000) const;

  // Every byte connection `conn` (0 = the first accepted) has received so far.
  std::string received(size_t conn) const;
  bool waitForReceived(size_t conn, size_t bytes, int timeoutMs = 3000) const;

  // Writes the bytes in one send call (one packet on loopback for small writes).
  bool send(size_t conn, std::string_view bytes);
  // Closes the server's end of the connection.
  void closeConnection(size_t conn);
  // The client closed its end (the server read the end of the stream).
  bool waitForClientClose(size_t conn, int timeoutMs = 3000) const;

 private:
  struct Conn {
    int fd = -1;
    std::string received;
    bool clientClosed = false;
  };
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  std::vector<Conn> conns_;
  std::string greeting_;
  std::thread thread_;
  void run();
};

}  // namespace twtest
