// The game binary run headless with a stored account and no servers: Play, Practice, the first
// map, and jump taps until the local racer is through; the run ends on the practice results.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "data/config.h"
#include "data/database.h"
#include "support/peers/loopback.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Play on the main menu, Practice on the play menu, SunsetValley on wall 1, then the jump button
// every 700 ms for the rest of the race, and the exit (which logs the scene on screen). The taps hit
// the jump button's right edge, which the results screen's Retry button doesn't cover.
std::string practiceScript() {
  std::ostringstream s;
  s << "3000 tap 240 180\n4000 tap 81 128\n5000 tap 96 64\n";
  for (int t = 9000; t < 150000; t += 700) s << t << " tap 476 288\n";
  s << "150000 screenshot end.png\n150100 exit\n";
  return s.str();
}

TEST(PracticeRun, TheBinaryPlaysAPracticeRaceToItsResultsWithoutServers) {
  twtest::TempDir box("practiceRun");
  const fs::path data = box.path() / "data";
  {
    game::StoreState state;
    game::Config config = game::makeConfig();
    game::Database db(state, config, data);
    db.setupTables();
    db.setPlayerInformation("Me", 42, "token");
  }
  // No server answers on this address.
  std::ofstream(box.path() / "settings.json")
      << nlohmann::json{{"tcpSocial", twtest::loopbackAddress(20, 250)},
                        {"httpReserveClient", "http://" + twtest::loopbackAddress(20, 250) + ":1/status.html"}}
             .dump();
  std::ofstream(box.path() / "practice.script") << practiceScript();
  const std::string command = "cd '" + box.path().string() +
                              "' && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy '" TW_GAME_BINARY
                              "' --headless --data-dir data --settings settings.json --script practice.script"
                              " --run-for 151000 > run.log 2>&1";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::ifstream log(data / "analytics.log");
  std::string all((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(all.find("practice - start level1"), std::string::npos);
  EXPECT_NE(all.find("Exit application with scene - postLobbySingle"), std::string::npos) << all;
  EXPECT_TRUE(fs::exists(box.path() / "end.png"));
}

}  // namespace
