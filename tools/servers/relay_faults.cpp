/*
 * Draws each line's loss and delay from one seeded generator, so the same calls in the same order
 * give the same results.
 */
#include "servers/relay_faults.h"

#include <algorithm>

namespace tws {

RelayFaults::RelayFaults(const RelayConditions& conditions) : conditions_(conditions), random_(conditions.seed) {}

std::optional<int64_t> RelayFaults::delivery(uint64_t to, bool droppable, int64_t nowMs) {
  // Our own draws from the raw generator (the library's distributions differ between libraries).
  const double u = static_cast<double>(random_() >> 11) * 0x1.0p-53;  // [0, 1)
  if (droppable && u < conditions_.loss) return std::nullopt;
  const double v = static_cast<double>(random_() >> 11) * 0x1.0p-53;
  // With jitterMs 20, v * 41 is cut to 0..40, giving -20..20.
  const int64_t jitter = conditions_.jitterMs > 0
                             ? static_cast<int64_t>(v * static_cast<double>(2 * conditions_.jitterMs + 1)) -
                                   conditions_.jitterMs
                             : 0;
  int64_t due = nowMs + std::max<int64_t>(0, conditions_.delayMs + jitter);
  auto [it, fresh] = lastDue_.try_emplace(to, due);
  // With 1120 stored, a line due at 1085 moves to 1120, keeping the order.
  if (!fresh) it->second = due = std::max(due, it->second);
  return due - nowMs;
}

}  // namespace tws
