#pragma once
// Reads every source under the data folder, makes all sheets (transcribed rows first, then the
// rules for the rest), checks each family's fixed traits, packs and validates every sheet.
#include <string>
#include <vector>

#include "sheet.h"

namespace sheetgen {

// All sheets, sorted by folder and name. Throws SheetError on any fault in the sources.
std::vector<Sheet> buildSheets(const std::string& dataDir);

}  // namespace sheetgen
