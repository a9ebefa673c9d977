#pragma once
// A bad network between the game server and its players, for measuring how remote racers look:
// every relayed race line is held back by a delay with jitter, and a relayed racer status (a line
// that stands for a lost datagram) may be dropped. Each connection keeps the order of its lines,
// as a TCP stream would. Seeded, so a run can be repeated; off unless asked for.
#include <cstdint>
#include <map>
#include <optional>
#include <random>

namespace tws {

struct RelayConditions {
  int64_t delayMs = 0;
  int64_t jitterMs = 0;  // the delay is drawn uniformly from delayMs ± jitterMs (never below 0)
  double loss = 0;       // 0..1: the share of relayed statuses dropped
  uint64_t seed = 1;
  bool active() const { return delayMs > 0 || jitterMs > 0 || loss > 0; }
};

class RelayFaults {
 public:
  explicit RelayFaults(const RelayConditions& conditions);

  bool active() const { return conditions_.active(); }
  // When a line relayed to `to` at `nowMs` is delivered, in ms from now; nullopt when it is
  // dropped (only a `droppable` one is). Never earlier than the line before it to the same peer.
  std::optional<int64_t> delivery(uint64_t to, bool droppable, int64_t nowMs);
  void forget(uint64_t to) { lastDue_.erase(to); }

 private:
  RelayConditions conditions_;
  std::mt19937_64 random_;
  std::map<uint64_t, int64_t> lastDue_;  // per peer: when its latest line is delivered
};

}  // namespace tws
