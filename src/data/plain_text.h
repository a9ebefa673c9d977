#pragma once
// Names and texts that come from a server, made plain text before they are shown: bytes that are
// not UTF-8 become U+FFFD, control characters and bidirectional overrides and isolates are
// removed. Cuts count whole code points, so a cut never splits a character.
#include <cstddef>
#include <string>
#include <string_view>

namespace game {

// How line breaks and tabs come out: removed like the other controls, or each as one blank
// (a server's message shown in an alert).
enum class Breaks { Removed, AsBlanks };

std::string plainText(std::string_view text, Breaks breaks = Breaks::Removed);
// Keeping line breaks ("\n"; "\r\n" and a lone "\r" become "\n"): chat texts.
std::string plainTextLines(std::string_view text);

// The first `count` code points of well-formed UTF-8 text (all of it when it is shorter).
std::string cutCodePoints(std::string_view text, size_t count);

// The first `maxBytes` bytes of well-formed UTF-8 text, moved back to the start of a character
// when the cut would split one.
std::string cutBytes(std::string_view text, size_t maxBytes);

// A name as the friend and ranking lists show it: the plain text, and when it is longer than 15
// bytes its first 15 bytes (on whole characters) followed by "..".
std::string shownName(std::string_view name);

}  // namespace game
