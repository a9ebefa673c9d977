#pragma once
// A loop for driving one service directly: a clock the test moves, timers run in time order as
// it moves, and every line, close and datagram the service asks for recorded. A closed
// connection's onClose is the test's to call.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "servers/loop.h"

namespace twtest {

class FakeLoop final : public tws::Loop {
 public:
  struct Udp {
    tws::DatagramHandler handler;
    int port = 0;
    bool open = true;
    std::vector<std::pair<tws::UdpPeer, std::string>> sent;
  };

  int64_t now = 1000;
  int64_t wall = 1'800'000'000'000;
  std::set<tws::ConnId> open;
  std::set<tws::ConnId> closed;  // asked to close
  std::map<tws::ConnId, std::vector<std::string>> sent;
  std::map<tws::UdpId, Udp> udps;

  int64_t nowMs() const override { return now; }
  int64_t wallMs() const override { return wall; }
  void send(tws::ConnId conn, std::string_view line) override {
    if (open.count(conn)) sent[conn].emplace_back(line);
  }
  void close(tws::ConnId conn) override {
    open.erase(conn);
    closed.insert(conn);
  }
  bool isOpen(tws::ConnId conn) const override { return open.count(conn) > 0; }
  // Every connection comes from 127.0.0.1 unless the test says otherwise.
  std::map<tws::ConnId, uint32_t> peers;
  static constexpr uint32_t kLocalhostBe = 0x0100007f;  // 127.0.0.1 in network order
  uint32_t peerAddress(tws::ConnId conn) const override {
    if (!open.count(conn)) return 0;
    auto it = peers.find(conn);
    return it == peers.end() ? kLocalhostBe : it->second;
  }
  // Work handed to the pool runs at once, on the test's thread; with `deferWork` it waits in
  // `deferred` until runDeferred().
  bool deferWork = false;
  std::vector<std::pair<std::function<void()>, std::function<void()>>> deferred;
  void offload(std::function<void()> work, std::function<void()> done) override {
    if (deferWork) {
      deferred.emplace_back(std::move(work), std::move(done));
      return;
    }
    work();
    done();
  }
  void runDeferred() {
    auto jobs = std::move(deferred);
    deferred.clear();
    for (auto& [work, done] : jobs) {
      work();
      done();
    }
  }

  std::optional<tws::UdpId> openUdp(tws::DatagramHandler onDatagram) override {
    const tws::UdpId id = nextUdp_++;
    udps[id] = Udp{std::move(onDatagram), 40000 + static_cast<int>(id), true, {}};
    return id;
  }
  int udpPort(tws::UdpId id) const override { return udps.at(id).port; }
  void sendDatagram(tws::UdpId id, const tws::UdpPeer& to, std::string_view bytes) override {
    auto it = udps.find(id);
    if (it != udps.end() && it->second.open) it->second.sent.emplace_back(to, std::string(bytes));
  }
  void closeUdp(tws::UdpId id) override {
    if (auto it = udps.find(id); it != udps.end()) it->second.open = false;
  }

  tws::TimerId after(int64_t ms, std::function<void()> fn) override {
    const tws::TimerId id = nextTimer_++;
    timers_[id] = {now + std::max<int64_t>(0, ms), std::move(fn)};
    return id;
  }
  void cancel(tws::TimerId id) override { timers_.erase(id); }

  // Moves the clock on by ms, running each timer that falls due at its time.
  void advance(int64_t ms) {
    const int64_t end = now + ms;
    for (;;) {
      auto next = timers_.end();
      for (auto it = timers_.begin(); it != timers_.end(); ++it)
        if (it->second.at <= end && (next == timers_.end() || it->second.at < next->second.at)) next = it;
      if (next == timers_.end()) break;
      now = next->second.at;
      std::function<void()> fn = std::move(next->second.fn);
      timers_.erase(next);
      fn();
    }
    now = end;
  }
  // The datagram socket whose port is `port`.
  tws::UdpId udpAt(int port) const {
    for (const auto& [id, u] : udps)
      if (u.port == port) return id;
    return 0;
  }

 private:
  struct Timer {
    int64_t at = 0;
    std::function<void()> fn;
  };
  std::map<tws::TimerId, Timer> timers_;
  tws::TimerId nextTimer_ = 1;
  tws::UdpId nextUdp_ = 1;
};

}  // namespace twtest
