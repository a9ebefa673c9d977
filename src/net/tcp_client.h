#pragma once
// `tcpClient`: the game-server link. For now a stand-in with its receiver slot and open state; the
// real link (TCP lines plus the UDP side channel) replaces it.
#include <functional>

#include <nlohmann/json.hpp>

namespace game {

class TcpClient {
 public:
  using Receiver = std::function<void(const nlohmann::json&)>;
  virtual ~TcpClient() = default;
  // Closes everything; later sends are dropped. Harmless while nothing is open.
  virtual void stopTCPClient();
  virtual void changeReceiveInfo(Receiver receiver) { receiver_ = std::move(receiver); }
  void markOpenForTest() { open_ = true; }
  bool isOpen() const { return open_; }
  int stops() const { return stops_; }

 private:
  Receiver receiver_;
  bool open_ = false;
  int stops_ = 0;
};

}  // namespace game
