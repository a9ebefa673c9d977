// The power-ups that act on racers directly: lightning's storm and strike, the magnet's pull, the
// ninja's strike, the jump, speed, shield and armour, and the wind-ups; online and in practice.
#include <gtest/gtest.h>

#include "race/power_up_rig.h"
#include "race/pu_jump.h"
#include "race/pu_lightning.h"

namespace {

using game::ElementFlags::kMapElement;
using powertest::PowerUpRig;
using racertest::RacerRig;

// Racers 1 (this device's) to 4 standing on a long floor at the given x; `still`: held there
// (static bodies), so distances stay exact.
struct Line {
  // Racer 1 is added as this device's own and racers 2 to 4 as others: bots in practice, remote
  // racers online. The x values come in racer order, so xs[0] is racer 1's.
  Line(game::GameType type, std::array<double, 4> xs, bool still = false) : p(type) {
    p.rig.floor(0, 20000, kMapElement);
    for (int i = 1; i <= 4; ++i) {
      racers.push_back(p.rig.add(i, i == 1));
      p.rig.place(*racers.back(), {xs[static_cast<size_t>(i - 1)], RacerRig::kStandY});
      // Gravity, forces and contacts do not move a static body, so a gap of 479 or 480 px is still
      // exact when the strike comes 500 ms later.
      if (still) p.rig.physics().setType(racers.back()->body(), eng::BodyType::Static);
    }
    p.rig.frames(1);
  }
  // Takes a racer's number, which must be 1 to 4, and maps it to the vector's index 0 to 3.
  game::Player& r(int i) { return *racers[static_cast<size_t>(i - 1)]; }
  // All four states in racer order, so one comparison shows both who was struck and who was
  // spared.
  std::array<bool, 4> dead() {
    return {r(1).playerDead(), r(2).playerDead(), r(3).playerDead(), r(4).playerDead()};
  }
  // Declared before racers: members are destroyed in reverse order, so this vector's handles go
  // before the rig that holds the physics world.
  PowerUpRig p;
  std::vector<std::shared_ptr<game::Player>> racers;
};

// The range behind the user is a strict bound: 2000 - 1520 = 480 spares racer 1, while 2000 - 1521
// = 479 strikes racer 3. Ahead there is no limit in sight, as racer 4 is struck at 3000 px. The
// user, at distance 0, is left out.
TEST(PuLightningTest, StrikesAfter500msEveryRacerAheadAndLessThan480BehindNeverTheUser) {
  // The user is the bot 2 at 2000: racer 1 exactly 480 behind, racer 3 479 behind, racer 4 3000
  // ahead.
  Line l(game::GameType::Practice, {1520, 2000, 1521, 5000}, true);
  const double t0 = l.p.rig.now();
  l.p.use(3, 2, nullptr, 2000, RacerRig::kStandY);
  // The storm shows at the use itself, before the strike, and on racer 1's parts although racer 1
  // is neither the user nor in range.
  EXPECT_DOUBLE_EQ(l.r(1).parts().lightningBackground->alpha, 0.7)
      << "the storm over this device's screen";
  // The two checks lie 20 ms either side of the 500 ms delay, because the simulated clock moves in
  // whole frames.
  l.p.rig.runUntil(t0 + 480);
  EXPECT_EQ(l.dead(), (std::array<bool, 4>{false, false, false, false})) << "not before 500 ms";
  l.p.rig.runUntil(t0 + 520);
  EXPECT_EQ(l.dead(), (std::array<bool, 4>{false, false, true, true}));
}

TEST(PuLightningTest, OnlineItDarkensThisScreenWhateverTheRangeAndStrikesOnlyThisDevicesRacer) {
  {
    SCOPED_TRACE("this device's racer 4000 px behind the user");
    // Racer 1 is 5000 - 1000 = 4000 px behind, so the storm shows but the strike misses. Racers 3
    // and 4 are ahead of the user, yet stay alive here because this device does not drive them.
    Line l(game::GameType::QuickPlay, {1000, 5000, 6000, 7000});
    l.p.use(3, 2, nullptr, 5000, RacerRig::kStandY);
    EXPECT_DOUBLE_EQ(l.r(1).parts().lightningBackground->alpha, 0.7);
    l.p.rig.runFor(600);
    EXPECT_EQ(l.dead(), (std::array<bool, 4>{false, false, false, false}));
  }
  {
    SCOPED_TRACE("this device's racer ahead of the user");
    // Racer 1 is 2000 px ahead of user 2 and is struck. Racers 3 and 4 are ahead as well, so only
    // their being remote spares them.
    Line l(game::GameType::QuickPlay, {3000, 1000, 2000, 9000});
    l.p.use(3, 2, nullptr, 1000, RacerRig::kStandY);
    l.p.rig.runFor(600);
    EXPECT_EQ(l.dead(), (std::array<bool, 4>{true, false, false, false}))
        << "the others' hits are their devices'";
  }
  {
    SCOPED_TRACE("this device's own lightning");
    Line l(game::GameType::QuickPlay, {3000, 1000, 2000, 9000});
    // Giving the own racer makes this a local use instead of one from a message. Racer 4, 6000 px
    // ahead, would be in reach in practice but is left to its own device.
    l.p.use(3, 1, &l.r(1));
    EXPECT_DOUBLE_EQ(l.r(1).parts().lightningBackground->alpha, 0.7)
        << "also when this racer used it";
    l.p.rig.runFor(600);
    EXPECT_EQ(l.dead(), (std::array<bool, 4>{false, false, false, false}));
  }
}

TEST(PuLightningTest, AStrikeAfterTheTeardownPrintsItsLineAndStrikesNobody) {
  Line l(game::GameType::Practice, {1000, 2000, 3000, 4000});
  l.p.use(3, 1, &l.r(1));
  // The clean-up empties the registry's list, so this handle is kept to ask the bolt afterwards
  // whether its strike ran.
  auto bolt = std::dynamic_pointer_cast<game::PuLightning>(l.p.powerUps.objects().back());
  // The teardown happens within the 500 ms delay. The delayed strike still runs afterwards, so it
  // has to cope with racers that are already cleaned.
  l.p.powerUps.clean();
  for (int i = 1; i <= 4; ++i) l.r(i).clean();
  // Capturing starts after the teardown, so the text found below comes from the delayed strike and
  // not from the clean-up.
  testing::internal::CaptureStdout();
  l.p.rig.runFor(600);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("createLightning race condition"), std::string::npos) << out;
  EXPECT_TRUE(bolt->struck());
  EXPECT_EQ(l.dead(), (std::array<bool, 4>{false, false, false, false}));
}

