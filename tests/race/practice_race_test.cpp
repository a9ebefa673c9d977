// Three bots racing a small track with boxes and steps, their power-ups played through the
// registry as the race scene plays them, the out-of-view bots following their ghosts: every bot
// finishes, with the same times for the same seed. And a race torn down with everything pending:
// the frames after it touch nothing.
#include <gtest/gtest.h>

#include "race/bot_module.h"
#include "race/power_up_rig.h"

namespace {

using game::ElementFlags::kMapElement;
using powertest::PowerUpRig;
using racertest::RacerRig;

constexpr double kGoalX = 7600;

// A practice race without its scene: the race tick, the camera step's snap of out-of-view bots,
// and a message handler that plays the bots' uses and takes their finishes.
struct MiniRace {
  explicit MiniRace(bool localJumps) : localJumps(localJumps) {
    auto& rig = p.rig;
    rig.services.makeBot = game::BotModule::maker(rig.services);
    // Ground at 300 up to 2400, one row up to 4800, one more up to 6400, down again to the end.
    rig.floor(0, 2400, kMapElement);
    rig.floor(2400, 4800, kMapElement, RacerRig::kFloorTop - 50);
    rig.floor(4800, 6400, kMapElement, RacerRig::kFloorTop - 100);
    rig.floor(6400, 9600, kMapElement, RacerRig::kFloorTop - 50);
    for (double x = 900; x < kGoalX; x += 1100) {
      const double top = x < 2400 ? 300 : x < 4800 ? 250 : x < 6400 ? 200 : 250;
      rig.box(x, top - 20);
    }
    for (int i = 1; i <= 4; ++i) rig.add(i, i == 1, {1, 1, 1, 1}, i == 1 ? 0 : 1 + i);
  }

  void handle(const nlohmann::json& m) {
    if (torn) {
      ++lateMessages;
      return;
    }
    const int i = m["i"].get<int>();
    game::Player* racer = p.rig.racers.at(i);
    if (!racer) return;
    if (m["m"] == "h") {
      const int code = m["p"]["t"].get<int>();
      p.powerUps.usePowerUp(code, i, p.username, nullptr, m["p"]["x"].get<double>(),
                            m["p"]["y"].get<double>(), p.layer.get(), p.view.get(), &p.rig.racers);
      if (code <= 50) racer->usedPowerUp();
      ++uses;
      if (code > 50 && onWindUp) onWindUp(i);
    } else if (m["m"] == "j") {
      racer->setPlayerGoalTime(m["s"]["s"].get<int64_t>());
    }
  }

  void start() {
    auto& rig = p.rig;
    rig.runFor(3000);  // the countdown
    const double go = rig.now();
    for (int i = 1; i <= 4; ++i)
      rig.racers.at(i)->setBotModuleFunction([this](const nlohmann::json& m) { handle(m); }, go);
    tick = rig.engine().runtime().after(
        100,
        [this] {
          for (int i = 1; i <= 4; ++i) {
            game::Player* r = p.rig.racers.at(i);
            if (r->position().x >= kGoalX)
              r->stopPlayer();
            else
              r->accelerate();
          }
        },
        0);
    camera = rig.engine().runtime().addFrameListener([this](double) {
      game::Player* local = p.rig.racers.at(1);
      const double localX = local->position().x;
      if (localJumps && local->canJump() && local->velocity().x < 80 &&
          local->position().x < kGoalX) {
        local->jump();
        local->onGround = false;
      }
      for (int i = 2; i <= 4; ++i) {
        game::Player* r = p.rig.racers.at(i);
        if (game::inViewWindow(r->position().x, localX))
          r->calculateRotation();
        else
          r->forcePlayer();
      }
    });
  }

  // Runs until every bot has finished or the time is up; the bots' goal times.
  std::array<int64_t, 3> run(double limitMs) {
    const double until = p.rig.now() + limitMs;
    auto done = [&] {
      for (int i = 2; i <= 4; ++i)
        if (p.rig.racers.at(i)->getPlayerGoalTime() <= 0) return false;
      return true;
    };
    while (!done() && p.rig.now() < until) p.rig.frames(30);
    return {p.rig.racers.at(2)->getPlayerGoalTime(), p.rig.racers.at(3)->getPlayerGoalTime(),
            p.rig.racers.at(4)->getPlayerGoalTime()};
  }

