// Hits on the racer: the death table (sequence, corpse part, respawn and invulnerability), kills
// that replace pending respawns, the respawn delay of a leader, shield and armor, knocks, reports
// and the kill feed.
#include <gtest/gtest.h>

#include "race/racer_rig.h"

namespace {

using game::ElementFlags::kMapElement;
using game::PlayerCorpses;
using racertest::RacerRig;

// The tests bring a racer up to speed, hit it, and then move the rig's clock to just before and
// just after each moment at which something should change. Hits arrive either through
// onCollisionPowerUp, which decides the outcome and may refuse the hit, or through
// playHitAnimation, which is given the outcome. A kill starts a chain of timed steps: the corpse
// part drops, the racer respawns, and later it becomes vulnerable again. Feed entries and hit
// reports are collected by callbacks set before the first hit. Kill holds what one deadly power-up
// is expected to produce.
struct Kill {
  int powerUp;
  const char* name;
  PlayerCorpses::Kind corpse;
  int dropMs;
  const char* sound;
};

// Trap and ninja share corpse part, delay and sound, so those two rows differ only in power-up and
// name.
const Kill kKills[] = {
    {game::kBlade, "blade", PlayerCorpses::Kind::Brain, 600, "blade_hit"},
    {game::kTrap, "trap", PlayerCorpses::Kind::Head, 10, "trap_hit"},
    {game::kNinja, "ninja", PlayerCorpses::Kind::Head, 10, "trap_hit"},
    {game::kLightning, "lightning", PlayerCorpses::Kind::Skull, 600, "lightning_hit"},
};

// Ninja has no sprite of its own here and falls into the default case, sharing the trap's.
const eng::Sprite* deathSprite(const game::Player& r, int powerUp) {
  switch (powerUp) {
    case game::kBlade: return r.parts().bladeDeath.get();
    case game::kLightning: return r.parts().lightningDeath.get();
    default: return r.parts().trapDeath.get();
  }
}

// The list also holds pieces that are readied but not yet dropped, so its size says nothing about
// what is visible; one shown piece is enough.
bool shown(const PlayerCorpses& c, PlayerCorpses::Kind k) {
  for (const auto& p : c.pieces(k))
    if (p.shown) return true;
  return false;
}

// Racer 1 (local, practice) running on a floor, racer 2 a bot behind it.
struct HitRig {
  RacerRig rig;
  std::shared_ptr<game::Player> racer, bot;
  std::vector<std::array<int, 3>> feed;
  std::vector<game::HitReport> reports;
  // Both callbacks capture this, so a HitRig must stay where it was built and not be copied or
  // moved. They are set on racer 1 only, so hits on the bot leave no entry in feed or reports. The
  // 1500 ms run brings the racer to its top speed of 350, which the tests take as their starting
  // point.
  HitRig() {
    rig.floor(0, 8000, kMapElement);
    racer = rig.add(1, true);
    bot = rig.add(2, false);
    racer->setKillMessageFunction([this](int k, int c, int v) { feed.push_back({k, c, v}); });
    racer->setPlayerHit([this](const game::RacerStatus&, const game::HitReport& r) { reports.push_back(r); });
    rig.startTick();
    rig.runFor(1500);
  }
};

TEST(RacerHits, EachKillPlaysItsSequenceDropsItsCorpsePartRespawnsAt1000AndIsVulnerable2000Later) {
  for (const Kill& k : kKills) {
    SCOPED_TRACE(k.name);
    HitRig h;
    auto& r = *h.racer;
    ASSERT_NEAR(r.velocity().x, 350, 1);
    auto result = r.onCollisionPowerUp(2, k.powerUp);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, game::kKilled);
    EXPECT_TRUE(r.playerDead());
    EXPECT_TRUE(r.playerInvulnerable());
    EXPECT_FALSE(r.canJump());
    EXPECT_EQ(r.getPowerUp(), 0);
    EXPECT_DOUBLE_EQ(r.parts().avatarGroup->alpha, 0);
    // The top speed drops to 0 for as long as the racer is dead, while the old 350 is kept in
    // tempSpeedX.
    EXPECT_DOUBLE_EQ(r.topSpeedX(), 0);
    EXPECT_DOUBLE_EQ(r.tempSpeedX(), 350);
    EXPECT_DOUBLE_EQ(r.velocity().x, 0);
    const eng::Sprite* death = deathSprite(r, k.powerUp);
    EXPECT_TRUE(death->isVisible);
    EXPECT_TRUE(death->isPlaying());
    EXPECT_EQ(death->sequence(), "normal");
    ASSERT_FALSE(h.rig.sounds.empty());
    EXPECT_EQ(h.rig.sounds.front().name, k.sound);
    ASSERT_EQ(h.feed.size(), 1u);
    // The entry reads killer, power-up, victim: racer 2 killed racer 1.
    EXPECT_EQ(h.feed[0], (std::array<int, 3>{2, k.powerUp, 1}));
    ASSERT_EQ(h.reports.size(), 1u);
    EXPECT_EQ(h.reports[0].k, 2);
    EXPECT_EQ(h.reports[0].p, k.powerUp);
    EXPECT_EQ(h.reports[0].h, game::kKilled);
    EXPECT_FALSE(r.onCollisionPowerUp(2, game::kBlade)) << "a dead racer takes no hit";

    // No time has passed since the hit, so every deadline below counts from t0. The position is
    // kept because the corpse part should appear where the racer died.
    const double t0 = h.rig.now();
    const double at = r.position().x;
    EXPECT_FALSE(shown(r.corpses(), k.corpse)) << "not at once";
    // The two checks bracket the drop: a delay of 600 is read at 595 and 634, a delay of 10 at 5
    // and 44. The later margin is wider to leave room for the frame on which the timer fires.
    h.rig.runUntil(t0 + k.dropMs - 5);
    EXPECT_FALSE(shown(r.corpses(), k.corpse)) << "not before its delay";
    h.rig.runUntil(t0 + k.dropMs + 34);
    EXPECT_TRUE(shown(r.corpses(), k.corpse));
    const auto& piece = r.corpses().pieces(k.corpse).back();
    EXPECT_DOUBLE_EQ(piece.sprite->alpha, 1);
    // The brain starts 8 to the right of the racer, the other parts at its centre; the tolerance
    // of 20 allows for movement since the drop.
    EXPECT_NEAR(piece.sprite->x, at + (k.corpse == PlayerCorpses::Kind::Brain ? 8 : 0), 20);

    h.rig.runUntil(t0 + 990);
    EXPECT_TRUE(r.playerDead()) << "still dead at 990 ms";
    h.rig.runUntil(t0 + 1040);
    EXPECT_FALSE(r.playerDead()) << "respawned at 1000 ms";
    EXPECT_TRUE(r.playerInvulnerable());
    // Two separate alphas are in play: the avatar group's 0.4 marks invulnerability, while the
    // racer's own alpha of 1 keeps the whole group visible.
    EXPECT_DOUBLE_EQ(r.parts().avatarGroup->alpha, 0.4);
    EXPECT_DOUBLE_EQ(r.alpha, 1) << "the whole racer is shown again";
    EXPECT_DOUBLE_EQ(r.topSpeedX(), 350);
    EXPECT_FALSE(r.onCollisionPowerUp(2, game::kBlade)) << "untouchable for 2000 ms after the respawn";

    h.rig.runUntil(t0 + 1600);
    ASSERT_EQ(r.corpses().pieces(k.corpse).size(), 2u) << "the next piece is readied at 1500 ms";
    EXPECT_FALSE(r.corpses().pieces(k.corpse).back().shown);

    // The respawn at 1000 plus 2000 of protection ends at 3000, so the checks sit at 2990 and
    // 3040.
    h.rig.runUntil(t0 + 2990);
    EXPECT_TRUE(r.playerInvulnerable());
    h.rig.runUntil(t0 + 3040);
    EXPECT_FALSE(r.playerInvulnerable()) << "vulnerable 2000 ms after the respawn";
    EXPECT_DOUBLE_EQ(r.parts().avatarGroup->alpha, 1);
    EXPECT_FALSE(death->isVisible) << "the sequence has ended and hid its sprite";
    h.rig.runFor(1500);
    EXPECT_NEAR(r.velocity().x, 350, 1) << "running again";
  }
}

