// A racer on a real track of the map catalogue: it runs, stands on the elements and takes boxes
// through the track's own element lookup.
#include <gtest/gtest.h>

#include "race/map.h"
#include "race/racer_rig.h"

namespace {

using racertest::RacerRig;

TEST(RacerOnTrack, ARacerRunsTheFirstMapAndTakesItsBoxesThroughTheTrack) {
  RacerRig rig;
  rig.services.findElement = {};  // boxes are found through the app's element controller
  auto& stage = rig.engine().stage();
  auto game = stage.newGroup(&stage.root());
  auto front = stage.newGroup(), near = stage.newGroup(), mountain = stage.newGroup(), cloud = stage.newGroup(),
       sky = stage.newGroup();
  rig.app.powerUpPositions.clear();
  game::Map& map = game::mapOf(rig.app);
  const double startY = map.init(1, *game, *front, *near, *mountain, *cloud, *sky);
  ASSERT_FALSE(rig.app.powerUpPositions.empty());
  auto racer = rig.add(1, true, {1, 1, 1, 1}, 0, startY);
  std::vector<int> rolled;
  racer->setUpdatePowerUpImageFunction([&](int p) {
    rolled.push_back(p);
    racer->usedPowerUp();  // used at once, so the next box can be taken
  });
  const double x0 = racer->position().x;
  double maxY = racer->position().y;
  int groundFrames = 0;
  rig.startTick();
  for (int i = 0; i < 30 * 12; ++i) {
    rig.frames(1);
    if (racer->canJump()) {
      ++groundFrames;
      if (i % 20 == 0) {
        racer->jump();  // hop over what stands in the way
        racer->onGround = false;
      }
    }
    maxY = std::max(maxY, racer->position().y);
  }
  EXPECT_GT(racer->position().x - x0, 1000) << "it ran";
  EXPECT_GT(groundFrames, 30) << "it stood on the track";
  EXPECT_LT(maxY, map.rows() * game::Map::kTileHeight) << "it never fell through";
  const double firstBox = rig.app.powerUpPositions.front().x;
  ASSERT_GT(racer->position().x, firstBox + 40) << "it passed the first box";
  EXPECT_FALSE(rolled.empty()) << "and took it";
  racer->clean();
  map.clean();
}

}  // namespace
