#include "shapes.h"

#include <map>

#include "race/map_element_names.h"

namespace mapgen {

namespace {

// The classes. Offsets in px from the cell centre; a tile spans x -40..40, y -25..25.
const Polygon kFull{-40, -25, 40, -25, 40, 25, -40, 25};
const Polygon kLowerHalf{-40, 0, 40, 0, 40, 25, -40, 25};
const Polygon kStepLeftEdge{-40, -13, -28, -25, 40, -25, 40, 25, -40, 25};   // top-left corner cut
const Polygon kStepRightEdge{-40, -25, 28, -25, 40, -13, 40, 25, -40, 25};   // top-right corner cut
const Polygon kRoundTop{-40, -15, -30, -25, 30, -25, 40, -15, 40, 25, -40, 25};
const Polygon kPlatformLeft{-40, -25, 40, -25, 40, 0, -30, 0};     // floating platform, top half
const Polygon kPlatformMiddle{-40, -25, 40, -25, 40, 0, -40, 0};
const Polygon kPlatformRight{-40, -25, 40, -25, 30, 0, -40, 0};
const Polygon kSlabLeft{-40, -25, 40, -25, 40, -10, -32, -10};      // half platform, thin
const Polygon kSlabMiddle{-40, -25, 40, -25, 40, -10, -40, -10};
const Polygon kSlabRight{-40, -25, 40, -25, 32, -10, -40, -10};
const Polygon kPlank{-40, -25, 40, -25, 40, -13, -40, -13};         // bridge plank
const Polygon kCeilingLeft{-40, -25, 40, -25, 40, 25, -28, 25, -40, 13};   // bottom-left corner cut
const Polygon kCeilingRight{-40, -25, 40, -25, 40, 13, 28, 25, -40, 25};   // bottom-right corner cut
const Polygon kHangingLump{-40, -25, 40, -25, 40, -5, 20, 10, -20, 10, -40, -5};
const Polygon kHangingHalf{-40, -25, 40, -25, 40, 0, -40, 0};
const Polygon kStalactite{-40, -25, 40, -25, 10, 15, -10, 15};
const Polygon kPillar{-15, -25, 15, -25, 15, 25, -15, 25};
const Polygon kWidePillar{-20, -25, 20, -25, 20, 25, -20, 25};
const Polygon kPost{-10, -25, 10, -25, 10, 25, -10, 25};
const Polygon kSmallBlock{-20, -15, 20, -15, 20, 25, -20, 25};
const Polygon kLeftHalfColumn{-40, -25, 0, -25, 0, 25, -40, 25};
const Polygon kRightHalfColumn{0, -25, 40, -25, 40, 25, 0, 25};
const Polygon kKicker{-40, 25, 40, 25, 40, 5};                      // a small ramp
const Polygon kSteepRise{-40, 25, 40, 25, 40, -25};                 // one row a tile
// Falling two tiles a row (a slide): the upper and the lower half of each row.
const Polygon kSlideUpper{-40, -25, 40, 0, 40, 25, -40, 25};
const Polygon kSlideLower{-40, 0, 40, 25, -40, 25};
// Buried inside the tile below (or, for the big trees, two tiles below).
const Polygon kBuried{-20, 40, 20, 40, 20, 60, -20, 60};
const Polygon kBuriedDeep{-20, 90, 20, 90, 20, 110, -20, 110};

// A rise of one row over n tiles, piece k (1-based): the top runs from 25 - 50 (k-1)/n at the left
// to 25 - 50 k/n at the right.
Polygon rise(int n, int k) {
  const double left = 25 - 50.0 * (k - 1) / n, right = 25 - 50.0 * k / n;
  if (k == 1) return {-40, 25, 40, 25, 40, right};
  return {-40, 25, 40, 25, 40, right, -40, left};
}

// The four pieces of the ground slope, exactly as the track's first slope is defined.
Polygon groundSlope(int k) {
  switch (k) {
    case 1: return {40, 25, -39, 25, 40, 12};
    case 2: return {40, 25, -40, 25, -40, 12, 40, 0};
    case 3: return {40, 25, -40, 25, -40, 0, 40, -12};
    default: return {40, 25, -40, 25, -40, -12, 40, -25};
  }
}

Polygon mirror(const Polygon& p) {
  Polygon m;
  // Mirrored left to right, in reverse order, so the winding stays the same.
  for (size_t i = p.size(); i >= 2; i -= 2) {
    m.push_back(p[i - 2] == 0 ? 0 : -p[i - 2]);
    m.push_back(p[i - 1]);
  }
  return m;
}

bool startsWith(const std::string& s, const std::string& p) { return s.rfind(p, 0) == 0; }

// The last number of a name ("1C1-3" -> 3, "busk2" -> 2).
int lastNumber(const std::string& s) {
  size_t i = s.size();
  while (i > 0 && std::isdigit(static_cast<unsigned char>(s[i - 1]))) --i;
  return i < s.size() ? std::stoi(s.substr(i)) : 0;
}

// The base name a variant comes from ("1Av3" -> "1Av"), or the name itself.
std::string listName(const std::string& finalName) {
  for (size_t cut = 1; cut <= 1 && finalName.size() > 1; ++cut) {
    std::string base = finalName.substr(0, finalName.size() - 1);
    if (game::variantCount(base) > 0) return base;
  }
  return finalName;
}

// The class of a name that is not a twin (variant numbers already taken off).
std::vector<Polygon> baseShape(const std::string& n) {
  if (n == "1Av" || n == "1B" || startsWith(n, "1C2-") || startsWith(n, "1D2-") || startsWith(n, "3C") ||
      n == "3A" || startsWith(n, "3B") || startsWith(n, "3D2-") || startsWith(n, "3G2-") ||
      startsWith(n, "3I2-") || n == "2B" || (startsWith(n, "0") && !startsWith(n, "0stotte")) ||
      startsWith(n, "gele") || startsWith(n, "is") || startsWith(n, "slow") || n == "Jump1" ||
      startsWith(n, "Slide2-") || n == "Stup1" || n == "Stup2" || n == "stone1-1-2" || n == "stone2-1-2" ||
      n == "stone3-1-2" || n == "stone4-1-2" || (startsWith(n, "candyStone") && lastNumber(n) == 2))
    return {kFull};
  if (startsWith(n, "1C1-")) return {groundSlope(lastNumber(n))};
  if (startsWith(n, "1D1-") || startsWith(n, "3D1-")) return {rise(2, lastNumber(n))};
  if (startsWith(n, "1H1-") || startsWith(n, "3G1-")) return {rise(3, lastNumber(n))};
  if (startsWith(n, "3I1-")) return {rise(4, lastNumber(n))};
  if (startsWith(n, "1H2-")) return {kSteepRise};
  if (n == "1E1-1" || n == "3E1-1") return {kStepLeftEdge};
  if (n == "1E1-2" || n == "3E1-2") return {kStepRightEdge};
  if (startsWith(n, "1E2-") || startsWith(n, "3E2-") || startsWith(n, "2A1-")) return {kLowerHalf};
  if (startsWith(n, "1F1-")) {
    int k = lastNumber(n);
    return {k == 1 ? kPlatformLeft : k == 4 ? kPlatformRight : kPlatformMiddle};
  }
  if (startsWith(n, "3F1-")) return {lastNumber(n) == 1 ? kPlatformLeft : kPlatformRight};
  if (startsWith(n, "1F2-")) {
    int k = lastNumber(n);
    return {k == 1 ? kSlabLeft : k == 3 ? kSlabRight : kSlabMiddle};
  }
  if (startsWith(n, "3F2-")) return {lastNumber(n) == 1 ? kSlabLeft : kSlabRight};
  if (startsWith(n, "1G1-") || startsWith(n, "3H1-")) {
    int k = lastNumber(n);
    return {k == 1 ? kCeilingLeft : k == 3 ? kCeilingRight : kFull};
  }
  if (startsWith(n, "1G2-") || startsWith(n, "3H2-")) {
    int k = lastNumber(n);
    return {k == 1 ? kHangingLump : k == 2 ? kHangingHalf : kStalactite};
  }
  if (startsWith(n, "2A2-") || startsWith(n, "0stotte") || n == "stotte1" || n == "stotte1-2" || n == "stotte2" ||
      n == "stotte2-2" || startsWith(n, "stottev"))
    return {kPillar};
  if (startsWith(n, "stotte1v2")) return {kWidePillar};
  if (n == "2C") return {kSmallBlock};
  if (n == "Stup3") return {kLeftHalfColumn};
  if (n == "Stup4") return {kRightHalfColumn};
  if (startsWith(n, "stone") || startsWith(n, "candyStone")) return {kRoundTop};
  if (startsWith(n, "Br_3")) return {kPost};
  if (startsWith(n, "Br_")) return {kPlank};
  if (n == "Jump2") return {kKicker};
  if (startsWith(n, "Slide1-")) return {lastNumber(n) % 2 == 1 ? kSlideUpper : kSlideLower};
  if (startsWith(n, "tre") && !startsWith(n, "tree")) return {kBuriedDeep};
  if (game::isDecoration(n)) return {kBuried};
  return {};
}

}  // namespace

std::vector<Polygon> shapeOf(const std::string& finalName) {
  const std::string n = listName(finalName);
  if (game::unmirrored(finalName) != finalName) {
    // A twin: the mirror of the element named by the rest (with the same variant number).
    std::vector<Polygon> out;
    for (const Polygon& p : shapeOf(finalName.substr(1))) out.push_back(mirror(p));
    return out;
  }
  return baseShape(n);
}

nlohmann::ordered_json shapeTable() {
  nlohmann::ordered_json table = nlohmann::ordered_json::object();
  for (const std::string& name : game::finalElementNames()) {
    nlohmann::ordered_json fixtures = nlohmann::ordered_json::array();
    for (const Polygon& p : shapeOf(name)) {
      nlohmann::ordered_json f;
      f["pe_fixture_id"] = "";
      f["density"] = 2;
      f["friction"] = 0.2;
      f["bounce"] = 0;
      f["filter"] = {{"categoryBits", 2}, {"maskBits", 21}};
      nlohmann::ordered_json shape = nlohmann::ordered_json::array();
      for (double v : p) {
        if (v == static_cast<int>(v)) shape.push_back(static_cast<int>(v));
        else shape.push_back(v);
      }
      f["shape"] = shape;
      fixtures.push_back(f);
    }
    table[name] = fixtures;
  }
  return table;
}

}  // namespace mapgen
