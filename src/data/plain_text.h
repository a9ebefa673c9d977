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

// Every text from a server is capped when it is read, before it is stored, measured or drawn, so
// a hostile length costs neither memory nor time in text layout. A player name is cut at 64
// bytes (a real one has at most 15, so no name a player could have is cut; the screens' own
// display cuts come after); a title, description or message at 300 code points. Both cut on
// whole code points and stay bounded in bytes whatever the bytes are.
inline constexpr size_t kMaxServerNameBytes = 64;
inline constexpr size_t kMaxServerTextChars = 300;
std::string capServerName(std::string_view name);
std::string capServerText(std::string_view text);

// A name as the friend and ranking lists show it: the plain text, and when it is longer than 15
// bytes its first 15 bytes (on whole characters) followed by "..".
std::string shownName(std::string_view name);

}  // namespace game
