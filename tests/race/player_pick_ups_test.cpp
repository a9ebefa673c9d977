// Power-up boxes and the held power-up: the guard, one power-up a pass, the rolls by place, the
// tutorial's speed, wind-up codes, announcements of other devices, the ninja roulette and the
// user's wind-up pictures.
#include <gtest/gtest.h>

#include "race/racer_rig.h"

namespace {

using game::ElementFlags::kMapElement;
using racertest::RacerRig;

// Puts the racer onto the box (and back off it first, so a new contact begins).
void touch(RacerRig& rig, game::Player& racer, const game::MapElement& box) {
  // The box has to stand at kStandY for this to reach it. A call takes two frames, about 67 ms of
  // rig time, which counts toward the 500 ms refusal between pick-ups.
  rig.place(racer, {box.x - 200, RacerRig::kStandY});
  rig.frames(1);
  rig.place(racer, {box.x, RacerRig::kStandY});
  rig.frames(1);
}

// A box has several fixtures, so one pass starts several contacts. Whatever the number of
// contacts, the racer may get one power-up and use one random number, and this has to hold for the
// local racer and for a bot.
TEST(RacerPickUps, APassThroughABoxWithAllThreeFixturesGivesOnePowerUp) {
  for (bool local : {true, false}) {
    RacerRig rig;
    rig.floor(0, 4000, kMapElement);
    auto other = rig.add(local ? 2 : 1, !local);
    auto racer = rig.add(local ? 1 : 2, local);
    auto box = rig.box(1000, RacerRig::kStandY);
    rig.random.script({100});  // the alone list's blade
    // Counted after the set-up, so numbers drawn while the racers and the box were made do not
    // count as rolls.
    const size_t draws = rig.random.draws();
    touch(rig, *racer, *box);
    EXPECT_EQ(racer->heldPowerUp(), game::kBlade) << local;
    EXPECT_EQ(rig.random.draws(), draws + 1) << "one roll";
    const size_t pickups = std::count_if(rig.sounds.begin(), rig.sounds.end(),
                                         [](const racertest::PlayedSound& s) { return s.name == "pickup"; });
    EXPECT_EQ(pickups, local ? 1u : 0u);
    // The guard counted every fixture's contact: the local racer's 500 ms refusal stops the others,
    // a bot (which has no refusal) reaches its second pick-up at this box.
    EXPECT_EQ(racer->powerUpAtTimes(), local ? 1 : 2);
    EXPECT_TRUE(rig.pickUps.empty()) << "practice sends nothing";
  }
}

// Follows one racer through five touches. Each refusal is set up so that a single rule can cause
// it: first the 500 ms wait, then the limit of two pick-ups at a box.
TEST(RacerPickUps, TheLocalRacerLightsTheBoxAnnouncesItAndTintsItAtItsSecondPickUp) {
  RacerRig rig(game::GameType::QuickPlay);
  rig.floor(0, 4000, kMapElement);
  auto racer = rig.add(1, true);
  auto box = rig.box(1000.4, RacerRig::kStandY);
  // Three numbers for the three touches that succeed; the two refused ones are expected to draw
  // none.
  rig.random.script({100, 100, 100});
  touch(rig, *racer, *box);
  ASSERT_EQ(racer->heldPowerUp(), game::kBlade);
  EXPECT_TRUE(box->image->blendAdd);
  ASSERT_EQ(rig.pickUps.size(), 1u);
  // The box stands at 1000.4 but is announced in whole pixels.
  EXPECT_EQ(rig.pickUps[0].x, 1000);
  EXPECT_EQ(rig.pickUps[0].y, static_cast<int>(std::lround(RacerRig::kStandY)));
  EXPECT_EQ(rig.pickUps[0].index, 1);
  EXPECT_EQ(rig.pickUps[0].powerUp, game::kBlade);
  rig.runFor(250);
  EXPECT_FALSE(box->image->blendAdd) << "drawn normally again after 200 ms";
  EXPECT_EQ(box->image->tint, eng::Color{});

  // Emptying the hand first means the next refusal comes from the time limit and not from a
  // power-up still held. About 320 ms have passed since the first pick-up, which is less than 500.
  racer->usedPowerUp();
  touch(rig, *racer, *box);
  EXPECT_EQ(racer->heldPowerUp(), 0) << "refused within 500 ms of the last pick-up";
  rig.runFor(600);
  touch(rig, *racer, *box);
  EXPECT_EQ(racer->heldPowerUp(), game::kBlade) << "a second pick-up at one box";
  EXPECT_EQ(racer->powerUpAtTimes(), 2);
  EXPECT_EQ(box->image->tint, eng::Color::rgb(139, 131, 120));
  racer->usedPowerUp();
  // With the hand empty and the 500 ms over, only the count for this box can refuse the next
  // touch.
  rig.runFor(600);
  touch(rig, *racer, *box);
  EXPECT_EQ(racer->heldPowerUp(), 0) << "a third is refused";
  auto next = rig.box(1200, RacerRig::kStandY);
  rig.runFor(600);
  // Stepping 200 px back from this box puts the racer at x 1000, on the used-up one. The count of
  // 1 below shows that the power-up came from the new box, where counting began again.
  touch(rig, *racer, *next);
  EXPECT_EQ(racer->heldPowerUp(), game::kBlade) << "more than 100 px on, the count starts again";
  EXPECT_EQ(racer->powerUpAtTimes(), 1);
}

// The place and the number of racers pick one of four lists, and a roll r from 1 to 100 picks the
// power-up from that list.
TEST(RacerPickUps, TheRollTakesItsListFromThePlace) {
  struct Case {
    int place, count;
    int64_t r;
    int powerUp;
  };
  // Rows come in pairs holding the first and last r of a band. In the last list r 1 to 5 gives 5
  // and r 6 to 10 gives 10, so moving a border by one makes a row fail. When the odds change, both
  // rows of a band and the neighbouring borders have to change with them.
  const Case cases[] = {
      // the last list
      {4, 4, 1, 5}, {4, 4, 5, 5}, {4, 4, 6, 10}, {4, 4, 10, 10}, {4, 4, 11, 9}, {4, 4, 20, 9}, {4, 4, 21, 4},
      {4, 4, 45, 4}, {4, 4, 46, 7}, {4, 4, 75, 7}, {4, 4, 76, 3}, {4, 4, 100, 3},
      // the first list
      {1, 4, 1, 5}, {1, 4, 10, 5}, {1, 4, 11, 4}, {1, 4, 23, 4}, {1, 4, 24, 10}, {1, 4, 33, 10}, {1, 4, 34, 9},
      {1, 4, 46, 9}, {1, 4, 47, 2}, {1, 4, 64, 2}, {1, 4, 65, 8}, {1, 4, 82, 8}, {1, 4, 83, 1}, {1, 4, 100, 1},
      // the middle list
      {2, 4, 1, 6}, {2, 4, 10, 6}, {2, 4, 11, 5}, {2, 4, 20, 5}, {2, 4, 21, 4}, {2, 4, 30, 4}, {2, 4, 31, 3},
      {2, 4, 40, 3}, {2, 4, 41, 8}, {2, 4, 50, 8}, {2, 4, 51, 2}, {2, 4, 60, 2}, {2, 4, 61, 7}, {2, 4, 70, 7},
      {2, 4, 71, 9}, {2, 4, 82, 9}, {2, 4, 83, 10}, {2, 4, 89, 10}, {2, 4, 90, 1}, {2, 4, 100, 1},
      // the alone list
      {-1, 1, 1, 9}, {-1, 1, 5, 9}, {-1, 1, 6, 8}, {-1, 1, 12, 8}, {-1, 1, 13, 7}, {-1, 1, 25, 7}, {-1, 1, 26, 6},
      {-1, 1, 38, 6}, {-1, 1, 39, 5}, {-1, 1, 50, 5}, {-1, 1, 51, 4}, {-1, 1, 62, 4}, {-1, 1, 63, 3}, {-1, 1, 75, 3},
      {-1, 1, 76, 2}, {-1, 1, 87, 2}, {-1, 1, 88, 1}, {-1, 1, 100, 1},
      // fourth of three (one left) rolls from the middle list, third of three from the last;
      // a placed racer alone from the alone list
      {4, 3, 90, 1}, {3, 3, 90, 3}, {2, 3, 90, 1}, {1, 1, 38, 6},
  };
  for (const Case& c : cases) {
    // A new rig for each row, because the held power-up, the 500 ms wait and the count for the box
    // would refuse later touches.
    RacerRig rig(game::GameType::QuickPlay);
    rig.floor(0, 4000, kMapElement);
    auto racer = rig.add(1, true);
    auto box = rig.box(1000, RacerRig::kStandY);
    // A place of -1 is never passed on, so those rows test a racer that has not been told its
    // place and rolls from the alone list.
    if (c.place > 0) racer->setPlayerPosition(c.place, c.count);
    rig.random.script({c.r});
    touch(rig, *racer, *box);
    EXPECT_EQ(racer->heldPowerUp(), c.powerUp) << "place " << c.place << "/" << c.count << " r " << c.r;
  }
}

TEST(RacerPickUps, BotsRollFromTheAloneListAndTheTutorialAlwaysGivesSpeed) {
  {
    RacerRig rig;
    rig.floor(0, 4000, kMapElement);
    rig.add(1, true);
    auto bot = rig.add(2, false);
    bot->setPlayerPosition(4, 4);  // never given in a race, and ignored by the list choice anyway
    auto box = rig.box(1000, RacerRig::kStandY);
    // A roll of 5 tells the lists apart: it gives 5 in the last list but 9 in the alone list.
    rig.random.script({5});
    touch(rig, *bot, *box);
    EXPECT_EQ(bot->heldPowerUp(), game::kShieldPowerUp) << "the last list's r 5; a bot was told its place";
  }
  {
    RacerRig rig;
    rig.app.config->tutorial = true;
    rig.floor(0, 4000, kMapElement);
    // A blade is handed over on purpose, to show that the tutorial discards a starting power-up.
    auto racer = rig.add(1, true, {1, 1, 1, 1}, game::kBlade);
    EXPECT_EQ(racer->heldPowerUp(), 0) << "the tutorial starts with nothing";
    auto box = rig.box(1000, RacerRig::kStandY);
    // This roll would give a blade from the alone list, so the speed below can only come from the
    // tutorial rule.
    rig.random.script({100});
    int shown = 0;
    racer->setUpdatePowerUpImageFunction([&](int p) { shown = p; });
    touch(rig, *racer, *box);
    EXPECT_EQ(racer->heldPowerUp(), game::kSpeed);
    EXPECT_EQ(shown, game::kSpeed);
  }
}

// Power-ups 1, 2, 7 and 8 have a wind-up and are reported as their number plus 50; 3 and 9 are
// reported unchanged. Asking changes the held value itself, so the second call checks that 50 is
// not added twice and 51 stays 51.
TEST(RacerPickUps, GetPowerUpGivesTheWindUpCodeAndNothingWhileDead) {
  struct Case {
    int held, code;
  };
  for (Case c : {Case{1, 51}, Case{2, 52}, Case{7, 57}, Case{8, 58}, Case{3, 3}, Case{9, 9}}) {
    RacerRig rig;
    auto racer = rig.add(1, true, {1, 1, 1, 1}, c.held);
    EXPECT_EQ(racer->getPowerUp(), c.code);
    EXPECT_EQ(racer->getPowerUp(), c.code) << "and again";
  }
  RacerRig rig;
  rig.add(2, false);
  auto racer = rig.add(1, true, {1, 1, 1, 1}, game::kBlade);
  // The report kills the racer without any contact. The call still turns the held 1 into 51 but
  // returns 0, so a dead racer uses nothing.
  racer->playHitAnimation(game::kTrap, game::kKilled, 2);
  EXPECT_EQ(racer->getPowerUp(), 0);
  EXPECT_EQ(racer->heldPowerUp(), 51) << "turned into its wind-up code all the same";
  racer->usedPowerUp();
  EXPECT_EQ(racer->heldPowerUp(), 0);
}

// An announcement is matched to a nearby box, and the box counts pick-ups for each racer, with
// racer 2 in slot 1. Whether the code is 51 or 4, the held value becomes 1.
TEST(RacerPickUps, ARemoteRacerIsCreditedAtMostTwicePerBox) {
  RacerRig rig(game::GameType::QuickPlay);
  rig.add(1, true);
  auto remote = rig.add(2, false);
  rig.app.powerUpPositions = {{500, 300, {}}, {900, 300, {}}};
  remote->setPowerUp(501.5, 299, 51);  // a wind-up announcement is not counted
  EXPECT_EQ(remote->heldPowerUp(), 1);
  EXPECT_EQ(rig.app.powerUpPositions[0].pickUps[1], 0);
  for (int i = 0; i < 3; ++i) {
    // Emptied before each announcement, so the third, refused one shows as 0 and not as a leftover
    // 1.
    remote->usedPowerUp();
    remote->setPowerUp(500, 300, 4);
    EXPECT_EQ(remote->heldPowerUp(), i < 2 ? 1 : 0) << i;
  }
  EXPECT_EQ(rig.app.powerUpPositions[0].pickUps[1], 2);
  EXPECT_EQ(rig.app.powerUpPositions[1].pickUps[1], 0);
  // 200 px from both boxes, so no box matches and the racer is credited with nothing.
  remote->setPowerUp(700, 300, 4);
  EXPECT_EQ(remote->heldPowerUp(), 0) << "no box there";
}

TEST(RacerPickUps, TheNinjaRouletteWalksOverEveryRacerAndSkipsTheDisconnected) {
  for (bool disconnect : {false, true}) {
    RacerRig rig(game::GameType::QuickPlay);
    rig.floor(0, 4000, kMapElement);
    auto local = rig.add(1, true, {1, 1, 1, 1}, game::kNinja);
    auto other = rig.add(2, false);
    if (disconnect) other->setDisconnected();
    rig.random.script({1});  // the own index: the roulette starts at the next racer
    local->accelerate();  // the first step starts the roulette of a racer holding the ninja
    const double t0 = rig.now();
    std::vector<int> marked;
    for (int turn = 0; turn < 4; ++turn) {
      // A turn lasts 501 ms and is sampled 200 ms in, at 200, 701, 1202 and 1703 ms, which keeps
      // the samples away from the moments when the mark moves.
      rig.runUntil(t0 + turn * 501 + 200);
      marked.push_back(local->ninjaMark ? 1 : other->ninjaMark ? 2 : 0);
    }
    if (disconnect)
      EXPECT_EQ(marked, (std::vector<int>{1, 1, 1, 1}));
    else
      EXPECT_EQ(marked, (std::vector<int>{2, 1, 2, 1}));
    EXPECT_EQ(other->parts().ninjaArrow->isVisible, !disconnect && other->ninjaMark);
    EXPECT_FALSE(local->parts().ninjaArrow->isVisible) << "the scene shows the local racer's own arrow";
    local->usedPowerUp();
    // Longer than two turns (1002 ms), so a turn already under way and the mark it left have both
    // run out.
    rig.runFor(1100);
    EXPECT_FALSE(local->ninjaMark || other->ninjaMark) << "the roulette stops once the ninja is used";
  }
}

// Each picture has its own lifetime: the blade and trap icons stay until removed, while the magnet
// and the jump effect end by themselves.
TEST(RacerPickUps, TheWindUpPicturesOfTheUser) {
  RacerRig rig;
  auto racer = rig.add(1, true);
  std::vector<std::array<int, 3>> feed;
  racer->setKillMessageFunction([&](int k, int c, int v) { feed.push_back({k, c, v}); });
  racer->createBladeAnimation();
  EXPECT_TRUE(racer->parts().bladeIcon->isVisible);
  rig.runFor(250);
  EXPECT_DOUBLE_EQ(racer->parts().bladeIcon->rotation, 355);
  racer->removeBladeAnimation();
  EXPECT_FALSE(racer->parts().bladeIcon->isVisible);
  racer->createTrapAnimation();
  racer->createBounceTrapAnimation();
  EXPECT_TRUE(racer->parts().trapIcon->isVisible && racer->parts().bounceTrapIcon->isVisible);
  racer->removeTrapAnimation();
  racer->removeBounceTrapAnimation();
  EXPECT_FALSE(racer->parts().trapIcon->isVisible || racer->parts().bounceTrapIcon->isVisible);
  racer->createMagnetAnimation();
  EXPECT_TRUE(racer->parts().magnetUse->isPlaying());
  // One entry in total shows that the magnet reports to the feed and the blade and trap pictures
  // before it do not.
  ASSERT_EQ(feed.size(), 1u);
  EXPECT_EQ(feed[0], (std::array<int, 3>{1, 7, 1}));
  rig.runFor(600);
  EXPECT_DOUBLE_EQ(racer->parts().magnetUse->alpha, 0) << "faded after its sequence";
  // Compared with a count taken just before, since the group already holds other children.
  const size_t parts = racer->getBodyPartsGroup()->numChildren();
  racer->playPowerUpJumpEffect();
  EXPECT_EQ(racer->getBodyPartsGroup()->numChildren(), parts + 1);
  rig.runFor(1100);
  EXPECT_EQ(racer->getBodyPartsGroup()->numChildren(), parts);
}

}  // namespace
