// The power-up objects on the track: the blade's roll, its speed-up, its sparing of its user and
// its hits; the trap's and the bounce trap's hits, snaps and springs, online and in practice.
#include <gtest/gtest.h>

#include "engine/core/runtime.h"
#include "race/power_up_rig.h"
#include "race/pu_blade.h"
#include "race/pu_bounce_trap.h"
#include "race/pu_trap.h"

namespace {

using game::ElementFlags::kMapElement;
using powertest::PowerUpRig;
using racertest::RacerRig;

constexpr double kFar = 100;  // x where racers wait away from every object

// Puts a racer standing where its feet overlap the object's point (off it for a frame first, so
// that a new contact begins).
void touch(PowerUpRig& p, game::Player& racer, eng::Vec2 at) {
  // Contacts change only when the world steps, hence a frame after each move. Without the first
  // one, a racer already on the object would keep its old contact and no new hit would be
  // reported. The target is worked out before both frames, so a rolling blade has moved on a
  // little by then.
  p.rig.place(racer, {kFar, RacerRig::kStandY});
  p.rig.frames(1);
  p.rig.place(racer, at);
  p.rig.frames(1);
}

// Reads the physics body rather than the picture, because contacts are decided by the body.
eng::Vec2 bodyAt(PowerUpRig& p, const game::PlacedPowerUp& object) {
  return p.rig.physics().positionPx(object.body());
}

// Gives the newest kept object, or null if it is of another type. The registry must not be empty,
// so call it straight after a use that is kept.
template <class T>
std::shared_ptr<T> last(PowerUpRig& p) {
  return std::dynamic_pointer_cast<T>(p.powerUps.objects().back());
}

// Racers 1 (this device's) to 4 on a long floor, waiting at kFar.
struct Field {
  explicit Field(game::GameType type = game::GameType::Practice) : p(type) {
    p.rig.floor(0, 20000, kMapElement);
    for (int i = 1; i <= 4; ++i) {
      racers.push_back(p.rig.add(i, i == 1));
      p.rig.place(*racers.back(), {kFar, RacerRig::kStandY});
      // Each entry is the power-up's user, the power-up's id and the victim, in that order. The
      // callback holds this field's address, so a Field has to stay where it was built.
      racers.back()->setKillMessageFunction([this](int k, int c, int v) {
        feed.push_back({k, c, v});
      });
    }
  }
  game::Player& r(int i) { return *racers[static_cast<size_t>(i - 1)]; }
  PowerUpRig p;
  std::vector<std::shared_ptr<game::Player>> racers;
  std::vector<std::array<int, 3>> feed;
};

TEST(PuBladeTest, RollsAlongTheTrackAndIsDrivenBackTo610InEitherDirection) {
  Field f;
  f.p.rig.place(f.r(1), {1000, RacerRig::kStandY});
  f.p.use(1, 1, &f.r(1));
  auto blade = last<game::PuBlade>(f.p);
  ASSERT_TRUE(blade);
  auto& physics = f.p.rig.physics();
  // A new blade starts at full speed to the right and slightly downwards, which takes it onto the
  // track.
  EXPECT_NEAR(physics.velocityPxPerS(blade->body()).x, 610, 1e-3);
  EXPECT_NEAR(physics.velocityPxPerS(blade->body()).y, 5, 1e-3);
  EXPECT_FALSE(f.r(1).parts().bladeIcon->isVisible) << "the wind-up blade is hidden";
  f.p.rig.runFor(1000);
  const eng::Vec2 at = bodyAt(f.p, *blade);
  // At 610 px/s a second's roll from 1000 ends near 1610; the bound of 1500 leaves room for what
  // the track takes off.
  EXPECT_GT(at.x, 1500) << "it rolls on";
  EXPECT_LT(at.y, RacerRig::kFloorTop) << "on the track";
  EXPECT_NE(blade->plainImage()->rotation, 0) << "the images turn";

  struct Case {
    double vx, after;
  };
  // Below 610 in either direction, 40 is added along the blade's own direction: 300 becomes 340
  // and -300 becomes -340. The result is not cut back to 610, so 600 becomes 640. At 610 or more
  // nothing changes, and a blade at 0 has no direction to be driven in.
  for (Case c : {Case{300, 340}, Case{600, 640}, Case{-300, -340}, Case{-600, -640}, Case{610, 610},
                 Case{-610, -610}, Case{700, 700}, Case{0, 0}}) {
    physics.setVelocityPxPerS(blade->body(), {c.vx, -7});
    // Called directly, with no physics step in between, so the speeds can be compared exactly.
    blade->update();
    EXPECT_DOUBLE_EQ(physics.velocityPxPerS(blade->body()).x, c.after) << c.vx;
    EXPECT_DOUBLE_EQ(physics.velocityPxPerS(blade->body()).y, -7) << "the vertical speed stays";
  }
}

TEST(PuBladeTest, SparesItsUserFor500msThenStrikesItLikeAnyRacer) {
  Field f;
  f.p.rig.place(f.r(1), {1000, RacerRig::kStandY});
  const double t0 = f.p.rig.now();
  f.p.use(1, 1, &f.r(1));
  auto blade = last<game::PuBlade>(f.p);
  // The blade appears on top of its user, so they overlap in this first frame, and without the
  // sparing each use would kill its own user.
  f.p.rig.frames(1);
  EXPECT_FALSE(f.r(1).playerDead()) << "made on its user";
  f.p.rig.runUntil(t0 + 400);
  touch(f.p, f.r(1), bodyAt(f.p, *blade));
  EXPECT_FALSE(f.r(1).playerDead()) << "400 ms after the use";
  f.p.rig.runUntil(t0 + 600);
  touch(f.p, f.r(1), bodyAt(f.p, *blade));
  EXPECT_TRUE(f.r(1).playerDead()) << "600 ms after the use";
  EXPECT_TRUE(blade->bloody());
  ASSERT_FALSE(f.feed.empty());
  // The user and the victim are both racer 1: a kill by one's own blade is reported like another.
  EXPECT_EQ(f.feed.back(), (std::array<int, 3>{1, game::kBlade, 1}));
}

TEST(PuBladeTest, AShieldedRacerLeavesItPlainAKillMakesItBloodyAndItKillsAgain) {
  Field f;
  f.p.use(1, 4, nullptr, 1000, RacerRig::kStandY - 2);  // a bot's blade, from its message
  auto blade = last<game::PuBlade>(f.p);
  // The shielded racer comes first, while the blade is still plain. After a kill the bloody flag
  // is set and could no longer show what the shield did.
  f.r(2).shieldPowerUp();
  touch(f.p, f.r(2), bodyAt(f.p, *blade));
  EXPECT_FALSE(f.r(2).playerDead());
  EXPECT_FALSE(blade->bloody()) << "absorbed by the shield";
  touch(f.p, f.r(3), bodyAt(f.p, *blade));
  EXPECT_TRUE(f.r(3).playerDead());
  EXPECT_TRUE(blade->bloody());
  EXPECT_FALSE(blade->plainImage()->isVisible);
  EXPECT_TRUE(blade->bloodImage()->isVisible);
  touch(f.p, f.r(1), bodyAt(f.p, *blade));
  EXPECT_TRUE(f.r(1).playerDead()) << "it rolls on and strikes again";
  EXPECT_FALSE(blade->removed());
}

TEST(PuBladeTest, OnlineItStrikesOnlyTheRacerThisDeviceDrives) {
  Field f(game::GameType::QuickPlay);
  f.p.use(1, 4, nullptr, 1000, RacerRig::kStandY - 2);
  auto blade = last<game::PuBlade>(f.p);
  // Waiting past the 500 ms sparing leaves only the online rule to explain why racer 2 is unhurt.
  f.p.rig.runFor(600);
  touch(f.p, f.r(2), bodyAt(f.p, *blade));
  EXPECT_FALSE(f.r(2).playerDead()) << "a remote racer's hits are its own device's";
  touch(f.p, f.r(1), bodyAt(f.p, *blade));
  EXPECT_TRUE(f.r(1).playerDead());
}

// A trap or bounce trap lying on the track, made by racer 4's message at x 3000, past its sparing.
template <class T>
struct Lying : Field {
  // The 700 ms wait lets the object fall onto the track and takes it past the 500 ms sparing.
  // Tests that measure its life must count this time in.
  Lying(int id, double triggerDx, game::GameType type) : Field(type), dx(triggerDx) {
    p.use(id, 4, nullptr, 3000, RacerRig::kStandY);
    trap = last<T>(p);
    p.rig.runFor(700);
  }
  // The trigger's middle, where a racer standing on the track meets it.
  eng::Vec2 trigger() { return {bodyAt(p, *trap).x + dx, RacerRig::kStandY}; }
  // How far the trigger lies to the right of the body's position: 20 px for the trap and 11 for
  // the bounce trap, so a trap at 3000 is met at 3020.
  double dx;
  std::shared_ptr<T> trap;
};

struct TrapField : Lying<game::PuTrap> {
  explicit TrapField(game::GameType type = game::GameType::Practice)
      : Lying(game::kTrap, 20, type) {}
};

TEST(PuTrapTest, FallsOntoTheTrackAndSnapsThenOpensForEveryRacer) {
  TrapField f;
  // The body's position is 18 px above the floor's top when the trap rests; y grows downwards,
  // hence the minus.
  EXPECT_NEAR(bodyAt(f.p, *f.trap).y, RacerRig::kFloorTop - 18, 1) << "resting on the track";
  EXPECT_DOUBLE_EQ(f.trap->sprite()->xScale, 0.5);
  EXPECT_EQ(f.trap->sprite()->sequence(), "") << "at rest before its first snap";
  touch(f.p, f.r(2), f.trigger());
  EXPECT_TRUE(f.r(2).playerDead());
  EXPECT_EQ(f.trap->sprite()->sequence(), "close");
  EXPECT_TRUE(f.trap->closing());
  f.p.rig.runFor(2000);
  EXPECT_EQ(f.trap->sprite()->sequence(), "open") << "after the close";
  EXPECT_FALSE(f.trap->closing());
}

TEST(PuTrapTest, InPracticeASecondRacerWithin1000msPassesUnhurtButSnapsIt) {
  TrapField f;
  // Taken before the touch, so the snap itself comes up to two frames later; the check at 1100 ms
  // leaves room for that.
  const double t0 = f.p.rig.now();
  touch(f.p, f.r(2), f.trigger());
  EXPECT_TRUE(f.r(2).playerDead());
  EXPECT_FALSE(f.trap->armed());
  f.p.rig.runFor(300);
  // This second snap does not restart the wait: counted from here the trap would arm at about 1300
  // ms, yet it is armed at 1100.
  touch(f.p, f.r(3), f.trigger());
  EXPECT_FALSE(f.r(3).playerDead()) << "disarmed";
  EXPECT_EQ(f.trap->sprite()->sequence(), "close") << "it snaps all the same";
  f.p.rig.runUntil(t0 + 1100);
  EXPECT_TRUE(f.trap->armed()) << "armed again after 1000 ms";
  touch(f.p, f.r(3), f.trigger());
  EXPECT_TRUE(f.r(3).playerDead());
}

TEST(PuTrapTest, ArmsAgainExactly1000msAfterItSnapped) {
  TrapField f;
  // These are the steps of touch() written out, because the test has to stop on the very frame in
  // which the trap snaps.
  f.p.rig.place(f.r(2), {kFar, RacerRig::kStandY});
  f.p.rig.frames(1);
  f.p.rig.place(f.r(2), f.trigger());
  while (f.trap->armed()) f.p.rig.frames(1);
  const double snapped = f.p.rig.now();
  // The racer is moved away so that no contact can disarm the trap again while the wait is
  // measured.
  f.p.rig.place(f.r(2), {kFar, RacerRig::kStandY});
  while (f.p.rig.now() + 1e-6 < snapped + 1000 - eng::Runtime::kFrameMs) f.p.rig.frames(1);
  // The loop stops one frame short of 1000 ms. Its 1e-6 absorbs rounding in the summed frame
  // times, which could otherwise cost or add a frame.
  EXPECT_FALSE(f.trap->armed()) << "a frame before 1000 ms";
  f.p.rig.frames(1);
  EXPECT_TRUE(f.trap->armed()) << "at 1000 ms";
}

TEST(PuTrapTest, AnAbsorbedHitStillDisarmsIt) {
  TrapField f;
  f.r(2).armorPowerUp();
  touch(f.p, f.r(2), f.trigger());
  EXPECT_FALSE(f.r(2).playerDead());
  EXPECT_FALSE(f.r(2).armorActive()) << "the armour took it";
  // The trap disarms on the hit, whether or not the hit kills, so armour does not leave it ready
  // for the next racer.
  EXPECT_FALSE(f.trap->armed());
}

TEST(PuTrapTest, OnlineItSnapsForARemoteRacerWithoutHurtingIt) {
  TrapField f(game::GameType::QuickPlay);
  touch(f.p, f.r(2), f.trigger());
  EXPECT_FALSE(f.r(2).playerDead());
  EXPECT_EQ(f.trap->sprite()->sequence(), "close");
  // A remote racer's touch only plays the snap. The trap stays armed, so this device's racer is
  // caught right after, without the 1000 ms wait.
  EXPECT_TRUE(f.trap->armed());
  touch(f.p, f.r(1), f.trigger());
  EXPECT_TRUE(f.r(1).playerDead()) << "this device's racer";
}

TEST(PuTrapTest, SparesItsUserFor500msWithoutSnapping) {
  Field f;
  f.p.rig.place(f.r(1), {2000, RacerRig::kStandY});
  const double t0 = f.p.rig.now();
  f.p.use(2, 1, &f.r(1));
  auto trap = last<game::PuTrap>(f.p);
  f.p.rig.runUntil(t0 + 400);
  // By 400 ms the trap lies still, so this one point serves for the touch inside the sparing and
  // for the one after it.
  const eng::Vec2 trigger{bodyAt(f.p, *trap).x + 20, RacerRig::kStandY};
  touch(f.p, f.r(1), trigger);
  EXPECT_FALSE(f.r(1).playerDead());
  EXPECT_EQ(trap->sprite()->sequence(), "") << "no snap for its spared user";
  f.p.rig.runUntil(t0 + 600);
  touch(f.p, f.r(1), trigger);
  EXPECT_TRUE(f.r(1).playerDead()) << "it catches its own user after 500 ms";
}

TEST(PuTrapTest, IsRemoved30sAfterItWasMade) {
  TrapField f;
  // The field already used 700 ms, so this reaches 29700 ms of the trap's life, and the next 400
  // reach 30100, just past the 30000 limit.
  f.p.rig.runFor(29000);
  EXPECT_FALSE(f.trap->removed());
  f.p.rig.runFor(400);
  EXPECT_TRUE(f.trap->removed());
  EXPECT_TRUE(f.trap->sprite()->removed());
}

struct BounceField : Lying<game::PuBounceTrap> {
  explicit BounceField(game::GameType type = game::GameType::Practice)
      : Lying(game::kBounceTrap, 11, type) {}
  // Counts the knocks on one victim by racer 4's trap, so a second knock shows as 2 and is not
  // hidden by the first.
  int knocks(int victim) const {
    return static_cast<int>(
        std::count(feed.begin(), feed.end(), std::array<int, 3>{4, game::kBounceTrap, victim}));
  }
};

TEST(PuBounceTrapTest, KnocksThisDevicesRacerOnceAndOneOtherRacerOnceAndSpringsForAll) {
  BounceField f;
  // Two flags limit the knocks: ownFlag covers this device's racer and practiceFlag covers one
  // other racer. Each is true until spent, while the spring plays on each touch here whatever the
  // flags say.
  touch(f.p, f.r(1), f.trigger());
  EXPECT_EQ(f.knocks(1), 1);
  EXPECT_EQ(f.trap->sprite()->sequence(), "play");
  EXPECT_TRUE(f.trap->playing());
  f.p.rig.runFor(1500);
  EXPECT_EQ(f.trap->sprite()->sequence(), "reset") << "after the spring";
  touch(f.p, f.r(1), f.trigger());
  EXPECT_EQ(f.knocks(1), 1) << "once in its life";
  EXPECT_EQ(f.trap->sprite()->sequence(), "play") << "it springs again";
  touch(f.p, f.r(2), f.trigger());
  EXPECT_EQ(f.knocks(2), 1);
  touch(f.p, f.r(3), f.trigger());
  // Racer 2 has spent the flag that the other racers share, so racer 3 only sets off the spring.
  EXPECT_EQ(f.knocks(3), 0) << "one other racer only";
  EXPECT_FALSE(f.trap->ownFlag());
  EXPECT_FALSE(f.trap->practiceFlag());
}

TEST(PuBounceTrapTest, OnlineOnlyThisDevicesRacerIsKnocked) {
  BounceField f(game::GameType::QuickPlay);
  touch(f.p, f.r(2), f.trigger());
  EXPECT_EQ(f.knocks(2), 0);
  EXPECT_EQ(f.trap->sprite()->sequence(), "play");
  // Online a remote racer does not spend the shared flag, as its knock is not decided here.
  EXPECT_TRUE(f.trap->practiceFlag());
  touch(f.p, f.r(1), f.trigger());
  EXPECT_EQ(f.knocks(1), 1);
}

TEST(PuBounceTrapTest, AFinishedRacerStillSpendsItsFlag) {
  BounceField f;
  // A goal time makes racer 2 a finished racer. The flag is spent at the touch, before it is known
  // whether the hit counts, so racer 3 finds it gone.
  f.r(2).setPlayerGoalTime(40000);
  touch(f.p, f.r(2), f.trigger());
  EXPECT_FALSE(f.trap->practiceFlag()) << "spent although the hit did not count";
  touch(f.p, f.r(3), f.trigger());
  EXPECT_EQ(f.knocks(3), 0);
}

// A registry dropped without its clean-up: the objects' owners still take their bodies and
// contact listeners with them, and a racer crossing the spot afterwards meets nothing.
TEST(PlacedPowerUpTest, DroppedWithoutItsCleanUpLeavesNoBodyOrListenerBehind) {
  Field f;
  const size_t before = f.p.rig.physics().bodyCount();
  eng::BodyId body;
  {
    // A second registry beside the rig's own, so that it can be destroyed inside the test. It is
    // called directly because the rig's use() goes to the rig's registry.
    game::PowerUps other(f.p.rig.app, f.p.rig.random);
    other.init();
    other.usePowerUp(game::kTrap, 4, f.p.username, nullptr, 3000, RacerRig::kStandY, f.p.layer.get(),
                     f.p.view.get(), &f.p.rig.racers);
    auto trap = std::dynamic_pointer_cast<game::PlacedPowerUp>(other.objects().back());
    ASSERT_TRUE(trap);
    // Only the id is copied out of the block. It does not keep the object alive, and the world can
    // still be asked whether that body exists.
    body = trap->body();
    ASSERT_TRUE(f.p.rig.physics().alive(body));
    // Letting the trap land and pass its sparing means that a listener left behind would strike
    // the racer below.
    f.p.rig.runFor(700);
  }
  // No clean() was called: leaving the block destroys the local handle first and then the
  // registry, and the body has to go with them.
  EXPECT_FALSE(f.p.rig.physics().alive(body));
  EXPECT_EQ(f.p.rig.physics().bodyCount(), before);
  touch(f.p, f.r(2), {3000, RacerRig::kStandY});
  f.p.rig.runFor(500);
  EXPECT_FALSE(f.r(2).playerDead());
}

}  // namespace
