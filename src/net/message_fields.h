#pragma once
// Typed reads of the fields of a received JSON message. A field that is missing or of another
// type is absent: these never throw, whatever the server sent.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace game::fields {

// The member `key` of an object (nullptr when `message` is no object or lacks it).
const nlohmann::json* member(const nlohmann::json& message, std::string_view key);

std::optional<std::string> text(const nlohmann::json& message, std::string_view key);
// A text that is shown (a player name; a title, description or message), capped as it is read:
// a name at 64 bytes, any other shown text at 300 code points (see data/plain_text.h).
std::optional<std::string> name(const nlohmann::json& message, std::string_view key);
std::optional<std::string> shownText(const nlohmann::json& message, std::string_view key);
// Any finite number.
std::optional<double> number(const nlohmann::json& message, std::string_view key);
// A number with no fraction that fits 64 bits (12 and 12.0, not 12.5 nor "12").
std::optional<int64_t> integer(const nlohmann::json& message, std::string_view key);
std::optional<int64_t> integer(const nlohmann::json& value);
std::optional<bool> boolean(const nlohmann::json& message, std::string_view key);
// The member when it is an object / a list.
const nlohmann::json* object(const nlohmann::json& message, std::string_view key);
const nlohmann::json* list(const nlohmann::json& message, std::string_view key);

}  // namespace game::fields
