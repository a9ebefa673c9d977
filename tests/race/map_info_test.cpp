/*
 * Asks the map table by id, by icon key and by protocol level, and compares names, themes and
 * lists with fixed expectations. A lookup that finds nothing prints one line and answers a
 * default, so the tests read the collected console lines along with the results.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "race/map_info.h"

using game::MapInfo;

namespace {

struct Info {
  std::vector<std::string> console;
  // The callback holds the address of this object, so an `Info` must stay where it was built.
  // `console` is declared first because it has to exist before the table that prints to it, and it
  // is destroyed after it.
  MapInfo info{[this](const std::string& l) { console.push_back(l); }};
};

}  // namespace

TEST(MapInfo, LookupsByIdAnswerTheEntryAndItsGroup) {
  struct Case {
    int id;
    const char* name;
    const char* icon;
    const char* theme;
    const char* postLobby;
  };
  // Id 38 comes first on purpose: it shares the icon "Random" with id 0 but has its own name.
  for (Case c : {Case{38, "Tutorial", "Random", "forest", "postLobby"}, Case{0, "Random", "Random", "forest", "postLobby"},
                 Case{11, "Frosting Fields", "FrostingFields", "candy", "postLobby2"},
                 Case{19, "Bridge Pass", "BridgePass", "forest", "postLobby"},
                 Case{23, "Beach Part-A", "BeachPartA", "beach", "postLobby3"},
                 Case{31, "Leaf Storm", "LeafStorm", "fall", "postLobby4"},
                 Case{37, "Avalanche Medley", "AvalancheMedley", "snow", "postLobby5"}}) {
    Info f;
    EXPECT_EQ(f.info.getMapName(c.id), c.name) << c.id;
    EXPECT_EQ(f.info.getMapIcon(c.id), c.icon) << c.id;
    EXPECT_EQ(f.info.getMapElementTheme(c.id), c.theme) << c.id;
    EXPECT_EQ(f.info.getPostLobbyImage(c.id), c.postLobby) << c.id;
    EXPECT_TRUE(f.console.empty()) << c.id;
  }
}

TEST(MapInfo, MissesPrintTheirLineAndAnswerTheDefaults) {
  Info f;
  // Id 39 is one past the last entry. The defaults are those of map 1, the id that an unknown key
  // also gives.
  EXPECT_EQ(f.info.getMapName(39), "Sunset Valley");
  EXPECT_EQ(f.info.getMapIcon(39), "SunsetValley");
  EXPECT_EQ(f.info.getPostLobbyImage(39), "postLobby");
  EXPECT_EQ(f.info.getMapElementTheme(-1), "forest");
  EXPECT_EQ(f.info.getMapId("Nowhere"), 1);
  EXPECT_EQ(f.console, (std::vector<std::string>{"unkown map", "unkown map", "cant find postlobby image",
                                                 "cant find map element theme", "unkown id"}));
}

TEST(MapInfo, IconKeysTurnBackIntoIds) {
  Info f;
  EXPECT_EQ(f.info.getMapId("Random"), 0);  // the first entry with the key, never the tutorial
  EXPECT_EQ(f.info.getMapId("BridgePass"), 19);
  // Ids 0 and 38 are left out because they share one icon key, which can lead back to only one of
  // them.
  for (int id = 1; id <= 37; ++id) EXPECT_EQ(f.info.getMapId(f.info.getMapIcon(id)), id);
}

TEST(MapInfo, OfferedMapsFollowTheProtocolLevel) {
  Info f;
  // Level 33 offers 38 names and lower levels offer fewer. "Random" itself needs a level: it is
  // absent at 24 and comes first at 25.
  EXPECT_EQ(f.info.getAllMapImageNames(33).size(), 38u);
  EXPECT_EQ(f.info.getAllMapImageNames(30).size(), 30u);
  auto at24 = f.info.getAllMapImageNames(24);
  EXPECT_EQ(at24.size(), 18u);
  EXPECT_EQ(std::count(at24.begin(), at24.end(), "Random"), 0);
  auto at25 = f.info.getAllMapImageNames(25);
  ASSERT_EQ(at25.size(), 23u);
  EXPECT_EQ(at25.front(), "Random");
  EXPECT_EQ(std::vector<std::string>(at25.end() - 3, at25.end()),
            (std::vector<std::string>{"SandCastle", "TreacherousPits", "SandStorm"}));
  EXPECT_TRUE(f.info.getAllMapImageNames(1).empty());
}

TEST(MapInfo, PracticeListAndComingSoon) {
  Info f;
  auto practice = f.info.getAllMapImageNamesForPracticeMode();
  ASSERT_EQ(practice.size(), 36u);
  EXPECT_EQ(practice.front(), "SunsetValley");
  EXPECT_EQ(practice[12], "SugarSlope");  // two runs of six forest maps, then candy
  EXPECT_EQ(practice.back(), "AvalancheMedley");
  // These three keys are still to come at level 29, while "CritterFall" is already open.
  EXPECT_TRUE(f.info.isMapCommingSoon(29, "LeafyPath"));
  EXPECT_TRUE(f.info.isMapCommingSoon(29, "WindyPeak"));
  EXPECT_TRUE(f.info.isMapCommingSoon(29, "SlushCave"));
  EXPECT_FALSE(f.info.isMapCommingSoon(29, "CritterFall"));
  for (const auto& key : practice) EXPECT_FALSE(f.info.isMapCommingSoon(33, key)) << key;
  EXPECT_TRUE(f.info.isMapCommingSoon(33, "Random"));  // its tutorial entry needs 999
  // A key that no entry has is not reported as coming soon, even at level 0.
  EXPECT_FALSE(f.info.isMapCommingSoon(0, "NoSuchKey"));
}
