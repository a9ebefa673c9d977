#pragma once
// Names and texts that come from the social server, made fit to draw: plain text only, and cut to
// a byte budget on whole characters.
#include <string>
#include <string_view>

namespace game::social {

// Invalid UTF-8 becomes U+FFFD; control characters (C0, DEL, C1) and the bidirectional
// embeddings, overrides and isolates (U+202A to U+202E, U+2066 to U+2069) are removed.
std::string plainText(std::string_view text);

// The first `maxBytes` bytes of a plain text, moved back to the start of a character when the cut
// would split one.
std::string cutBytes(std::string_view text, size_t maxBytes);

// A name as the lists and panels show it: the plain text, and when it is longer than 15 bytes its
// first 15 bytes (on whole characters) followed by "..".
std::string shownName(std::string_view name);

}  // namespace game::social
