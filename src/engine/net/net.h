#pragma once
// The engine's network facilities as the game reaches them: the HTTP client of the loop and the
// kind of connection the device is on. TCP and UDP sockets are plain values (tcp_socket.h,
// udp_socket.h) that the game creates where it needs them.
#include <string>

#include "engine/core/runtime.h"
#include "engine/net/http_client.h"

namespace eng {

enum class NetworkType { Wifi, Mobile };
const char* networkTypeName(NetworkType t);  // "wifi", "mobile"

class Net {
 public:
  explicit Net(Runtime& rt, HttpOptions http = {});

  HttpClient& http() { return http_; }

  // The connection the device is on. A desktop is never on mobile data, so it answers Wifi
  // unless a test (or a platform backend) sets another answer.
  NetworkType networkType() const { return networkType_; }
  bool isMobile() const { return networkType_ == NetworkType::Mobile; }
  void setNetworkType(NetworkType t) { networkType_ = t; }

 private:
  HttpClient http_;
  NetworkType networkType_ = NetworkType::Wifi;
};

}  // namespace eng
