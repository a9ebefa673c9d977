#pragma once
// Names and texts that come from a server, made plain text before they are shown: bytes that are
// not UTF-8 become U+FFFD, control characters and bidirectional overrides and isolates are
// removed. Cuts count whole code points, so a cut never splits a character.
#include <cstddef>
#include <string>
#include <string_view>

namespace game {

std::string plainText(std::string_view text);
// The same, keeping line breaks ("\n"; "\r\n" and a lone "\r" become "\n"): chat texts.
std::string plainTextLines(std::string_view text);

// The first `count` code points of well-formed UTF-8 text (all of it when it is shorter).
std::string cutCodePoints(std::string_view text, size_t count);

}  // namespace game
