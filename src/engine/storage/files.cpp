/*
 * Makes private folders and opens, reads and replaces files through POSIX calls, turning errno
 * into a text that names the path. makePrivateDirectory, openPrivateFile and readRegularFile judge
 * what they opened through its descriptor, so the object checked is the one used. replaceFile goes
 * by name instead: for an ordinary target it fills a temporary sibling through writeAndClose and
 * writeAll, then renames it into place.
 */
#include "engine/storage/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace eng {

namespace {

// The error number comes in by value, so the string work here cannot disturb it. A full text reads
// "/a/b: cannot be made: Permission denied"; an empty what drops the middle part.
std::string reason(const std::filesystem::path& p, std::string_view what, int err) {
  std::string out = p.string() + ": ";
  if (!what.empty()) out += std::string(what) + ": ";
  return out + std::strerror(err);
}

// Creates the missing folders above a data folder, each 0700; existing ones stay as they are.
std::string makeParents(const std::filesystem::path& dir) {
  // For /a/b/c the parent is /a/b; if that is missing, the recursion makes /a first. It ends at a
  // folder that exists, at an empty path, or at the root, which is its own parent.
  const std::filesystem::path parent = dir.parent_path();
  if (parent.empty() || parent == dir) return {};
  struct stat st{};
  if (::stat(parent.c_str(), &st) == 0) {
    return S_ISDIR(st.st_mode) ? std::string() : parent.string() + ": not a directory";
  }
  if (errno != ENOENT) return reason(parent, "", errno);
  if (std::string up = makeParents(parent); !up.empty()) return up;
  // EEXIST is accepted because another process may have made the folder since the stat.
  if (::mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST) return reason(parent, "cannot be made", errno);
  return {};
}


// Writes and closes; the close is checked too (on some file systems it reports the write errors).
bool writeAndClose(int fd, std::string_view bytes) {
  const bool wrote = writeAll(fd, bytes);
  // close may overwrite errno, so the write's own error is put back for the caller's message.
  const int writeErrno = errno;
  const bool closed = ::close(fd) == 0;
  if (!wrote) errno = writeErrno;
  return wrote && closed;
}

// Atomic, so calls on several threads at once get different temporary names.
std::atomic<unsigned> tempCounter{0};

}  // namespace

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // Without this a write that keeps taking nothing would loop forever; errno is set because
    // callers report it.
    if (n == 0) {
      errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::string makePrivateDirectory(const std::filesystem::path& dir) {
  if (dir.empty()) return "no folder given";
  struct stat st{};
  if (::stat(dir.c_str(), &st) != 0) {
    if (errno != ENOENT) return reason(dir, "", errno);
    if (std::string up = makeParents(dir); !up.empty()) return up;
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return reason(dir, "cannot be made", errno);
  }
  // Check and tighten through one descriptor, so the folder checked is the folder changed.
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno == ENOTDIR ? dir.string() + ": not a directory" : reason(dir, "", errno);
  std::string error;
  // The mode test below also covers the setuid, setgid and sticky bits, so 02700 is reset just as
  // 0755 is.
  if (::fstat(fd, &st) != 0) {
    error = reason(dir, "", errno);
  } else if (st.st_uid != ::geteuid()) {
    error = dir.string() + ": owned by another user";
  } else if ((st.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0) {
    error = reason(dir, "its mode cannot be set to 0700", errno);
  }
  ::close(fd);
  return error;
}

PrivateFile openPrivateFile(const std::filesystem::path& file, int writeFlags, bool readOnlyFallback) {
  PrivateFile out;
  const int common = O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  // O_EXCL lets this first open succeed only when it makes the file, which is how created is
  // known. The second open leaves out O_CREAT, so it takes just a file that exists.
  int fd = ::open(file.c_str(), writeFlags | common | O_CREAT | O_EXCL, 0600);
  if (fd >= 0) {
    out.created = true;
  } else if (errno == EEXIST) {
    fd = ::open(file.c_str(), writeFlags | common);
    if (fd < 0 && readOnlyFallback && (errno == EACCES || errno == EPERM || errno == EROFS)) {
      fd = ::open(file.c_str(), O_RDONLY | common);
      out.readOnly = fd >= 0;
    }
  }
  if (fd < 0) {
    out.error = errno == ELOOP ? file.string() + ": a symbolic link, not followed" : reason(file, "open", errno);
    return out;
  }
  struct stat st{};
  if (::fstat(fd, &st) != 0) {
    out.error = reason(file, "fstat", errno);
  } else if (!S_ISREG(st.st_mode)) {
    out.error = file.string() + ": not a regular file";
  } else if (st.st_uid != ::geteuid()) {
    out.error = file.string() + ": owned by another user";
  } else {
    // An existing file keeps its owner bits: 0644 becomes 0600 and 0400 stays 0400. A new one is
    // set to exactly 0600, whatever the umask took away.
    const mode_t wanted = out.created ? 0600 : (st.st_mode & 0700);
    if ((st.st_mode & 07777) != wanted && ::fchmod(fd, wanted) != 0) out.error = reason(file, "fchmod", errno);
  }
  if (!out.error.empty()) {
    ::close(fd);
    // Only a file made by this call is deleted; one that was there before stays.
    if (out.created) ::unlink(file.c_str());
    out.created = out.readOnly = false;
    return out;
  }
  // Blocking from here on (O_NONBLOCK only kept a FIFO in the file's place from hanging the open).
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  out.fd = fd;
  return out;
}

std::string readRegularFile(const std::filesystem::path& file, size_t maxBytes, std::string& out) {
  out.clear();
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return reason(file, "", errno);
  struct stat st{};
  std::string error;
  if (::fstat(fd, &st) != 0) {
    error = reason(file, "", errno);
  } else if (S_ISDIR(st.st_mode)) {
    error = file.string() + ": a folder, not a file";
  } else if (!S_ISREG(st.st_mode)) {
    error = file.string() + ": not a regular file";
  } else if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
    error = file.string() + ": larger than " + std::to_string(maxBytes) + " bytes";
  } else {
    out.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    // A file that grows while being read is cut at the size checked; one that shrinks ends early.
    while (got < out.size()) {
      const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error = reason(file, "", errno);
        break;
      }
      if (n == 0) break;
      got += static_cast<size_t>(n);
    }
    out.resize(got);
  }
  ::close(fd);
  if (!error.empty()) out.clear();
  return error;
}

