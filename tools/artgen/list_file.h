#pragma once
// The generator's list files: one entry a line, "path field ...", with blank lines and lines
// starting with '#' skipped.
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace artgen {

// Calls `entry` for every entry line with its number, its path, the rest of the line and a
// "file:line: " prefix for error texts. False (with an error) when the file can't be read.
using ListEntry = std::function<void(int line, const std::string& path, std::istringstream& rest,
                                     const std::string& where)>;
bool readListFile(const std::filesystem::path& file, std::vector<std::string>& errors, const ListEntry& entry);

}  // namespace artgen
