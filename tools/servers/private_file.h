#pragma once
// Files of the servers' folder that only their user may read, whatever the umask: written into a
// new temporary file made 0600, every write and the close checked, then renamed over the target.
#include <filesystem>
#include <string>
#include <string_view>

namespace tws {

// Empty when done, else "<file>: <reason>"; no temporary file is left behind on failure.
std::string replacePrivateFile(const std::filesystem::path& file, std::string_view bytes);

}  // namespace tws
