/*
 * Runs one TCP line link to a game server, with a datagram channel beside it. A start stops the
 * old link and sets a timer for the connect; when the connect ends, the join goes out if due and
 * the poll begins. The poll takes one line per tick, handles the server's challenge and datagram
 * offer itself and passes other objects to the receiver. Stopping raises the generation, so timer
 * steps holding the old number do nothing.
 */
#include "net/tcp_client.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "engine/core/json_reader.h"
#include "data/config.h"
#include "data/console.h"
#include "net/connect_watch.h"
#include "net/message_fields.h"

namespace game {

namespace {

// The colon admits IPv6 forms such as ::1, while a slash, space or underscore fails, so a full URL
// is refused.
bool plainHost(const std::string& host) {
  if (host.empty() || host.size() > 253) return false;
  for (char c : host) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '-' || c == ':';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

TcpClient::TcpClient(eng::Engine& engine, const Config& config, Services services)
    : owner_(engine),
      config_(config),
      services_(std::move(services)),
      udp_(engine, [this] { sendPacketUDPConfirm(); }) {}

TcpClient::~TcpClient() { stopTCPClient(); }

bool TcpClient::setGameServerAddress(const std::string& address) {
  if (!plainHost(address)) {
    host_.reset();
    consoleLine("game link: refused a game-server address that is not a plain host name or address");
    return false;
  }
  host_ = address;
  return true;
}

void TcpClient::startTCPClient(JoinRequest request, Receiver receiver) {
  sequence_ = 1;
  request_ = std::move(request);
  // Stopped before the host test, so a start without a host still ends the previous link. The stop
  // also raises the generation, so it must come before the connect timer captures it.
  stopTCPClient();
  receiver_ = std::move(receiver);
  if (!host_) {
    consoleLine("game link: no game-server address; no link started");
    return;
  }
  linkHost_ = *host_;  // a later setGameServerAddress is for the next start
  sharedString_ = config_.gameLinkSharedString;
  socket_.setNoDelay(true);
  hasSocket_ = true;
  const uint64_t generation = generation_;
  connectTimer_ = owner_.after(kConnectDelayMs, [this, generation] { connectStep(generation); });
}

void TcpClient::connectStep(uint64_t generation) {
  connectTimer_ = {};
  if (generation != generation_ || !hasSocket_) return;
  // connectEnded gets no generation to compare; closeQuietly removing this watch is what keeps it
  // from running for a stopped link.
  watchConnect(owner_, connectWatch_, socket_, linkHost_, kPort, kConnectTimeoutMs,
               [this] { connectEnded(); });
}

void TcpClient::connectEnded() {
  connected_ = socket_.connected();
  if (connected_) {
    // Without a protocolLevel service the level counts as 0, so the join goes out at once.
    const int level = services_.protocolLevel ? services_.protocolLevel() : 0;
    // Above level 30 the join waits for the server's challenge.
    if (level <= 30) writeLine(joinRecord(std::nullopt));
  } else {
    consoleLine("game link: connect failed");
  }
  startPoll();
}

void TcpClient::startPoll() {
  owner_.cancel(pollTimer_);
  const uint64_t generation = generation_;
  pollTimer_ = owner_.after(kPollMs, [this, generation] { pollTick(generation); }, 0);
}

void TcpClient::changeReceiveInfo(Receiver receiver) {
  if (pollTimer_) {
    owner_.cancel(pollTimer_);
    // Copied here, since the same receiver is moved into the datagram channel below.
    receiver_ = receiver;
    startPoll();
  }
  udp_.setReceiveFunction(std::move(receiver));
}

void TcpClient::pollTick(uint64_t generation) {
  if (generation != generation_ || !hasSocket_) return;
  std::optional<std::string> line = socket_.receiveLine();
  if (!line) {
    // The server closed or the connection broke, and every line it sent has been handed on: the
    // link ends without a signal (the lobbies and the race notice the silence). After a failed
    // connect the poll goes on, silent.
    if (connected_ && !socket_.connected()) {
      consoleLine(socket_.status() == eng::TcpStatus::PeerClosed ? "game link: closed by the server"
                                                                 : "game link: connection lost");
      closeQuietly();
    }
    return;
  }
  std::optional<nlohmann::json> read = eng::readJson(*line);
  if (!read) {
    consoleLine("game link: a line that is not JSON or is nested too deep was dropped");
    return;
  }
  nlohmann::json message = std::move(*read);
  if (!message.is_object()) return;  // not a JSON object: dropped
  const std::optional<std::string> m = gamemsg::code(message);
  // A message without a text m equals neither code and falls through to the receiver. A q or t
  // whose fields cannot be read ends here and is not passed on.
  if (m == "q") {
    if (auto offer = gamemsg::readUdpOffer(message)) udp_.startUDP(receiver_, socket_.peerHost(), offer->port, socket_.localHost());
    return;
  }
  if (m == "t") {
    if (auto challenge = gamemsg::readJoinChallenge(message)) {
      // The length matters only when the challenge asks for the digest. A refusal leaves the link
      // open and polling.
      if (challenge->digestMethod && sharedString_.size() != kSharedStringBytes) {
        consoleLine("game link: the shared string setting is not 51 bytes; challenge not answered");
        return;
      }
      writeLine(joinRecord(gamemsg::challengeAnswer(challenge->c, challenge->digestMethod, sharedString_)));
    }
    return;
  }
  Receiver deliver = receiver_;  // the receiver may replace itself or stop the link
  if (deliver) deliver(message);
}

void TcpClient::closeQuietly() {
  ++generation_;
  owner_.cancel(connectTimer_);
  owner_.remove(connectWatch_);
  owner_.cancel(pollTimer_);
  socket_.close();
  hasSocket_ = false;
  connected_ = false;
  udp_.stopUDPClient();
}

void TcpClient::stopTCPClient() { closeQuietly(); }

std::string TcpClient::joinRecord(const std::optional<std::string>& answer) const {
  std::array<int, 4> ids{};
  // Categories count from 1, avatar slots from 0: avatar[2] is looked up as itemId(3, avatar[2]).
  // Without the lookup the raw slot values go into the record.
  for (int k = 0; k < 4; ++k)
    ids[k] = services_.itemId ? services_.itemId(k + 1, request_.avatar[k]) : request_.avatar[k];
  return gamemsg::joinRecord(request_, ids, answer);
}

// Nothing is queued: a line written before the connect succeeds or after the link ends is lost.
// Callers pass the text without its line break, which is added here.
void TcpClient::writeLine(const std::string& line) {
  if (!hasSocket_ || !socket_.connected()) return;
  socket_.send(line + "\n");
}

void TcpClient::sendPacket(const std::optional<RacerStatus>& status, const std::optional<PowerUpUse>& use,
                           int index) {
  // Counted even when no status follows, so the numbers can have gaps: after a start at 1 the
  // first call sends 2, a call without a status uses up 3, and the next sends 4.
  ++sequence_;
  if (!status) return;
  const std::string line = use ? gamemsg::powerUpMessage(index, *status, sequence_, *use)
                               : gamemsg::statusMessage(index, *status, sequence_);
  // Hits, finishes, pick-ups and the other senders use TCP even while this channel is valid. The
  // datagram carries the line without a line break.
  if (udp_.isValid()) {
    udp_.sendPacket(line);
    return;
  }
  writeLine(line);
}

void TcpClient::sendPacketHit(const std::optional<RacerStatus>& status, const std::optional<HitReport>& hit,
                              int index) {
  writeLine(gamemsg::hitMessage(index, status, hit));
}

void TcpClient::sendPacketFinish(const RacerStatus& finishStatus, int index) {
  writeLine(gamemsg::finishMessage(index, finishStatus));
}

void TcpClient::sendPacketGotPU(double x, double y, int index, int powerUp) {
  writeLine(gamemsg::pickUpMessage(x, y, index, powerUp));
}

void TcpClient::sendPacketReportPlayer(int index, int reason) { writeLine(gamemsg::reportMessage(index, reason)); }

void TcpClient::sendPacketLobby(const nlohmann::json& packet) {
  const std::optional<std::string> letter = fields::text(packet, "m");
  std::optional<int64_t> mapId;
  // A null v counts as absent. 12 and 12.0 both give 12, while 12.5 or "12" stops the send instead
  // of going out without a map.
  if (const nlohmann::json* v = fields::member(packet, "v"); v && !v->is_null()) {
    mapId = fields::integer(*v);
    if (!mapId) {
      consoleLine("game link: lobby line not sent, the map id is not a whole number");
      return;
    }
  }
  const std::optional<std::string> line = letter ? gamemsg::lobbyLine(*letter, mapId) : std::nullopt;
  if (!line) {
    consoleLine("game link: lobby line not sent, its code is not one letter");
    return;
  }
  writeLine(*line);
}

void TcpClient::sendPacketChat(const std::optional<std::string>& text) {
  if (!text) return;
  // The name comes from the last start's request, which a stop does not clear.
  const std::optional<std::string> line = gamemsg::chatLine(request_.username, *text);
  if (!line) {
    consoleLine("game link: chat line not sent, the user name is not ASCII letters and digits");
    return;
  }
  writeLine(*line);
}

void TcpClient::sendPacketUDPConfirm() { writeLine(gamemsg::udpConfirm()); }

}  // namespace game
