/*
 * Builds the scenery of chosen maps into layer groups and checks the images found there. `Rig`
 * empties the three back layers, hands the map id and the grid size to the backgrounds object and
 * lets it fill them, so `setVariables` comes before `generateBackgrounds`. The tests then read the
 * children by index, which makes the order of insertion part of what is checked.
 */
#include <gtest/gtest.h>

#include "race/map_backgrounds.h"
#include "race/map_info.h"
#include "track_fixture.h"

using namespace game;

namespace {

struct Rig : twtest::TrackFixture {
  Rig() { build(); }
  void draw(int mapId, int columns, int rows) {
    // Each drawing adds to the same groups, so without this the child counts would include the
    // images of earlier maps. The game and near layers are not emptied.
    for (auto* layer : {&cloud, &mountain, &sky}) (*layer)->removeAll();
    backgrounds->setVariables(mapId, 80, 50, columns, rows);
    backgrounds->generateBackgrounds(*gameLayer, *nearLayer, *mountain, *cloud, *sky);
  }
  // A cast to a reference throws if the child is not an image, so a wrong type fails the test at
  // once.
  eng::Image& image(eng::Group& layer, size_t i) { return dynamic_cast<eng::Image&>(*layer.child(i)); }
};

}  // namespace

TEST(MapBackgrounds, BackImagesSitOnRowsCountedFromTheBottom) {
  Rig f;
  f.draw(1, 100, 20);
  ASSERT_EQ(f.mountain->numChildren(), 6u);
  eng::Image& first = f.image(*f.mountain, 0);
  EXPECT_EQ(first.path(), "images/map/background/forest/bkg_mountains.png");
  EXPECT_EQ(first.anchorX, 0);
  EXPECT_EQ(first.anchorY, 1);
  EXPECT_EQ(first.x, 0);
  EXPECT_EQ(first.y, 600);  // 50 x (20 - 8)
  f.draw(21, 100, 20);
  EXPECT_EQ(f.image(*f.mountain, 0).x, -45);
  EXPECT_EQ(f.image(*f.mountain, 0).y, 260);  // 50 x (20 - 15) + 10
  f.draw(7, 100, 40);                         // candy set E: eight images of two files at 818 x 320
  ASSERT_EQ(f.mountain->numChildren(), 8u);
  EXPECT_EQ(f.image(*f.mountain, 2).path(), "images/map/background/candy/bakgrunn1.png");
  EXPECT_EQ(f.image(*f.mountain, 3).y, 50 * (40 - 15.5));
  EXPECT_EQ(f.image(*f.mountain, 3).w, 818);
  f.draw(8, 100, 20);  // set F: the first image is the large one
  EXPECT_EQ(f.image(*f.mountain, 0).w, 1090);
  EXPECT_EQ(f.image(*f.mountain, 1).w, 1050);
  // `draw` never empties these two layers, so this one check covers all the drawings above.
  EXPECT_TRUE(f.gameLayer->numChildren() == 0 && f.nearLayer->numChildren() == 0);
}

TEST(MapBackgrounds, CloudsRunRightwardsByTheColumnCount) {
  Rig f;
  struct Case {
    int map, columns, clouds;
  };
  // The counts are whole divisions of the columns: by 10 on map 1, where 255 gives 25, and by 20
  // on map 20, where 59 gives 2.
  for (Case c : {Case{1, 9, 0}, Case{1, 10, 1}, Case{1, 255, 25}, Case{20, 19, 0}, Case{20, 59, 2}}) {
    f.draw(c.map, c.columns, 20);
    EXPECT_EQ(f.cloud->numChildren(), static_cast<size_t>(c.clouds)) << c.map << " " << c.columns;
  }
  f.draw(1, 200, 20);
  double previous = 0;
  std::vector<double> first;
  for (size_t i = 0; i < f.cloud->numChildren(); ++i) {
    eng::Image& cloud = f.image(*f.cloud, i);
    // Each cloud lies 20 to 180 to the right of the one before. The heights stay within 80 of 50 x
    // 5 = 250, so between 170 and 330.
    EXPECT_GE(cloud.x - previous, 20);
    EXPECT_LE(cloud.x - previous, 180);
    EXPECT_GE(cloud.y, 50 * (20 - 15) - 80);
    EXPECT_LE(cloud.y, 50 * (20 - 15) + 80);
    // `rfind` with position 0 tests for a prefix, since the end of the file name varies.
    EXPECT_EQ(cloud.path().rfind("images/map/background/forest/cloud", 0), 0u);
    previous = cloud.x;
    first.push_back(cloud.x);
  }
  f.draw(1, 200, 20);  // the cursor starts again from 0, and the draws differ
  std::vector<double> second;
  for (size_t i = 0; i < f.cloud->numChildren(); ++i) second.push_back(f.image(*f.cloud, i).x);
  EXPECT_LE(second[0], 180);
  EXPECT_NE(first, second);
  f.draw(9, 100, 20);
  EXPECT_EQ(f.image(*f.cloud, 0).path().rfind("images/map/background/candy/cloud", 0), 0u);
}

TEST(MapBackgrounds, SkyGoalStartAndLabel) {
  Rig f;
  f.draw(31, 14, 20);
  ASSERT_EQ(f.sky->numChildren(), 1u);
  eng::Image& sky = f.image(*f.sky, 0);
  EXPECT_EQ(sky.path(), "images/map/background/beach/bkg_sundown.png");
  EXPECT_EQ(sky.w, 480);
  EXPECT_EQ(sky.h, 360);
  EXPECT_EQ(sky.y, 360);
  EXPECT_EQ(f.backgrounds->getGoalX(), 35);
  EXPECT_EQ(f.backgrounds->getStartYPos(), 457);
  f.draw(35, 100, 20);
  EXPECT_EQ(f.image(*f.sky, 0).path(), "images/map/background/forest/bkg_sunup.png");
  f.draw(38, 100, 20);
  f.backgrounds->insertMapName(*f.gameLayer, 336);
  auto* label = dynamic_cast<eng::Text*>(f.gameLayer->child(0));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), "Tutorial");
  EXPECT_EQ(label->x, 426);
  EXPECT_EQ(label->y, 257 + 75);
  EXPECT_EQ(label->xScale, 0.5);
  EXPECT_EQ(label->size(), 80);
}
