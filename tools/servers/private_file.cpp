/*
 * Writes the bytes to a randomly named temporary file in the target's own folder, then renames it
 * over the target, so a reader sees the old content or the new, never a part.
 */
#include "servers/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "servers/secrets.h"

namespace tws {

std::string replacePrivateFile(const std::filesystem::path& file, std::string_view bytes) {
  const std::filesystem::path temp = file.string() + ".tmp-" + hexOf(randomBytes(6));
  // O_EXCL makes the call fail if the name exists, so no other file is written into.
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return temp.string() + ": " + std::strerror(errno);
  std::string error;
  // The mode given to open() is cut by the umask; fchmod() is not.
  if (::fchmod(fd, 0600) != 0) error = std::strerror(errno);
  size_t done = 0;
  while (error.empty() && done < bytes.size()) {
    const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    // A signal before any byte was written is no failure; the write is tried again.
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      error = put < 0 ? std::strerror(errno) : "short write";
      break;
    }
    done += static_cast<size_t>(put);
  }
  if (::close(fd) != 0 && error.empty()) error = std::strerror(errno);
  if (error.empty() && std::rename(temp.c_str(), file.c_str()) != 0) error = std::strerror(errno);
  if (!error.empty()) {
    ::unlink(temp.c_str());
    return file.string() + ": " + error;
  }
  return {};
}

}  // namespace tws
