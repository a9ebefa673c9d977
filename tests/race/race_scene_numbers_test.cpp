// The race scene's numbers that the player sees, each at its boundaries: the camera's anchor and
// every layer's parallax, the HUD's places and sizes, the mini-map's formula, the kill feed's
// geometry and times, the in-view window's two ends, and the place counted during the race
// (ties included). Racers are put where a case wants them just before a frame, so the frame's
// timers and steps see exactly those positions.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "engine/core/runtime.h"
#include "race/map.h"
#include "race/race_fixture.h"

namespace {

using racetest::RaceFixture;

constexpr double kFrame = eng::Runtime::kFrameMs;

// A practice race on map 7, started ("Go" at 4 s).
struct StartedRace : RaceFixture {
  StartedRace() {
    practice(7);
    race = enter();
    entered = h.now();
    EXPECT_NE(race, nullptr);
    runFor(4100);
    EXPECT_TRUE(race && race->state().started);
  }
  game::Player& racer(int i) { return *race->racers().at(i); }
  // Puts racer i at (x, y) at rest.
  void put(int i, double x, double y = 150) {
    auto& physics = h.engine().physics();
    physics.setPositionPx(racer(i).body(), {x, y});
    physics.setVelocityPxPerS(racer(i).body(), {0, 0});
  }
  // Frames with every racer held at the given x (0: left where it is) before each of them.
  void holdFor(int frames, const std::vector<double>& xs) {
    for (int n = 0; n < frames; ++n) {
      for (size_t i = 0; i < xs.size(); ++i)
        if (xs[i] > 0) put(static_cast<int>(i) + 1, xs[i]);
      h.frames(1);
    }
  }
  eng::DisplayObject& layer(const char* name) { return *h.find(name); }
  game::GamePlay* race = nullptr;
  double entered = 0;
};

// The start power-up: 1 to 10, with 2 made 1 and 8 made 6. Over 100 draws every other value
// comes (each with a chance of at least a tenth) and nothing outside them.
TEST(RaceSceneNumbers, StartPowerUpsAreOneToTenButNeverTwoOrEight) {
  std::map<int, int> seen;
  for (uint64_t seed = 1; seed <= 25; ++seed) {
    RaceFixture f(seed);
    f.practice(7);
    auto* race = f.enter();
    ASSERT_NE(race, nullptr);
    for (int i = 1; i <= 4; ++i) {
      const int held = race->racers().at(i)->heldPowerUp();
      ++seen[held > 50 ? held - 50 : held];  // a blade or a magnet is held as its wind-up
    }
  }
  std::vector<int> values;
  for (const auto& [value, count] : seen) values.push_back(value);
  EXPECT_EQ(values, (std::vector<int>{1, 3, 4, 5, 6, 7, 9, 10}));
  EXPECT_GT(seen[1], seen[3]) << "blade twice as often";
  EXPECT_GT(seen[6], seen[5]) << "armor twice as often";
}

TEST(RaceSceneNumbers, TheCameraPutsThePlayerAt150By204AndEachLayerFollowsByItsFactor) {
  StartedRace f;
  ASSERT_NE(f.race, nullptr);
  struct Case {
    double x, y;
  };
  for (Case c : {Case{400, 150}, Case{1000, 100}, Case{2500, 260}, Case{3210, 40}}) {
    f.put(1, c.x, c.y);
    f.h.frames(1);  // the camera step runs before the world moves the racer
    SCOPED_TRACE(testing::Message() << "player at " << c.x << ", " << c.y);
    for (const char* name : {"gameLayer", "frontLayer"}) {
      EXPECT_NEAR(f.layer(name).x, 150 - c.x, 0.01) << name;
      EXPECT_NEAR(f.layer(name).y, 204 - c.y, 0.01) << name;
    }
    EXPECT_NEAR(f.layer("nearLayer").x, -0.8 * c.x, 0.01);
    EXPECT_NEAR(f.layer("nearLayer").y, -0.8 * c.y, 0.01);
    EXPECT_NEAR(f.layer("mountainLayer").x, -0.2 * c.x, 0.01);
    EXPECT_NEAR(f.layer("mountainLayer").y, -0.2 * c.y, 0.01);
    EXPECT_NEAR(f.layer("cloudLayer").x, -0.05 * c.x, 0.01);
    EXPECT_NEAR(f.layer("cloudLayer").y, -0.05 * c.y, 0.01);
    EXPECT_EQ(f.layer("skyLayer").x, 0);
    EXPECT_EQ(f.layer("skyLayer").y, 0);
  }
}

TEST(RaceSceneNumbers, TheHudsElementsStandWhereAndAsLargeAsTheyAre) {
  StartedRace f;
  ASSERT_NE(f.race, nullptr);
  struct Case {
    const char* name;
    double x, y, w, h;
  };
  const Case cases[] = {
      {"selfArrow", 150, 160, 15, 15},  // 44 px above the player's screen place (150, 204)
      {"ninjaArrow", 150, 160, 15, 15},   {"homeButton", 8, 8, 35, 35},    {"jumpArea", 405, 245, 150, 150},
      {"jumpImage", 448, 288, 64, 64},    {"powerUpArea", 75, 245, 150, 150}, {"powerUpImage", 32, 288, 64, 64},
      {"networkAlert", 125, 20, 25, 25},  {"powerUpIcon", 28, 290, 60, 60},
  };
  for (const Case& c : cases) {
    auto* o = f.h.find(c.name);
    ASSERT_NE(o, nullptr) << c.name;
    EXPECT_EQ(o->x, c.x) << c.name;
    EXPECT_EQ(o->y, c.y) << c.name;
    EXPECT_EQ(o->width(), c.w) << c.name;
    EXPECT_EQ(o->height(), c.h) << c.name;
  }
  auto* home = f.h.find("homeButton");
  EXPECT_EQ(home->anchorX, 0) << "the home button is placed by its top-left corner";
  EXPECT_EQ(home->anchorY, 0);
  auto* place = f.h.findAs<eng::Text>("placeLabel");
  ASSERT_NE(place, nullptr);
  EXPECT_EQ(place->x, 240);
  EXPECT_EQ(place->y, 20);
  EXPECT_EQ(place->size(), 80);
  EXPECT_EQ(place->xScale, 0.5);
  EXPECT_EQ(place->yScale, 0.5);
}

TEST(RaceSceneNumbers, AMiniMapHeadStandsAtXOverLengthLessTenTimes340Plus80OnLine322) {
  StartedRace f;
  ASSERT_NE(f.race, nullptr);
  const double span = game::mapOf(f.ctx()).getLength() - 10;
  ASSERT_GT(span, 2000);
  struct Case {
    double x, headX;
  };
  // Racer 2 (a bot) at the track's start, a quarter, a half and the end of the span.
  for (Case c : {Case{span / 4, 165}, Case{span / 2, 250}, Case{span * 3 / 4, 335}}) {
    f.holdFor(4, {1000, c.x});  // at least one race tick
    auto head = f.racer(2).getPlayerHead();
    ASSERT_TRUE(head);
    EXPECT_NEAR(head->x, c.headX, 0.005) << "racer at " << c.x;
    EXPECT_EQ(head->y, 322);
  }
  // The player's own head, at x 1000.
  EXPECT_NEAR(f.racer(1).getPlayerHead()->x, 1000 / span * 340 + 80, 0.05);
}

TEST(RaceSceneNumbers, MiniMapHeadsStartFromTheirStartPlacesAt80Plus) {
  RaceFixture f;
  f.practice(7);
  auto* race = f.enter();
  ASSERT_NE(race, nullptr);
  const double span = game::mapOf(f.ctx()).getLength() - 10;
  for (int i = 1; i <= 4; ++i) {
    auto* r = race->racers().at(i);
    const double progress = r->position().x / span;
    EXPECT_NEAR(r->getPlayerHead()->x - 80, progress * 340, 0.05) << i;
    EXPECT_GT(r->getPlayerHead()->x, 80);
    EXPECT_EQ(r->getPlayerHead()->y, 322);
  }
}

TEST(RaceSceneNumbers, TheInViewWindowRunsFrom400BehindTo580AheadBothEndsIncluded) {
  StartedRace f;
  ASSERT_NE(f.race, nullptr);
  struct Case {
    double x;
    bool inView;
  };
  // The player at 1000; racer 2 at x, its ghost 40 px further and 30 px higher. A racer outside
  // the window is set onto its ghost by the camera step; inside it is left where it is.
  const Case cases[] = {{599, false}, {600, true}, {601, true}, {1579, true}, {1580, true}, {1581, false}};
  auto& physics = f.h.engine().physics();
  for (const Case& c : cases) {
    f.put(1, 1000);
    f.put(2, c.x, 150);
    physics.setPositionPx(f.racer(2).ghostBody(), {c.x + 40, 120});
    physics.setVelocityPxPerS(f.racer(2).ghostBody(), {0, 0});
    f.h.frames(1);
    const eng::Vec2 p = f.racer(2).position(), g = f.racer(2).ghostPosition();
    const double apart = std::hypot(p.x - g.x, p.y - g.y);
    if (c.inView)
      EXPECT_GT(apart, 40) << "a racer at " << c.x << " is in view of the player at 1000";
    else
      EXPECT_LT(apart, 1) << "a racer at " << c.x << " is out of view of the player at 1000";
  }
}

TEST(RaceSceneNumbers, ThePlaceCountsTheRacersStrictlyAheadAndATieGivesBothTheBetterPlace) {
  StartedRace f;
  ASSERT_NE(f.race, nullptr);
  struct Case {
    std::vector<double> xs;  // racers 1 (the player) to 4
    const char* label;
    int place;
  };
  const Case cases[] = {
      {{1000, 999, 998, 500}, "1st", 1},    {{1000, 1000, 999, 500}, "1st", 1},   // a tie is not ahead
      {{1000, 1001, 999, 500}, "2nd", 2},   {{1000, 1000, 1000, 1000}, "1st", 1},
      {{1000, 1001, 1000, 1002}, "3rd", 3}, {{1000, 1001, 1002, 1003}, "4th", 4},
      {{1000, 1400, 1500, 1580}, "4th", 4},  // ahead, out of the in-view window too
  };
  for (const Case& c : cases) {
    f.holdFor(4, c.xs);
    SCOPED_TRACE(testing::Message() << c.xs[0] << " " << c.xs[1] << " " << c.xs[2] << " " << c.xs[3]);
    EXPECT_EQ(f.race->state().place, c.place);
    EXPECT_EQ(f.h.findAs<eng::Text>("placeLabel")->text(), c.label);
  }
  // A racer who left and stands still ahead keeps counting as ahead.
  f.racer(2).setPlayerGoalTime(-2);
  f.holdFor(4, {1000, 1200, 900, 900});
  EXPECT_EQ(f.h.findAs<eng::Text>("placeLabel")->text(), "2nd");
}

TEST(RaceSceneNumbers, AFeedLineIsDrawn200msLaterRightAlignedAt99PercentAndGoesAfter6000ms) {
  StartedRace f;
  ASSERT_NE(f.race, nullptr);
  auto* feed = f.h.find("killFeed");
  ASSERT_NE(feed, nullptr);
  const double y0 = feed->y;
  f.race->killMessage(2, 1, 3);  // BearBot's blade on PandaBot
  EXPECT_EQ(feed->y, y0 + 16) << "the feed moves down 16 px at once";
  f.h.frames(5);  // 167 ms
  EXPECT_EQ(f.h.find("killVictim"), nullptr);
  f.h.frames(1);  // 200 ms
  auto* victim = f.h.findAs<eng::Text>("killVictim");
  auto* icon = f.h.findAs<eng::Image>("killIcon");
  auto* killer = f.h.findAs<eng::Text>("killKiller");
  ASSERT_TRUE(victim && icon && killer);
  EXPECT_EQ(victim->text(), "PandaBot");
  EXPECT_EQ(killer->text(), "BearBot");
  EXPECT_EQ(icon->path(), "images/game/powerup/blade/icon.png");
  for (eng::DisplayObject* o : {static_cast<eng::DisplayObject*>(victim), static_cast<eng::DisplayObject*>(icon),
                                static_cast<eng::DisplayObject*>(killer)}) {
    EXPECT_EQ(o->y, -16) << o->name;
    EXPECT_EQ(o->anchorX, 1) << o->name << ": placed by its top-right corner";
    EXPECT_EQ(o->anchorY, 0) << o->name;
  }
  EXPECT_DOUBLE_EQ(victim->x, 475.2);
  EXPECT_EQ(icon->width(), 26);
  EXPECT_EQ(icon->height(), 26);
  const double victimWidth = victim->width() * 0.5;
  ASSERT_GT(victimWidth, 10);
  EXPECT_NEAR(icon->x, 475.2 - victimWidth, 1e-9);
  EXPECT_NEAR(killer->x, 475.2 - victimWidth - 26, 1e-9);
  for (eng::Text* t : {victim, killer}) {
    EXPECT_EQ(t->size(), 42);
    EXPECT_EQ(t->xScale, 0.5);
  }
  // Held here so that their removal can be watched; the bots may add lines of their own.
  std::vector<std::shared_ptr<eng::DisplayObject>> first;
  auto* group = static_cast<eng::Group*>(feed);
  for (const auto& child : group->children())
    if (child.get() == victim || child.get() == icon || child.get() == killer) first.push_back(child);
  ASSERT_EQ(first.size(), 3u);
  // A second line: the feed moves down again and the line is drawn 16 px higher.
  f.race->killMessage(1, 99, 1);
  EXPECT_EQ(feed->y, y0 + 32);
  f.h.frames(6);
  std::shared_ptr<eng::DisplayObject> second;
  for (const auto& child : group->children())
    if (child->name == "killIcon" && child.get() != icon && !child->removed()) second = child;
  ASSERT_TRUE(second);
  EXPECT_EQ(second->y, -32);
  EXPECT_EQ(static_cast<eng::Image*>(second.get())->path(), "images/game/powerup/mapIcon.png");
  // The first line goes 6000 ms after it was drawn (6 frames before the second).
  f.h.frames(180 - 6 - 1);
  for (const auto& o : first) EXPECT_FALSE(o->removed()) << o->name << ": a frame before 6000 ms";
  f.h.frames(1);
  for (const auto& o : first) EXPECT_TRUE(o->removed()) << o->name << ": at 6000 ms";
  f.h.frames(5);
  EXPECT_FALSE(second->removed());
  f.h.frames(1);
  EXPECT_TRUE(second->removed());
}

// Frames until the clock reads `t`.
void until(RaceFixture& f, double t) {
  while (f.h.now() + 1e-6 < t) f.h.frames(1);
}

TEST(RaceSceneNumbers, TheControlsArm500msAfterEntryNotAFrameBefore) {
  struct Case {
    double reachesAt;  // ms after entry that the touch on the home button is handled
    bool opens;
  };
  for (Case c : {Case{500 - kFrame, false}, Case{500, true}}) {
    RaceFixture f;
    f.practice(7);
    auto* race = f.enter();
    ASSERT_NE(race, nullptr);
    const double entered = f.h.now();
    until(f, entered + c.reachesAt - kFrame);
    f.h.down(20, 20);  // handled in the next frame, after its timers
    EXPECT_EQ(race->state().armed, c.opens) << c.reachesAt;
    f.h.up(20, 20);
    f.h.frames(1);
    EXPECT_EQ(static_cast<bool>(f.h.topAlert()), c.opens) << c.reachesAt;
  }
}

TEST(RaceSceneNumbers, EachCountdownImageFadesInOver400msStaysAndFadesOutByThe900thMs) {
  RaceFixture f;
  f.practice(7);
  ASSERT_NE(f.enter(), nullptr);
  const double entered = f.h.now();
  until(f, entered + 1000 - kFrame);
  EXPECT_EQ(f.h.find("countdownImage"), nullptr) << "a frame before 1000 ms";
  f.h.frames(1);
  auto* image = f.h.findAs<eng::Image>("countdownImage");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->path(), "images/game/countdown3.png");
  EXPECT_EQ(image->x, 240);
  EXPECT_EQ(image->y, 96);
  EXPECT_EQ(image->width(), 129);
  EXPECT_EQ(image->height(), 70);
  struct Case {
    double ms, alpha;
  };
  for (Case c : {Case{200, 0.5}, Case{400, 1}, Case{500, 1}, Case{700, 0.5}, Case{900, 0}}) {
    until(f, entered + 1000 + c.ms);
    EXPECT_NEAR(image->alpha, c.alpha, 0.04) << c.ms << " ms after the image came";
  }
}

