#pragma once
// `mapInfo`: the catalogue of race tracks. For every map id its display name, icon key, the
// lowest server version that offers it, its theme group, the element-image theme of that group
// and the results-screen background. Constant data plus lookups; a failed lookup prints one
// console line and answers the default of the first playable map or of the first group.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace game {

struct MapEntry {
  std::string name;     // display name, shown exactly as written
  std::string iconKey;  // "images/map/" + key + ".png", pressed form key + "Pressed"
  int mapId = 0;        // 0 Random, 1 to 37 playable, 38 Tutorial
  int minServerVersion = 0;
};

class MapInfo {
 public:
  using Console = std::function<void(const std::string&)>;
  static constexpr int kGroupCount = 6;  // special, forest, candy, beach, fall, snow
  static constexpr int kTutorialMap = 38;

  explicit MapInfo(Console console = {});

  std::string getMapName(int mapId) const;
  std::string getMapIcon(int mapId) const;
  int getMapId(std::string_view iconKey) const;
  std::string getPostLobbyImage(int mapId) const;
  std::string getMapElementTheme(int mapId) const;
  std::vector<std::string> getAllMapImageNames(int protocolLevel) const;
  std::vector<std::string> getAllMapImageNamesForPracticeMode() const;
  bool isMapCommingSoon(int protocolLevel, std::string_view iconKey) const;

  // The groups in lookup order, each in entry order (group 1 is index 0).
  const std::vector<std::vector<MapEntry>>& mapList() const { return mapList_; }

 private:
  std::vector<std::vector<MapEntry>> mapList_;
  Console console_;
  // Group index (0-based) and entry of a map id; null when there is none.
  const MapEntry* find(int mapId, int* group) const;
};

}  // namespace game
