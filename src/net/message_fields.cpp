/*
 * Pulls single fields out of parsed server messages: each keyed reader does one shared lookup,
 * then a type test. The test comes before the value is taken because the JSON library throws on a
 * mismatched get. Scalars and texts come back as copies, objects and lists as pointers into the
 * message, usable only while it lives unchanged.
 */
#include "net/message_fields.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "data/plain_text.h"

namespace game::fields {

// A key present with a JSON null gives a pointer to that null, not nullptr, so {"v":null} and a
// missing v differ here.
const nlohmann::json* member(const nlohmann::json& message, std::string_view key) {
  if (!message.is_object()) return nullptr;
  auto it = message.find(key);
  return it == message.end() ? nullptr : &*it;
}

std::optional<std::string> text(const nlohmann::json& message, std::string_view key) {
  const nlohmann::json* v = member(message, key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

std::optional<std::string> name(const nlohmann::json& message, std::string_view key) {
  const nlohmann::json* v = member(message, key);
  if (!v || !v->is_string()) return std::nullopt;
  return capServerName(v->get_ref<const std::string&>());
}

std::optional<std::string> shownText(const nlohmann::json& message, std::string_view key) {
  const nlohmann::json* v = member(message, key);
  if (!v || !v->is_string()) return std::nullopt;
  return capServerText(v->get_ref<const std::string&>());
}

std::optional<double> number(const nlohmann::json& message, std::string_view key) {
  const nlohmann::json* v = member(message, key);
  if (!v || !v->is_number()) return std::nullopt;
  const double d = v->get<double>();
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

std::optional<int64_t> integer(const nlohmann::json& value) {
  // Unsigned goes first because is_number_integer also holds for unsigned values:
  // 9223372036854775808 would pass it and come out negative, while here it is absent.
  if (value.is_number_unsigned()) {
    const uint64_t u = value.get<uint64_t>();
    if (u > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<int64_t>(u);
  }
  if (value.is_number_integer()) return value.get<int64_t>();
  if (value.is_number_float()) {
    const double d = value.get<double>();
    // 2^63 is exact in a double; anything at or past it does not fit.
    if (!std::isfinite(d) || d != std::floor(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0)
      return std::nullopt;
    // Whole and in range by now, so the cast is exact: 12.0 gives 12, while 12.5 differs from its
    // floor and was refused above.
    return static_cast<int64_t>(d);
  }
  return std::nullopt;
}

std::optional<int64_t> integer(const nlohmann::json& message, std::string_view key) {
  const nlohmann::json* v = member(message, key);
  return v ? integer(*v) : std::nullopt;
}

// Nothing is converted: 1 and "true" are both absent.
std::optional<bool> boolean(const nlohmann::json& message, std::string_view key) {
  const nlohmann::json* v = member(message, key);
  if (!v || !v->is_boolean()) return std::nullopt;
  return v->get<bool>();
}

const nlohmann::json* object(const nlohmann::json& message, std::string_view key) {
  const nlohmann::json* v = member(message, key);
  return v && v->is_object() ? v : nullptr;
}

const nlohmann::json* list(const nlohmann::json& message, std::string_view key) {
  const nlohmann::json* v = member(message, key);
  return v && v->is_array() ? v : nullptr;
}

}  // namespace game::fields
