/*
 * Builds the ordered name list once, then answers lookups by code or name and sorts names into
 * surfaces and decorations. A name's position is its code, so the order of the pushes in the
 * builder is data: inserting or moving one shifts the codes after it and changes what existing
 * grids mean. List names may stand for several numbered variants, and a leading R marks a mirrored
 * twin. The classifying functions take final names, with the variant number already attached, and
 * compare text rather than code ranges.
 */
#include "race/map_element_names.h"

#include <array>

namespace game {

namespace {

// A run of names: `stem` + first ... `stem` + last, or the names as given.
void run(std::vector<std::string>& out, const std::string& stem, int first, int last) {
  // Both ends are included.
  for (int i = first; i <= last; ++i) out.push_back(stem + std::to_string(i));
}

void mirrorOf(std::vector<std::string>& out, int firstCode, int lastCode) {
  // Reads names already in the list, so the originals must be pushed before their twins. Twins
  // keep the originals' order, which gives a block a constant code distance.
  for (int c = firstCode; c <= lastCode; ++c) out.push_back("R" + out[static_cast<size_t>(c - 1)]);
}

std::vector<std::string> buildNames() {
  std::vector<std::string> n;
  n.reserve(kElementCodeCount);
  n.push_back("null");                                                        // 1
  n.push_back("1Av");                                                          // 2
  n.push_back("1B");
  // Codes 4 to 14. The comma operator runs left to right, so the names go in as written.
  run(n, "1C1-", 1, 4), run(n, "1C2-", 1, 3), run(n, "1D1-", 1, 2), run(n, "1D2-", 1, 2);
  run(n, "1E1-", 1, 2), run(n, "1E2-", 1, 2), run(n, "1F1-", 1, 4), run(n, "1F2-", 1, 3);
  run(n, "1G1-", 1, 3), run(n, "1G2-", 1, 3), run(n, "1H1-", 1, 3), run(n, "1H2-", 1, 2);  // ..36
  // The distance is 35 here: "1Av" is 2 and "R1Av" is 37.
  mirrorOf(n, 2, 36);                                                          // 37..71
  run(n, "2A1-", 1, 2), run(n, "2A2-", 1, 2);
  n.push_back("2B"), n.push_back("2C");                                        // ..77
  mirrorOf(n, 72, 77);                                                         // 78..83
  n.push_back("3A");
  run(n, "3B", 1, 2), run(n, "3C", 1, 2), run(n, "3D1-", 1, 2), run(n, "3D2-", 1, 2);
  run(n, "3E1-", 1, 2), run(n, "3E2-", 1, 2), run(n, "3F1-", 1, 2), run(n, "3F2-", 1, 2);
  run(n, "3G1-", 1, 3), run(n, "3G2-", 1, 3), run(n, "3H1-", 1, 3), run(n, "3H2-", 1, 3);
  run(n, "3I1-", 1, 4), run(n, "3I2-", 1, 4);                                  // ..120
  mirrorOf(n, 84, 120);                                                        // 121..157
  run(n, "busk", 1, 3), mirrorOf(n, 158, 160);                                 // 158..163
  run(n, "tre", 1, 4), mirrorOf(n, 164, 167);                                  // 164..171
  run(n, "veg", 1, 4), mirrorOf(n, 172, 175);                                  // 172..179
  for (int s = 1; s <= 4; ++s) run(n, "stone" + std::to_string(s) + "-1-", 1, 2);  // 180..187
  mirrorOf(n, 180, 187);                                                       // 188..195
  run(n, "Stup", 1, 4), mirrorOf(n, 196, 199);                                 // 196..203
  n.push_back("powerUp");                                                      // 204
  n.push_back("Goal");                                                         // 205
  // Codes 206 to 211. The twins below are written out because the two v2 names have none, which a
  // mirrored range would add.
  for (const char* s : {"stotte1", "stotte1-2", "stotte1v2", "stotte1v2-2", "stotte2", "stotte2-2"}) n.push_back(s);
  for (const char* s : {"Rstotte1", "Rstotte1-2", "Rstotte2", "Rstotte2-2"}) n.push_back(s);  // ..215
  run(n, "gele", 1, 3), run(n, "is", 1, 3), run(n, "slow", 1, 3);              // 216..224
  for (const char* s : {"0Av", "0A2v", "0Bv", "0Cv", "0Dv", "0Ev", "0Fv"}) n.push_back(s);  // 225..231
  mirrorOf(n, 225, 231);                                                       // 232..238
  // These two continue "veg1" to "veg4" but sit far from codes 172 to 175, so a test on one code
  // range would miss them.
  run(n, "veg", 5, 6), mirrorOf(n, 239, 240);                                  // 239..242
  run(n, "tree1-", 1, 2), run(n, "tree2-", 1, 2), n.push_back("tree3");        // 243..247
  mirrorOf(n, 243, 247);                                                       // 248..252
  for (int s = 1; s <= 4; ++s) run(n, "candyStone" + std::to_string(s) + "-", 1, 2);  // 253..260
  mirrorOf(n, 253, 260);                                                       // 261..268
  n.push_back("stottev");                                                      // 269
  for (int s = 1; s <= 3; ++s) run(n, "0stotte" + std::to_string(s) + "-", 1, 3);  // 270..278
  mirrorOf(n, 270, 278);                                                       // 279..287
  // Here the R names come before their originals, so they are spelled out: mirrorOf can only copy
  // names already present.
  run(n, "RSlide1-", 1, 4), run(n, "RSlide2-", 1, 3);                          // 288..294
  run(n, "Jump", 1, 2);                                                        // 295..296
  for (const char* s : {"Br_0-0", "Br_0-1", "Br_1-1", "Br_1-2", "Br_2-1", "Br_2-2", "Br_3-1"}) n.push_back(s);
  mirrorOf(n, 297, 303);                                                       // 304..310
  run(n, "Slide1-", 1, 4), run(n, "Slide2-", 1, 3);                            // 311..317
  return n;
}

const std::vector<std::string>& names() {
  // The table is not changed after it is built, so views into it handed out by mapElementName stay
  // valid.
  static const std::vector<std::string> table = buildNames();
  return table;
}

struct Variant {
  const char* name;
  int count;
};
// Twins have their own entries because the lookup compares whole names. Counts must stay below 10,
// since withoutVariant strips a single character. "0A2v" is not listed and so is used as it
// stands.
constexpr std::array<Variant, 15> kVariants{{{"1Av", 4},  {"R1Av", 4}, {"0Av", 4},  {"R0Av", 4}, {"0Cv", 4},
                                             {"R0Cv", 4}, {"0Bv", 6},  {"R0Bv", 6}, {"0Dv", 3},  {"R0Dv", 3},
                                             {"0Ev", 3},  {"R0Ev", 3}, {"0Fv", 2},  {"R0Fv", 2}, {"stottev", 4}}};

}  // namespace

std::string_view mapElementName(int code) {
  if (code < 1 || code > kElementCodeCount) return {};
  return names()[static_cast<size_t>(code - 1)];
}

int mapElementCode(std::string_view name) {
  const auto& n = names();
  // A plain search from the start; index 0 is code 1, which leaves 0 free to mean not found.
  for (size_t i = 0; i < n.size(); ++i)
    if (n[i] == name) return static_cast<int>(i) + 1;
  return 0;
}

int variantCount(std::string_view name) {
  for (const Variant& v : kVariants)
    if (name == v.name) return v.count;
  return 0;
}

std::vector<std::string> finalElementNames() {
  std::vector<std::string> out;
  for (const std::string& n : names()) {
    if (n == "null" || n == "powerUp") continue;
    // A variant name is replaced by its numbered names: "0Fv" gives "0Fv1" and "0Fv2". Of 317
    // names, 2 are skipped and 15 expand to 56, so 300 + 56 = 356 come out.
    if (int count = variantCount(n)) {
      run(out, n, 1, count);
    } else {
      out.push_back(n);
    }
  }
  return out;
}

namespace {

bool inRun(std::string_view name, std::string_view stem, int first, int last) {
  // The rest after the stem must equal a number exactly. "tree1-1" starts with "tre" but leaves
  // "e1-1", so it is not taken for one of "tre1" to "tre4".
  if (name.substr(0, stem.size()) != stem) return false;
  std::string_view rest = name.substr(stem.size());
  for (int i = first; i <= last; ++i)
    if (rest == std::to_string(i)) return true;
  return false;
}

// The list name a variant was made from ("1Av3" -> "1Av"), or the name itself.
std::string_view withoutVariant(std::string_view name) {
  if (name.size() > 1 && variantCount(name.substr(0, name.size() - 1)) > 0) return name.substr(0, name.size() - 1);
  return name;
}

}  // namespace

std::string_view unmirrored(std::string_view name) {
  // An R alone proves nothing, so the remainder must be a known name once its variant number is
  // off. "R1Av3" leaves "1Av3", which is checked as "1Av"; the answer keeps the number.
  if (name.size() > 1 && name.front() == 'R' && mapElementCode(withoutVariant(name.substr(1))) != 0)
    return name.substr(1);
  return name;
}

ElementSurface elementSurface(std::string_view finalName) {
  std::string_view n = finalName;
  if (inRun(n, "gele", 1, 3) || n == "Jump1") return ElementSurface::Bounce;
  if (inRun(n, "is", 1, 3)) return ElementSurface::Boost;
  if (inRun(n, "slow", 1, 3)) return ElementSurface::Slow;
  // Both directions are named because this function does not strip the R. The "Slide2-" names and
  // "Jump2" match nothing and get None.
  if (inRun(n, "Slide1-", 1, 4) || inRun(n, "RSlide1-", 1, 4)) return ElementSurface::Boost2;
  return ElementSurface::None;
}

bool isDecoration(std::string_view finalName) {
  // Twins are reduced first, so "Rveg5" is tested as "veg5" and needs no entry of its own.
  std::string_view n = unmirrored(finalName);
  return inRun(n, "busk", 1, 3) || inRun(n, "veg", 1, 6) || inRun(n, "tre", 1, 4) || n == "tree1-1" ||
         n == "tree1-2" || n == "tree2-1" || n == "tree2-2" || n == "tree3" || n == "Goal";
}

}  // namespace game
