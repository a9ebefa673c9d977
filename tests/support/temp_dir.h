#pragma once
// A fresh folder of its own under the test output, removed with everything in it (its modes
// widened first, so a test that narrowed them can't leave it behind). A folder that another user
// must reach (see unprivileged.h) is made under the system's temporary folder instead: the
// checkout, and so the test output, may lie under a folder only its owner may enter.
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace twtest {

// The system's temporary folder: $TMPDIR when set, else /tmp.
inline std::filesystem::path systemTempFolder() {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::temp_directory_path(ec);
  return ec ? std::filesystem::path("/tmp") : p;
}

class TempDir {
 public:
  enum class Where { kTestOutput, kSystemTemp };

  explicit TempDir(const std::string& prefix = "tmp", Where where = Where::kTestOutput) {
    const std::filesystem::path base =
        where == Where::kSystemTemp ? systemTempFolder() : std::filesystem::path(TW_TEST_OUTPUT) / "tmp";
    std::filesystem::create_directories(base);
    std::string pattern = (base / (prefix + "-XXXXXX")).string();
    if (char* made = ::mkdtemp(pattern.data())) path_ = made;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes a file in the folder and gives its path.
  std::filesystem::path write(const std::string& name, const std::string& text) const {
    std::ofstream(path_ / name, std::ios::binary | std::ios::trunc) << text;
    return path_ / name;
  }

 private:
  std::filesystem::path path_;
};

// The permission bits of a path itself (a link's own, not its target's); 0xFFFF when it's missing.
inline unsigned modeOf(const std::filesystem::path& p) {
  struct stat st{};
  if (::lstat(p.c_str(), &st) != 0) return 0xFFFF;
  return st.st_mode & 07777;
}

}  // namespace twtest
