#include "engine/services/analytics.h"

#include "engine/storage/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace eng {

LocalAnalytics::LocalAnalytics(std::filesystem::path logFile) : file_(std::move(logFile)) {}

void LocalAnalytics::init(std::string_view provider, std::string_view key) {
  // The key identifies the app to the provider; it is never written down.
  provider_ = provider;
  started_ = !key.empty();
}

void LocalAnalytics::logEvent(std::string_view text) {
  std::string line(text);
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  lines_.push_back(line);
  if (file_.empty()) return;
  // Private to the user, and never through a link planted in the log's place.
  PrivateFile log = openPrivateFile(file_, O_WRONLY | O_APPEND);
  if (!log) {
    std::fprintf(stderr, "analytics: log file could not be opened: %s\n", log.error.c_str());
    return;
  }
  const int fd = log.fd;
  line += '\n';
  if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
    std::fprintf(stderr, "analytics: log line could not be written\n");
  ::close(fd);
}

}  // namespace eng
