#include "scenes/social/social_text.h"

#include <algorithm>

#include "engine/render/utf8.h"

namespace game::social {

namespace {
// The byte length of the well-formed sequence starting with `lead`.
size_t sequenceLength(unsigned char lead) { return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4; }

// C0 controls and DEL, C1 controls (U+0080 to U+009F), the bidirectional embeddings and
// overrides (U+202A to U+202E) and isolates (U+2066 to U+2069), read from their UTF-8 bytes.
bool dropped(std::string_view seq) {
  const auto b = [&](size_t i) { return static_cast<unsigned char>(seq[i]); };
  if (seq.size() == 1) return b(0) < 0x20 || b(0) == 0x7F;
  if (seq.size() == 2) return b(0) == 0xC2 && b(1) <= 0x9F;
  if (seq.size() == 3 && b(0) == 0xE2)
    return (b(1) == 0x80 && b(2) >= 0xAA && b(2) <= 0xAE) || (b(1) == 0x81 && b(2) >= 0xA6 && b(2) <= 0xA9);
  return false;
}
}  // namespace

std::string plainText(std::string_view text) {
  const std::string valid = eng::utf8::repair(text);
  std::string out;
  for (size_t i = 0; i < valid.size();) {
    const size_t n = std::min(sequenceLength(static_cast<unsigned char>(valid[i])), valid.size() - i);
    const std::string_view seq(valid.data() + i, n);
    if (!dropped(seq)) out += seq;
    i += n;
  }
  return out;
}

std::string cutBytes(std::string_view text, size_t maxBytes) {
  if (text.size() <= maxBytes) return std::string(text);
  size_t end = maxBytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end));
}

std::string shownName(std::string_view name) {
  std::string plain = plainText(name);
  if (plain.size() <= 15) return plain;
  return cutBytes(plain, 15) + "..";
}

}  // namespace game::social
