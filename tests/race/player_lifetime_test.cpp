// clean(): with every kind of delayed step a racer can have pending (corpse drop and readying,
// respawn, vulnerability end, air check, static switch, trail fade, roulette turn, ninja mark,
// box light, blood screen, storm, shield, speed and magnet sequences), nothing runs on a cleaned
// racer afterwards, whether it is still held or already destroyed.
#include <gtest/gtest.h>

#include "race/racer_rig.h"

namespace {

using game::ElementFlags::kMapElement;
using racertest::RacerRig;

struct Pending {
  RacerRig rig;
  std::shared_ptr<game::Player> local, bot;
  std::shared_ptr<game::MapElement> box;

  Pending() {
    rig.floor(0, 8000, kMapElement);
    local = rig.add(1, true, {1, 1, 2, 1});  // a trail item
    bot = rig.add(2, false);
    rig.startTick();
    rig.runFor(1500);
    // Six frames of tilt leave a trail particle fading.
    for (int i = 0; i < 6; ++i) local->calculateRotation();
    // A kill: corpse drop at 600, readying at 1500, respawn at 1000, blood screen steps.
    local->onCollisionPowerUp(2, game::kBlade);
    local->showCloud();
    // The bot: respawned (vulnerability end pending) while its shield, speed and wind-ups run.
    bot->onCollisionPowerUp(1, game::kTrap);
    rig.runFor(1100);
    EXPECT_FALSE(bot->playerDead());
    EXPECT_TRUE(bot->playerInvulnerable());
    local->onCollisionPowerUp(2, game::kLightning);  // invulnerable: ignored
    local->playHitAnimation(game::kLightning, game::kKilled, 2);  // a report: kill again, skull at 600
    bot->shieldPowerUp();
    bot->speedPowerUp();
    bot->addNinjaMark();
    bot->createBladeAnimation();
    bot->createMagnetAnimation();
    bot->playPowerUpJumpEffect();
    bot->setDisconnected();  // the static switch 10 ms later
    // Lifted off the ground into a box: the air check (300 ms), the box light (200 ms) and, from
    // the ninja the box gives, the roulette (501 ms) and its marks.
    const eng::Vec2 at{local->position().x + 200, RacerRig::kStandY - 120};
    box = rig.box(at.x, at.y);
    rig.random.script({5});
    rig.physics().setPositionPx(local->body(), at);
    rig.frames(1);
    EXPECT_EQ(local->heldPowerUp(), game::kNinja);
    EXPECT_TRUE(box->image->blendAdd);
    EXPECT_GT(local->owner().liveTimers(), 5u);
    EXPECT_GT(bot->owner().liveTimers(), 1u);
    EXPECT_GT(local->owner().liveTweens() + bot->owner().liveTweens(), 3u);
  }

