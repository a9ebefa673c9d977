#include <gtest/gtest.h>

#include <algorithm>

#include "race/map.h"
#include "track_fixture.h"

using namespace game;

namespace {

// A small grid: 16 columns, 3 rows; the last row is ground.
std::string gridJson(const std::string& row1, const std::string& row2 = "[1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1]") {
  return R"({"1": [)" + row1 + "," + row2 + R"(, [3,3,3,3,3,3,3,3,3,3,3,3,3,3,3,3]]})";
}

struct Rig : twtest::TrackFixture {
  explicit Rig(const std::string& json) {
    build(std::make_unique<Maps>(Maps::fromText(json, [this](const std::string& l) { console.push_back(l); })));
  }
};

}  // namespace

TEST(Map, CellListsGoToTheirLayersInOrder) {
  Rig f(gridJson("[[5,1,207],[158,159,160,161],[1,1,1],1,1,1,1,1,1,1,1,1,1,1,1,1]"));
  f.init(1);
  const auto& game = f.track->gameLayerElements();
  const auto& front = f.track->frontLayerElements();
  // Row 1: code 5 and 158, 159, 161 in the game layer; 207 and 160 in front; the 1s make nothing.
  ASSERT_EQ(front.size(), 2u);
  EXPECT_EQ(front[0]->code, 207);
  EXPECT_EQ(front[1]->code, 160);
  ASSERT_GE(game.size(), 4u);
  EXPECT_EQ(game[0]->code, 5);
  EXPECT_EQ(game[1]->code, 158);
  EXPECT_EQ(game[2]->code, 159);
  EXPECT_EQ(game[3]->code, 161);
  EXPECT_EQ(game.size(), 4u + 16u);  // and the 16 ground tiles of row 3
  EXPECT_EQ(game[0]->x, 80);
  EXPECT_EQ(game[0]->y, 50);
  EXPECT_EQ(front[0]->x, 80);
  EXPECT_EQ(front[1]->x, 160);
  // Drawn in the order made: the first element of each layer at the bottom of its elements.
  EXPECT_EQ(f.gameLayer->child(0), game[0]->image.get());
  EXPECT_EQ(f.front->child(0), front[0]->image.get());
  EXPECT_EQ(f.gameLayer->numChildren(), game.size());
  EXPECT_TRUE(f.console.empty());
}

TEST(Map, BoxesAreRecordedRowByRowInGridOrder) {
  // Row 1: a box at column 3 and one at position 3 of a list at column 2; row 2: a box at column 1.
  Rig f(gridJson("[1,[1,3,204],204,1,1,1,1,1,1,1,1,1,1,1,1,1]", "[204,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1]"));
  f.init(1);
  ASSERT_EQ(f.app.powerUpPositions.size(), 3u);
  EXPECT_EQ(f.app.powerUpPositions[0].x, 160);  // the list cell's box, in the front layer
  EXPECT_EQ(f.app.powerUpPositions[1].x, 240);
  EXPECT_EQ(f.app.powerUpPositions[2].x, 80);
  EXPECT_EQ(f.app.powerUpPositions[2].y, 100);
  ASSERT_EQ(f.track->frontLayerElements().size(), 1u);
  EXPECT_TRUE(f.track->frontLayerElements()[0]->powerUp());
}

TEST(Map, LengthGoalAndTheGoalEdge) {
  Rig f(gridJson("[1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1]"));
  f.init(1);
  EXPECT_EQ(f.track->getLength(), 80 * 16);
  EXPECT_EQ(f.track->goalX(), 80 * 2 + 35);
  EXPECT_FALSE(f.track->isInGoal(195));
  EXPECT_TRUE(f.track->isInGoal(196));
  EXPECT_FALSE(f.track->isInGoal(-1000));
}

