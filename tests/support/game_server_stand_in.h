#pragma once
// A stand-in game server for tests, on the line and datagram peers: TCP on port 6789 of its own
// loopback address, UDP on a free port of the same address. It speaks the server side of the
// game link: a challenge sent on accept (when one is set, as above protocol level 30), the
// datagram offer {"m":"q","p":PORT} after a join when asked, the echo of every probe {"m":"s"}
// (and nothing else) by datagram, and whatever lobby or race lines the test scripts. It records
// every byte and datagram it receives.
#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/peers/tcp_line_server.h"
#include "support/peers/udp_echo_peer.h"

namespace twtest {

struct GameServerOptions {
  std::string host = "127.0.0.1";
  int port = 6789;
  // Sent as {"m":"t","c":CHALLENGE,"v":METHOD} as soon as a connection is accepted.
  std::optional<std::string> challenge;
  nlohmann::json method = 1;
  bool offerUdpAfterJoin = false;  // answer every join line with the datagram offer
  bool echoProbes = true;
};

class GameServerStandIn {
 public:
  explicit GameServerStandIn(GameServerOptions options);

  const std::string& host() const { return tcp_.host(); }
  int udpPort() const { return udp_.port(); }
  TcpLineServer& tcp() { return tcp_; }
  UdpEchoPeer& udp() { return udp_; }
  // Both peers have taken in everything sent to them before the call.
  bool sync() { return tcp_.sync() && udp_.sync(); }

  size_t connections() const { return tcp_.connectionCount(); }
  // The complete lines of a connection, as bytes, and those that are JSON objects, decoded.
  std::vector<std::string> lines(size_t conn = 0) const { return tcp_.receivedLines(conn); }
  std::vector<nlohmann::json> messages(size_t conn = 0) const;
  // The datagrams received, in order, and how many of them were probes.
  std::vector<std::string> datagrams() const;
  size_t probes() const;

  bool sendLine(std::string_view line, size_t conn = 0) { return tcp_.sendLine(conn, line); }
  bool send(const nlohmann::json& message, size_t conn = 0) { return sendLine(message.dump(), conn); }
  bool offerUdp(size_t conn = 0) { return send({{"m", "q"}, {"p", udpPort()}}, conn); }
  bool sendChallenge(std::string_view challenge, const nlohmann::json& method, size_t conn = 0);
  // A datagram to the client's channel (the sender of the last datagram).
  bool sendDatagram(std::string_view bytes) { return udp_.sendToLastSender(bytes); }
  // Whether probes are echoed from now on.
  void setEchoProbes(bool on) { echoProbes_ = on; }

 private:
  GameServerOptions options_;
  std::atomic<bool> echoProbes_;
  TcpLineServer tcp_;
  UdpEchoPeer udp_;
};

}  // namespace twtest
