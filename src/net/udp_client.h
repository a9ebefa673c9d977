#pragma once
// `udpClient`: the datagram channel that follows the game link. Offered by the game server, it
// probes the server (every 100 ms, ten times) until an echo comes, has the link confirm over TCP
// once, and from the first echo on carries the racer's status lines (`isValid`). It polls one
// datagram every 10 ms and hands every JSON object, the echo included, to the link's receiver.
// Started and stopped only by the game link (tcp_client.h).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/owner.h"
#include "engine/net/udp_socket.h"

namespace game {

class UdpClient {
 public:
  using Receiver = std::function<void(const nlohmann::json&)>;

  // `confirm` sends the confirmation over the line channel (the link's sendPacketUDPConfirm).
  UdpClient(eng::Engine& engine, std::function<void()> confirm);
  ~UdpClient();
  UdpClient(const UdpClient&) = delete;
  UdpClient& operator=(const UdpClient&) = delete;

  // Only while no channel exists (a second offer changes nothing): keeps the three, opens a
  // socket bound to `localHost` (the game link's own address, so the channel listens on no other
  // address; every address only when it is empty), polls every 10 ms and 10 ms later connects the
  // socket to host (a numeric address: the game link's peer as connected) and port and starts
  // the probes.
  void startUDP(Receiver receiver, std::string host, int port, const std::string& localHost = {});
  // Only while the channel polls: installs the receiver and restarts the poll.
  void setReceiveFunction(Receiver receiver);
  // The text and "\n" as one datagram, while a socket exists.
  void sendPacket(std::string_view text);
  bool isValid() const { return valid_; }
  // The address the channel's socket is bound to ("" while none is open).
  std::string localHost() const { return socket_.localHost(); }
  // Cancels the poll and the probes, closes the socket, clears the valid flag.
  void stopUDPClient();

 private:
  eng::Owner owner_;
  std::function<void()> confirm_;
  Receiver receiver_;
  std::string host_;
  int port_ = 0;
  eng::UdpSocket socket_;
  bool hasSocket_ = false;
  bool valid_ = false;
  bool confirmPending_ = false;  // probes were started and no echo has come yet
  uint64_t generation_ = 0;      // raised by every start and stop: a step of an older channel does nothing
  eng::TimerId pollTimer_, openTimer_, probeTimer_;

  void startPoll();
  void openStep(uint64_t generation);
  void pollTick(uint64_t generation);
};

}  // namespace game
