#pragma once
// Files the game reads and writes on the user's behalf: the data folder and the private files in
// it, small input files read whole, and output files replaced in one step. Nothing is printed
// here; a failure comes back as a text naming the path and the system's reason.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace eng {

// Makes `dir` usable as a private folder: a missing one (and missing parents) is created 0700; an
// existing one must be a directory owned by this user and is tightened to 0700. Empty when `dir`
// is ready, else "<dir>: <reason>".
std::string makePrivateDirectory(const std::filesystem::path& dir);

struct PrivateFile {
  int fd = -1;            // open descriptor, or -1; the caller closes it
  bool created = false;   // the call made the file
  bool readOnly = false;  // opened for reading only (see openPrivateFile)
  std::string error;      // why it could not be opened, naming the file; empty when fd >= 0
  explicit operator bool() const { return fd >= 0; }
};

// Writes all of `bytes` to `fd`, going on after short writes and interruptions; false with errno
// set (EIO for a write that took nothing).
bool writeAll(int fd, std::string_view bytes);

// Opens `file` with `writeFlags` (O_RDWR or O_WRONLY, plus O_APPEND and the like), creating it with
// mode 0600 when it is missing. A symbolic link in its place is refused, never followed; so is
// anything that is not a regular file, or a file owned by another user. An existing file loses every
// permission of group and others on the open descriptor. With `readOnlyFallback`, a file that exists
// but can't be opened for writing (no permission, read-only file system) is opened for reading.
PrivateFile openPrivateFile(const std::filesystem::path& file, int writeFlags, bool readOnlyFallback = false);

// Reads a whole regular file of at most `maxBytes` into `out`, checking the size before reading.
// Empty when done, else "<file>: <reason>" (a directory, too large, unreadable).
std::string readRegularFile(const std::filesystem::path& file, size_t maxBytes, std::string& out);

// Writes `bytes` as the new content of `file`: into a temporary file beside it, every write and
// the close checked, then renamed over it, so the file is never left cut short. A target that
// exists and is not a regular file (a device, a pipe) is written in place, still checked. Empty
// when done, else "<file>: <reason>"; on failure no temporary file is left behind.
std::string replaceFile(const std::filesystem::path& file, std::string_view bytes);

}  // namespace eng
