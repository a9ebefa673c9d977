/*
 * Reads single fields out of received JSON without throwing. The keyed readers go through member,
 * which turns a message that is no object or lacks the key into null, and then check the value's
 * type; number and integer hand the value to their one-argument forms. The pointers returned point
 * into the caller's message and live no longer than it does.
 */
#include "servers/fields.h"

#include <cmath>

namespace tws::fields {

using nlohmann::json;

const json* member(const json& message, std::string_view key) {
  if (!message.is_object()) return nullptr;
  auto it = message.find(key);
  return it == message.end() ? nullptr : &*it;
}

std::optional<std::string> text(const json& message, std::string_view key) {
  const json* v = member(message, key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

std::optional<double> number(const json& value) {
  if (!value.is_number()) return std::nullopt;
  const double d = value.get<double>();
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

std::optional<double> number(const json& message, std::string_view key) {
  const json* v = member(message, key);
  return v ? number(*v) : std::nullopt;
}

std::optional<int64_t> integer(const json& value) {
  // Covers signed and unsigned values alike; an unsigned one above INT64_MAX is refused here,
  // since the conversion would turn it negative.
  if (value.is_number_integer()) {
    if (value.is_number_unsigned() && value.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    return value.get<int64_t>();
  }
  if (!value.is_number_float()) return std::nullopt;
  const double d = value.get<double>();
  // Whole, and inside the range of 64 bits (2^63 itself is not).
  if (!std::isfinite(d) || d != std::floor(d) || d < -9.2233720368547758e18 || d >= 9.2233720368547758e18)
    return std::nullopt;
  // The checks above keep this cast defined: 12.0 becomes 12, while 12.5 and 1e19 never get here.
  return static_cast<int64_t>(d);
}

std::optional<int64_t> integer(const json& message, std::string_view key) {
  const json* v = member(message, key);
  return v ? integer(*v) : std::nullopt;
}

const json* list(const json& message, std::string_view key) {
  const json* v = member(message, key);
  return v && v->is_array() ? v : nullptr;
}

const json* object(const json& message, std::string_view key) {
  const json* v = member(message, key);
  return v && v->is_object() ? v : nullptr;
}

}  // namespace tws::fields
