#pragma once
// A stand-in UDP peer for tests: bound to 127.0.0.1 at a free port, it records every datagram
// with its sender and (unless told not to) sends each one straight back to its sender. It runs on
// its own thread; every wait has a deadline.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace twtest {

class UdpEchoPeer {
 public:
  struct Received {
    std::string bytes;
    int fromPort = 0;
  };

  UdpEchoPeer();
  ~UdpEchoPeer();
  UdpEchoPeer(const UdpEchoPeer&) = delete;
  UdpEchoPeer& operator=(const UdpEchoPeer&) = delete;

  int port() const { return port_; }
  void setEcho(bool on) { echo_ = on; }
  std::vector<Received> received() const;
  bool waitForDatagrams(size_t count, int timeoutMs = 3000) const;
  // A datagram from this peer's port to 127.0.0.1:port.
  bool sendTo(int port, std::string_view bytes);

 private:
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false}, echo_{true};
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  std::vector<Received> received_;
  std::thread thread_;
  void run();
};

}  // namespace twtest
