#pragma once
// A stand-in social server for tests: listens on its own loopback address (127.0.N.x) at the
// social server's fixed port 6787, accepts any number of connections on its own thread, records
// every line each connection sends, and sends what the test scripts: whole JSON lines, raw bytes
// (a line split over packets, a keep-alive, a corrupt line, an over-long line) or a close.
// Bytes the client does not take at once are written by the server's thread, so a send never
// blocks the test. Every wait has a deadline; the destructor stops the thread and closes all.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace twtest {

class SocialServer {
 public:
  static constexpr int kPort = 6787;

  // Throws when the address can't be bound (another test holding it).
  explicit SocialServer(std::string address);
  ~SocialServer();
  SocialServer(const SocialServer&) = delete;
  SocialServer& operator=(const SocialServer&) = delete;

  const std::string& address() const { return address_; }

  size_t connectionCount() const;
  bool waitForConnections(size_t count, int timeoutMs = 3000) const;

  // Every byte connection `conn` (0 = the first accepted) has sent so far, and its complete lines.
  std::string received(size_t conn) const;
  std::vector<std::string> lines(size_t conn) const;
  bool waitForLines(size_t conn, size_t count, int timeoutMs = 3000) const;
  // The complete lines of every connection, in order of connection.
  std::vector<std::string> allLines() const;

  // Raw bytes, written now as far as the client takes them, the rest by the server's thread.
  bool send(size_t conn, std::string_view bytes);
  // One JSON object followed by "\n".
  bool sendLine(size_t conn, const nlohmann::json& message);
  // Waits until everything queued for the connection has been written.
  bool waitForFlushed(size_t conn, int timeoutMs = 3000) const;
  void closeConnection(size_t conn);
  bool waitForClientClose(size_t conn, int timeoutMs = 3000) const;

 private:
  struct Conn {
    int fd = -1;
    std::string received;
    std::string out;
    bool clientClosed = false;
  };
  std::string address_;
  int listenFd_ = -1;
  std::atomic<bool> stop_{false};
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  std::vector<Conn> conns_;
  std::thread thread_;
  void run();
  void writeQueued(Conn& c);
};

}  // namespace twtest
