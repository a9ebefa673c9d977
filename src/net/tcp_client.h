#pragma once
// `tcpClient`: the client of one game server at a time. A line channel over TCP to port 6789 of
// the address a lobby sets, with the datagram channel (`udpClient`) the server offers. The lobbies
// start it with a join request and a receiver; it joins (at once at protocol level 30 and below,
// else as the answer to the server's challenge), polls one line every 50 ms, opens the datagram
// channel on the server's offer and hands every other JSON object to its one receiver. The
// lobbies, the chat, the race and the results screen send through it.
//
// Every timer and socket step carries the link's generation, raised by each start and stop, so a
// step of a link that was stopped or restarted does nothing. The shared string of the challenge
// answer is read from the settings when a connection starts and is never printed.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/owner.h"
#include "engine/net/tcp_socket.h"
#include "net/game_messages.h"
#include "net/udp_client.h"

namespace game {

struct Config;

class TcpClient {
 public:
  using Receiver = std::function<void(const nlohmann::json&)>;
  static constexpr int kPort = 6789;
  static constexpr int kConnectTimeoutMs = 3000;
  static constexpr int kConnectDelayMs = 10;
  static constexpr int kPollMs = 50;
  static constexpr size_t kSharedStringBytes = 51;

  // What the link reads of the rest of the game, each when it needs it.
  struct Services {
    std::function<int()> protocolLevel;                  // serverVersion of gameDataTable, at each connect
    std::function<int(int category, int index)> itemId;  // the catalogue's getItemId, for the join record
  };

  TcpClient(eng::Engine& engine, const Config& config, Services services);
  ~TcpClient();
  TcpClient(const TcpClient&) = delete;
  TcpClient& operator=(const TcpClient&) = delete;

  // The host of the next start. Only a plain host name or address (letters, digits, '.', '-',
  // ':'; at most 253 bytes) is taken; anything else is refused with a console line and leaves
  // no host, so the next start opens no link.
  bool setGameServerAddress(const std::string& address);

  // Sets the sequence to 1, keeps the request, stops any current link, installs the receiver and
  // 10 ms later connects (at most 3 s on the loop's wall clock, the name lookup included; the
  // connect goes on beside the frames and never holds the loop), then joins or waits for the
  // challenge, and polls every 50 ms, also after a failed connect.
  void startTCPClient(JoinRequest request, Receiver receiver);
  // While the poll runs: replaces the receiver and restarts the poll; otherwise the line
  // channel's receiver stays. The datagram channel is offered the receiver in both cases.
  void changeReceiveInfo(Receiver receiver);
  // Cancels the poll, closes the socket, stops the datagram channel. The receiver, host and
  // sequence keep their values. Harmless while nothing is open.
  void stopTCPClient();

  // Senders: each writes its line and "\n" while connected and drops it otherwise.
  // Raises the sequence; with a status, sends the status (or, with a use, the power-up) line, by
  // datagram while the datagram channel is valid.
  void sendPacket(const std::optional<RacerStatus>& status, const std::optional<PowerUpUse>& use, int index);
  void sendPacketHit(const std::optional<RacerStatus>& status, const std::optional<HitReport>& hit, int index);
  void sendPacketFinish(const RacerStatus& finishStatus, int index);
  void sendPacketGotPU(double x, double y, int index, int powerUp);
  void sendPacketReportPlayer(int index, int reason);
  // {m letter, v map id}: the letter one ASCII letter, v absent or a whole number; otherwise
  // nothing is sent and a console line says so.
  void sendPacketLobby(const nlohmann::json& packet);
  // The chat line with the joined user name; nothing for an absent text, nor (with a console
  // line) when the name is not ASCII letters and digits.
  void sendPacketChat(const std::optional<std::string>& text);
  void sendPacketUDPConfirm();

  const UdpClient& udpClient() const { return udp_; }

 private:
  eng::Owner owner_;
  const Config& config_;
  Services services_;
  UdpClient udp_;
  std::optional<std::string> host_;
  std::string linkHost_;  // the host of the current link
  Receiver receiver_;
  int64_t sequence_ = 1;
  JoinRequest request_;
  std::string sharedString_;
  eng::TcpSocket socket_;
  bool hasSocket_ = false;  // between a start and the next stop (connecting or connected)
  bool connected_ = false;  // the connect step succeeded
  uint64_t generation_ = 0;
  eng::TimerId connectTimer_, pollTimer_;
  eng::ListenerId connectWatch_;  // moves a connect in progress on, once a frame (watchConnect)

  void connectStep(uint64_t generation);
  void connectEnded();  // the join and the poll, once the connect has ended either way
  void startPoll();
  void pollTick(uint64_t generation);
  void closeQuietly();
  std::string joinRecord(const std::optional<std::string>& answer) const;
  void writeLine(const std::string& line);
};

}  // namespace game
