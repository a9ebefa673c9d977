#include "data/util.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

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

namespace {
double sizeOf(const nlohmann::json& size) {
  if (size.is_number()) return size.get<double>();
  if (size.is_string()) {
    // A numeric text may stand between blanks (" 18 " counts as 18).
    std::string_view t = size.get_ref<const std::string&>();
    while (!t.empty() && isBlank(t.front())) t.remove_prefix(1);
    while (!t.empty() && isBlank(t.back())) t.remove_suffix(1);
    const std::string digits(t);
    char* end = nullptr;
    double v = std::strtod(digits.c_str(), &end);
    if (!digits.empty() && end && *end == '\0' && std::isfinite(v)) return v;
  }
  return 12;
}
}  // namespace

std::shared_ptr<eng::Group> wrappedText(eng::Stage& stage, std::string_view text, const WrappedTextOptions& o) {
  const double size = sizeOf(o.size);
  const std::string first = o.firstIndent.value_or(o.indent);
  std::string joined;
  const auto paragraphs = explode("\n", text);
  for (const std::string& paragraph : *paragraphs) joined += "\n" + wrap(paragraph, o.limit, o.indent, first);
  auto group = stage.newGroup();
  auto channel = [&](size_t i) { return i < o.colour.size() ? std::clamp(o.colour[i], 0.0, 255.0) / 255.0 : 1.0; };
  const eng::Color colour{channel(0), channel(1), channel(2), 1};
  int line = 1;
  const auto lines = explode("\n", joined);
  for (const std::string& piece : *lines) {
    auto t = stage.newText(group.get(), piece, 0, std::floor(size * 1.3 * (line - 1)), o.font, size);
    t->anchorX = 0;
    t->anchorY = 1;
    t->color = colour;
    ++line;
  }
  return group;
}

}  // namespace game::util
