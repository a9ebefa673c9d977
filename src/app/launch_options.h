#pragma once
// The game binary's command line.
#include <cstdint>
#include <optional>
#include <string>

namespace game {

struct LaunchOptions {
  std::string dataDir;       // --data-dir DIR: the documents directory
  std::string settingsFile;  // --settings FILE: JSON overrides of the settings record
  std::string lang;          // --lang CODE
  std::string platform = "desktop";  // --platform android|ios|desktop
  bool simulator = false;    // --simulator
  std::optional<uint64_t> seed;  // --seed N
  bool headless = false;     // --headless: no window, simulated clock, as fast as it can
  bool realtime = false;     // --realtime (with --headless): frames paced at 30 a wall second
  double runForMs = -1;      // --run-for MS: exit normally after that much game time
  std::string screenshot;    // --screenshot FILE: the last frame as PNG
  std::string script;        // --script FILE: timed input
  bool help = false;
  // The local stand-ins of the platform's services answer the player on their own panels (the
  // social network's sign-in). Set by the game binary, never from the command line; tests that
  // script the stand-ins leave it off.
  bool standInPanels = false;
};

// Parses argv; on an error returns nothing and says why in `error`.
std::optional<LaunchOptions> parseLaunchOptions(int argc, const char* const* argv, std::string& error);
const char* launchUsage();

}  // namespace game
