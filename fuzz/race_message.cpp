// The race-message parser: one line or datagram of the race, read as the link reads it, then
// checked both ways (online with the full status, and the practice bots' short form).
#include <string>

#include "engine/core/json_reader.h"
#include "fuzz_input.h"
#include "race/race_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto message = eng::readJson(twfuzz::text(data, size));
  if (!message || !message->is_object()) return 0;
  for (bool fullStatus : {true, false}) {
    std::string why;
    auto parsed = game::parseRaceMessage(*message, fullStatus, why);
    if (!parsed && why.empty()) __builtin_trap();  // a refusal always says why
    if (parsed && parsed->index != 0 && (parsed->index < 1 || parsed->index > 4)) __builtin_trap();
  }
  return 0;
}