TEST(Map, CleanRemovesTheGameLayerOnlyAndASecondRaceStartsEmpty) {
  Rig f(gridJson("[[5,1,207],1,1,1,1,1,1,1,1,1,1,1,1,1,1,1]"));
  f.init(1);
  eng::Physics& p = f.h.engine().physics();
  size_t bodies = p.bodyCount();
  EXPECT_EQ(bodies, 18u);
  auto first = f.track->gameLayerElements()[0];
  f.track->clean();
  EXPECT_TRUE(std::all_of(f.track->gameLayerElements().begin(), f.track->gameLayerElements().end(),
                          [](const auto& e) { return e == nullptr; }));
  EXPECT_TRUE(first->image->removed());
  EXPECT_FALSE(p.alive(first->body));
  EXPECT_EQ(p.bodyCount(), 1u);                  // the front element's
  EXPECT_EQ(f.front->numChildren(), 1u);         // still there until the scene discards its layers
  EXPECT_EQ(f.elements->find(first->id), nullptr);
  f.track->clean();                              // twice does nothing more
  f.init(1);
  EXPECT_EQ(f.track->gameLayerElements().size(), 17u);
  EXPECT_EQ(f.track->frontLayerElements().size(), 1u);
}

TEST(Map, DataOutsideTheRulesIsReadSafely) {
  // A short row, codes that are not codes, a list entry out of range; no grid for map 5.
  Rig f(R"({"1": [[1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1],
                  [0, 318, "x", 2.5, 1.0, null, [3, 999, 207], 3],
                  [3,3,3,3,3,3,3,3,3,3,3,3,3,3,3,3]],
            "40": [[3]], "zz": 1})");
  EXPECT_TRUE(f.maps->has(1));
  EXPECT_FALSE(f.maps->has(40));
  size_t afterLoad = f.console.size();
  EXPECT_EQ(afterLoad, 2u + 1 + 5 + 1);  // the two bad keys, the short row, five bad cells, the bad entry
  double startY = f.init(5);  // falls back to map 1's grid, with map 5's scenery
  EXPECT_EQ(startY, 257);
  EXPECT_EQ(f.console.size(), afterLoad + 1);
  EXPECT_EQ(f.console.back(), "maps: no grid for map 5; map 1's is used");
  EXPECT_EQ(f.track->columns(), 16);
  // Row 2 made: 1.0 read as code 1 (empty), the list's 3 and its 207 (still at position 3), the 3.
  std::vector<int> row2;
  for (const auto& e : f.track->gameLayerElements())
    if (e->y == 100) row2.push_back(e->code);
  EXPECT_EQ(row2, (std::vector<int>{3, 3}));
  ASSERT_EQ(f.track->frontLayerElements().size(), 1u);
  EXPECT_EQ(f.track->frontLayerElements()[0]->code, 207);
}

TEST(Map, NoGridAtAllGivesAnEmptyTrack) {
  Rig f("not json");
  EXPECT_EQ(f.init(3), 507);
  EXPECT_EQ(f.track->columns(), 0);
  EXPECT_TRUE(f.track->gameLayerElements().empty());
}

TEST(Map, EveryShippedMapBuildsWithItsStartYAndNoConsoleLine) {
  twtest::TrackFixture f;
  f.build();
  for (int id = 1; id <= 38; ++id) {
    double startY = f.init(id);
    EXPECT_EQ(startY, MapBackgrounds::layout(id).startY) << id;
    EXPECT_GT(f.track->gameLayerElements().size(), 100u) << id;
    EXPECT_EQ(f.track->goalX(), 80.0 * (f.track->columns() - 14) + 35) << id;
    f.track->clean();
    f.gameLayer->removeAll();
    f.front->removeAll();
    f.h.engine().physics().stop();
    f.h.engine().physics().start();
  }
  EXPECT_TRUE(f.console.empty()) << f.console.front();
  EXPECT_EQ(MapBackgrounds::layout(24).startY, 157);
  EXPECT_EQ(MapBackgrounds::layout(21).startY, 957);
}

// A map id no track has (a server's, say) gives map 1's track and scenery with one console line.
TEST(Map, AnUnknownMapIdGivesMap1WithOneConsoleLine) {
  for (const int id : {0, 39, -1, 1000000}) {
    SCOPED_TRACE(id);
    twtest::TrackFixture f;
    f.build();
    const double startY = f.init(id);
    EXPECT_EQ(startY, MapBackgrounds::layout(1).startY);
    EXPECT_EQ(f.track->mapId(), 1);
    ASSERT_EQ(f.console.size(), 1u);
    EXPECT_EQ(f.console[0], "map: no track has map id " + std::to_string(id) + "; map 1 is used");
    const size_t elements = f.track->gameLayerElements().size();
    f.track->clean();
    f.gameLayer->removeAll();
    f.front->removeAll();
    f.init(1);
    EXPECT_EQ(f.track->gameLayerElements().size(), elements);
  }
}