TEST(RacerHits, LightningHidesTheWholeRacer600msAfterTheHitUntilTheRespawn) {
  HitRig h;
  h.racer->onCollisionPowerUp(2, game::kLightning);
  EXPECT_TRUE(h.racer->parts().lightningBolt->isVisible);
  // The readings fall at 560, 620 and 1040 ms after the hit, around the hiding at 600 and the
  // respawn at 1000.
  h.rig.runFor(560);
  EXPECT_DOUBLE_EQ(h.racer->alpha, 1);
  h.rig.runFor(60);
  EXPECT_DOUBLE_EQ(h.racer->alpha, 0);
  h.rig.runFor(420);
  EXPECT_DOUBLE_EQ(h.racer->alpha, 1);
}

TEST(RacerHits, ASecondKillOfADeadRacerReplacesThePendingRespawnAndKeepsTheSavedSpeed) {
  HitRig h;
  auto& r = *h.racer;
  const double t0 = h.rig.now();
  r.onCollisionPowerUp(2, game::kBlade);
  h.rig.runFor(500);
  r.playHitAnimation(game::kTrap, game::kKilled, 2);  // a kill report from another device
  // By the second kill topSpeedX is already 0. Saving it again would overwrite the 350, and the
  // racer would respawn unable to run.
  EXPECT_DOUBLE_EQ(r.tempSpeedX(), 350);
  // The second kill at 500 moves the respawn to 1500. At 1200 the first kill's timer would already
  // have fired, and at 1540 the new one must have.
  h.rig.runUntil(t0 + 1200);
  EXPECT_TRUE(r.playerDead()) << "the first kill's respawn never fires";
  h.rig.runUntil(t0 + 1540);
  EXPECT_FALSE(r.playerDead());
  EXPECT_DOUBLE_EQ(r.topSpeedX(), 350);
}

