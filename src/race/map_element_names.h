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

}  // namespace game
