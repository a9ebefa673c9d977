#pragma once
// Reading the hand-written sources: line files with '#' comments, '|'-separated cells, sizes
// "WxH", picture lists and frame lists in the sheet-row notation.
//
// Sheet row notation: a frame box "WxH"; pictures "A 102x106, B 102x106" (or "A, B, C, each
// 124x146", "A and B, each 104x94"), lettered A, B, C... in the order the frames first show
// them; frames "A(68,72) B(67,71) ..." giving the picture and its top-left corner in the box,
// optionally followed by "in WxH" for a frame whose box differs from the row's.
#include <optional>
#include <string>
#include <vector>

#include "sheet.h"

namespace sheetgen {

struct SourceLine {
  std::string file;
  int number = 0;
  std::string text;
  std::string where() const { return file + ":" + std::to_string(number) + ": "; }
};

// Every line that is neither blank nor a comment, trimmed.
std::vector<SourceLine> readSource(const std::string& path);

std::string trim(const std::string& s);
std::vector<std::string> splitCells(const std::string& s, char sep = '|');
bool startsWith(const std::string& s, const std::string& prefix);

// "WxH" exactly; throws SheetError with `ctx` otherwise.
Size parseSize(const std::string& s, const std::string& ctx);
int parseInt(const std::string& s, const std::string& ctx);

struct RowFrame {
  int picture = 0;
  int x = 0;
  int y = 0;
  std::optional<Size> box;
};

struct Row {
  Size box;
  std::vector<Size> pictures;
  std::vector<RowFrame> frames;
};

// One sheet row from its three cells. Checks the lettering: letters A, B, C... each given once,
// first shown in letter order, every one shown.
Row parseRow(const std::string& box, const std::string& pictures, const std::string& frames,
             const std::string& ctx);

// "1,2,3,5" or "4,6-12": the numbers listed.
std::vector<int> parseNumberList(const std::string& s, const std::string& ctx);

}  // namespace sheetgen
