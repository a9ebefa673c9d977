#include "engine/services/analytics.h"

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
  int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::fprintf(stderr, "analytics: log file could not be opened\n");
    return;
  }
  line += '\n';
  if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
    std::fprintf(stderr, "analytics: log line could not be written\n");
  ::close(fd);
}

}  // namespace eng
