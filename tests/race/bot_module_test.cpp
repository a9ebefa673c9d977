// The practice bot's driver: nothing before the start, its power-up uses and their messages, the
// forced and free jumps and the jump block, its finish, and the stuck escape (on its ghost too
// when it is out of view).
#include <gtest/gtest.h>

#include "race/bot_module.h"
#include "race/racer_rig.h"

namespace {

using game::BotModule;
using game::ElementFlags::kMapElement;
using racertest::RacerRig;

// A local racer 1 and a bot 2 with its driver, on a long floor; the bot's messages are recorded.
struct BotRig {
  explicit BotRig(int startPowerUp = 0) {
    rig.services.makeBot = BotModule::maker(rig.services);
    rig.floor(0, 40000, kMapElement);
    local = rig.add(1, true);
    bot = rig.add(2, false, {1, 1, 1, 1}, startPowerUp);
    driver = dynamic_cast<BotModule*>(bot->bot());
  }
  void start() {
    startTime = rig.now();
    bot->setBotModuleFunction(
        [this](const nlohmann::json& m) {
          messages.push_back(m);
          times.push_back(rig.now());
        },
        startTime);
  }
  // Keeps the bot at (x, standing) with the velocity v every frame (before the physics step).
  void hold(double x, eng::Vec2 v, bool ghostToo = false) {
    held = {x, v, ghostToo};
    if (!holdListener)
      holdListener = rig.engine().runtime().addFrameListener([this](double) {
        if (!held) return;
        auto& p = rig.physics();
        p.setPositionPx(bot->body(), {held->x, RacerRig::kStandY});
        p.setVelocityPxPerS(bot->body(), held->v);
        if (held->ghost) {
          p.setPositionPx(bot->ghostBody(), {held->x, RacerRig::kStandY});
          p.setVelocityPxPerS(bot->ghostBody(), held->v);
        }
        bot->onGround = true;
      });
    if (rig.physics().type(bot->body()) == eng::BodyType::Static) bot->accelerate();
  }
  ~BotRig() { rig.engine().runtime().removeFrameListener(holdListener); }
  // Frames until the bot's next tick has run.
  void nextTick() {
    const double t = tickTime();
    rig.runUntil(t + 1);
  }
  double tickTime() const {
    // The driver's ticks come every 200 ms from its creation, at the rig's start time.
    const double since = rig.now() - created + 1;  // frame times are not exact multiples
    return created + (std::floor(since / 200) + 1) * 200;
  }