// With only racers 1 and 3 added, index 2 of the list is empty. The strike has to step over it and
// go on to racer 3, and must not take the gap for a race that was torn down, which would print the
// line of the test above.
TEST(PuLightningTest, AHoleInTheListIsPassedOver) {
  PowerUpRig p;
  p.rig.floor(0, 8000, kMapElement);
  auto me = p.rig.add(1, true);
  auto bot = p.rig.add(3, false);
  p.rig.place(*me, {1000, RacerRig::kStandY});
  p.rig.place(*bot, {2000, RacerRig::kStandY});
  testing::internal::CaptureStdout();
  p.use(3, 1, me.get());
  p.rig.runFor(600);
  EXPECT_EQ(testing::internal::GetCapturedStdout().find("race condition"), std::string::npos);
  EXPECT_TRUE(bot->playerDead());
}

TEST(PuMagnetTest, ReachesEveryRacerButTheUserHoweverFarInPracticeAndOnlyThisDevicesOnline) {
  {
    // The others stand 5000 px ahead, 500 px behind and level with the user, so neither distance
    // nor direction decides who is pulled.
    Line l(game::GameType::Practice, {1000, 6000, 500, 1000});
    l.p.use(7, 1, &l.r(1));
    EXPECT_FALSE(l.r(1).parts().magnetEffect->isVisible) << "never the user";
    for (int i = 2; i <= 4; ++i) EXPECT_TRUE(l.r(i).parts().magnetEffect->isVisible) << i;
    EXPECT_TRUE(l.p.powerUps.objects().empty()) << "not kept";
  }
  {
    Line l(game::GameType::QuickPlay, {6000, 1000, 500, 1000});
    l.p.use(7, 2, nullptr, 1000, RacerRig::kStandY);
    EXPECT_TRUE(l.r(1).parts().magnetEffect->isVisible) << "this device's racer, 5000 px ahead";
    EXPECT_FALSE(l.r(3).parts().magnetEffect->isVisible);
    EXPECT_FALSE(l.r(4).parts().magnetEffect->isVisible);
  }
}

