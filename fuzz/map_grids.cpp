// The maps' grid table (maps.json): parsed, then every map id's grid looked up as the race does.
#include "fuzz_input.h"
#include "race/maps.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const game::Maps maps = game::Maps::fromText(twfuzz::text(data, size), [](const std::string&) {});
  size_t cells = 0;
  for (int id = -1; id <= game::Maps::kMapCount + 1; ++id) {
    const auto& grid = maps.grid(id);
    for (const auto& row : grid.rows) {
      if (static_cast<int>(row.size()) != grid.columns()) __builtin_trap();  // rows are padded
      cells += row.size();
    }
  }
  return cells == static_cast<size_t>(-1);
}