  RacerRig rig;
  double created = rig.now();
  std::shared_ptr<game::Player> local, bot;
  BotModule* driver = nullptr;
  double startTime = 0;
  std::vector<nlohmann::json> messages;
  std::vector<double> times;
  struct Held {
    double x;
    eng::Vec2 v;
    bool ghost;
  };
  std::optional<Held> held;
  eng::ListenerId holdListener;
};

TEST(BotModuleTest, BeforeTheStartItNeitherJumpsNorUsesItsPowerUpHoweverLongTheCountdown) {
  BotRig b(game::kBlade);
  ASSERT_NE(b.driver, nullptr);
  b.start();
  b.rig.runFor(5000);
  EXPECT_EQ(b.driver->phase(), BotModule::kWaiting);
  EXPECT_TRUE(b.messages.empty());
  EXPECT_EQ(b.driver->jumps(), 0);
  EXPECT_EQ(b.bot->heldPowerUp(), game::kBlade) << "not even asked for";
  EXPECT_EQ(b.driver->powerUpCount(), 25) << "the count grows through the countdown";
  EXPECT_TRUE(b.driver->history().empty());
}

TEST(BotModuleTest, ItUsesItsStartPowerUpAtItsFirstTickInMotionWindUpFirstThenTheBlade) {
  BotRig b(game::kBlade);
  b.rig.random.script(
      {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});  // no free jumps
  b.start();
  b.rig.runFor(1500);  // the countdown
  b.hold(2000, {300, 0});
  b.nextTick();
  EXPECT_EQ(b.driver->phase(), BotModule::kRacing);
  ASSERT_EQ(b.messages.size(), 1u);
  const nlohmann::json& windUp = b.messages[0];
  EXPECT_EQ(windUp["m"], "h");
  EXPECT_EQ(windUp["i"], 2);
  EXPECT_EQ(windUp["p"]["t"], game::kBlade + 50);
  // The hold puts it at 2000; one step of 300 px/s later it stands 10 px on.
  EXPECT_NEAR(windUp["p"]["x"].get<double>(), 2010, 0.5);
  EXPECT_NEAR(windUp["p"]["y"].get<double>(), RacerRig::kStandY, 1);
  EXPECT_NEAR(windUp["s"]["x"].get<double>(), windUp["p"]["x"].get<double>(), 0.01);
  EXPECT_EQ(b.bot->heldPowerUp(), 0) << "spent with the first message";
  const double t = b.rig.now();
  b.hold(2100, {300, 0});
  b.rig.runUntil(t + 190);
  EXPECT_EQ(b.messages.size(), 1u);
  b.rig.runUntil(t + 210);
  ASSERT_EQ(b.messages.size(), 2u);
  EXPECT_EQ(b.messages[1]["p"]["t"], game::kBlade) << "the real power-up 200 ms later";
  EXPECT_NEAR(b.messages[1]["p"]["x"].get<double>(), 2110, 0.5) << "where the racer is then";
  EXPECT_EQ(b.driver->history().size(), 1u) << "a sample at the use's tick";
  EXPECT_NEAR(b.driver->history().front(), 2010, 0.5);
}

TEST(BotModuleTest, APowerUpHeldLaterIsUsedAtTheNextSixthTickAndEvery1200msAfter) {
  BotRig b;
  b.rig.app.powerUpPositions.push_back({5, 5, {}});
  b.start();
  b.hold(2000, {300, 0});
  b.rig.runFor(3000);
  ASSERT_TRUE(b.messages.empty()) << "nothing held";
  b.bot->setPowerUp(5, 5, game::kSpeed);  // credited as a box would: it holds something
  b.rig.runFor(1300);
  ASSERT_EQ(b.messages.size(), 2u) << "the wind-up and the blade";
  b.bot->setPowerUp(5, 5, game::kSpeed);
  b.rig.runFor(1300);
  ASSERT_EQ(b.messages.size(), 4u);
  EXPECT_NEAR(b.times[2] - b.times[0], 1200, 1) << "every sixth tick";
  EXPECT_NEAR(b.times[1] - b.times[0], 200, 1);
}

TEST(BotModuleTest, UnderForcedJumpSpeedItJumpsAndBlocksJumpingWhenItHasNotClimbed) {
  BotRig b;
  b.start();
  b.hold(2000, {50, 0});  // pressed against something: it does not climb
  b.nextTick();
  EXPECT_EQ(b.driver->jumps(), 1) << "a forced jump at the first tick in motion";
  EXPECT_NEAR(b.driver->lastForcedJumpY(), RacerRig::kStandY, 1);
  const double blockedAt = b.driver->jumps();
  b.nextTick();
  EXPECT_EQ(b.driver->jumps(), blockedAt) << "still on the ground less than 20 px above";
  EXPECT_TRUE(b.driver->jumpBlocked());
  const double t = b.rig.now();
  b.rig.runUntil(t + 1790);
  EXPECT_TRUE(b.driver->jumpBlocked());
  EXPECT_EQ(b.driver->jumps(), 1);
  b.rig.runUntil(t + 1810);
  EXPECT_FALSE(b.driver->jumpBlocked()) << "lifted after 1800 ms";
  EXPECT_DOUBLE_EQ(b.driver->lastForcedJumpY(), BotModule::kNoForcedJump)
      << "and the spot forgotten";
  b.nextTick();
  EXPECT_EQ(b.driver->jumps(), 2) << "jumps again";
}

TEST(BotModuleTest, AJumpFromHigherUpThanTheLastForcedOneIsAllowed) {
  BotRig b;
  b.start();
  b.hold(2000, {50, 0});
  b.nextTick();
  ASSERT_EQ(b.driver->jumps(), 1);
  // It climbed 21 px: the next forced attempt jumps.
  b.rig.tile(1960, kMapElement, RacerRig::kFloorTop - 21);
  b.held.reset();
  b.rig.physics().setPositionPx(b.bot->body(), {2000, RacerRig::kStandY - 21});
  b.rig.physics().setVelocityPxPerS(b.bot->body(), {50, 0});
  b.bot->onGround = true;
  b.nextTick();
  EXPECT_EQ(b.driver->jumps(), 2);
  EXPECT_FALSE(b.driver->jumpBlocked());
}

TEST(BotModuleTest, AKilledBotMayJumpAgainAtOnceAfterItComesBack) {
  BotRig b;
  b.start();
  b.hold(2000, {50, 0});
  b.nextTick();
  b.nextTick();
  ASSERT_TRUE(b.driver->jumpBlocked());
  b.bot->onCollisionPowerUp(1, game::kBlade);
  EXPECT_FALSE(b.driver->jumpBlocked());
  EXPECT_DOUBLE_EQ(b.driver->lastForcedJumpY(), BotModule::kNoForcedJump);
  const int jumps = b.driver->jumps();
  b.rig.runFor(900);
  EXPECT_EQ(b.driver->jumps(), jumps) << "a dead racer cannot jump";
  b.rig.runFor(300);  // respawned at 1000 ms
  ASSERT_FALSE(b.bot->playerDead());
  EXPECT_EQ(b.driver->jumps(), jumps + 1) << "well within the 1800 ms of the old block";
}

TEST(BotModuleTest, AtFullSpeedOnOpenTrackItTriesAFreeJumpAboutOneTickInTwenty) {
  BotRig b;
  b.rig.random.script({999999});  // the first tick's draw
  b.start();
  b.hold(2000, {340, 0});
  b.nextTick();
  EXPECT_EQ(b.driver->jumps(), 1) << "a draw above 0.95";
  EXPECT_DOUBLE_EQ(b.driver->lastForcedJumpY(), BotModule::kNoForcedJump)
      << "a free jump records no spot";
  b.rig.random.script({950000});
  b.nextTick();
  EXPECT_EQ(b.driver->jumps(), 1) << "0.95 itself is not above";
  // Running freely on open track: about one tick in twenty jumps while on the ground (and a jump
  // keeps it in the air for about five ticks).
  b.held.reset();
  b.rig.startTick();
  b.rig.runFor(2000);
  const int before = b.driver->jumps();
  b.rig.runFor(200 * 500);
  EXPECT_GT(b.bot->position().x, 30000) << "at full speed";
  EXPECT_GT(b.driver->jumps() - before, 8);
  EXPECT_LT(b.driver->jumps() - before, 40);
}

TEST(BotModuleTest, ItReportsItsFinishOnceWithTheRaceTimeAndStopsTicking) {
  BotRig b;
  b.rig.runFor(1000);
  b.start();
  b.hold(2000, {300, 0});
  b.rig.runFor(4321);
  b.bot->setPlayerGoalTime(1);
  b.bot->stopPlayer();
  ASSERT_EQ(b.messages.size(), 1u);
  const nlohmann::json& finish = b.messages[0];
  EXPECT_EQ(finish["m"], "j");
  EXPECT_EQ(finish["i"], 2);
  EXPECT_EQ(finish["s"]["s"].get<int64_t>(), std::llround(b.rig.now() - b.startTime));
  EXPECT_NEAR(finish["s"]["x"].get<double>(), 2010, 0.5);
  EXPECT_EQ(b.driver->phase(), BotModule::kFinished);
  EXPECT_FALSE(b.driver->ticking());
  b.bot->stopPlayer();
  b.bot->stopPlayer();
  EXPECT_EQ(b.messages.size(), 1u) << "once";
  const int count = b.driver->powerUpCount();
  b.rig.runFor(1000);
  EXPECT_EQ(b.driver->powerUpCount(), count) << "no more ticks";
}

TEST(BotModuleTest, AFinishBeforeTheStartOrWithoutAHandlerReportsNothing) {
  BotRig b;
  b.bot->stopPlayer();  // in phase 0, no handler
  EXPECT_EQ(b.driver->phase(), BotModule::kFinished);
  b.start();
  b.bot->stopPlayer();
  EXPECT_TRUE(b.messages.empty());
}

int stuckLines(const std::string& out) {
  int n = 0;
  for (size_t at = out.find("stuck\n"); at != std::string::npos; at = out.find("stuck\n", at + 1))
    ++n;
  return n;
}

TEST(BotModuleTest, AfterElevenSamplesWithin30pxItIsPushedBackAndUpAtEveryTickUntilItMoves) {
  BotRig b;
  b.start();
  b.rig.runFor(1500);  // the countdown: the first tick in motion takes a sample
  testing::internal::CaptureStdout();
  b.hold(2000, {300, 0});
  // Samples every 6th tick from the first: the 11th comes at tick 61 (12.0 s after the first).
  b.nextTick();
  const double first = b.rig.now();
  b.rig.runUntil(first + 200 * 60 - 100);
  EXPECT_EQ(b.driver->history().size(), 10u);
  EXPECT_EQ(stuckLines(testing::internal::GetCapturedStdout()), 0);
  testing::internal::CaptureStdout();
  b.rig.runUntil(first + 200 * 60 + 1);
  EXPECT_EQ(b.driver->history().size(), 11u);
  EXPECT_EQ(stuckLines(testing::internal::GetCapturedStdout()), 1);
  EXPECT_LT(b.bot->velocity().x, 300) << "pushed back";
  EXPECT_LT(b.bot->velocity().y, 0) << "and up";
  testing::internal::CaptureStdout();
  b.rig.runFor(1000);
  EXPECT_EQ(stuckLines(testing::internal::GetCapturedStdout()), 5) << "at every tick";
  // It gets free: the next sample lies 100 px on.
  testing::internal::CaptureStdout();
  b.hold(2100, {300, 0});
  b.rig.runFor(1200);
  const int whileMoving = stuckLines(testing::internal::GetCapturedStdout());
  testing::internal::CaptureStdout();
  b.rig.runFor(2000);
  EXPECT_EQ(stuckLines(testing::internal::GetCapturedStdout()), 0) << "after " << whileMoving;
  EXPECT_LE(b.driver->history().size(), BotModule::kHistory);
}

TEST(BotModuleTest, OutOfViewTheStuckEscapeReachesItsGhostToo) {
  for (bool inView : {true, false}) {
    SCOPED_TRACE(inView ? "in view" : "out of view");
    BotRig b;
    b.rig.place(*b.local, {1500, RacerRig::kStandY});
    b.start();
    b.rig.runFor(1500);
    // Where it stands at its tick: one step of 10 px past the hold.
    const double x = inView ? 1500 + game::kViewAhead - 20 : 1500 + game::kViewAhead;
    b.hold(x, {300, 0}, true);
    testing::internal::CaptureStdout();
    b.nextTick();
    b.rig.runUntil(b.rig.now() + 200 * 60 + 1);  // the tick of the 11th sample
    ASSERT_GE(stuckLines(testing::internal::GetCapturedStdout()), 1);
    const double ghostVx = b.rig.physics().velocityPxPerS(b.bot->ghostBody()).x;
    if (inView)
      EXPECT_NEAR(ghostVx, 300, 1e-3);
    else
      EXPECT_LT(ghostVx, 299);
  }
}

TEST(BotModuleTest, ATickThatFindsItsRacerCleanedStopsTheTimer) {
  BotRig b;
  b.start();
  b.bot->clean();
  EXPECT_FALSE(b.driver->ticking());
  b.rig.runFor(1000);
  EXPECT_TRUE(b.messages.empty());
}

}  // namespace

