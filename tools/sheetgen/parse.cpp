/*
 * Reads the source files' lines, cells, numbers and sizes, and the row notation for pictures and
 * frames. readSource gives trimmed lines with their place, callers cut them up with splitCells,
 * and the parse functions refuse a cell that does not match in full. Each ctx argument is put in
 * front of the error text, so callers pass the line's place in it.
 */
#include "parse.h"

#include <fstream>
#include <regex>

namespace sheetgen {

std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

bool startsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

std::vector<SourceLine> readSource(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw SheetError("cannot read " + path);
  std::vector<SourceLine> lines;
  std::string text;
  int number = 0;
  while (std::getline(in, text)) {
    // Counted before blank and # lines are skipped, so the stored number is the line's place in
    // the file.
    ++number;
    std::string t = trim(text);
    if (t.empty() || t[0] == '#') continue;
    lines.push_back({path, number, t});
  }
  return lines;
}

// Empty cells are kept: with | as sep, "a||b" gives a, an empty cell and b. Empty text gives one
// empty cell, so callers may read cells[0] without a test.
std::vector<std::string> splitCells(const std::string& s, char sep) {
  std::vector<std::string> cells;
  size_t start = 0;
  while (true) {
    const size_t at = s.find(sep, start);
    cells.push_back(trim(s.substr(start, at == std::string::npos ? std::string::npos : at - start)));
    if (at == std::string::npos) break;
    start = at + 1;
  }
  return cells;
}

int parseInt(const std::string& s, const std::string& ctx) {
  // Five digits at most and no sign, so std::stoi cannot overflow and the result is 0 to 99999.
  static const std::regex number(R"(\d{1,5})");
  if (!std::regex_match(s, number)) throw SheetError(ctx + "expected a number, got '" + s + "'");
  return std::stoi(s);
}

Size parseSize(const std::string& s, const std::string& ctx) {
  static const std::regex size(R"((\d{1,5})x(\d{1,5}))");
  std::smatch m;
  if (!std::regex_match(s, m, size)) throw SheetError(ctx + "expected WxH, got '" + s + "'");
  return {std::stoi(m[1]), std::stoi(m[2])};
}

namespace {

std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
  // The search goes on after the inserted text, so a replacement that contains from is not
  // replaced again.
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

int letterIndex(const std::string& s, const std::string& ctx) {
  if (s.size() != 1 || s[0] < 'A' || s[0] > 'Z')
    throw SheetError(ctx + "expected a picture letter, got '" + s + "'");
  return s[0] - 'A';
}

std::vector<Size> parsePictures(const std::string& text, const std::string& ctx) {
  const std::string s = replaceAll(text, " and ", ", ");
  std::vector<Size> pictures;
  // The short form gives one size to several letters: "A, B and C, each 50x60" has become "A, B,
  // C, each 50x60" and yields three pictures of 50x60. The other form gives each letter its own
  // size, as in "A 10x20 and B 30x40".
  const auto each = s.find(", each ");
  if (each != std::string::npos) {
    const Size size = parseSize(trim(s.substr(each + 7)), ctx);
    int expected = 0;
    for (const std::string& letter : splitCells(s.substr(0, each), ',')) {
      if (letterIndex(letter, ctx) != expected++)
        throw SheetError(ctx + "pictures must be lettered A, B, C... in order");
      pictures.push_back(size);
    }
    return pictures;
  }
  int expected = 0;
  for (const std::string& cell : splitCells(s, ',')) {
    const auto space = cell.find(' ');
    if (space == std::string::npos) throw SheetError(ctx + "bad picture '" + cell + "'");
    if (letterIndex(cell.substr(0, space), ctx) != expected++)
      throw SheetError(ctx + "pictures must be lettered A, B, C... in order");
    pictures.push_back(parseSize(trim(cell.substr(space + 1)), ctx));
  }
  return pictures;
}

}  // namespace

Row parseRow(const std::string& box, const std::string& pictures, const std::string& frames,
             const std::string& ctx) {
  Row row;
  row.box = parseSize(box, ctx);
  row.pictures = parsePictures(pictures, ctx);
  static const std::regex token(R"(\s*([A-Z])\((\d{1,4}),(\d{1,4})\)(?: in (\d{1,4})x(\d{1,4}))?)");
  auto it = frames.cbegin();
  std::smatch m;
  while (it != frames.cend()) {
    // match_continuous makes the match start exactly at it; without it the search would skip over
    // unreadable text between frames.
    if (!std::regex_search(it, frames.cend(), m, token, std::regex_constants::match_continuous))
      throw SheetError(ctx + "cannot read frames at '" + std::string(it, frames.cend()) + "'");
    RowFrame f;
    f.picture = m[1].str()[0] - 'A';
    f.x = std::stoi(m[2]);
    f.y = std::stoi(m[3]);
    if (m[4].matched) f.box = Size{std::stoi(m[4]), std::stoi(m[5])};
    row.frames.push_back(f);
    it = m[0].second;
  }
  // next is the number of pictures seen so far. A B A C passes, but A C B fails at C, because C is
  // 2 while next is 1. The test after the loop also refuses a row with no frames, since
  // parsePictures returns at least one picture.
  int next = 0;
  for (const RowFrame& f : row.frames) {
    if (f.picture >= static_cast<int>(row.pictures.size()))
      throw SheetError(ctx + "a frame shows a picture that is not listed");
    if (f.picture > next) throw SheetError(ctx + "pictures are not lettered in order of first use");
    if (f.picture == next) ++next;
  }
  if (next != static_cast<int>(row.pictures.size()))
    throw SheetError(ctx + "a listed picture is shown by no frame");
  return row;
}

// "1-3,7" gives 1, 2, 3, 7. Repeated numbers are kept.
std::vector<int> parseNumberList(const std::string& s, const std::string& ctx) {
  std::vector<int> out;
  for (const std::string& part : splitCells(s, ',')) {
    const auto dash = part.find('-');
    if (dash == std::string::npos) {
      out.push_back(parseInt(part, ctx));
    } else {
      const int a = parseInt(trim(part.substr(0, dash)), ctx);
      const int b = parseInt(trim(part.substr(dash + 1)), ctx);
      if (b < a) throw SheetError(ctx + "bad range '" + part + "'");
      for (int n = a; n <= b; ++n) out.push_back(n);
    }
  }
  return out;
}

}  // namespace sheetgen
