// The data folder and the files in it: private modes, no link followed, nothing of another user's
// touched; small files read whole within a cap; output files replaced in one checked step.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/services/analytics.h"
#include "engine/storage/files.h"
#include "engine/storage/sqlite_db.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace fs = std::filesystem;

namespace {

using TempDir = twtest::TempDir;

using twtest::modeOf;

// Reads in binary, so the bytes come back exactly as stored. A file that can't be opened gives an
// empty string instead of an exception, and the comparison with the expected text then fails.
std::string contentOf(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The temporary stream is closed at the end of its statement, so the text is written out before
// the mode changes. The mode is set by chmod because one given at creation would be cut by the
// umask.
void writeFile(const fs::path& p, const std::string& text, unsigned mode) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
  ::chmod(p.c_str(), mode);
}

// Counts direct entries under whatever name, hidden ones included; the iterator itself leaves out
// dot and dot-dot. A temporary file left behind therefore shows without its name being known.
size_t entriesIn(const fs::path& dir) {
  size_t n = 0;
  for ([[maybe_unused]] auto& e : fs::directory_iterator(dir)) ++n;
  return n;
}

// A folder of ours with that mode.
std::function<fs::path(const fs::path&)> existing(unsigned mode) {
  return [mode](const fs::path& base) {
    // The new folder's mode passes through the umask: with 022, 0777 becomes 0755. The chmod that
    // follows gives it exactly the mode asked for.
    fs::create_directory(base / "existing");
    ::chmod((base / "existing").c_str(), mode);
    return base / "existing";
  };
}

TEST(DataFolder, IsMadeOrTightenedWhenOursAndRefusedOtherwise) {
  struct Case {
    // Also read by the checks: a name starting with n marks the case whose parent folders have to
    // be made by the call.
    const char* name;
    std::function<fs::path(const fs::path& base)> arrange;  // gives the folder to use
    const char* error;  // empty: usable
  };
  const Case cases[] = {
      {"new, with missing parents", [](const fs::path& b) { return b / "a" / "b" / "data"; }, ""},
      {"existing 0777, ours", existing(0777), ""},
      {"existing 0755, ours", existing(0755), ""},
      {"a file",
       [](const fs::path& b) {
         writeFile(b / "file", "x", 0600);
         return b / "file";
       },
       "not a directory"},
      {"below a file",
       [](const fs::path& b) {
         writeFile(b / "file", "x", 0600);
         return b / "file" / "data";
       },
       "not a directory"},
  };
  for (const Case& c : cases) {
    // Each case gets its own base, so "existing" and "file" can be used again without meeting what
    // an earlier case left.
    TempDir base;
    const fs::path dir = c.arrange(base.path());
    const std::string error = eng::makePrivateDirectory(dir);
    if (*c.error == 0) {
      EXPECT_EQ(error, "") << c.name;
      EXPECT_EQ(modeOf(dir), 0700u) << c.name;
      // For the new folder the parent is a/b, which the call had to make on the way, so it must be
      // 0700 as well and not just the last folder.
      EXPECT_EQ(modeOf(dir.parent_path()), c.name[0] == 'n' ? 0700u : modeOf(base.path())) << c.name;
    } else {
      std::string lower = error;
      // Lower case lets the reason match however the message capitalises it. The cast to unsigned
      // char is needed because tolower is undefined for negative char values, which bytes of a
      // non-ASCII path can be.
      for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      EXPECT_NE(lower.find(c.error), std::string::npos) << c.name << ": " << error;
      // The path is looked for in the untouched message, since its own capitals are lost in the
      // lowered copy.
      EXPECT_NE(error.find(base.path().string()), std::string::npos) << c.name << ": " << error;
    }
  }
  EXPECT_NE(eng::makePrivateDirectory(""), "");
}

TEST(DataFolder, OneThatCantBeMadeIsNamedWithTheSystemsReason) {
  TempDir base("locked", TempDir::Where::kSystemTemp);  // the unprivileged body must reach it
  const fs::path locked = base.path() / "locked";
  fs::create_directory(locked);
  ::chmod(base.path().c_str(), 0755);
  ::chmod(locked.c_str(), 0555);  // for the unprivileged body: not ours, and not writable
  const int result = twtest::runUnprivileged([&] {
    const std::string error = eng::makePrivateDirectory(locked / "data");
    // The whole message is compared, path first and the system's text for the refusal last. The
    // verdict leaves the body as a number, 0 for a match and 1 for anything else.
    return error == (locked / "data").string() + ": cannot be made: Permission denied" ? 0 : 1;
  });
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(fs::exists(locked / "data"));
}

TEST(DataFolder, AFolderOfAnotherUserIsRefusedAndLeftAsItIs) {
  if (!twtest::runningAsRoot()) GTEST_SKIP() << "giving a folder to another user needs root here";
  TempDir base;
  const fs::path dir = base.path() / "theirs";
  fs::create_directory(dir);
  ::chmod(dir.c_str(), 0777);
  // Stops here on failure: with the folder still owned by root, the call below would be checked
  // against our own folder and the refusal would mean nothing.
  ASSERT_EQ(::chown(dir.c_str(), twtest::kUnprivilegedId, twtest::kUnprivilegedId), 0);
  const std::string error = eng::makePrivateDirectory(dir);
  EXPECT_NE(error.find(dir.string() + ": owned by another user"), std::string::npos) << error;
  // Still 0777, not 0700: the owner has to be checked before the mode is tightened, as root could
  // change the mode of this folder too.
  EXPECT_EQ(modeOf(dir), 0777u);
}

// Another user planted links under both file names in a folder that was open to them.
TEST(DataFolder, PlantedLinksAreNeverFollowed) {
  TempDir base;
  const fs::path victim = base.path() / "victim.txt";
  // Text and mode are both compared at the end. Following a link could append a log line or
  // tighten 0644 to 0600, and either would show.
  writeFile(victim, "someone else's file", 0644);
  const fs::path dir = base.path() / "data";
  fs::create_directory(dir);
  fs::create_symlink(victim, dir / "data.sqlite3");
  fs::create_symlink(victim, dir / "analytics.log");
  // The call accepts the folder although it holds links, so the database and the log each have to
  // refuse their own link when they open it.
  ASSERT_EQ(eng::makePrivateDirectory(dir), "");

  eng::SqliteDb db;
  const eng::Status opened = db.open(dir / "data.sqlite3");
  EXPECT_FALSE(opened.ok);
  EXPECT_NE(opened.message.find("symbolic link"), std::string::npos) << opened.message;

  eng::LocalAnalytics analytics(dir / "analytics.log");
  // Capture starts after the log object is built and before the event is logged, so the message
  // must come from logEvent, whose refusal is seen on stderr.
  testing::internal::CaptureStderr();
  analytics.logEvent("race started");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("symbolic link"), std::string::npos) << err;

