// The racer's side of a practice bot: its driver attached at creation and told of deaths, goal
// steps and the clean-up; its own top speed; and creation places and ghost writes of every racer.
#include <gtest/gtest.h>

#include "race/racer_rig.h"

namespace {

using game::ElementFlags::kMapElement;
using racertest::RacerRig;

// Every test builds its own RacerRig, adds racers to it and reads their state back, in some cases
// after running a few frames. Driver makes no decisions: it only records which calls the racer
// makes on it. It is handed over as a unique_ptr, so it writes into a Log that the test owns and
// can read at any time, and that Log must outlive the last call to the driver. Setup order
// matters, because the driver factory and the scripted random value have to be in place before the
// bot is added.
struct Driver final : game::BotDriver {
  struct Log {
    int died = 0, cleaned = 0, inGoal = 0, handlers = 0;
    double startTime = 0;
  };
  explicit Driver(Log& log) : log(log) {}
  void setGameFunction(game::RaceMessageHandler handler, double start) override {
    // An empty handler is not counted, so a count of 1 shows that a callable function reached the
    // driver.
    log.handlers += handler ? 1 : 0;
    log.startTime = start;
  }
  void botDied() override { ++log.died; }
  void cleanBot() override { ++log.cleaned; }
  void inGoal() override { ++log.inGoal; }
  Log& log;
};

TEST(RacerBot, ABotGetsItsDriverAndATopSpeedOfItsOwnWhileTheCapsStay) {
  RacerRig rig;
  Driver::Log log;
  int made = 0;
  rig.services.makeBot = [&](game::Player&) {
    ++made;
    return std::make_unique<Driver>(log);
  };
  auto local = rig.add(1, true);
  // Queued before the bot is added because its top speed is drawn during creation; the three speed
  // readings below then all come out as 338.
  rig.random.script({338});
  auto bot = rig.add(2, false);
  EXPECT_EQ(made, 1) << "only the bot";
  EXPECT_EQ(bot->role(), game::Player::Role::Bot);
  ASSERT_NE(bot->bot(), nullptr);
  EXPECT_EQ(local->bot(), nullptr);
  EXPECT_DOUBLE_EQ(bot->defaultTopSpeed(), 338);
  EXPECT_DOUBLE_EQ(bot->topSpeedX(), 338);
  EXPECT_DOUBLE_EQ(bot->tempSpeedX(), 338);
  EXPECT_EQ(rig.physics().filter(bot->body(), game::Player::kFeetFixture).categoryBits,
            rig.app.globals.filters.localPlayerCollisionFilter.categoryBits)
      << "in practice every racer can set off blades";

  bot->setBotModuleFunction([](const nlohmann::json&) {}, 1234);
  EXPECT_EQ(log.handlers, 1);
  EXPECT_DOUBLE_EQ(log.startTime, 1234);
  local->setBotModuleFunction([](const nlohmann::json&) {}, 1);  // nothing without a driver

  bot->onCollisionPowerUp(1, game::kBlade);
  EXPECT_EQ(log.died, 1);
  bot->setPlayerGoalTime(40000);
  // With a goal time set, this call is a goal step, and the driver hears of it even though the
  // blade has just killed the bot.
  bot->stopPlayer();
  EXPECT_EQ(log.inGoal, 1);
  bot->clean();
  EXPECT_EQ(log.cleaned, 1);
  bot->clean();
  EXPECT_EQ(log.cleaned, 1) << "once";
}

TEST(RacerBot, SurfaceCapsAreTheSameForABotOf338) {
  RacerRig rig;
  rig.floor(0, 1200, kMapElement | game::ElementFlags::kBoost2);
  rig.add(1, true);
  rig.random.script({338});
  auto bot = rig.add(2, false);
  // The racer starts 0.01 above standing height and moves down at 10, so it touches the boost
  // floor within the frame. Going from 650 to 700 shows the surface's cap at work, far above the
  // bot's own 338.
  rig.place(*bot, {600, RacerRig::kStandY - 0.01}, {650, 10});
  rig.frames(1);
  EXPECT_NEAR(bot->velocity().x, 700, 0.5);
}

TEST(RacerBot, RacersStartAlongTheStartLineWithTheirGhosts) {
  RacerRig rig;
  for (int i = 1; i <= 4; ++i) {
    auto r = rig.add(i, i == 1, {1, 1, 1, 1}, 0, 250);
    EXPECT_DOUBLE_EQ(r->position().x, 296 + 40 * i);
    EXPECT_DOUBLE_EQ(r->position().y, 250);
    EXPECT_NEAR(r->ghostPosition().x, 296 + 40 * i, 1e-4);
    EXPECT_EQ(r->id, i);
    // Each racer takes five channels: racers 1 to 4 start at 1, 6, 11 and 16.
    EXPECT_EQ(r->firstChannel(), (i - 1) * 5 + 1);
    EXPECT_EQ(r->getUsername(), "racer" + std::to_string(i));
  }
}

TEST(RacerBot, EveryVelocityTheRacerWritesGoesToItsGhostToo) {
  RacerRig rig;
  rig.floor(0, 4000, kMapElement);
  auto racer = rig.add(1, true);
  rig.add(2, false);
  auto ghostV = [&] { return rig.physics().velocityPxPerS(racer->ghostBody()); };
  rig.place(*racer, {800, RacerRig::kStandY});
  rig.frames(3);
  racer->accelerate();
  EXPECT_NEAR(ghostV().x, racer->velocity().x, 1e-3) << "acceleration";
  racer->setPlayerGoalTime(1);
  racer->stopPlayer();
  EXPECT_NEAR(ghostV().x, racer->velocity().x, 1e-3) << "roll-out";
  // Clears the goal time, since a finished racer takes no hits and the blade below would leave the
  // ghost's speed unchanged.
  racer->setPlayerGoalTime(-1);
  racer->onCollisionPowerUp(2, game::kBlade);
  EXPECT_DOUBLE_EQ(ghostV().x, 0) << "death";
}

TEST(RacerBot, TutorialPauseHoldsTheRunAnimation) {
  RacerRig rig;
  auto racer = rig.runningRacer(4000, 300);
  EXPECT_TRUE(racer->parts().body->isPlaying());
  racer->tutorialPause(true);
  EXPECT_FALSE(racer->parts().body->isPlaying());
  rig.runFor(300);
  EXPECT_FALSE(racer->parts().body->isPlaying()) << "the acceleration steps leave it held";
  racer->tutorialPause(false);
  rig.runFor(150);
  EXPECT_TRUE(racer->parts().body->isPlaying());
}

}  // namespace
