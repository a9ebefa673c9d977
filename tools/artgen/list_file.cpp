/*
 * Reads a list file line by line and hands each entry to the callback, its remaining fields still
 * unread.
 */
#include "list_file.h"

#include <fstream>

namespace artgen {

bool readListFile(const std::filesystem::path& file, std::vector<std::string>& errors, const ListEntry& entry) {
  std::ifstream in(file);
  if (!in) {
    errors.push_back(file.string() + ": can't be read");
    return false;
  }
  std::string text;
  int number = 0;
  while (std::getline(in, text)) {
    ++number;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    std::istringstream fields(text);
    std::string path;
    // Extraction skips leading blanks, so an indented # also marks a comment; front() needs the
    // non-empty path.
    if (!(fields >> path) || path.front() == '#') continue;
    entry(number, path, fields, file.filename().string() + ":" + std::to_string(number) + ": ");
  }
  return true;
}

}  // namespace artgen
