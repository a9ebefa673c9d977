#pragma once
// The stand-in servers' own typed reads of a received JSON message's fields. A field that is
// missing or of another type is absent: these never throw, whatever a client sent.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tws::fields {

// The member `key` of an object (nullptr when `message` is no object or lacks it).
const nlohmann::json* member(const nlohmann::json& message, std::string_view key);
std::optional<std::string> text(const nlohmann::json& message, std::string_view key);
// Any finite number.
std::optional<double> number(const nlohmann::json& message, std::string_view key);
std::optional<double> number(const nlohmann::json& value);
// A number with no fraction that fits 64 bits (12 and 12.0, not 12.5 nor "12").
std::optional<int64_t> integer(const nlohmann::json& message, std::string_view key);
std::optional<int64_t> integer(const nlohmann::json& value);
const nlohmann::json* list(const nlohmann::json& message, std::string_view key);
const nlohmann::json* object(const nlohmann::json& message, std::string_view key);

}  // namespace tws::fields
