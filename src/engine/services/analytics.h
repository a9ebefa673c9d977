#pragma once
// Usage analytics. The local stand-in behaves like the real service (started once with a provider
// name and a key, then given event texts) and writes each event as one line to a log file.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

class IAnalytics {
 public:
  virtual ~IAnalytics() = default;
  virtual void init(std::string_view provider, std::string_view key) = 0;
  virtual void logEvent(std::string_view text) = 0;
};

class LocalAnalytics final : public IAnalytics {
 public:
  // Events go to `logFile` (appended; a private file, opened through no symbolic link); an empty
  // path keeps them in memory only.
  explicit LocalAnalytics(std::filesystem::path logFile);
  void init(std::string_view provider, std::string_view key) override;
  void logEvent(std::string_view text) override;
  const std::vector<std::string>& lines() const { return lines_; }
  const std::string& provider() const { return provider_; }
  bool started() const { return started_; }

 private:
  std::filesystem::path file_;
  std::string provider_;
  bool started_ = false;
  std::vector<std::string> lines_;
};

}  // namespace eng