  // The scene's order: its steps stop, the registry is cleaned, then the racers.
  void tearDown() {
    p.rig.engine().runtime().cancel(tick);
    p.rig.engine().runtime().removeFrameListener(camera);
    p.powerUps.clean();
    for (int i = 1; i <= p.rig.racers.size(); ++i)
      if (game::Player* r = p.rig.racers.at(i)) r->clean();
    p.rig.racers.clear();
    torn = true;
  }

  ~MiniRace() {
    p.rig.engine().runtime().cancel(tick);
    p.rig.engine().runtime().removeFrameListener(camera);
  }

  bool localJumps;
  PowerUpRig p;
  eng::TimerId tick;
  eng::ListenerId camera;
  int uses = 0;
  bool torn = false;
  int lateMessages = 0;
  std::function<void(int user)> onWindUp;
};

TEST(PracticeRace, EveryBotFinishesASmallTrackWithTheSameTimesForTheSameSeed) {
  for (bool localJumps : {true, false}) {
    SCOPED_TRACE(localJumps ? "the local racer keeps up"
                            : "the local racer never jumps: the bots race out of view");
    std::array<int64_t, 3> first{};
    for (int run = 0; run < 2; ++run) {
      MiniRace race(localJumps);
      race.start();
      const auto times = race.run(150000);
      for (int64_t t : times) {
        EXPECT_GT(t, 0) << "finished";
        EXPECT_LT(t, 150000);
      }
      EXPECT_GT(race.uses, 3) << "the bots used what the boxes gave them";
      if (run == 0)
        first = times;
      else
        EXPECT_EQ(times, first) << "the same seed, the same race";
    }
  }
}

TEST(PracticeRace, ATeardownWithEverythingPendingLeavesNothingForTheFramesAfterIt) {
  MiniRace race(true);
  auto& rig = race.p.rig;
  const size_t trackBodies =
      rig.physics().bodyCount() - 4 * (2 + 3);  // less the racers, ghosts and corpse pieces
  race.start();
  rig.runFor(4000);
  std::vector<std::weak_ptr<game::Player>> racers;
  for (int i = 1; i <= 4; ++i) racers.push_back(rig.racers.get(i));
  game::Player& local = *rig.racers.at(1);
  // Everything at once: objects on the track, a strike to come, effects running, a kill with its
  // corpse drop and respawn to come, a ninja mark, the roulette of a held ninja.
  race.p.use(1, 1, &local);
  race.p.use(2, 1, &local);
  race.p.use(8, 1, &local);
  const eng::Vec2 bot2 = rig.racers.at(2)->position();
  race.p.use(3, 2, nullptr, bot2.x, bot2.y);
  race.p.use(10, 1, &local);
  race.p.use(4, 3, nullptr, 1, 1);
  race.p.use(5, 4, nullptr, 1, 1);
  race.p.use(51, 4, nullptr, 1, 1);
  rig.racers.at(3)->onCollisionPowerUp(1, game::kTrap);
  rig.racers.at(2)->addNinjaMark();
  local.showCloud();
  rig.frames(3);
  // Then a bot's wind-up: the race is torn down inside the handler, its real use still to come.
  rig.app.powerUpPositions.push_back({5, 5, {}});
  int windUpBy = 0;
  race.onWindUp = [&](int user) {
    windUpBy = user;
    race.tearDown();
  };
  for (int i = 2; i <= 4; ++i) rig.racers.at(i)->setPowerUp(5, 5, game::kSpeed);
  for (int n = 0; n < 60 && !race.torn; ++n) rig.frames(1);
  ASSERT_TRUE(race.torn);
  EXPECT_GT(windUpBy, 1);

  rig.runFor(5000);
  EXPECT_EQ(race.lateMessages, 0) << "no bot spoke after the teardown";
  EXPECT_TRUE(race.p.powerUps.objects().empty());
  EXPECT_FALSE(race.p.powerUps.running());
  EXPECT_EQ(race.p.layer->numChildren(), 0u);
  EXPECT_EQ(rig.physics().bodyCount(), trackBodies) << "only the track's bodies are left";
  for (const auto& r : racers) EXPECT_TRUE(r.expired()) << "every racer is gone";
}

}  // namespace
