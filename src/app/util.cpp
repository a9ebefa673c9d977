#include "app/util.h"

#include <cstdint>

namespace game::util {

namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

std::string wrap(std::string_view text, int limit, std::string_view indent, std::string_view firstIndent) {
  std::string out(firstIndent);
  out.reserve(firstIndent.size() + text.size() + text.size() / 8);
  // A line's length at the end of a word is (index after the word) - lineStart: the first line is
  // counted from the start of the text plus the first-line indent, a later one from its first word
  // plus the indent.
  int64_t lineStart = -static_cast<int64_t>(firstIndent.size());
  size_t i = 0;
  // A word at the very start of the text has no blanks in front of it and stays where it is.
  while (i < text.size() && !isBlank(text[i])) ++i;
  out.append(text.substr(0, i));
  while (i < text.size()) {
    const size_t blanksStart = i;
    while (i < text.size() && isBlank(text[i])) ++i;
    const size_t wordStart = i;
    while (i < text.size() && !isBlank(text[i])) ++i;
    const size_t wordEnd = i;
    if (wordStart == wordEnd) {  // blanks at the end of the text stay
      out.append(text.substr(blanksStart));
      break;
    }
    if (static_cast<int64_t>(wordEnd) - lineStart > limit) {
      out.push_back('\n');
      out.append(indent);
      lineStart = static_cast<int64_t>(wordStart) - static_cast<int64_t>(indent.size());
    } else {
      out.append(text.substr(blanksStart, wordStart - blanksStart));
    }
    out.append(text.substr(wordStart, wordEnd - wordStart));
  }
  return out;
}

std::optional<std::vector<std::string>> explode(std::string_view separator, std::string_view text) {
  if (separator.empty()) return std::nullopt;
  std::vector<std::string> pieces;
  size_t pos = 0;
  for (;;) {
    const size_t found = text.find(separator, pos);
    if (found == std::string_view::npos) break;
    pieces.emplace_back(text.substr(pos, found - pos));
    pos = found + separator.size();
  }
  pieces.emplace_back(text.substr(pos));
  return pieces;
}

}  // namespace game::util
