#pragma once
// UTF-8 checks for text on its way to the font engine: invalid bytes become U+FFFD so that nothing
// the game passes can crash or silently cut a text.
#include <string>
#include <string_view>

namespace eng::utf8 {

// A copy in which every byte that isn't part of a well-formed sequence (stray continuation bytes,
// truncated or overlong sequences, surrogates, values past U+10FFFF) and every NUL is U+FFFD.
std::string repair(std::string_view text);
bool isValid(std::string_view text);
// Code points of well-formed text (run `repair` first on anything else).
std::u32string decode(std::string_view validText);
// Appends one code point, encoded.
void append(std::string& out, char32_t cp);

}  // namespace eng::utf8
