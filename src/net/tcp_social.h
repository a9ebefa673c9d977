#pragma once
// `tcpSocial`: the social-server link. For now a stand-in that keeps only its open/closed state;
// the real link (TCP to the social server, liveness, reconnect, poll interval) replaces it.
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace game {

class TcpSocial {
 public:
  using Receiver = std::function<void(const nlohmann::json&)>;
  explicit TcpSocial(std::string host) : host_(std::move(host)) {}
  virtual ~TcpSocial() = default;
  virtual void open(Receiver receiver);  // nothing happens when it is already open
  virtual void close();
  virtual void setReceiveInterval(int ms) { interval_ = ms; }
  bool isOpen() const { return open_; }
  int receiveInterval() const { return interval_; }
  int opens() const { return opens_; }
  int closes() const { return closes_; }

 private:
  std::string host_;
  Receiver receiver_;
  bool open_ = false;
  int interval_ = 1000;
  int opens_ = 0, closes_ = 0;
};

}  // namespace game
