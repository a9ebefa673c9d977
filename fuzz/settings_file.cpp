// The settings file (--settings FILE): the input written as the file, read and applied to the
// built-in record as the desktop launch does.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "data/config.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path file =
      std::filesystem::path("/dev/shm") / ("tw-fuzz-settings-" + std::to_string(getpid()) + ".json");
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  for (bool testMode : {false, true}) {
    game::Config config = game::makeConfig(testMode);
    const game::Config before = config;
    const bool applied = game::loadOverrideFile(config, file);
    // What the build decides never changes; a refused file changes nothing.
    if (config.version != before.version || config.serverVersion != before.serverVersion) __builtin_trap();
    if (!applied && (config.tcpSocial != before.tcpSocial || config.httpClient != before.httpClient ||
                     config.httpReserveClient != before.httpReserveClient || config.testMode != before.testMode))
      __builtin_trap();
  }
  return 0;
}
