// The script file of the headless player (--script FILE): the whole text through the parser.
#include <string>
#include <vector>

#include "engine/testing/script.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<eng::ScriptEvent> events;
  std::string error;
  const bool ok = eng::parseScript(std::string(twfuzz::text(data, size)), events, error);
  if (ok && !error.empty()) __builtin_trap();  // a script is either taken or refused with a reason
  if (!ok && error.empty()) __builtin_trap();
  return 0;
}
