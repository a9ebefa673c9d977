/*
 * Carries one datagram channel from its start through probing and validity to its stop. A start
 * opens the socket and the poll; 10 ms later the open step gives the socket its peer and begins
 * the probes. The poll takes one datagram a tick, and the first message with code "s" ends the
 * probing and triggers the confirmation before it goes on to the receiver like any other object.
 * Each delayed step carries the generation it was made in, and a start or stop raises that number.
 */
#include "net/udp_client.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "engine/core/json_reader.h"
#include "data/console.h"
#include "net/game_messages.h"

namespace game {

namespace {
constexpr int kPollMs = 10;
constexpr int kOpenDelayMs = 10;
constexpr int kProbeMs = 100;
constexpr int kProbes = 10;
}  // namespace

UdpClient::UdpClient(eng::Engine& engine, std::function<void()> confirm)
    : owner_(engine), confirm_(std::move(confirm)) {}

UdpClient::~UdpClient() { stopUDPClient(); }

void UdpClient::startUDP(Receiver receiver, std::string host, int port, const std::string& localHost) {
  if (hasSocket_) return;
  ++generation_;
  receiver_ = std::move(receiver);
  host_ = std::move(host);
  port_ = port;
  socket_.close();
  if (!(localHost.empty() ? socket_.open(0) : socket_.openOn(localHost))) {
    consoleLine("udp: cannot open a socket");
    return;
  }
  hasSocket_ = true;
  startPoll();
  const uint64_t generation = generation_;
  openTimer_ = owner_.after(kOpenDelayMs, [this, generation] { openStep(generation); });
}

void UdpClient::startPoll() {
  owner_.cancel(pollTimer_);
  const uint64_t generation = generation_;
  pollTimer_ = owner_.after(kPollMs, [this, generation] { pollTick(generation); }, 0);
}

void UdpClient::setReceiveFunction(Receiver receiver) {
  if (!pollTimer_) return;
  receiver_ = std::move(receiver);
  startPoll();
}

void UdpClient::openStep(uint64_t generation) {
  openTimer_ = {};
  if (generation != generation_ || !hasSocket_) return;
  if (!socket_.connect(host_, port_)) consoleLine("udp: cannot reach the game server's datagram port");
  valid_ = false;
  confirmPending_ = true;
  // Ten probes 100 ms apart: without an answer the probing ends after about a second, and the
  // channel stays invalid unless a late "s" still comes.
  probeTimer_ = owner_.after(kProbeMs, [this, generation] {
    if (generation == generation_) sendPacket(gamemsg::udpProbe());
  }, kProbes);
}

void UdpClient::pollTick(uint64_t generation) {
  // Until it is connected the socket would take datagrams from anyone.
  if (generation != generation_ || !hasSocket_ || !socket_.hasPeer()) return;
  auto datagram = socket_.receive();
  if (!datagram) return;
  std::optional<nlohmann::json> read = eng::readJson(datagram->bytes);
  if (!read) {
    consoleLine("udp: a datagram that is not JSON or is nested too deep was dropped");
    return;
  }
  nlohmann::json message = std::move(*read);
  if (!message.is_object()) return;
  if (gamemsg::code(message) == "s") {
    if (confirmPending_) {
      // Cleared before the call, so a further "s" only sets the valid flag and does not confirm
      // again.
      confirmPending_ = false;
      owner_.cancel(probeTimer_);
      if (confirm_) confirm_();
      if (generation != generation_) return;  // the confirmation ended the channel
    }
    valid_ = true;
  }
  // Called through a copy, since the receiver may install another one or stop the channel while it
  // runs.
  Receiver deliver = receiver_;
  if (deliver) deliver(message);
}

void UdpClient::sendPacket(std::string_view text) {
  if (!hasSocket_) return;
  std::string datagram(text);
  datagram += '\n';
  socket_.send(datagram);
}

void UdpClient::stopUDPClient() {
  ++generation_;
  owner_.cancel(pollTimer_);
  owner_.cancel(openTimer_);
  owner_.cancel(probeTimer_);
  socket_.close();
  hasSocket_ = false;
  valid_ = false;
  confirmPending_ = false;
}

}  // namespace game