TEST(RacerHits, AKillReportInsideTheInvulnerabilityCancelsTheStaleVulnerabilityEnd) {
  HitRig h;
  auto& r = *h.racer;
  const double t0 = h.rig.now();
  r.onCollisionPowerUp(2, game::kBlade);
  h.rig.runUntil(t0 + 1500);
  ASSERT_FALSE(r.playerDead());
  // A collision would be refused during the protection, so the kill comes in as a report. It sets
  // the respawn to 2500 and the end of protection to 4500; the check at 3100 would fail if the
  // first respawn's timer, due at 3000, were still pending.
  r.playHitAnimation(game::kBlade, game::kKilled, 2);  // reported 500 ms after the respawn
  h.rig.runUntil(t0 + 2540);
  EXPECT_FALSE(r.playerDead()) << "respawned 1000 ms after the second kill";
  h.rig.runUntil(t0 + 3100);
  EXPECT_TRUE(r.playerInvulnerable()) << "the first respawn's end at 3000 ms did not fire";
  EXPECT_DOUBLE_EQ(r.parts().avatarGroup->alpha, 0.4);
  h.rig.runUntil(t0 + 4540);
  EXPECT_FALSE(r.playerInvulnerable());
}

TEST(RacerHits, TheLeaderWaitsLongerTheFurtherAheadItIs) {
  struct Case {
    int place;
    double lead;
    int delay;
  };
  // In first place a lead below 2000 waits 1000 ms, from 2000 up to but not including 2500 waits
  // 1500, and from 2500 on waits 2000. The last case shows that a racer in second place gets 1000
  // whatever the distance.
  for (Case c : {Case{1, 2200, 1500}, Case{1, 2600, 2000}, Case{1, 1999, 1000}, Case{1, 2500, 2000},
                 Case{1, 2000, 1500}, Case{1, 2001, 1500}, Case{1, 2499, 1500}, Case{2, 2600, 1000}}) {
    RacerRig rig;
    auto racer = rig.add(1, true);
    auto other = rig.add(2, false);
    rig.place(*racer, {5000, 0});
    // The lead comes from the bodies' x positions: for 2600 the other racer stands at 2400. No
    // frame runs afterwards, so neither racer moves before the delay is read.
    rig.place(*other, {5000 - c.lead, 0});
    racer->setPlayerPosition(c.place, 2);
    EXPECT_EQ(racer->respawnDelay(), c.delay) << c.place << " " << c.lead;
  }
}

