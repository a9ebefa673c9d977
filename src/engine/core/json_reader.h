#pragma once
// The one reader of JSON that comes from outside the process (server lines, datagrams, replies,
// settings and stored documents). It refuses a document nested deeper than a small limit while it
// parses, before anything is built, so a hostile line can't exhaust the stack in the parser, in a
// copy or in a destructor. Anything refused or not JSON reads as nothing.
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace eng {

// Objects and arrays nested deeper than this are refused; the game's own documents stay well
// inside it.
inline constexpr int kMaxJsonDepth = 64;

std::optional<nlohmann::json> readJson(std::string_view text, int maxDepth = kMaxJsonDepth);
std::optional<nlohmann::ordered_json> readOrderedJson(std::string_view text,
                                                      int maxDepth = kMaxJsonDepth);

// Only the nesting check: true when `text` is JSON no deeper than `maxDepth`.
bool jsonWithinDepth(std::string_view text, int maxDepth = kMaxJsonDepth);

}  // namespace eng
