#pragma once
// A stand-in UDP peer for tests: bound to a loopback address (127.0.0.1 at a free port unless
// told otherwise), it records every datagram with its sender and (unless told not to) sends each
// one straight back to its sender, or what a responder makes of it. It runs on its own thread;
// every wait has a deadline.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace twtest {

struct UdpEchoPeerOptions {
  std::string host = "127.0.0.1";  // an IPv4 loopback address
  int port = 0;                    // 0: any free port
};

class UdpEchoPeer {
 public:
  struct Received {
    std::string bytes;
    int fromPort = 0;
    std::string fromHost;
  };

  UdpEchoPeer();
  explicit UdpEchoPeer(UdpEchoPeerOptions options);
  ~UdpEchoPeer();
  UdpEchoPeer(const UdpEchoPeer&) = delete;
  UdpEchoPeer& operator=(const UdpEchoPeer&) = delete;

  int port() const { return port_; }
  const std::string& host() const { return host_; }
  void setEcho(bool on) { echo_ = on; }
  // Replaces the echo: called on the peer's thread for every datagram; what it gives is sent back
  // to the sender, nothing sends nothing.
  using Responder = std::function<std::optional<std::string>(std::string_view bytes)>;
  void setResponder(Responder responder);

  std::vector<Received> received() const;
  bool waitForDatagrams(size_t count, int timeoutMs = 3000) const;
  // A datagram from this peer's port to 127.0.0.1:port, or to host:port.
  bool sendTo(int port, std::string_view bytes);
  bool sendTo(const std::string& host, int port, std::string_view bytes);
  // To the sender of the last datagram received; false before any.
  bool sendToLastSender(std::string_view bytes);

 private:
  int fd_ = -1;
  int port_ = 0;
  std::string host_;
  std::atomic<bool> stop_{false}, echo_{true};
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  std::vector<Received> received_;
  Responder responder_;
  std::thread thread_;
  void run();
};

}  // namespace twtest