TEST(RaceSceneNumbers, TheResultsCome2000msAfterTheLastResult) {
  StartedRace f;
  ASSERT_NE(f.race, nullptr);
  for (int i = 1; i <= 4; ++i) f.racer(i).setPlayerGoalTime(30000 + i);
  f.race->updateRanking(1);
  ASSERT_TRUE(f.race->state().resultsScheduled);
  const double ranked = f.h.now();
  until(f, ranked + 2000 - kFrame);
  EXPECT_EQ(f.scenes().current(), "gamePlay") << "a frame before 2000 ms";
  f.h.frames(1);
  EXPECT_EQ(f.scenes().current(), "postLobbySingle") << "at 2000 ms";
}

TEST(RaceSceneNumbers, QuittingLeaves200msAfterTheYes) {
  StartedRace f;
  ASSERT_NE(f.race, nullptr);
  f.h.tap(20, 20);
  f.h.frames(1);
  ASSERT_TRUE(f.h.topAlert());
  f.h.pressAlert(2);  // "Yes" on the desktop
  ASSERT_TRUE(f.race->state().stopped);
  const double yes = f.h.now();
  until(f, yes + 200 - kFrame);
  EXPECT_EQ(f.scenes().current(), "gamePlay") << "a frame before 200 ms";
  f.h.frames(1);
  EXPECT_EQ(f.scenes().current(), "mainMenu") << "at 200 ms";
}

// The race tick runs every 100 ms from the set-up: on the game clock every third frame. A bot's
// mini-map head moves only at a tick, whatever the bot does between them.
TEST(RaceSceneNumbers, TheRaceTickComesEvery100msFromTheSetUp) {
  StartedRace f;
  ASSERT_NE(f.race, nullptr);
  auto head = f.racer(2).getPlayerHead();
  std::vector<double> moved;
  for (int n = 0; n < 12; ++n) {
    const double before = head->x;
    f.holdFor(1, {1000, 900 + 10.0 * n});
    if (head->x != before) moved.push_back(f.h.now() - f.entered);
  }
  ASSERT_GE(moved.size(), 3u);
  for (size_t k = 0; k < moved.size(); ++k) {
    EXPECT_NEAR(std::fmod(moved[k] + 1, 100), 1, 1e-6) << moved[k] << " ms after the set-up";
    if (k > 0) {
      EXPECT_NEAR(moved[k] - moved[k - 1], 100, 1e-6);
    }
  }
}

}  // namespace