TEST(RacerHits, ShieldAndArmorAbsorbAndTheNewestEffectReplacesTheOld) {
  HitRig h;
  auto& r = *h.racer;
  r.shieldPowerUp();
  EXPECT_TRUE(r.shieldActive());
  // An absorbed hit returns the code of the effect that took it instead of kKilled.
  EXPECT_EQ(r.onCollisionPowerUp(2, game::kLightning), game::kShield);
  EXPECT_FALSE(r.playerDead());
  EXPECT_TRUE(r.parts().lightningBolt->isVisible) << "the bolt strikes the shield";
  r.armorPowerUp();
  EXPECT_FALSE(r.shieldActive()) << "armor ends the shield";
  EXPECT_TRUE(r.armorActive());
  EXPECT_EQ(r.onCollisionPowerUp(2, game::kMagnet), game::kArmor);
  // Armor is spent by a single hit, even one that would only have pulled the racer, so the blade
  // that follows kills.
  EXPECT_FALSE(r.armorActive());
  EXPECT_FALSE(r.parts().armor->isVisible);
  EXPECT_EQ(r.onCollisionPowerUp(2, game::kBlade), game::kKilled);
}

TEST(RacerHits, TheShieldLastsItsThreeSequences) {
  HitRig h;
  h.racer->shieldPowerUp();
  // The end of the shield has to fall between 5900 and 6100 ms after it was raised.
  h.rig.runFor(5900);
  EXPECT_TRUE(h.racer->shieldActive());
  h.rig.runFor(200);
  EXPECT_FALSE(h.racer->shieldActive());
  EXPECT_FALSE(h.racer->parts().shield->isVisible);
}

TEST(RacerHits, AKillDuringASpeedBoostRespawnsWithTheDefaultTopSpeedAndStep30) {
  HitRig h;
  auto& r = *h.racer;
  r.speedPowerUp();
  r.onCollisionPowerUp(2, game::kTrap);
  EXPECT_FALSE(r.parts().speed->isVisible);
  // The speed effect is hidden at the hit, but the boost state is cleared only by the respawn.
  // That respawn must bring back the defaults, 350 and 30, and not the boosted values.
  EXPECT_TRUE(r.speedActive()) << "the boost stays until the respawn";
  h.rig.runFor(1050);
  EXPECT_FALSE(r.speedActive());
  EXPECT_DOUBLE_EQ(r.topSpeedX(), 350);
  EXPECT_DOUBLE_EQ(r.accelerateX(), 30);
}

TEST(RacerHits, MagnetPullsARacerBehindAndStopsOneAhead) {
  for (bool behind : {true, false}) {
    HitRig h;
    auto& r = *h.racer;
    // The bot is the one using the magnet. With it 300 ahead, the racer is behind and is pulled
    // forward; with it 300 back, the racer is ahead, stops and is then pulled backwards. The
    // effect sprite is mirrored through the sign of xScale to match.
    h.rig.place(*h.bot, {r.position().x + (behind ? 300 : -300), r.position().y}, {350, 0});
    const double vx = r.velocity().x;
    EXPECT_EQ(r.onCollisionPowerUp(2, game::kMagnet), game::kKnocked);
    EXPECT_FALSE(r.playerDead());
    EXPECT_TRUE(r.parts().magnetEffect->isVisible);
    EXPECT_DOUBLE_EQ(r.parts().magnetEffect->xScale, behind ? -0.24 : 0.24);
    if (behind) {
      EXPECT_DOUBLE_EQ(r.velocity().x, vx) << "keeps its speed";
    } else {
      EXPECT_DOUBLE_EQ(r.velocity().x, 0);
    }
    // The pull shows up in the velocity only once a frame has run, which is why speed is checked
    // both before and after it.
    h.rig.frames(1);
    if (behind)
      EXPECT_GT(r.velocity().x, vx);
    else
      EXPECT_LT(r.velocity().x, 0);
  }
}

