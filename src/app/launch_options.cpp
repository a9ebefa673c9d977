#include "app/launch_options.h"

#include <cstdlib>
#include <string_view>

namespace game {

const char* launchUsage() {
  return "usage: tarnwick [--data-dir DIR] [--settings FILE] [--lang CODE]\n"
         "                [--platform android|ios|desktop] [--simulator] [--seed N]\n"
         "                [--headless] [--run-for MS] [--screenshot FILE] [--script FILE]\n";
}

std::optional<LaunchOptions> parseLaunchOptions(int argc, const char* const* argv, std::string& error) {
  LaunchOptions o;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) {
        error = std::string(a) + " needs a value";
        return false;
      }
      out = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--help" || a == "-h") {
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
    } else if (a == "--seed" || a == "--run-for") {
      if (!value(v)) return std::nullopt;
      char* end = nullptr;
      errno = 0;
      if (a == "--seed") {
        unsigned long long n = std::strtoull(v.c_str(), &end, 10);
        if (v.empty() || *end || errno || v[0] == '-') {
          error = "--seed takes a whole number";
          return std::nullopt;
        }
        o.seed = n;
      } else {
        double ms = std::strtod(v.c_str(), &end);
        if (v.empty() || *end || errno || ms < 0) {
          error = "--run-for takes a time in ms";
          return std::nullopt;
        }
        o.runForMs = ms;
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
  return o;
}

}  // namespace game
