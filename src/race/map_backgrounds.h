#pragma once
// `mapBackgrounds`: the scenery behind a track. A sky that does not move, a row of back images
// (mountains, or the candy backgrounds) and a scatter of clouds, each in its own race-scene layer;
// also each map's start y, the goal x and the map-name label. Holds one track at a time.
#include <string>
#include <vector>

namespace eng {
class Engine;
class Group;
}  // namespace eng

namespace game {

class MapInfo;

struct BackImage {
  std::string file;  // below images/map/background/
  double width = 0, height = 0;
  double x = 0, k = 0, d = 0;  // bottom-left corner at (x, 50 (rows - k) + d)
};

struct SceneryLayout {
  std::vector<BackImage> backImages;
  std::string sky;          // below images/map/background/
  std::string cloudFolder;  // "forest" or "candy"
  double cloudRow = 15;     // kc
  int columnsPerCloud = 10;
  double startY = 0;
};

class MapBackgrounds {
 public:
  MapBackgrounds(eng::Engine& engine, const MapInfo& mapInfo, std::string font);

  void setVariables(int mapId, double tileWidth, double tileHeight, int columns, int rows);
  void generateBackgrounds(eng::Group& gameLayer, eng::Group& nearLayer, eng::Group& mountainLayer,
                           eng::Group& cloudLayer, eng::Group& skyLayer);
  double getGoalX() const { return goalX_; }
  double getStartYPos() const { return startY_; }
  void insertMapName(eng::Group& layer, double x);

  // The layout of a map id 1 to 38 (map 1's for any other id).
  static const SceneryLayout& layout(int mapId);

 private:
  eng::Engine& engine_;
  const MapInfo& mapInfo_;
  std::string font_;
  int mapId_ = 1;
  double tileWidth_ = 80, tileHeight_ = 50;
  int columns_ = 0, rows_ = 0;
  double goalX_ = 0, startY_ = 0, cloudCursor_ = 0;
};

}  // namespace game
