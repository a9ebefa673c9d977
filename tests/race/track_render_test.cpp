// What a player sees at the start of a race: the track of a map built into the race layers and
// moved as the race camera moves them for the local racer at the first start point. The PNGs go
// to <build>/test-output/track_start_mapNN.png.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/display/display_object.h"
#include "support/scene_fixture.h"
#include "track_fixture.h"

TEST(TrackRender, TheStartOfSixMapsAsTheRaceCameraShowsIt) {
  for (int id : {1, 7, 20, 26, 32, 38}) {
    twtest::TrackFixture f;
    f.build();
    const double startY = f.init(id);
    f.track->setMapName(*f.gameLayer, 336);
    // Stand-ins for the four racers at their start points (the racer draws itself elsewhere).
    for (int i = 1; i <= 4; ++i) {
      auto r = f.h.stage().newRect(f.gameLayer.get(), 296 + 40 * i, startY, 30, 35);
      r->fill = eng::Color{0.9, 0.2, 0.2, 1};
    }
    const double dx = 150 - 336, dy = 204 - startY;
    f.gameLayer->x = f.front->x = dx;
    f.gameLayer->y = f.front->y = dy;
    f.nearLayer->x = 0.8 * dx, f.nearLayer->y = 0.8 * dy;
    f.mountain->x = 0.2 * dx, f.mountain->y = 0.2 * dy;
    f.cloud->x = 0.05 * dx, f.cloud->y = 0.05 * dy;
    char name[40];
    std::snprintf(name, sizeof name, "track_start_map%02d.png", id);
    std::filesystem::create_directories(TW_TEST_OUTPUT);
    EXPECT_TRUE(f.h.screenshot((std::filesystem::path(TW_TEST_OUTPUT) / name).string())) << id;
    twtest::expectNoMissingImages(f.h);
    // The ground under the first racer is on screen, 17 px below its start point.
    EXPECT_NEAR(startY + dy, 204, 1e-9);
  }
}