  void cleanAll() {
    rig.stopTick();
    local->clean();
    bot->clean();
  }
};

TEST(RacerLifetime, ACleanedRacerStillHeldIsNeverTouchedAgain) {
  Pending p;
  p.cleanAll();
  auto& local = *p.local;
  auto& bot = *p.bot;
  EXPECT_TRUE(local.startedClean());
  EXPECT_EQ(local.owner().liveTimers(), 0u);
  EXPECT_EQ(local.owner().liveTweens(), 0u);
  EXPECT_EQ(local.owner().liveListeners(), 0u);
  EXPECT_EQ(bot.owner().liveTimers(), 0u);
  EXPECT_FALSE(p.rig.physics().alive(local.body()));
  EXPECT_FALSE(p.rig.physics().alive(local.ghostBody()));
  EXPECT_TRUE(local.removed());
  EXPECT_TRUE(local.getGhostGroup()->removed());
  for (auto kind : {game::PlayerCorpses::Kind::Skull, game::PlayerCorpses::Kind::Head, game::PlayerCorpses::Kind::Brain})
    EXPECT_TRUE(local.corpses().pieces(kind).empty());

  const bool dead = local.playerDead();
  const double avatarAlpha = local.parts().avatarGroup->alpha;
  const double botAlpha = bot.parts().avatarGroup->alpha;
  const bool ground = local.onGround;
  const bool mark = bot.ninjaMark;
  const size_t bodyParts = local.getBodyPartsGroup()->numChildren();
  const size_t sounds = p.rig.sounds.size();
  p.rig.runFor(5000);
  EXPECT_EQ(local.playerDead(), dead) << "no respawn";
  EXPECT_TRUE(dead);
  EXPECT_DOUBLE_EQ(local.parts().avatarGroup->alpha, avatarAlpha);
  EXPECT_DOUBLE_EQ(bot.parts().avatarGroup->alpha, botAlpha) << "no vulnerability end";
  EXPECT_TRUE(bot.playerInvulnerable());
  EXPECT_EQ(local.onGround, ground) << "no air check";
  EXPECT_EQ(bot.ninjaMark, mark) << "no mark cleared";
  EXPECT_EQ(local.getBodyPartsGroup()->numChildren(), bodyParts) << "no piece readied, no particle removed";
  EXPECT_EQ(p.rig.sounds.size(), sounds);
  EXPECT_TRUE(p.box->image->blendAdd) << "the box light's end belonged to the racer";

  // Every operation on a cleaned racer does nothing.
  local.accelerate();
  local.jump();
  local.stopPlayer();
  local.calculateRotation();
  local.interpolation();
  bot.corrigateOtherPlayers(100, 100, 0, 0, 'i', 99);
  bot.forcePlayer();
  bot.setDisconnected();
  bot.addNinjaMark();
  local.speedPowerUp();
  local.shieldPowerUp();
  local.showCloud();
  local.playSound("jump");
  EXPECT_FALSE(local.onCollisionPowerUp(2, game::kBlade));
  local.playHitAnimation(game::kBlade, game::kKilled, 2);
  local.clean();
  EXPECT_EQ(local.owner().liveTimers(), 0u);
  EXPECT_EQ(bot.currentUDID(), -1);
  EXPECT_EQ(p.rig.sounds.size(), sounds);
  p.rig.runFor(5000);
}

TEST(RacerLifetime, ACleanedRacerThatIsGoneLeavesNothingBehindThatRuns) {
  Pending p;
  std::weak_ptr<game::Player> local = p.local, bot = p.bot;
  p.cleanAll();
  p.local.reset();
  p.bot.reset();
  p.rig.racers.clear();
  // The stage lets go of removed objects at the end of the dispatch; the racers are gone then.
  p.rig.frames(1);
  EXPECT_TRUE(local.expired());
  EXPECT_TRUE(bot.expired());
  p.rig.runFor(5000);  // the sanitizer build reports any touch of the freed racers
}

TEST(RacerLifetime, ARacerDestroyedWithoutCleanTakesItsBodiesAndCorpsePiecesWithIt) {
  RacerRig rig;
  rig.floor(0, 8000, kMapElement);
  auto racer = rig.add(1, true);
  auto other = rig.add(2, false);
  rig.startTick();
  rig.runFor(1500);
  racer->onCollisionPowerUp(2, game::kBlade);
  rig.runFor(700);  // the brain dropped: a piece resting on the track, its body in contact
  std::vector<eng::BodyId> bodies{racer->body(), racer->ghostBody()};
  for (auto kind : {game::PlayerCorpses::Kind::Skull, game::PlayerCorpses::Kind::Head, game::PlayerCorpses::Kind::Brain})
    for (const auto& piece : racer->corpses().pieces(kind)) bodies.push_back(piece.body);
  ASSERT_GE(bodies.size(), 5u);
  for (auto b : bodies) ASSERT_TRUE(rig.physics().alive(b));
  const size_t live = rig.physics().bodyCount();

  // Taken off the stage and dropped, with no clean() at all.
  std::weak_ptr<game::Player> gone = racer;
  racer->getBodyPartsGroup()->removeSelf();
  racer->getGhostGroup()->removeSelf();
  racer->removeSelf();
  racer.reset();
  rig.racers.put(1, nullptr);
  rig.frames(1);
  ASSERT_TRUE(gone.expired());

  for (auto b : bodies) EXPECT_FALSE(rig.physics().alive(b));
  EXPECT_EQ(rig.physics().bodyCount(), live - bodies.size()) << "the track's and the other racer's stay";
  // The other racer keeps running into contacts; the sanitizer build reports any touch of the
  // freed racer.
  const double x = other->position().x;
  rig.runFor(5000);
  EXPECT_GT(other->position().x, x + 1000);
}

TEST(RacerLifetime, CorpseStepsAfterTheStoreIsCleanedDoNothing) {
  RacerRig rig;
  rig.floor(0, 4000, kMapElement);
  auto racer = rig.add(1, true);
  racer->corpses().startedCleanNow();
  racer->corpses().dropHead();
  racer->corpses().readySkull();
  EXPECT_TRUE(racer->corpses().pieces(game::PlayerCorpses::Kind::Head).empty());
  EXPECT_TRUE(racer->corpses().pieces(game::PlayerCorpses::Kind::Skull).empty());
}

TEST(RacerLifetime, ThreeLightningKillsLeaveThreeSkullsAndOneHiddenReady) {
  RacerRig rig;
  rig.floor(0, 12000, kMapElement);
  auto racer = rig.add(1, true);
  rig.add(2, false);
  rig.startTick();
  rig.runFor(1500);
  std::vector<double> at;
  for (int i = 0; i < 3; ++i) {
    racer->onCollisionPowerUp(2, game::kLightning);
    rig.runFor(3500);
  }
  const auto& skulls = racer->corpses().pieces(game::PlayerCorpses::Kind::Skull);
  ASSERT_EQ(skulls.size(), 4u);
  int shown = 0;
  for (const auto& s : skulls) shown += s.shown;
  EXPECT_EQ(shown, 3);
  EXPECT_FALSE(skulls.back().shown);
  EXPECT_DOUBLE_EQ(skulls.back().sprite->alpha, 0);
  // Each rests on the track.
  for (const auto& s : skulls) EXPECT_NEAR(s.sprite->y, RacerRig::kFloorTop - 10, 2);
}

TEST(RacerLifetime, ATrapKillThrowsTheHeadUpAndALittleSideways) {
  for (int64_t across : {-15, 15}) {
    RacerRig rig;
    rig.floor(0, 4000, kMapElement);
    auto racer = rig.add(1, true);
    rig.add(2, false);
    rig.place(*racer, {1000, RacerRig::kStandY});
    rig.frames(2);
    racer->onCollisionPowerUp(2, game::kTrap);
    rig.random.script({across, -60});
    rig.frames(1);  // the drop, 10 ms on
    const auto& head = racer->corpses().pieces(game::PlayerCorpses::Kind::Head).back();
    ASSERT_TRUE(head.shown);
    EXPECT_LT(head.sprite->y, RacerRig::kStandY - 15) << "placed 15 px above the racer and thrown up";
    EXPECT_NEAR(head.sprite->x, racer->position().x, 5);
    const eng::Vec2 v = rig.physics().velocityPxPerS(head.body);
    EXPECT_LT(v.y, 0) << "thrown up";
    EXPECT_EQ(v.x > 0, across > 0);
  }
}

}  // namespace
