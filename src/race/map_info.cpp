/*
 * Builds the track catalogue once, as a list of groups, and answers every query by walking it in
 * order. A group's position in that list is also the index into the two name arrays below, so all
 * three must keep the same order. Lookups by map id go through find, while those by icon key or
 * version walk the groups themselves. Single-value lookups print a line and fall back to a
 * default; the list queries and isMapCommingSoon stay silent.
 */
#include "race/map_info.h"

#include "data/console.h"

namespace game {

namespace {

// Indexed by group, with the special group sharing the forest one's image. A new group needs an
// entry here and in kElementThemes: a slot left out is a null pointer, from which no std::string
// may be built.
const char* const kPostLobbyImages[MapInfo::kGroupCount] = {"postLobby",  "postLobby",  "postLobby2",
                                                            "postLobby3", "postLobby4", "postLobby5"};
const char* const kElementThemes[MapInfo::kGroupCount] = {"forest", "forest", "candy", "beach", "fall", "snow"};

}  // namespace

MapInfo::MapInfo(Console console) : console_(std::move(console)) {
  if (!console_) console_ = [](const std::string& line) { consoleLine(line); };
  // Each entry is name, icon key, map id, lowest version. Ids do not follow list order: 13 to 19
  // stand before 7 to 12, so an id must not be used as a position.
  mapList_ = {
      {{"Random", "Random", 0, 25}, {"Tutorial", "Random", 38, 999}},
      {{"Sunset Valley", "SunsetValley", 1, 24},
       {"Green Hills", "GreenHills", 2, 24},
       {"Cliff Climber", "CliffClimber", 3, 24},
       {"Cloud Road", "CloudRoad", 4, 24},
       {"Broken Bridge", "BrokenBridge", 5, 24},
       {"Mountain View", "MountainView", 6, 24},
       {"Bridgetown", "Bridgetown", 13, 24},
       {"Forest Jump", "ForestJump", 14, 24},
       {"High Peak", "HighPeak", 15, 24},
       {"Twig Peaks", "TwigPeaks", 16, 24},
       {"Jumping Bluffs", "JumpingBluffs", 17, 24},
       {"Hidden Caves", "HiddenCaves", 18, 24},
       {"Bridge Pass", "BridgePass", 19, 24}},
      {{"Sugar Slope", "SugarSlope", 7, 24},
       {"Jelly Cave", "JellyCave", 8, 24},
       {"Candy Shop", "CandyShop", 9, 24},
       {"Chocolate Tops", "ChocolateTops", 10, 24},
       {"Frosting Fields", "FrostingFields", 11, 25},
       {"Lollipop Road", "LollipopRoad", 12, 24}},
      {{"Sand Castle", "SandCastle", 20, 25},
       {"Treacherous Pits", "TreacherousPits", 21, 25},
       {"Sand Storm", "SandStorm", 22, 25},
       {"Beach Part-A", "BeachPartA", 23, 26},
       {"Buried Treasure", "BuriedTreasure", 24, 27},
       {"Sliding Beaches", "SlidingBeaches", 25, 28}},
      {{"Cloud Mountain", "CloudMountain", 26, 29},
       {"Autumn Trails", "AutumnTrails", 27, 29},
       {"Critter Fall", "CritterFall", 28, 29},
       {"Leafy Path", "LeafyPath", 29, 30},
       {"Windy Peak", "WindyPeak", 30, 31},
       {"Leaf Storm", "LeafStorm", 31, 31}},
      {{"Snowset Valley", "SnowsetValley", 32, 31},
       {"White Hills", "WhiteHills", 33, 31},
       {"Glacier Climb", "GlacierClimb", 34, 31},
       {"Powder Bridge", "PowderBridge", 35, 31},
       {"Slush Cave", "SlushCave", 36, 31},
       {"Avalanche Medley", "AvalancheMedley", 37, 31}},
  };
}

// `group` is written only on a hit and may be null. The pointer leads into mapList_, so it lives
// no longer than this object.
const MapEntry* MapInfo::find(int mapId, int* group) const {
  for (size_t g = 0; g < mapList_.size(); ++g)
    for (const MapEntry& e : mapList_[g])
      if (e.mapId == mapId) {
        if (group) *group = static_cast<int>(g);
        return &e;
      }
  return nullptr;
}

std::string MapInfo::getMapName(int mapId) const {
  if (const MapEntry* e = find(mapId, nullptr)) return e->name;
  console_("unkown map");
  return "Sunset Valley";
}

std::string MapInfo::getMapIcon(int mapId) const {
  if (const MapEntry* e = find(mapId, nullptr)) return e->iconKey;
  console_("unkown map");
  return "SunsetValley";
}

// The first match wins: Random and Tutorial share the key "Random", which therefore answers 0 and
// not 38.
int MapInfo::getMapId(std::string_view iconKey) const {
  for (const auto& group : mapList_)
    for (const MapEntry& e : group)
      if (e.iconKey == iconKey) return e.mapId;
  console_("unkown id");
  return 1;
}

std::string MapInfo::getPostLobbyImage(int mapId) const {
  int group = 0;
  if (find(mapId, &group)) return kPostLobbyImages[group];
  console_("cant find postlobby image");
  return "postLobby";
}

// Map 22 is in the group at index 3, so its theme is "beach".
std::string MapInfo::getMapElementTheme(int mapId) const {
  int group = 0;
  if (find(mapId, &group)) return kElementThemes[group];
  console_("cant find map element theme");
  return "forest";
}

std::vector<std::string> MapInfo::getAllMapImageNames(int protocolLevel) const {
  std::vector<std::string> keys;
  // The bound is inclusive: level 24 leaves out "FrostingFields", level 25 brings it in.
  for (const auto& group : mapList_)
    for (const MapEntry& e : group)
      if (e.minServerVersion <= protocolLevel) keys.push_back(e.iconKey);
  return keys;
}

std::vector<std::string> MapInfo::getAllMapImageNamesForPracticeMode() const {
  std::vector<std::string> keys;
  for (const auto& group : mapList_)
    for (const MapEntry& e : group)
      if (e.iconKey != "BridgePass" && e.iconKey != "Random") keys.push_back(e.iconKey);
  return keys;
}

// For "SandStorm", which needs 25, level 24 gives true and level 25 gives false. An unknown key
// also gives false.
bool MapInfo::isMapCommingSoon(int protocolLevel, std::string_view iconKey) const {
  for (const auto& group : mapList_)
    for (const MapEntry& e : group)
      if (e.iconKey == iconKey && e.minServerVersion > protocolLevel) return true;
  return false;
}

}  // namespace game
