#pragma once
// `tcpSocial`: the one TCP connection of the running app to the social server (port 6787), one
// JSON object a line both ways. It signs in with the stored account right after every connect
// attempt, reads one line per tick of its poll timer, hands every decoded line to one receiver
// (the messaging layer's dispatcher), keeps itself alive with a connection check and a reply
// watchdog, and reconnects by itself.
//
// Liveness: while the check runs, `isConnected` is false; any decoded line stops it. A check tick
// with no data since the last one sends a keep-alive when some line came, and otherwise
// reconnects. A send arms a 5000 ms watchdog that reconnects when no line of any kind came back.
// A server close or socket error is noticed by the next poll: the complete lines already received
// are still handed on one a tick, then the socket is dropped and the check restarts at once with
// its marks cleared, so the next check tick reconnects. A connect that failed is no lost
// connection: the running check retries it on its own ticks (every 5000 ms).
//
// The connect never holds the loop: it is begun by the connect step, moved on once a frame and
// ended by its 3000 ms limit on the loop's wall clock; the rest of the connect step (the status
// page, the network type, the login line) runs when it has ended, either way. Meanwhile
// `isConnecting` stays true.
//
// The login line and the token are never printed.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/owner.h"
#include "engine/net/tcp_socket.h"

namespace game {

class HttpReserveClient;
class NetworkStatus;

// What the login line carries.
struct SocialLogin {
  std::string username;
  int64_t playerId = 0;
  std::string token;
  std::string version;
};

class TcpSocial {
 public:
  using Receiver = std::function<void(const nlohmann::json&)>;
  static constexpr int kPort = 6787;
  static constexpr int kConnectTimeoutMs = 3000;
  static constexpr int kDefaultPollMs = 1000;
  static constexpr int kFirstCheckMs = 5000;
  static constexpr int kLaterCheckMs = 20000;
  static constexpr int kWatchdogMs = 5000;

  // What the link reads of the run's state at each connect attempt.
  struct Session {
    // The signed-in account and the client version; none while no account is held.
    std::function<std::optional<SocialLogin>()> login;
    // `server` of `errorTable` is set: the link closes instead of connecting.
    std::function<bool()> serverDown;
  };

  // `host` is the setting `tcpSocial`, read once here. The status check and the network status
  // are asked on every connect attempt; both outlive the link.
  TcpSocial(eng::Engine& engine, std::string host, Session session, HttpReserveClient& status,
            NetworkStatus& network, int port = kPort);
  ~TcpSocial();
  TcpSocial(const TcpSocial&) = delete;
  TcpSocial& operator=(const TcpSocial&) = delete;

  // Opens the link with `receiver`; nothing changes while a socket exists (the receiver is then
  // kept), and nothing opens while the servers are down.
  void startTCP(Receiver receiver);
  // Ends the timers and the socket; the receiver, the check period and the marks are kept.
  void closeTCP();
  // One record as a JSON line, only while the link is ready; arms the reply watchdog. Never fails.
  void sendPacket(const nlohmann::ordered_json& record);
  // True exactly while no connection check runs (a line came since the last connect, or closed).
  bool isConnected() const;
  // Restarts the poll timer at `ms` (1000 when absent); does nothing while the link is closed.
  void setReceiveInterval(std::optional<int> ms = std::nullopt);

 private:
  eng::Engine& engine_;
  eng::Owner owner_;
  std::string host_;
  int port_;
  Session session_;
  HttpReserveClient& status_;
  NetworkStatus& network_;

  std::unique_ptr<eng::TcpSocket> socket_;
  Receiver receiver_;
  eng::TimerId pollTimer_, checkTimer_, replyWatchdog_, connectTimer_;
  int checkPeriod_ = kFirstCheckMs;
  bool watchdogPending_ = false;
  bool isConnecting_ = false;
  bool isReady_ = false;
  bool lineSeen_ = false;
  bool dataSeen_ = false;
  uint64_t generation_ = 0;  // a connect step of an older attempt, or of a closed link, does nothing
  eng::ListenerId connectWatch_;  // moves a connect in progress on, once a frame (watchConnect)
  bool hadConnection_ = false;    // the current socket's connect succeeded

  bool connectProcedure();  // false when the link closed itself (servers down)
  void connectStep();
  void connectEnded();  // the rest of the connect step, once the connect has ended either way
  void pollTick();
  void checkTick();
  void watchdogFired();
  void startCheck(int periodMs);
  void restartCheck();
  void dropSocket();
  void socketLost();
  void sendRaw(const std::string& line);
};

}  // namespace game