// For a ninja, the answer's x is a racer's number and not a place: 3 means racer 3, and 0 means
// nobody. The receiving devices read the same number from the message's x to decide whether their
// own racer is struck.
TEST(PuNinjaTest, OnlineTheUsersDeviceNamesTheMarkedRacerAndEachDeviceStrikesOnlyItsOwn) {
  {
    SCOPED_TRACE("no mark");
    Line l(game::GameType::QuickPlay, {1000, 2000, 3000, 4000});
    EXPECT_TRUE(powertest::at(l.p.use(9, 1, &l.r(1)), 0, 1));
    EXPECT_EQ(l.dead(), (std::array<bool, 4>{false, false, false, false}));
  }
  {
    SCOPED_TRACE("the mark on a remote racer");
    Line l(game::GameType::QuickPlay, {1000, 2000, 3000, 4000});
    l.r(3).addNinjaMark();
    EXPECT_TRUE(powertest::at(l.p.use(9, 1, &l.r(1)), 3, 1)) << "sent as the use's x";
    EXPECT_EQ(l.dead(), (std::array<bool, 4>{false, false, false, false}))
        << "its own device strikes it";
  }
  {
    SCOPED_TRACE("the mark on the user's own racer");
    Line l(game::GameType::QuickPlay, {1000, 2000, 3000, 4000});
    l.r(1).addNinjaMark();
    EXPECT_TRUE(powertest::at(l.p.use(9, 1, &l.r(1)), 1, 1));
    EXPECT_EQ(l.dead(), (std::array<bool, 4>{true, false, false, false}));
  }
  {
    SCOPED_TRACE("another device's ninja");
    Line l(game::GameType::QuickPlay, {1000, 2000, 3000, 4000});
    // The message names racer 3, which this device does not drive, so the number is passed through
    // and nobody is struck here. Naming racer 1 in the next use does strike.
    EXPECT_TRUE(powertest::at(l.p.use(9, 2, nullptr, 3, 1), 3, 1));
    EXPECT_EQ(l.dead(), (std::array<bool, 4>{false, false, false, false}));
    EXPECT_TRUE(powertest::at(l.p.use(9, 2, nullptr, 1, 1), 1, 1));
    EXPECT_EQ(l.dead(), (std::array<bool, 4>{true, false, false, false}));
    // A number must be whole and from 1 to 4, otherwise the answer is 0. The answer is checked
    // because racer 1 is already dead from the use before and could not show another strike.
    for (double bad : {0.0, 5.0, -1.0, 1.5}) {
      EXPECT_TRUE(powertest::at(l.p.use(9, 3, nullptr, bad, 1), 0, 1)) << bad << ": nobody";
    }
  }
}

TEST(PuNinjaTest, InPracticeAPlayerStrikesEveryMarkedRacerAndABotADrawnOneMaybeItself) {
  {
    Line l(game::GameType::Practice, {1000, 2000, 3000, 4000});
    l.r(2).addNinjaMark();
    l.r(4).addNinjaMark();
    EXPECT_TRUE(powertest::at(l.p.use(9, 1, &l.r(1)), 1, 1));
    // One use strikes both marked racers. The answer stays (1, 1), as no racer's number has to be
    // sent in practice.
    EXPECT_EQ(l.dead(), (std::array<bool, 4>{false, true, false, true}));
  }
  {
    Line l(game::GameType::Practice, {1000, 2000, 3000, 4000});
    // The scripted draw is the racer's number itself, and no mark is needed: 3 makes bot 3 hit
    // itself, and the later 1 makes bot 2 hit racer 1.
    l.p.rig.random.script({3});
    l.p.use(9, 3, nullptr, 3000, RacerRig::kStandY);
    EXPECT_EQ(l.dead(), (std::array<bool, 4>{false, false, true, false}))
        << "the bot struck itself";
    l.p.rig.random.script({1});
    l.p.use(9, 2, nullptr, 2000, RacerRig::kStandY);
    EXPECT_TRUE(l.r(1).playerDead());
  }
}