std::string replaceFile(const std::filesystem::path& file, std::string_view bytes) {
  if (file.empty() || !file.has_filename()) return file.string() + ": not a file name";
  struct stat st{};
  // stat follows links, so a link to a device counts as the device. A missing target fails the
  // stat and goes on to the temporary file.
  if (::stat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    if (S_ISDIR(st.st_mode)) return file.string() + ": a folder, not a file";
    const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return reason(file, "", errno);
    if (!writeAndClose(fd, bytes)) return reason(file, "write", errno);
    return {};
  }
  const std::filesystem::path dir = file.parent_path();
  std::filesystem::path temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    // For out.txt in process 812 the first name is .out.txt.tmp-812-0. Staying in the target's
    // folder keeps the rename within one file system, which rename requires. A name already taken
    // brings the next counter value, for up to 100 tries.
    temp = dir / ("." + file.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                  std::to_string(tempCounter++));
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return reason(file, "cannot make a temporary file beside it", errno);
  }
  if (fd < 0) return file.string() + ": cannot make a temporary file beside it";
  if (!writeAndClose(fd, bytes)) {
    // The message is built before unlink, which may change errno.
    std::string error = reason(file, "write", errno);
    ::unlink(temp.c_str());
    return error;
  }
  if (::rename(temp.c_str(), file.c_str()) != 0) {
    std::string error = reason(file, "rename", errno);
    ::unlink(temp.c_str());
    return error;
  }
  return {};
}

}  // namespace eng
