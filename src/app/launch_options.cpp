/*
 * Turns the command line into a LaunchOptions record, or into nothing plus one error text. The
 * loop reads the arguments from left to right and stops at the first mistake, and a repeated
 * option keeps its last value. Rules that join two options are checked after the loop.
 */
#include "app/launch_options.h"

#include <cstdlib>
#include <string_view>

#include "engine/testing/script.h"

namespace game {

const char* launchUsage() {
  return "usage: tarnwick [--data-dir DIR] [--settings FILE] [--lang CODE]\n"
         "                [--platform android|ios|desktop] [--simulator] [--seed N]\n"
         "                [--headless [--realtime]] [--run-for MS] [--screenshot FILE] [--script FILE]\n"
         "  --headless   no window; frames run as fast as they can on a simulated clock\n"
         "  --realtime   only with --headless: frames paced at 30 a wall second, so a script's times\n"
         "               are wall times (for scripted runs against real servers)\n";
}

std::optional<LaunchOptions> parseLaunchOptions(int argc, const char* const* argv, std::string& error) {
  LaunchOptions o;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    // Takes the next argument and moves i past it, so the loop does not read the value as an
    // option. On failure it has already set the error, and the caller only has to return.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) {
        error = std::string(a) + " needs a value";
        return false;
      }
      out = argv[++i];
      if (out.empty()) {  // an empty folder or file name would silently mean the default
        error = std::string(a) + " needs a value, not an empty one";
        return false;
      }
      return true;
    };
    std::string v;
    if (a == "--help" || a == "-h") {
      // Parsing goes on after this, so "--help --bogus" still ends in an error.
      o.help = true;
    } else if (a == "--data-dir") {
      if (!value(o.dataDir)) return std::nullopt;
    } else if (a == "--settings") {
      if (!value(o.settingsFile)) return std::nullopt;
    } else if (a == "--lang") {
      if (!value(o.lang)) return std::nullopt;
    } else if (a == "--platform") {
      if (!value(o.platform)) return std::nullopt;
      if (o.platform != "android" && o.platform != "ios" && o.platform != "desktop") {
        error = "--platform takes android, ios or desktop";
        return std::nullopt;
      }
    } else if (a == "--simulator") {
      o.simulator = true;
    } else if (a == "--headless") {
      o.headless = true;
    } else if (a == "--realtime") {
      o.realtime = true;
    } else if (a == "--seed" || a == "--run-for") {
      if (!value(v)) return std::nullopt;
      char* end = nullptr;
      // strtoull signals overflow through errno and does not reset it on success, so an older
      // error would otherwise reject a good number.
      errno = 0;
      if (a == "--seed") {
        unsigned long long n = std::strtoull(v.c_str(), &end, 10);
        // *end catches trailing text, as in "12x", and errno a number too large for 64 bits. The
        // minus test is needed because strtoull accepts "-1" and wraps it to the largest value.
        if (v.empty() || *end || errno || v[0] == '-') {
          error = "--seed takes a whole number";
          return std::nullopt;
        }
        o.seed = n;
      } else {
        if (!eng::parseGameTimeMs(v, o.runForMs)) {
          error = "--run-for takes a time in ms from 0 to " +
                  std::to_string(static_cast<long long>(eng::kMaxGameTimeMs)) + " (24 hours)";
          return std::nullopt;
        }
      }
    } else if (a == "--screenshot") {
      if (!value(o.screenshot)) return std::nullopt;
    } else if (a == "--script") {
      if (!value(o.script)) return std::nullopt;
    } else {
      error = "unknown option " + std::string(a);
      return std::nullopt;
    }
  }
  // A window always runs on the wall clock; asking for it there is a mistake worth naming.
  if (o.realtime && !o.headless) {
    // Tested only now, so the two options may come in either order.
    error = "--realtime paces headless frames; it needs --headless";
    return std::nullopt;
  }
  return o;
}

}  // namespace game