namespace {

// The forced jump: under 80 px/s at a tick (no free jump drawn).
TEST(BotModuleTest, AForcedJumpComesUnder80PxPerSecondAndNotAbove) {
  struct Case {
    double vx;
    int jumps;
  };
  for (Case c : {Case{78, 1}, Case{82, 0}}) {
    BotRig b;
    b.rig.random.script({0, 0, 0});
    b.start();
    b.hold(2000, {c.vx, 0});
    b.nextTick();
    EXPECT_GT(b.bot->velocity().x, 0) << "in motion";
    EXPECT_EQ(b.driver->jumps(), c.jumps) << c.vx << " px/s";
  }
}

// The stuck test: every one of 11 samples within 30 px of the newest.
TEST(BotModuleTest, ElevenSamplesWithin30PxOfTheNewestAreStuckAnd31PxAreNot) {
  struct Case {
    double lastSampleOn;
    int stuck;
  };
  for (Case c : {Case{29, 1}, Case{31, 0}, Case{-29, 1}, Case{-31, 0}}) {
    SCOPED_TRACE(testing::Message() << "the newest sample " << c.lastSampleOn << " px on");
    BotRig b;
    b.start();
    b.rig.runFor(1500);
    b.hold(2000, {300, 0});
    b.nextTick();
    const double first = b.rig.now();
    b.rig.runUntil(first + 200 * 60 - 100);
    ASSERT_EQ(b.driver->history().size(), 10u);
    b.hold(2000 + c.lastSampleOn, {300, 0});
    testing::internal::CaptureStdout();
    b.rig.runUntil(first + 200 * 60 + 1);
    ASSERT_EQ(b.driver->history().size(), 11u);
    EXPECT_EQ(stuckLines(testing::internal::GetCapturedStdout()), c.stuck);
  }
}

}  // namespace