  EXPECT_EQ(contentOf(victim), "someone else's file");
  EXPECT_EQ(modeOf(victim), 0644u);
}

TEST(DataFolder, AHardLinkToAnotherUsersFileIsRefused) {
  if (!twtest::runningAsRoot()) GTEST_SKIP() << "a file of another user needs root here";
  TempDir base;
  const fs::path victim = base.path() / "victim.txt";
  writeFile(victim, "someone else's file", 0644);
  ASSERT_EQ(::chown(victim.c_str(), twtest::kUnprivilegedId, twtest::kUnprivilegedId), 0);
  // A hard link is a second name for the same file, so there is no link to detect at the path.
  // Only the owner of the opened file gives it away.
  fs::create_hard_link(victim, base.path() / "analytics.log");
  const eng::PrivateFile f = eng::openPrivateFile(base.path() / "analytics.log", O_WRONLY | O_APPEND);
  EXPECT_FALSE(f);
  EXPECT_NE(f.error.find("owned by another user"), std::string::npos) << f.error;
  EXPECT_EQ(contentOf(victim), "someone else's file");
  EXPECT_EQ(modeOf(victim), 0644u);
}

TEST(DataFolder, FilesEndUpPrivateWhateverTheUmaskOrTheirOldMode) {
  TempDir base;
  writeFile(base.path() / "analytics.log", "old line\n", 0666);
  eng::LocalAnalytics old(base.path() / "analytics.log");
  old.logEvent("a");
  EXPECT_EQ(modeOf(base.path() / "analytics.log"), 0600u);
  EXPECT_EQ(contentOf(base.path() / "analytics.log"), "old line\na\n");

  // With a mask of 0 nothing is taken from the mode asked for, so 0600 must come from the code
  // that creates the file. The mask belongs to the whole process, so the old one is put back
  // before the check.
  const mode_t umask = ::umask(0);
  eng::LocalAnalytics fresh(base.path() / "new.log");
  fresh.logEvent("b");
  ::umask(umask);
  EXPECT_EQ(modeOf(base.path() / "new.log"), 0600u);
}

