// The game binary's command line and what it does with input it can't use: a clear line naming
// the option or the path and the reason, and a non-zero exit instead of a hang or a silent default.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/launch_options.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The exit code stays at -1 when the game could not be started or was ended by a signal, which no
// normal exit status can equal.
struct GameRun {
  int exitCode = -1;
  std::string output;  // stdout and stderr together
};

// Wraps an argument in single quotes for the shell. A quote inside closes the string, adds an
// escaped quote and opens it again: it's becomes 'it'\''s'. An empty argument becomes '', so it
// still reaches the game as an argument, which the empty-value cases rely on.
std::string quoted(const std::string& arg) {
  std::string out = "'";
  for (char c : arg) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs the game headless with these arguments (after --headless), from `cwd`.
GameRun runGame(const std::vector<std::string>& args, const fs::path& cwd) {
  // Changing folder first makes relative script and screenshot names resolve in the test's own
  // folder. The dummy drivers let the game run without a display or a sound device.
  std::string command = "cd " + quoted(cwd.string()) + " && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy " +
                        quoted(TW_GAME_BINARY) + " --headless";
  for (const std::string& a : args) command += " " + quoted(a);
  command += " 2>&1";
  GameRun run;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return run;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) run.output.append(buffer, n);
  // pclose waits for the game to end. The output has been read to its end by then, so the game
  // can't be stuck writing to a full pipe.
  const int status = ::pclose(p);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

using Sandbox = twtest::TempDir;

// Builds an argv with a program name in front, as main would get it. The pointers refer to the
// strings in args, which was taken by value and lives until the call returns.
std::optional<game::LaunchOptions> parse(std::vector<std::string> args, std::string& error) {
  std::vector<const char*> argv{"tarnwick"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  return game::parseLaunchOptions(static_cast<int>(argv.size()), argv.data(), error);
}

TEST(LaunchOptions, RunTimesAreFiniteFromZeroToADayAndValuesAreNeverEmpty) {
  struct Case {
    std::vector<std::string> args;
    const char* error;  // empty: accepted
  };
  // The upper limit of 86,400,000 ms is 24 hours and is itself accepted. An empty value and an
  // absent one get the same message, which differs from the one for a value out of range.
  const Case cases[] = {
      {{"--run-for", "1500"}, ""},
      {{"--run-for", "86400000"}, ""},
      {{"--run-for", "inf"}, "--run-for takes"},
      {{"--run-for", "infinity"}, "--run-for takes"},
      {{"--run-for", "nan"}, "--run-for takes"},
      {{"--run-for", "-1"}, "--run-for takes"},
      {{"--run-for", "1e15"}, "--run-for takes"},
      {{"--run-for", "abc"}, "--run-for takes"},
      {{"--run-for", ""}, "--run-for needs a value"},
      {{"--run-for"}, "--run-for needs a value"},
      {{"--data-dir", ""}, "--data-dir needs a value"},
      {{"--settings", ""}, "--settings needs a value"},
      {{"--script", ""}, "--script needs a value"},
      {{"--screenshot", ""}, "--screenshot needs a value"},
      {{"--lang", ""}, "--lang needs a value"},
  };
  for (const Case& c : cases) {
    std::string error;
    auto o = parse(c.args, error);
    const std::string name = c.args[0] + " '" + (c.args.size() > 1 ? c.args[1] : "") + "'";
    if (*c.error == 0) {
      ASSERT_TRUE(o) << name << ": " << error;
      // Accepted cases must carry a run time as their second argument, since it is read back here
      // for comparison.
      EXPECT_EQ(o->runForMs, std::stod(c.args[1])) << name;
    } else {
      EXPECT_FALSE(o) << name;
      EXPECT_NE(error.find(c.error), std::string::npos) << name << ": " << error;
    }
  }
}

TEST(LaunchOptions, RealtimePacesOnlyHeadlessRuns) {
  struct Case {
    std::vector<std::string> args;
    const char* error;  // empty: accepted, with realtime on
  };
  // The two flags may come in either order, so the check has to wait until all the arguments have
  // been read.
  const Case cases[] = {
      {{"--headless", "--realtime"}, ""},
      {{"--realtime", "--headless", "--run-for", "100"}, ""},
      {{"--realtime"}, "--realtime paces headless frames; it needs --headless"},
      {{"--realtime", "--run-for", "100"}, "it needs --headless"},
  };
  for (const Case& c : cases) {
    std::string error;
    auto o = parse(c.args, error);
    const std::string name = c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : "");
    if (*c.error == 0) {
      ASSERT_TRUE(o) << name << ": " << error;
      EXPECT_TRUE(o->realtime && o->headless) << name;
    } else {
      EXPECT_FALSE(o) << name;
      EXPECT_NE(error.find(c.error), std::string::npos) << name << ": " << error;
    }
  }
  std::string error;
  auto plain = parse({"--headless"}, error);
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->realtime);
  EXPECT_NE(std::string(game::launchUsage()).find("--realtime"), std::string::npos);
}