TEST(RacerHits, ABounceTrapKnocksBackAndUpAndWritesTheFeed) {
  HitRig h;
  auto& r = *h.racer;
  EXPECT_EQ(r.onCollisionPowerUp(2, game::kBounceTrap), game::kKnocked);
  h.rig.frames(1);
  EXPECT_LT(r.velocity().x, 0);
  // Negative y points up. A knock also writes to the feed, although nobody was killed.
  EXPECT_LT(r.velocity().y, 0);
  ASSERT_EQ(h.feed.size(), 1u);
  EXPECT_EQ(h.feed[0], (std::array<int, 3>{2, game::kBounceTrap, 1}));
  EXPECT_EQ(h.rig.sounds.back().name, "bounce_hit");
}

TEST(RacerHits, AFinishedOrDisconnectedRacerTakesNoHit) {
  HitRig h;
  h.racer->setPlayerGoalTime(50000);
  EXPECT_FALSE(h.racer->onCollisionPowerUp(2, game::kBlade));
  // The bot has no goal time, so its refusal comes from the disconnect alone.
  h.bot->setDisconnected();
  EXPECT_FALSE(h.bot->onCollisionPowerUp(1, game::kBlade));
  EXPECT_FALSE(h.racer->playerDead());
  EXPECT_TRUE(h.rig.sounds.empty()) << "and shows no hit effect";
}

TEST(RacerHits, TheBloodScreenShowsItsCornersOneByOneOnTheLocalRacerOnly) {
  HitRig h;
  auto& p = h.racer->parts();
  h.racer->onCollisionPowerUp(2, game::kBlade);
  EXPECT_DOUBLE_EQ(p.bloodBL->alpha, 1);
  EXPECT_DOUBLE_EQ(p.bloodTR->alpha, 0);
  // One corner appears at the hit, the second within 140 ms and the third within 280, so each
  // reading finds the next corner still clear.
  h.rig.runFor(140);
  EXPECT_DOUBLE_EQ(p.bloodTR->alpha, 1);
  EXPECT_DOUBLE_EQ(p.bloodTL->alpha, 0);
  h.rig.runFor(140);
  EXPECT_DOUBLE_EQ(p.bloodTL->alpha, 1);
  h.rig.runFor(1000);
  EXPECT_DOUBLE_EQ(p.bloodBL->alpha, 0) << "faded after 800 ms";
  EXPECT_EQ(h.bot->getScreenGroup()->numChildren(), 0u);
  h.bot->onCollisionPowerUp(1, game::kBlade);  // a bot's kill shows nothing on the screen
  EXPECT_TRUE(h.bot->playerDead());
}

TEST(RacerHits, TheLightningWarningDarkensAndClearsTheLocalScreen) {
  HitRig h;
  auto& p = h.racer->parts();
  h.racer->showCloud();
  EXPECT_DOUBLE_EQ(p.lightningBackground->alpha, 0.7);
  EXPECT_DOUBLE_EQ(p.cloudTop->alpha, 1);
  h.rig.runFor(1500);
  // The clouds drift 50 apart, from 480 to 530 and from 0 to -50. Once faded they are back at 480
  // and 0, so the next warning starts from the same places.
  EXPECT_NEAR(p.cloudBottom->x, 530, 0.01);
  EXPECT_NEAR(p.cloudTop->x, -50, 0.01);
  h.rig.runFor(800);
  EXPECT_DOUBLE_EQ(p.lightningBackground->alpha, 0);
  EXPECT_DOUBLE_EQ(p.cloudBottom->alpha, 0);
  EXPECT_DOUBLE_EQ(p.cloudBottom->x, 480);
  EXPECT_DOUBLE_EQ(p.cloudTop->x, 0);
  h.bot->showCloud();  // nothing on other racers
}

TEST(RacerHits, TheNinjaSlashDrawsFadingLinesAroundTheRacer) {
  HitRig h;
  const size_t before = h.racer->numChildren();
  h.racer->onCollisionPowerUp(2, game::kNinja);
  // Each line is a child of the racer itself. The count must return exactly to its earlier value,
  // or every slash would leave objects behind in the group.
  EXPECT_GT(h.racer->numChildren(), before + 20);
  h.rig.runFor(300);
  EXPECT_EQ(h.racer->numChildren(), before) << "every line is gone after 150 ms";
}

}  // namespace