TEST(Files, SmallFilesAreReadWholeWithinTheirCap) {
  TempDir base;
  // With a cap of 5, five bytes are still read and six are refused: the cap itself is allowed.
  writeFile(base.path() / "ok", "12345", 0600);
  writeFile(base.path() / "big", "123456", 0600);
  fs::create_directory(base.path() / "folder");
  ::mkfifo((base.path() / "fifo").c_str(), 0600);
  std::string text;
  EXPECT_EQ(eng::readRegularFile(base.path() / "ok", 5, text), "");
  EXPECT_EQ(text, "12345");
  struct Case {
    const char* name;
    const char* reason;
  };
  // The fifo has no writer, and a plain blocking open for reading would wait for one forever, so
  // the reader must find out what it has without hanging.
  for (Case c : {Case{"big", "larger than 5 bytes"}, Case{"folder", "a folder, not a file"},
                 Case{"fifo", "not a regular file"}, Case{"missing", "No such file"}}) {
    // Filled before each call to show that a failed read empties the output, so a caller can't
    // take old text for the file's content.
    text = "left over";
    const std::string error = eng::readRegularFile(base.path() / c.name, 5, text);
    // Rebuilds the message from the path and what follows the first colon and space. It equals the
    // original only if the message starts with exactly that path.
    EXPECT_EQ(error, (base.path() / c.name).string() + ": " + error.substr(error.find(": ") + 2)) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    EXPECT_EQ(text, "") << c.name;
  }
}

TEST(Files, AReplacedFileIsWholeOrUntouchedAndNoTemporaryStays) {
  TempDir base("replace", TempDir::Where::kSystemTemp);  // the unprivileged body must reach it
  const fs::path target = base.path() / "shot.png";
  writeFile(target, "old", 0644);
  EXPECT_EQ(eng::replaceFile(target, "new content"), "");
  EXPECT_EQ(contentOf(target), "new content");
  // A single entry means the new content took over the old name and nothing was left beside it.
  EXPECT_EQ(entriesIn(base.path()), 1u);

  struct Case {
    const char* name;
    fs::path file;
    const char* reason;
  };
  fs::create_directory(base.path() / "folder");
  // Writes to /dev/full fail with "no space left", which gives a full disk without filling one.
  // The other two fail on the path: no parent folder, and a folder where the file should go.
  for (const Case& c : {Case{"full device", "/dev/full", "No space left"},
                        Case{"missing folder", base.path() / "missing" / "shot.png", "No such file"},
                        Case{"a folder", base.path() / "folder", "a folder"}}) {
    const std::string error = eng::replaceFile(c.file, std::string(100000, 'x'));
    EXPECT_NE(error.find(c.file.string()), std::string::npos) << c.name << ": " << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
  }
  EXPECT_EQ(entriesIn(base.path()), 2u);  // shot.png and the folder: no temporary file left

  // A folder we may not write to: the old file stays whole. Read-only for everyone, its owner
  // included, so the body is refused whether it runs as "nobody" (under root) or as ourselves.
  ASSERT_EQ(::chmod(base.path().c_str(), 0555), 0);
  // Owned by the body's user, the file can be read even if the replacement left it open to its
  // owner only. The refusal then has to come from the folder.
  ASSERT_EQ(::chown(target.c_str(), twtest::unprivilegedUser(), twtest::unprivilegedGroup()), 0);
  const int result = twtest::runUnprivileged([&] {
    if (contentOf(target) != "new content") return 2;  // it must reach the file to be refused
    // An empty string is replaceFile's success, so it maps to 1, the failing result.
    return eng::replaceFile(target, "cut").empty() ? 1 : 0;
  });
  ::chmod(base.path().c_str(), 0700);  // writable again, so the folder can be removed
  EXPECT_EQ(result, 0) << "1: the file was replaced, 2: the unprivileged user could not read it";
  EXPECT_EQ(contentOf(target), "new content");
  EXPECT_EQ(entriesIn(base.path()), 2u);
}

}  // namespace
