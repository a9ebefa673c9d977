#pragma once
// The animal table and the fixed traits of each sheet family, checked on the finished sheets so
// that a slip in a source row or a rule stops the tool instead of reaching the game.
#include <map>
#include <string>
#include <vector>

#include "rules.h"
#include "sheet.h"

namespace sheetgen {

// The animal table (frame counts and fixed boxes), our art lines and copy lines.
std::vector<Animal> readAnimals(const std::string& path);

// Throws SheetError naming the first sheet that breaks a family trait, or when the set of sheets
// is not exactly the one the catalogue's names call for.
void checkFamilies(const std::vector<Sheet>& sheets, const std::vector<Animal>& animals,
                   const std::map<std::string, EffectBoxes>& effectBoxes);

}  // namespace sheetgen
