// Racers of other devices: received states through the ghost, the sequence rule, the per-frame
// pull and the snap, statuses floored to hundredths, honoured uses and disconnection.
#include <cmath>

#include <gtest/gtest.h>

#include "race/racer_rig.h"

namespace {

using game::ElementFlags::kMapElement;
using racertest::RacerRig;

// An online race: the local racer 1 and the remote racer 2 on a floor.
struct RemoteRig {
  // Online on purpose, since interpolation() does nothing in practice. Members are destroyed in
  // reverse order, so the two racer pointers are released before the rig they depend on.
  RacerRig rig{game::GameType::QuickPlay};
  std::shared_ptr<game::Player> local, remote;
  RemoteRig() {
    rig.floor(0, 8000, kMapElement);
    local = rig.add(1, true);
    remote = rig.add(2, false);
  }
  // The remote racer standing at x with its ghost `behind` px ahead of it.
  void standApart(double x, double behind) {
    rig.place(*remote, {x, RacerRig::kStandY});
    // Moves the ghost and leaves the shown racer at x. Without a sequence number the message is
    // applied whatever came before, so tests can still send numbered ones afterwards.
    remote->corrigateOtherPlayers(x + behind, RacerRig::kStandY, 0, 0, 'h', std::nullopt);
    rig.frames(1);
  }
};

// Before its first acceleration the shown body is static while the ghost is already dynamic, so
// received states can move the ghost from the start.
TEST(RacerRemote, ARemoteRacerHasItsRoleAndTheRemoteFilterOnItsFeet) {
  RemoteRig r;
  EXPECT_EQ(r.remote->role(), game::Player::Role::Remote);
  EXPECT_EQ(r.local->role(), game::Player::Role::Local);
  const auto& filters = r.rig.app.globals.filters;
  EXPECT_EQ(r.rig.physics().filter(r.remote->body(), game::Player::kFeetFixture).categoryBits,
            filters.remotePlayerCollisionFilter.categoryBits);
  EXPECT_EQ(r.rig.physics().filter(r.local->body(), game::Player::kFeetFixture).categoryBits,
            filters.localPlayerCollisionFilter.categoryBits);
  EXPECT_EQ(r.rig.physics().type(r.remote->ghostBody()), eng::BodyType::Dynamic);
  EXPECT_EQ(r.rig.physics().type(r.remote->body()), eng::BodyType::Static);
}

// Up to 100 px the racer is drawn along by a force, which needs a physics step before it shows;
// beyond that it is set onto the ghost within the call. That is why the first and third blocks run
// a frame and the second does not.
TEST(RacerRemote, OneHundredPxBehindItsStatusItIsPulledAndOneHundredThirtyBehindItIsSnapped) {
  {
    RemoteRig r;
    r.standApart(1000, 100);
    const eng::Vec2 before = r.remote->position();
    r.remote->interpolation();
    r.rig.frames(1);
    EXPECT_NEAR(r.remote->position().x, before.x, 1) << "not snapped";
    EXPECT_GT(r.remote->velocity().x, 3) << "pulled forward by the force (3, 0)";
    EXPECT_LT(r.remote->velocity().x, 6);
  }
  {
    RemoteRig r;
    r.standApart(1000, 130);
    r.remote->interpolation();
    EXPECT_NEAR(r.remote->position().x, r.remote->ghostPosition().x, 0.01) << "snapped onto the ghost";
  }
  {
    RemoteRig r;
    r.standApart(1000, 0);  // level with its ghost: pushed back toward 20 px ahead of it
    // Now 40 px past its ghost, more than the 20 px lead it is drawn toward, so the force points
    // backwards.
    r.rig.place(*r.remote, {1040, RacerRig::kStandY});
    r.remote->interpolation();
    r.rig.frames(1);
    EXPECT_LT(r.remote->velocity().x, 0);
  }
}

TEST(RacerRemote, OneFiftyOnePxBelowItsGhostIsSnapped) {
  RemoteRig r;
  r.rig.place(*r.remote, {1000, RacerRig::kStandY});
  // The ghost is placed 60 px higher while x stays equal, so only the 50 px limit on height can
  // cause the snap.
  r.remote->corrigateOtherPlayers(1000, RacerRig::kStandY - 60, 0, 0, 'g', 1);
  r.remote->interpolation();
  EXPECT_NEAR(r.remote->position().y, RacerRig::kStandY - 60, 0.01);
}

// The snap distances: more than 100 px across or more than 50 px down (or up) from the ghost.
TEST(RacerRemote, SnapsBeyond100PxAcrossOr50PxDownAndIsPulledUpToThem) {
  struct Case {
    double dx, dy;  // the ghost's offset from the shown racer
    bool snapped;
  };
  // Each limit is tried at its exact value and one pixel beyond, in both directions: 100 and 50
  // still count as near, 101 and 51 do not.
  const Case cases[] = {
      {100, 0, false}, {101, 0, true},  {-100, 0, false}, {-101, 0, true},
      {0, 50, false},  {0, 51, true},   {0, -50, false},  {0, -51, true},
  };
  for (const Case& c : cases) {
    RemoteRig r;
    // Starting 60 px above standing height leaves room for a ghost 51 px lower without pushing it
    // into the floor.
    r.rig.place(*r.remote, {1000, RacerRig::kStandY - 60});
    r.remote->corrigateOtherPlayers(1000 + c.dx, RacerRig::kStandY - 60 + c.dy, 0, 0, 'h', std::nullopt);
    // The correction itself moves nothing: the frame's pull or snap does.
    const eng::Vec2 before = r.remote->position();
    // No frame runs after this call, so a pull has not moved anything yet and any change of
    // position must be a snap.
    r.remote->interpolation();
    const eng::Vec2 after = r.remote->position(), ghost = r.remote->ghostPosition();
    SCOPED_TRACE(testing::Message() << "ghost " << c.dx << " across, " << c.dy << " down");
    if (c.snapped) {
      EXPECT_NEAR(after.x, ghost.x, 0.01);
      EXPECT_NEAR(after.y, ghost.y, 0.01);
    } else {
      EXPECT_NEAR(after.x, before.x, 0.01);
      EXPECT_NEAR(after.y, before.y, 0.01);
    }
  }
}

// A numbered message counts only when its number is higher than the last one applied: after 15,
// both 12 and a second 15 are dropped and 16 is taken. No frames run, so the ghost stays exactly
// where the last accepted message put it, although each one gives it a speed of 350.
TEST(RacerRemote, AnOlderSequenceIsDroppedAndMessagesWithoutOneAreAlwaysApplied) {
  RemoteRig r;
  r.remote->corrigateOtherPlayers(900, 200, 350, 0, 'g', 15);
  EXPECT_EQ(r.remote->currentUDID(), 15);
  EXPECT_NEAR(r.remote->ghostPosition().x, 900, 0.01);
  r.remote->corrigateOtherPlayers(700, 200, 350, 0, 'g', 12);
  EXPECT_NEAR(r.remote->ghostPosition().x, 900, 0.01) << "older status dropped";
  r.remote->corrigateOtherPlayers(800, 200, 350, 0, 'g', 15);
  EXPECT_NEAR(r.remote->ghostPosition().x, 900, 0.01) << "repeated status dropped";
  EXPECT_EQ(r.remote->currentUDID(), 15);
  for (char kind : {'h', 'j'}) {
    r.remote->corrigateOtherPlayers(600, 200, 350, 0, kind, std::nullopt);
    EXPECT_NEAR(r.remote->ghostPosition().x, 600, 0.01) << kind;
  }
  r.remote->corrigateOtherPlayers(1000, 210, 350, 0, 'g', 16);
  EXPECT_NEAR(r.remote->ghostPosition().x, 1000, 0.01);
}

// Kind 'i' moves the shown racer itself, 1000 px here, with no call to interpolation(). A hit has
// to be seen where it was reported.
TEST(RacerRemote, AHitReportPutsTheShownRacerAtTheReportedPlaceAtOnce) {
  RemoteRig r;
  r.rig.place(*r.remote, {500, RacerRig::kStandY});
  r.remote->corrigateOtherPlayers(1500, 250, 100, -20, 'i', std::nullopt);
  EXPECT_NEAR(r.remote->position().x, 1500, 0.01);
  EXPECT_NEAR(r.remote->position().y, 250, 0.01);
  EXPECT_NEAR(r.remote->velocity().x, 100, 0.01);
}

// With kind 'g' the place goes to the ghost, so the shown racer stays at 500 and only takes over
// the speed. Closing the 60 px is left to the later interpolation() calls.
TEST(RacerRemote, OtherKindsOnlyGiveTheShownRacerTheVelocity) {
  RemoteRig r;
  r.rig.place(*r.remote, {500, RacerRig::kStandY});
  r.remote->corrigateOtherPlayers(560, RacerRig::kStandY, 340, 0, 'g', 1);
  EXPECT_NEAR(r.remote->position().x, 500, 0.01);
  EXPECT_NEAR(r.remote->velocity().x, 340, 0.01);
}

// A dead racer is moved by position and not by force, so this works without running the physics at
// all.
TEST(RacerRemote, ADeadRemoteRacerSlidesOnePxAFrameToItsGhost) {
  RemoteRig r;
  r.standApart(1000, 10);
  r.remote->playHitAnimation(game::kBlade, game::kKilled, 1);
  const double y = r.remote->position().y;
  int frames = 0;
  // The cap of 30 ends the loop if the racer never arrives, and the count of 10 below then fails.
  while (std::abs(r.remote->position().x - r.remote->ghostPosition().x) > 1e-6 && frames < 30) {
    r.remote->interpolation();
    ++frames;
    EXPECT_NEAR(r.remote->position().y, y, 1e-9) << "its y is not touched";
  }
  EXPECT_EQ(frames, 10) << "nine steps of 1 px, then the snap";
}

TEST(RacerRemote, NoPullForTheLocalRacerAFinishedRacerOrInPractice) {
  RemoteRig r;
  // 130 px apart would be a snap for a racer still in the race, so standing still shows that the
  // goal time switched it off.
  r.standApart(1000, 130);
  r.remote->setPlayerGoalTime(9000);
  r.remote->interpolation();
  EXPECT_NEAR(r.remote->position().x, 1000, 0.5);
  r.local->forcePlayer();  // nothing for the local racer
  RacerRig practice;
  auto bot = practice.add(2, false);
  practice.place(*bot, {700, 100});
  // The ghost is 200 px away, twice the online snap distance, yet in practice interpolation()
  // leaves the bot where it is. Only forcePlayer() moves it there.
  bot->corrigateOtherPlayers(900, 100, 0, 0, 'h', std::nullopt);
  bot->interpolation();
  EXPECT_NEAR(bot->position().x, 700, 0.5);
  bot->forcePlayer();  // a bot out of view follows its ghost
  EXPECT_NEAR(bot->position().x, 900, 0.01);
}

// Rounds down and not toward zero: -12.3456 becomes -12.35, while 12.3456 becomes 12.34. A value
// already on a hundredth, such as -12.3, must not slip to the next one, and NaN turns into 0 so
// that it never gets into a status.
TEST(RacerRemote, StatusesAreFlooredToHundredths) {
  struct Case {
    double in, out;
  };
  for (Case c : {Case{12.3456, 12.34}, Case{-12.3456, -12.35}, Case{-12.3, -12.3}, Case{5, 5}, Case{0.001, 0}}) {
    EXPECT_NEAR(game::floorHundredths(c.in), c.out, 1e-9) << c.in;
  }
  EXPECT_EQ(game::floorHundredths(NAN), 0);
  RemoteRig r;
  r.rig.place(*r.local, {1000.129, 250.555}, {-10.005, 3.999});
  const game::RacerStatus s = r.local->getPlayerStatus();
  EXPECT_NEAR(s.x, 1000.12, 1e-6);
  EXPECT_NEAR(s.y, 250.55, 1e-3);
  // A status sent during the race leaves s unset; the finish message fills it with the current
  // game time.
  EXPECT_FALSE(s.s);
  r.local->setCurrentGameTime(61234);
  EXPECT_EQ(r.local->getPlayerFinish().s, 61234);
}

// A use is refused in just one of these cases: online, server version 33 and nothing held. With
// version 32 or in practice an empty hand is no reason to refuse.
TEST(RacerRemote, AReceivedUseIsHonouredOnlyWhenTheRacerCanHoldOne) {
  struct Case {
    int serverVersion;
    game::GameType type;
    int held;
    bool honoured;
  };
  for (Case c : {Case{33, game::GameType::QuickPlay, 0, false}, Case{33, game::GameType::QuickPlay, 3, true},
                 Case{32, game::GameType::QuickPlay, 0, true}, Case{33, game::GameType::Practice, 0, true}}) {
    RacerRig rig(c.type);
    // Set before the racers are added, so it is in place for whatever they read while being made.
    rig.app.gameDataTable.serverVersion = c.serverVersion;
    rig.add(1, true);
    auto other = rig.add(2, false, {1, 1, 1, 1}, c.held);
    EXPECT_EQ(other->canOtherPlayerUsePU(), c.honoured) << c.serverVersion << " " << c.held;
  }
}

TEST(RacerRemote, ADisconnectedRacerStopsHalfTransparentAndCannotBeHit) {
  RemoteRig r;
  r.rig.place(*r.remote, {1000, RacerRig::kStandY}, {300, 0});
  r.remote->setDisconnected();
  EXPECT_TRUE(r.remote->isDisconnected());
  EXPECT_TRUE(r.remote->playerInvulnerable());
  EXPECT_DOUBLE_EQ(r.remote->alpha, 0.5);
  EXPECT_TRUE(r.remote->parts().disconnectedIcon->isVisible);
  EXPECT_DOUBLE_EQ(r.remote->velocity().x, 0);
  // One frame is about 33 ms, enough for the delayed switch at 10 ms to have run. Speed and
  // invulnerability are checked before it because they change within the call itself.
  r.rig.frames(1);
  EXPECT_EQ(r.rig.physics().type(r.remote->body()), eng::BodyType::Static) << "static 10 ms later";
  r.remote->accelerate();
  EXPECT_DOUBLE_EQ(r.remote->velocity().x, 0) << "no longer accelerated";
  EXPECT_FALSE(r.remote->onCollisionPowerUp(1, game::kBlade));
  // Five more seconds show that neither leftover speed nor a late timer moves the racer again.
  r.rig.runFor(5000);
  EXPECT_NEAR(r.remote->position().x, 1000, 0.5);
}

}  // namespace
