#pragma once
// What every fuzz target shares: the input as text, and its lines.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace twfuzz {

inline std::string_view text(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The input cut at each '\n' (the last piece too, even when no newline ends it).
inline std::vector<std::string> lines(std::string_view all) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= all.size()) {
    size_t nl = all.find('\n', start);
    if (nl == std::string_view::npos) nl = all.size();
    out.emplace_back(all.substr(start, nl - start));
    start = nl + 1;
  }
  return out;
}

}  // namespace twfuzz
