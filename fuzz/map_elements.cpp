// The map elements' shape table: parsed, then scaled for the physics world as the race does.
#include "fuzz_input.h"
#include "race/map_elements.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto elements = game::MapElements::fromText(twfuzz::text(data, size), [](const std::string&) {});
  const auto table = elements.physicsData(0.5);
  for (const auto& name : table.names())
    if (!table.get(name) || !table.fixtures(name)) __builtin_trap();
  return 0;
}
