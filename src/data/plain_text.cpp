/*
 * Cleans and shortens UTF-8 text for display. The plainText functions repair and decode the bytes,
 * filter the code points through dropped and encode the rest again with append. The cut functions
 * work on bytes and find character starts by skipping continuation bytes (10xxxxxx).
 */
#include "data/plain_text.h"

#include "engine/render/utf8.h"

namespace game {

namespace {

bool dropped(char32_t c) {
  return c < 0x20 || (c >= 0x7f && c < 0xa0) || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069) ||
         c == 0x200e || c == 0x200f || c == 0x061c;
}

// Encodes one code point as one to four UTF-8 bytes: U+00E9 gives 0xc3 0xa9. It doesn't check for
// surrogates, so it relies on repaired input.
void append(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xc0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xe0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
  } else {
    out.push_back(static_cast<char>(0xf0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
  }
}

}  // namespace

std::string plainText(std::string_view text, Breaks breaks) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : eng::utf8::decode(eng::utf8::repair(text))) {
    if (breaks == Breaks::AsBlanks && (c == '\n' || c == '\r' || c == '\t')) out.push_back(' ');
    else if (!dropped(c)) append(out, c);
  }
  return out;
}

std::string plainTextLines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  char32_t before = 0;
  for (char32_t c : eng::utf8::decode(eng::utf8::repair(text))) {
    // A "\r" writes the break at once, and a "\n" right after it falls through to dropped, so
    // "\r\n\n" gives two breaks, not three.
    if (c == '\r' || (c == '\n' && before != '\r')) out.push_back('\n');
    else if (!dropped(c)) append(out, c);
    before = c;
  }
  return out;
}

std::string cutCodePoints(std::string_view text, size_t count) {
  size_t i = 0;
  for (size_t n = 0; i < text.size() && n < count; ++n) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xc0) == 0x80) ++i;
  }
  return std::string(text.substr(0, i));
}

std::string cutBytes(std::string_view text, size_t maxBytes) {
  if (text.size() <= maxBytes) return std::string(text);
  // text[end] is the first byte left out; while it is a continuation byte the cut would split a
  // character. Cutting 61 c3 a9 at 2 steps back to 1.
  size_t end = maxBytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80) --end;
  return std::string(text.substr(0, end));
}

std::string capServerName(std::string_view name) { return cutBytes(name, kMaxServerNameBytes); }

std::string capServerText(std::string_view text) {
  // At most 4 bytes a code point, so a run of stray continuation bytes can't pass the cap either.
  const std::string_view head = text.substr(0, kMaxServerTextChars * 4 + 3);
  // The bytes kept past the 1200 limit let cutBytes see whether its cut splits a character; a head
  // of exactly 1200 would be returned unchecked.
  return cutCodePoints(cutBytes(head, kMaxServerTextChars * 4), kMaxServerTextChars);
}

std::string shownName(std::string_view name) {
  std::string plain = plainText(name);
  // Measured after cleaning, so removed controls don't count. Six 3-byte characters (18 bytes)
  // become five plus "..".
  if (plain.size() <= 15) return plain;
  return cutBytes(plain, 15) + "..";
}

}  // namespace game
