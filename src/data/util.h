#pragma once
// Text utilities of `util`: word wrapping at a column limit, cutting a text at a separator, and a
// group of text lines made from a wrapped text.
// Lengths and positions count bytes, not characters: a line in a multi-byte encoding holds fewer
// characters than the limit. Blanks are space, tab, line feed, carriage return, vertical tab and
// form feed; a word is a run of other bytes.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/display/stage.h"

namespace game::util {

// The text with line breaks put in so that no line is longer than `limit` bytes, counting the
// indent a line begins with and the blanks between its words as they stand. The result begins
// with `firstIndent`; every later line begins with `indent`. The blanks at a break are dropped; a
// word longer than the limit stands alone on its line; a word at the very start stays in place.
std::string wrap(std::string_view text, int limit, std::string_view indent, std::string_view firstIndent);
inline std::string wrap(std::string_view text, int limit = 72, std::string_view indent = {}) {
  return wrap(text, limit, indent, indent);
}

// The pieces of `text` between the occurrences of `separator` (a plain byte sequence), empty
// pieces included; nothing when the separator is empty.
std::optional<std::vector<std::string>> explode(std::string_view separator, std::string_view text);

struct WrappedTextOptions {
  int limit = 72;
  nlohmann::json size = 12;          // a number, or a text holding one; 12 otherwise
  std::string font = "Helvetica";
  std::vector<double> colour = {255, 255, 255};  // red, green, blue from 0 to 255
  std::string indent;
  std::optional<std::string> firstIndent;          // the indent when not given
};

// A group with one text object per line, each anchored at its bottom-left corner at x 0 and
// y = floor(size * 1.3 * (line - 1)). The first line is always empty: the text starts one line
// step below the group's origin.
std::shared_ptr<eng::Group> wrappedText(eng::Stage& stage, std::string_view text, const WrappedTextOptions& o);

}  // namespace game::util
