#pragma once
// The lines a tarnwick-servers run with --strict printed for what it found out of form.
#include <sstream>
#include <string>
#include <vector>

namespace twtest {

inline std::vector<std::string> strictLines(const std::string& output) {
  std::vector<std::string> out;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("strict: ")) out.push_back(line);
  return out;
}

}  // namespace twtest
