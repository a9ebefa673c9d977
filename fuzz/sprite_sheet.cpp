// The sheet tables (avatar and power-up sheets' frame data): the whole file's text, parsed and
// validated; every frame taken keeps the frame rules.
#include "avatar/sprite_sheet_data.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const game::SheetDataResult result = game::parseSpriteSheetData(twfuzz::text(data, size));
  if (result.data) {
    for (const auto& frame : result.data->frames)
      if (!game::validateFrame(frame).empty()) __builtin_trap();
  } else if (result.error.empty()) {
    __builtin_trap();  // refused without a reason
  }
  return 0;
}
