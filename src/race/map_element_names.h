#pragma once
// `mapElementNames`: the fixed list of the 317 element names, in code order (an element code is
// the 1-based position of its name), and the random-variant table. Plain data, shared by the game
// and by the tools that make the tracks and their art.
#include <string>
#include <string_view>
#include <vector>

namespace game {

inline constexpr int kElementCodeCount = 317;
inline constexpr int kEmptyElementCode = 1;      // "null"
inline constexpr int kPowerUpElementCode = 204;  // "powerUp"
inline constexpr int kGoalElementCode = 205;     // "Goal"

// The name of an element code; empty outside 1 to 317.
std::string_view mapElementName(int code);
// The code of a name (1 to 317), 0 when it is not in the list.
int mapElementCode(std::string_view name);
// The highest number appended to a variant name, 0 for every other name ("1Av" -> 4).
int variantCount(std::string_view name);
// Every final name: each list name with each of its variant numbers, "null" and "powerUp"
// excepted, in code order (356 names).
std::vector<std::string> finalElementNames();

// The surface an element name gives the racer ("gele2" bounce, "is1" boost, "Slide1-3" boost2,
// "slow1" slow); the same for its variants and twins.
enum class ElementSurface { None, Bounce, Boost, Boost2, Slow };
ElementSurface elementSurface(std::string_view finalName);
// Decorations: bushes, vegetation, trees and the goal, twins included. They stand on the tile
// below them and are never walls or ground in mid-air.
bool isDecoration(std::string_view finalName);
// The name of the element a twin mirrors ("R1C1-1" -> "1C1-1"); the name itself for any other.
std::string_view unmirrored(std::string_view finalName);

}  // namespace game
