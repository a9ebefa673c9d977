#pragma once
// Typed reads of incoming JSON: a field that is missing or of another type is absent, never an
// exception. Every message from a server is read through these.
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace game::wire {

inline const nlohmann::json* field(const nlohmann::json& o, std::string_view key) {
  if (!o.is_object()) return nullptr;
  auto it = o.find(key);
  return it == o.end() ? nullptr : &*it;
}

inline bool has(const nlohmann::json& o, std::string_view key) { return field(o, key) != nullptr; }

inline std::optional<std::string> text(const nlohmann::json& o, std::string_view key) {
  const auto* v = field(o, key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

// A number that is whole and fits in 64 bits (a float such as 3.0 counts).
inline std::optional<int64_t> integer(const nlohmann::json& v) {
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_number_unsigned()) {
    auto u = v.get<uint64_t>();
    if (u > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<int64_t>(u);
  }
  if (v.is_number_float()) {
    double d = v.get<double>();
    if (!std::isfinite(d) || std::floor(d) != d || std::fabs(d) > 9.2e18) return std::nullopt;
    return static_cast<int64_t>(d);
  }
  return std::nullopt;
}

inline std::optional<int64_t> integer(const nlohmann::json& o, std::string_view key) {
  const auto* v = field(o, key);
  return v ? integer(*v) : std::nullopt;
}

inline std::optional<double> number(const nlohmann::json& o, std::string_view key) {
  const auto* v = field(o, key);
  if (!v || !v->is_number()) return std::nullopt;
  double d = v->get<double>();
  return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}

inline const nlohmann::json* object(const nlohmann::json& o, std::string_view key) {
  const auto* v = field(o, key);
  return v && v->is_object() ? v : nullptr;
}

inline const nlohmann::json* array(const nlohmann::json& o, std::string_view key) {
  const auto* v = field(o, key);
  return v && v->is_array() ? v : nullptr;
}

}  // namespace game::wire
