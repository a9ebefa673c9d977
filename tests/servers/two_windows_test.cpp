// Two game binaries against the real servers program, as two players on one machine would run
// them: each registers in its own data folder, then both, started again on their stored accounts,
// go to quick play, meet in one lobby and race each other. The games run headless on the wall
// clock (--realtime), so their scripts' times are wall times; the servers' lobby and race timings
// are shortened (the race is under way about 2 s after Quick play). A script can't wait for a
// screen, only for a time: the times below leave each step about twice what it takes on a loaded
// machine (measured beside `stress -c 14`), and window 2 three seconds to hear that window 1 left
// (1.5 s was once too little on a machine loaded far past its cores).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "servers/strict_lines.h"
#include "support/local_servers.h"
#include "support/peers/loopback.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using twtest::detail::readAll;

bool isPng(const fs::path& file) { return readAll(file).rfind("\x89PNG\r\n\x1a\n", 0) == 0; }

// One game binary, headless on the wall clock, its output in `log`.
class Game {
 public:
  Game(const fs::path& dataDir, const fs::path& settings, const fs::path& script, const fs::path& shot,
       const fs::path& log) : log_(log) {
    std::vector<std::string> args{TW_GAME_BINARY, "--headless",         "--realtime",        "--data-dir",
                                  dataDir.string(), "--settings",       settings.string(),   "--script",
                                  script.string(),  "--screenshot",     shot.string()};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (fd >= 0) {
        ::dup2(fd, 1);
        ::dup2(fd, 2);
      }
      ::setenv("SDL_VIDEODRIVER", "dummy", 1);
      ::setenv("SDL_AUDIODRIVER", "dummy", 1);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
  }
  ~Game() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  // The exit status once it has ended (bounded; killed after the deadline: -1).
  int wait(std::chrono::steady_clock::time_point deadline) {
    while (pid_ > 0) {
      int st = 0;
      if (::waitpid(pid_, &st, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      }
      if (std::chrono::steady_clock::now() > deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }
  std::string output() const { return readAll(log_); }

 private:
  pid_t pid_ = -1;
  fs::path log_;
};

// The analytics events a run logged, in order.
std::vector<std::string> events(const fs::path& dataDir) {
  std::vector<std::string> out;
  std::istringstream in(readAll(dataDir / "analytics.log"));
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Where `wanted` appears in `all` as an ordered (not necessarily adjacent) subsequence: the index
// of each, or an empty list when one is missing.
std::vector<size_t> inOrder(const std::vector<std::string>& all, const std::vector<std::string>& wanted) {
  std::vector<size_t> at;
  size_t from = 0;
  for (const std::string& w : wanted) {
    size_t i = from;
    while (i < all.size() && all[i].find(w) == std::string::npos) ++i;
    if (i == all.size()) return {};
    at.push_back(i);
    from = i + 1;
  }
  return at;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

// The start screen's Register, the name field, the name, and the form's Play; the loading scene
// then signs in and shows the main menu.
std::string registerScript(const std::string& name, const fs::path& shots, int window) {
  std::ostringstream s;
  s << "300 tap 240 290\n800 tap 254 60\n1000 text " << name << "\n1200 tap 430 290\n"
    << "3400 screenshot " << (shots / ("registered-" + std::to_string(window) + ".png")).string() << "\n"
    << "3500 exit\n";
  return s.str();
}

// On the stored account: Play on the main menu, Quick play on the play menu; the lobby fills and
// counts down, and the race starts. `leaveMs`: when this window exits, in the race.
std::string quickPlayScript(const fs::path& shots, int window, int leaveMs) {
  const std::string n = std::to_string(window);
  std::ostringstream s;
  s << "2500 tap 240 180\n3300 tap 240 128\n"
    << "4300 screenshot " << (shots / ("lobby-" + n + ".png")).string() << "\n"
    << "6800 screenshot " << (shots / ("race-" + n + ".png")).string() << "\n"
    << leaveMs << " exit\n";
  return s.str();
}

TEST(TwoWindows, TwoGamesRegisterMeetInQuickPlayAndRaceEachOther) {
  twtest::TempDir box("twoWindows");
  const fs::path shots = fs::path(TW_TEST_OUTPUT) / "two-windows";
  fs::create_directories(shots);
  for (const char* stale : {"registered-1.png", "registered-2.png", "lobby-1.png", "lobby-2.png", "race-1.png",
                            "race-2.png", "end-1.png", "end-2.png"})
    fs::remove(shots / stale);

  twtest::LocalServers servers(twtest::loopbackAddress(28, 1), box.path() / "servers",
                               {"--lobby-countdown-ms", "1000", "--race-start-delay-ms", "200",
                                "--race-step-ms", "100", "--lobby-refresh-ms", "500", "--strict"});
  ASSERT_TRUE(servers.ready()) << servers.output();
  const fs::path settings = servers.dataDir() / "settings.json";
  const std::string names[] = {"Window1", "Window2"};
  const fs::path data[] = {box.path() / "game1", box.path() / "game2"};

  // Both register at once, each in its own data folder.
  {
    std::vector<std::unique_ptr<Game>> games;
    for (int w = 0; w < 2; ++w) {
      const fs::path script = box.write("register" + std::to_string(w + 1) + ".script",
                                        registerScript(names[w], shots, w + 1));
      games.push_back(std::make_unique<Game>(data[w], settings, script, shots / ("end-" + std::to_string(w + 1) + ".png"),
                                             box.path() / ("register" + std::to_string(w + 1) + ".log")));
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int w = 0; w < 2; ++w) {
      EXPECT_EQ(games[w]->wait(deadline), 0) << names[w] << ":\n" << games[w]->output();
      const auto log = events(data[w]);
      EXPECT_FALSE(inOrder(log, {"registerScene - createHalfUser", "registerScene - goto LoadingScene"}).empty())
          << names[w] << ":\n" << joined(log) << games[w]->output();
    }
  }
  ASSERT_FALSE(testing::Test::HasFailure()) << servers.output();

  // Started again on their accounts, both go to quick play. Window 1 leaves the race first; window
  // 2, still racing, hears of it from the game server.
  const int leaveMs[] = {7000, 10000};
  std::vector<std::unique_ptr<Game>> games;
  for (int w = 0; w < 2; ++w) {
    const fs::path script =
        box.write("quick" + std::to_string(w + 1) + ".script", quickPlayScript(shots, w + 1, leaveMs[w]));
    games.push_back(std::make_unique<Game>(data[w], settings, script, shots / ("end-" + std::to_string(w + 1) + ".png"),
                                           box.path() / ("quick" + std::to_string(w + 1) + ".log")));
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  std::vector<std::string> logs[2];
  for (int w = 0; w < 2; ++w) {
    EXPECT_EQ(games[w]->wait(deadline), 0) << names[w] << ":\n" << games[w]->output();
    logs[w] = events(data[w]);
    // The run after registering starts with the stored account's events appended.
    EXPECT_FALSE(inOrder(logs[w], {"registerScene - goto LoadingScene", "mainMenu - goto playMenu",
                                   "playMenu - goto quickPlay", "Enter Game",
                                   "Exit application with scene - gamePlay"})
                     .empty())
        << names[w] << ":\n" << joined(logs[w]) << games[w]->output();
  }
  // A quick-play race starts only once a second player is in the lobby, so both games in a race
  // means they met. Window 1 saw window 2 to the end of its stay; window 2 counted window 1 as a
  // racer in its race and heard that it left (a race of one has no one to lose).
  const std::string lost = "gamePlay - all other players lost connection";
  EXPECT_TRUE(inOrder(logs[0], {"playMenu - goto quickPlay", lost}).empty()) << joined(logs[0]);
  EXPECT_FALSE(inOrder(logs[1], {"playMenu - goto quickPlay", "Enter Game", lost,
                                 "Exit application with scene - gamePlay"})
                   .empty())
      << joined(logs[1]);
  for (const char* png : {"registered-1.png", "registered-2.png", "lobby-1.png", "lobby-2.png", "race-1.png",
                          "race-2.png"})
    EXPECT_TRUE(isPng(shots / png)) << png;
  // Every line, datagram and form the two games sent was in its form.
  EXPECT_EQ(twtest::strictLines(servers.output()), std::vector<std::string>{});
  if (testing::Test::HasFailure()) ADD_FAILURE() << "servers:\n" << servers.output();
}

}  // namespace
