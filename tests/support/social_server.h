#pragma once
// A stand-in social server for tests, on the line peer: it listens on its own loopback address
// (127.R.N.x, see peers/loopback.h) at the social server's fixed port 6787, records every line each connection sends,
// and sends what the test scripts: whole JSON lines, raw bytes (a line split over packets, a
// keep-alive, a corrupt line), queued bytes for a huge line, or a close. Every wait has a deadline.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/peers/tcp_line_server.h"

namespace twtest {

class SocialServer {
 public:
  static constexpr int kPort = 6787;

  // Throws when the address can't be bound.
  explicit SocialServer(const std::string& address) : peer_(TcpLineServerOptions{address, kPort}) {}

  const std::string& address() const { return peer_.host(); }
  TcpLineServer& peer() { return peer_; }

  // The connections accepted, with every connect that had reached the server taken in first.
  size_t connectionCount() const {
    peer_.sync();
    return peer_.connectionCount();
  }
  // Waits until the server's thread has taken in everything that had reached it (see the peer).
  bool sync() const { return peer_.sync(); }
  bool waitForConnections(size_t count, int timeoutMs = 3000) const {
    return peer_.waitForConnections(count, timeoutMs);
  }
  // The complete lines a connection sent, with everything that had reached the server when called
  // taken in first: the game's sends on the loopback are there when they return, but the server's
  // thread reads them in its own time.
  std::vector<std::string> lines(size_t conn) const {
    peer_.sync();
    return peer_.receivedLines(conn);
  }
  bool waitForLines(size_t conn, size_t count, int timeoutMs = 3000) const {
    return peer_.waitForLines(conn, count, timeoutMs);
  }
  // The complete lines of every connection, in order of connection.
  std::vector<std::string> allLines() const {
    peer_.sync();
    std::vector<std::string> out;
    for (size_t c = 0, n = peer_.connectionCount(); c < n; ++c)
      for (auto& l : peer_.receivedLines(c)) out.push_back(std::move(l));
    return out;
  }

  // Raw bytes in one send: on loopback they are readable by the client when this returns.
  bool send(size_t conn, std::string_view bytes) { return peer_.send(conn, bytes); }
  // One JSON object followed by "\n".
  bool sendLine(size_t conn, const nlohmann::json& message) { return peer_.sendLine(conn, message.dump()); }
  // Bytes the peer's thread writes as the client takes them (a line too big for one send).
  bool queue(size_t conn, std::string bytes) { return peer_.queue(conn, std::move(bytes)); }
  bool waitForQueueSent(size_t conn, int timeoutMs = 3000) const { return peer_.waitForQueueSent(conn, timeoutMs); }
  void closeConnection(size_t conn) { peer_.closeConnection(conn); }
  bool waitForClientClose(size_t conn, int timeoutMs = 3000) const { return peer_.waitForClientClose(conn, timeoutMs); }

 private:
  TcpLineServer peer_;
};

}  // namespace twtest