// A paced run takes at least its game time on the wall clock (the low side only: a busy machine
// may take longer).
TEST(LaunchOptions, ARealtimeRunTakesAtLeastItsGameTime) {
  Sandbox box;
  // The steady clock isn't moved by changes to the system time, so the measured span can't come
  // out short because of one.
  const auto start = std::chrono::steady_clock::now();
  const GameRun run = runGame({"--realtime", "--data-dir", (box.path() / "data").string(), "--run-for", "700"},
                              box.path());
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_GE(took.count(), 700) << run.output;
}

// Each run that can't go on names what is wrong and exits non-zero; none of them hangs.
TEST(LaunchOptions, TheGameRefusesWhatItCantUseWithAClearLine) {
  Sandbox box;
  const std::string data = (box.path() / "data").string();
  const fs::path folder = box.path() / "folder";
  fs::create_directory(folder);
  const fs::path aFile = box.write("a-file", "x");
  box.write("nan.script", "100 tap 10 10\nnan exit\n");
  // 90,000,000 ms is past the 86,400,000 of a day, so a script's times have the same ceiling as a
  // run.
  box.write("late.script", "100 tap 10 10\n90000000 exit\n");
  // Spaces followed by an empty object are valid JSON, so at 70,002 bytes this file can be refused
  // for its size alone.
  box.write("big.json", std::string(70000, ' ') + "{}");
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::vector<std::string> says;  // each must show in the output
  };
  // Exit code 2 is for options and input files that are turned down, 1 for a run that fails on its
  // store or its output. /dev/full can be opened but fails each write for lack of space, so it
  // tests the write and not the open.
  const Case cases[] = {
      {{"--run-for", "inf"}, 2, {"--run-for takes"}},
      {{"--data-dir", ""}, 2, {"--data-dir needs a value"}},
      {{"--data-dir", data, "--script", folder.string()}, 2, {folder.string(), "a folder"}},
      {{"--data-dir", data, "--settings", folder.string()}, 2, {folder.string(), "a folder"}},
      {{"--data-dir", data, "--settings", (box.path() / "big.json").string()}, 2, {"big.json", "larger than 65536"}},
      {{"--data-dir", data, "--script", "nan.script"}, 2, {"nan.script", "line 2", "expected a time"}},
      {{"--data-dir", data, "--script", "late.script"}, 2, {"line 2", "expected a time"}},
      {{"--data-dir", aFile.string(), "--run-for", "10"}, 1, {aFile.string(), "not a directory", "game stops"}},
      {{"--data-dir", (aFile / "below").string(), "--run-for", "10"}, 1, {aFile.string(), "game stops"}},
      {{"--data-dir", data, "--run-for", "10", "--screenshot", "/dev/full"}, 1, {"/dev/full", "No space left"}},
      {{"--data-dir", data, "--run-for", "10", "--screenshot", (box.path() / "no" / "shot.png").string()},
       1,
       {"shot.png", "No such file"}},
  };
  for (const Case& c : cases) {
    const GameRun run = runGame(c.args, box.path());
    std::string name;
    for (const auto& a : c.args) name += a + " ";
    EXPECT_EQ(run.exitCode, c.exitCode) << name << "\n" << run.output;
    for (const std::string& s : c.says) EXPECT_NE(run.output.find(s), std::string::npos) << name << "\n" << run.output;
  }
}

TEST(LaunchOptions, AGoodRunWritesItsScreenshotsAndAnUnknownLanguageIsOneLine) {
  Sandbox box;
  const std::string data = (box.path() / "data").string();
  box.write("shot.script", "500 screenshot mid.png\n");
  const GameRun run = runGame({"--data-dir", data, "--lang", "xx", "--script", "shot.script", "--screenshot", "end.png"},
                          box.path());
  EXPECT_EQ(run.exitCode, 0) << run.output;
  // The whole output is compared, so a good run may print nothing beyond this line.
  EXPECT_EQ(run.output, "--lang xx: not one of the game's languages; showing \"en\"\n");
  for (const char* png : {"mid.png", "end.png"}) {
    std::ifstream in(box.path() / png, std::ios::binary);
    // Eight zero bytes to start with: if the picture can't be read the buffer stays zero and the
    // comparison with the PNG signature fails.
    std::string magic(8, '\0');
    in.read(magic.data(), 8);
    EXPECT_EQ(magic, "\x89PNG\r\n\x1a\n") << png;
  }
  struct stat st{};
  ASSERT_EQ(::stat(data.c_str(), &st), 0);
  // The store's folder is created for its owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Only the store, the log and the two shots: no temporary file left beside them.
  size_t entries = 0;
  for ([[maybe_unused]] auto& e : fs::directory_iterator(box.path())) ++entries;
  EXPECT_EQ(entries, 4u);  // data, shot.script, mid.png, end.png
}

TEST(LaunchOptions, AScriptScreenshotThatFailsFailsTheRun) {
  Sandbox box;
  box.write("full.script", "100 screenshot /dev/full\n");
  const GameRun run = runGame({"--data-dir", (box.path() / "data").string(), "--script", "full.script"}, box.path());
  // The script itself was readable, so this is a failed run with code 1, not a refused input with
  // code 2.
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_NE(run.output.find("line 1: screenshot failed"), std::string::npos) << run.output;
}

}  // namespace