TEST(PuNinjaTest, ABotsDrawOfAnIndexWithNoRacerStrikesNobody) {
  PowerUpRig p;
  p.rig.floor(0, 8000, kMapElement);
  std::vector<std::shared_ptr<game::Player>> racers{p.rig.add(1, true), p.rig.add(2, false),
                                                    p.rig.add(4, false)};
  p.rig.random.script({3});
  EXPECT_TRUE(powertest::at(p.use(9, 2, nullptr, 500, 250), 1, 1));
  for (const auto& r : racers) EXPECT_FALSE(r->playerDead()) << r->id;
  // Here racers[2] is racer 4, since the local vector has no gap while the rig's list has one at
  // 3. Seeing the magnet on it proves that the loop went on past the gap.
  p.use(7, 2, nullptr, 500, 250);  // the magnet passes the hole too
  EXPECT_TRUE(racers[2]->parts().magnetEffect->isVisible);
}

TEST(PuJumpTest, TheForceFollowsTheFallAndPushesTheBodyOnly) {
  struct Case {
    double vy, fy;
  };
  // Up is negative y. A body rising faster than 140 gets -250, one from -140 to 100 gets -300, and
  // one falling faster than 100 gets -400, so a fall is countered by a stronger push. The cases
  // sit on both sides of each bound, and x stays 100.
  for (Case c :
       {Case{-141, -250}, Case{-140, -300}, Case{0, -300}, Case{100, -300}, Case{101, -400}}) {
    EXPECT_TRUE(powertest::at(game::PuJump::forceFor(c.vy), 100, c.fy)) << c.vy;
  }
  Line l(game::GameType::Practice, {1000, 2000, 3000, 4000});
  auto& physics = l.p.rig.physics();
  game::Player& bot = l.r(2);
  // The ghost starts with the racer's own velocity, so a difference after the jump can only come
  // from the push.
  physics.setVelocityPxPerS(bot.ghostBody(), bot.velocity());
  const size_t clouds = bot.getBodyPartsGroup()->numChildren();
  l.p.use(10, 2, nullptr, 1, 1);
  EXPECT_EQ(bot.getBodyPartsGroup()->numChildren(), clouds + 1) << "the jump puff";
  // A force changes the velocity only when the world steps, so a frame has to pass before the two
  // bodies are compared.
  l.p.rig.frames(1);
  EXPECT_LT(bot.velocity().y, -100) << "up it goes";
  EXPECT_GT(physics.velocityPxPerS(bot.ghostBody()).y, -1) << "its ghost stays";
  EXPECT_EQ(l.p.powerUps.objects().size(), 1u) << "kept";
}

TEST(PowerUpEffects, SpeedShieldAndArmourStartOnTheUserOnEveryDevice) {
  for (auto type : {game::GameType::Practice, game::GameType::QuickPlay}) {
    Line l(type, {1000, 2000, 3000, 4000});
    // Users 2 to 4 are not this device's racers, yet the effect starts on them online too, unlike
    // a strike, which is left to the racer's own device.
    l.p.use(4, 2, nullptr, 1, 1);
    EXPECT_TRUE(l.r(2).speedActive());
    l.p.use(5, 3, nullptr, 1, 1);
    EXPECT_TRUE(l.r(3).shieldActive());
    l.p.use(6, 4, nullptr, 1, 1);
    EXPECT_TRUE(l.r(4).armorActive());
    l.p.use(6, 1, &l.r(1));
    EXPECT_TRUE(l.r(1).armorActive());
    // Speed, shield and armour live on in the racer, so the registry keeps nothing for them.
    EXPECT_TRUE(l.p.powerUps.objects().empty());
  }
}

}  // namespace
