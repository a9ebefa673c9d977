#pragma once
// The platform around the game: its name, the UI language, the documents directory, URLs, the
// system events (start, suspend, resume, exit) and the screen settings a phone has.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/runtime.h"

namespace eng {

enum class SystemEvent { ApplicationStart, ApplicationSuspend, ApplicationResume, ApplicationExit };
const char* systemEventName(SystemEvent e);

struct SystemOptions {
  std::string platform = "desktop";  // "android", "ios" or "desktop"
  bool simulator = false;
  std::string language;              // --lang; empty: from the locale
  std::filesystem::path dataDir;     // --data-dir; empty: XDG data home
};

class System {
 public:
  explicit System(SystemOptions options);

  const std::string& platformName() const { return platform_; }
  bool isAndroid() const { return isAndroid_; }
  bool isSimulator() const { return isSimulator_; }
  void setAndroid(bool on) { isAndroid_ = on; }
  void setSimulator(bool on) { isSimulator_ = on; }

  // "en", "ja", "zh-Hans", "zh-Hant", ...; empty when the locale names none.
  const std::string& uiLanguage() const { return language_; }
  // Made ready on first use: created 0700, or an existing folder of ours tightened to 0700
  // (makePrivateDirectory). Empty path when it can't be used: one console line, and
  // documentsError() names the path and the reason.
  const std::filesystem::path& documentsDirectory();
  const std::string& documentsError() const { return documentsError_; }

  void openURL(const std::string& url);
  const std::vector<std::string>& openedURLs() const { return urls_; }

  void setIdleTimer(bool allowDimming) { idleTimer_ = allowDimming; }
  bool idleTimer() const { return idleTimer_; }
  void setStatusBarHidden(bool hidden) { statusBarHidden_ = hidden; }
  bool statusBarHidden() const { return statusBarHidden_; }

  ListenerId addListener(std::function<void(SystemEvent)> fn);
  void removeListener(ListenerId id);
  void deliver(SystemEvent e);

  // The locale rule: LC_ALL, LC_MESSAGES, LANG; encoding and modifier stripped.
  static std::string languageFromLocale(const std::string& locale);
  static std::string languageFromEnvironment();

 private:
  std::string platform_;
  bool isAndroid_ = false, isSimulator_ = false;
  std::string language_;
  std::filesystem::path requestedDir_, documents_;
  std::string documentsError_;
  bool documentsReady_ = false;
  std::vector<std::string> urls_;
  bool idleTimer_ = true, statusBarHidden_ = false;
  struct L {
    uint64_t id;
    std::function<void(SystemEvent)> fn;
  };
  std::vector<L> listeners_;
  uint64_t next_ = 1;
};

// Finds asset files (images, sounds, data) under a list of roots, first match wins.
class Assets {
 public:
  explicit Assets(std::vector<std::filesystem::path> roots) : roots_(std::move(roots)) {}
  // Absolute path of an existing file, or nothing. Paths that try to leave the roots are refused.
  std::optional<std::filesystem::path> resolve(const std::string& relative) const;
  const std::vector<std::filesystem::path>& roots() const { return roots_; }
  static Assets defaults();  // the build's generated assets, then the committed ones

 private:
  std::vector<std::filesystem::path> roots_;
};

}  // namespace eng
