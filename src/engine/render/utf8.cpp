/*
 * Converts between UTF-8 bytes and code points, with one strict reader behind validation, repair
 * and decoding. Callers advance by the length it returns; on 0 validation stops, while the other
 * two emit U+FFFD and move on one byte, so reading resumes at the next well-formed sequence.
 * Encoding doesn't check its value.
 */
#include "engine/render/utf8.h"

namespace eng::utf8 {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Length of the well-formed sequence at `i` and its value; 0 when the bytes there are malformed.
size_t sequenceAt(std::string_view s, size_t i, char32_t& cp) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c < 0x80) {
    cp = c;
    // NUL is reported as malformed, although UTF-8 itself allows it.
    return c == 0 ? 0 : 1;
  }
  size_t len;
  char32_t min;
  // min is the smallest value that needs this length, which exposes overlong forms: C0 80 decodes
  // to 0, below 0x80.
  if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; min = 0x80; }
  else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; min = 0x800; }
  else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; min = 0x10000; }
  else return 0;
  // Must come before the loop, which reads all the continuation bytes.
  if (i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

}  // namespace

// The lead byte holds the top bits and each further byte six more: U+20AC becomes E2 82 AC.
void append(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool isValid(std::string_view s) {
  char32_t cp;
  for (size_t i = 0; i < s.size();) {
    size_t n = sequenceAt(s, i, cp);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string repair(std::string_view s) {
  if (isValid(s)) return std::string(s);
  std::string out;
  // A replaced byte grows to three, so the spare 8 covers four of them before the string may have
  // to grow.
  out.reserve(s.size() + 8);
  char32_t cp;
  for (size_t i = 0; i < s.size();) {
    size_t n = sequenceAt(s, i, cp);
    if (n == 0) {
      append(out, kReplacement);
      // Only one byte is skipped, so E2 82 41 gives two replacements and then keeps the A.
      ++i;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::u32string decode(std::string_view s) {
  std::u32string out;
  char32_t cp;
  for (size_t i = 0; i < s.size();) {
    size_t n = sequenceAt(s, i, cp);
    if (n == 0) {
      out += kReplacement;
      ++i;
    } else {
      out += cp;
      i += n;
    }
  }
  return out;
}

}  // namespace eng::utf8
