// The power-up registry and its dispatch: which uses are kept, which sound each plays and through
// whom, where objects appear, uses that make nothing, the 100 ms step and the clean-up.
#include <gtest/gtest.h>

#include <algorithm>

#include "race/power_up_rig.h"
#include "race/pu_blade.h"
#include "race/pu_bounce_trap.h"
#include "race/pu_trap.h"

namespace {

using game::ElementFlags::kMapElement;
using powertest::PowerUpRig;
using racertest::RacerRig;

struct Dispatch {
  int id;
  // Whether the use is still in objects() right after it was made.
  bool kept;
  const char* racerSound;     // through the user's racer, or none
  const char* registrySound;  // through the registry's play-sound operation, or none
};

// Ids 51, 52, 57 and 58 are the wind-ups of 1, 2, 7 and 8, which is the real id plus 50; they are
// silent and not kept. Lightning is the one row that sounds through the registry instead of the
// user's racer.
const Dispatch kDispatch[] = {
    {1, true, "blade_activate", nullptr},
    {2, true, "trap_activate", nullptr},
    {3, true, nullptr, "lightning_activate"},
    {4, false, "speed_activate", nullptr},
    {5, false, "invul_activate", nullptr},
    {6, false, "armor_activate", nullptr},
    {7, false, "magnet_activate", nullptr},
    {8, true, "bounce_activate", nullptr},
    {9, true, "blade_activate", nullptr},
    {10, true, "bounce_activate", nullptr},
    {51, false, nullptr, nullptr},
    {52, false, nullptr, nullptr},
    {57, false, nullptr, nullptr},
    {58, false, nullptr, nullptr},
};

TEST(PowerUps, EachUseIsKeptAndSoundedAsItsModuleSays) {
  for (const Dispatch& d : kDispatch) {
    SCOPED_TRACE(d.id);
    // A new rig for each row, so the counts of objects and sounds start at zero.
    PowerUpRig p;
    p.rig.floor(0, 8000, kMapElement);
    p.rig.add(1, true);
    auto bot = p.rig.add(2, false);
    p.rig.place(*bot, {2000, RacerRig::kStandY});
    // A use by the bot, as its message brings it.
    const eng::Vec2 answer = p.use(d.id, 2, nullptr, 2000, RacerRig::kStandY);
    EXPECT_EQ(p.powerUps.objects().size(), d.kept ? 1u : 0u);
    const std::vector<std::string> expected =
        d.racerSound ? std::vector<std::string>{d.racerSound} : std::vector<std::string>{};
    const auto sounds = p.racerSounds();
    // Only the first sound is compared, as a racer may play more after it. The min keeps the range
    // inside the list if nothing was played, and the comparison then fails instead of reading past
    // the end.
    EXPECT_EQ(std::vector<std::string>(sounds.begin(),
                                       sounds.begin() + std::min(sounds.size(), expected.size())),
              expected);
    if (d.racerSound) {
      // The user is bot 2 while this device drives racer 1, so the channel shows that the sound
      // came from the user and not from the local racer.
      EXPECT_EQ(p.rig.sounds.front().channel, bot->firstChannel()) << "on the user's own channels";
    } else if (d.id > 50) {
      EXPECT_TRUE(p.rig.sounds.empty());
    }
    if (d.registrySound) {
      // An assert, not an expect: the lines below index the first entry and need it to exist.
      ASSERT_EQ(p.registrySounds.size(), 1u);
      EXPECT_EQ(p.registrySounds[0].name, d.registrySound);
      EXPECT_EQ(p.registrySounds[0].channel, -1) << "no channel";
    } else {
      EXPECT_TRUE(p.registrySounds.empty());
    }
    // The three uses that place an object answer with its position, here the message's x of 2000.
    // The rest answer (1, 1), and so does the ninja, as this rig is in practice.
    if (d.id == 1 || d.id == 2 || d.id == 8) {
      EXPECT_DOUBLE_EQ(answer.x, 2000) << "the object's place";
    } else {
      EXPECT_TRUE(powertest::at(answer, 1, 1));
    }
  }
}

TEST(PowerUps, AUseWithoutItsPartsOrNamingNoRacerMakesNothingAndPlaysNothing) {
  PowerUpRig p;
  p.rig.floor(0, 4000, kMapElement);
  p.rig.add(1, true);
  p.rig.add(3, false);  // index 2 is a hole
  auto& racers = p.rig.racers;
  struct Case {
    const char* what;
    int id, user;
    bool layer, view, list;
  };
  // Each row spoils one thing and leaves the rest usable, so a use that gets through points to the
  // one check that let it pass. The bad users are tried with different power-ups.
  const Case cases[] = {
      {"no layer", 1, 1, false, true, true},  {"no view", 1, 1, true, false, true},
      {"no racers", 1, 1, true, true, false}, {"id 0", 0, 1, true, true, true},
      {"id 11", 11, 1, true, true, true},     {"id 50", 50, 1, true, true, true},
      {"a hole", 1, 2, true, true, true},     {"beyond the list", 8, 7, true, true, true},
      {"index 0", 3, 0, true, true, true},    {"a negative index", 2, -1, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The registry is called directly because the rig's use() supplies the layer, the view and the
    // racers itself.
    const eng::Vec2 answer = p.powerUps.usePowerUp(
        c.id, c.user, p.username, nullptr, 500, 200, c.layer ? p.layer.get() : nullptr,
        c.view ? p.view.get() : nullptr, c.list ? &racers : nullptr);
    // A refused use answers (1, 1), the same as a use that places nothing, so the answer alone
    // does not tell them apart.
    EXPECT_TRUE(powertest::at(answer, 1, 1));
  }
  // Checked once after the loop: the rig is shared by the cases, so anything that one of them made
  // or played would still be here.
  EXPECT_TRUE(p.powerUps.objects().empty());
  EXPECT_TRUE(p.rig.sounds.empty());
  EXPECT_TRUE(p.registrySounds.empty());
  EXPECT_EQ(p.layer->numChildren(), 0u);
}

TEST(PowerUps, ObjectsAppearAtTheOwnRacerOrAtTheMessagesPlace) {
  PowerUpRig p;
  p.rig.floor(0, 8000, kMapElement);
  auto me = p.rig.add(1, true);
  auto bot = p.rig.add(2, false);
  p.rig.place(*me, {1000, RacerRig::kStandY});
  p.rig.place(*bot, {3000, RacerRig::kStandY});
  const double y = RacerRig::kStandY;
  EXPECT_TRUE(powertest::at(p.use(1, 1, me.get()), 1000, y - 2)) << "blade: 2 px above the racer";
  EXPECT_TRUE(powertest::at(p.use(2, 1, me.get()), 1000, y)) << "trap: at the racer";
  // The answer already holds the 15 px, 1000 - 15 = 985. A message's place is therefore used as it
  // stands; taking the offset off again would put the trap at 970.
  EXPECT_TRUE(powertest::at(p.use(8, 1, me.get()), 985, y)) << "bounce trap: 15 px behind it";
  // The bot stands at 3000 but the message says 2500, and the message wins.
  EXPECT_TRUE(powertest::at(p.use(1, 2, nullptr, 2500, 250), 2500, 250))
      << "from a message: its place";
  EXPECT_TRUE(powertest::at(p.use(8, 2, nullptr, 2600, 250), 2600, 250))
      << "no offset for a message's place";
  ASSERT_EQ(p.powerUps.objects().size(), 5u);
  for (const auto& o : p.powerUps.objects()) {
    auto* placed = dynamic_cast<game::PlacedPowerUp*>(o.get());
    // A null here means that a kept use is not a placed object. The test stops before the pointer
    // is used.
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->display()->parent(), p.layer.get()) << "in the game layer";
    // No frame has run since the uses, so even the blade is still where it was made. The small
    // tolerance is for converting between pixels and the world's units.
    EXPECT_NEAR(p.rig.physics().positionPx(placed->body()).x, o->x, 1e-3);
  }
}

TEST(PowerUps, AUseByMessageShowsAndHidesTheWindUpOnTheRacerItNames) {
  PowerUpRig p;
  p.rig.floor(0, 8000, kMapElement);
  auto me = p.rig.add(1, true);
  auto bot = p.rig.add(2, false);
  p.rig.place(*bot, {3000, RacerRig::kStandY});
  struct Case {
    int windUp, real;
    // A pointer to the picture's member in the display parts, so the same checks can run on the
    // bot and on this device's racer.
    std::shared_ptr<eng::Image> game::PlayerDisplayParts::*icon;
  };
  for (Case c : {Case{51, 1, &game::PlayerDisplayParts::bladeIcon},
                 Case{52, 2, &game::PlayerDisplayParts::trapIcon},
                 Case{58, 8, &game::PlayerDisplayParts::bounceTrapIcon}}) {
    SCOPED_TRACE(c.windUp);
    EXPECT_TRUE(powertest::at(p.use(c.windUp, 2, nullptr, 3000, 250), 1, 1));
    EXPECT_TRUE((bot->parts().*c.icon)->isVisible);
    EXPECT_FALSE((me->parts().*c.icon)->isVisible);
    // The real use 200 ms later, from the message: the bot's picture goes, wherever the object is
    // made.
    p.rig.runFor(200);
    // The object is made at 2500 while the bot is at 3000: the picture is hidden by the user's
    // number, not by where the object appears.
    p.use(c.real, 2, nullptr, 2500, 250);
    EXPECT_FALSE((bot->parts().*c.icon)->isVisible);
  }
  // The magnet is apart from the loop because its wind-up is an animation and not one of the
  // icons.
  EXPECT_TRUE(powertest::at(p.use(57, 2, nullptr, 3000, 250), 1, 1));
  EXPECT_TRUE(bot->parts().magnetUse->isVisible) << "the magnet's wind-up animation";
  EXPECT_FALSE(me->parts().magnetUse->isVisible);
}

TEST(PowerUps, TheStepDrivesLiveBladesAndCleanRemovesEveryObjectAndStopsIt) {
  PowerUpRig p;
  p.rig.floor(0, 20000, kMapElement);
  auto me = p.rig.add(1, true);
  p.rig.place(*me, {1000, RacerRig::kStandY});
  // Counted after the racer was added, so the racer's bodies are in it and only those of the
  // power-ups have to disappear.
  const size_t bodiesBefore = p.rig.physics().bodyCount();
  p.use(1, 1, me.get());
  p.use(2, 1, me.get());
  p.use(8, 1, me.get());
  p.use(3, 1, me.get());
  p.use(10, 1, me.get());
  // All five are kept, but only the first three bring a body into the world.
  ASSERT_EQ(p.powerUps.objects().size(), 5u);
  // The blade was used first, so it is entry 0. The handle keeps it readable after the list is
  // emptied.
  auto blade = std::dynamic_pointer_cast<game::PuBlade>(p.powerUps.objects()[0]);
  ASSERT_TRUE(blade);
  // Something slowed the blade: the step brings it back up by 40 each 100 ms.
  p.rig.physics().setVelocityPxPerS(blade->body(), {300, 0});
  // One step falls within this time. The exact speed is left open, since the track also acts on
  // the blade.
  p.rig.runFor(100);
  EXPECT_GT(p.rig.physics().velocityPxPerS(blade->body()).x, 300);
  EXPECT_TRUE(p.powerUps.running());

  p.powerUps.clean();
  EXPECT_FALSE(p.powerUps.running());
  EXPECT_TRUE(p.powerUps.objects().empty());
  EXPECT_EQ(p.layer->numChildren(), 0u);
  EXPECT_EQ(p.rig.physics().bodyCount(), bodiesBefore)
      << "the blade's, trap's and bounce trap's bodies are gone";
  EXPECT_TRUE(blade->removed());
  // This passes the lightning's 500 ms and the blade's 6000 ms, so timers set before the clean-up
  // get the chance to run on objects that are already removed.
  p.rig.runFor(7000);  // the blade's removal, the traps' lives and the lightning come and go
  EXPECT_FALSE(me->playerDead()) << "the lightning user is never struck";
  p.powerUps.clean();  // a second clean does no harm
}

TEST(PowerUps, AnObjectThatRemovedItselfIsNoLongerSteppedAndStaysListedUntilClean) {
  PowerUpRig p;
  p.rig.floor(0, 20000, kMapElement);
  auto me = p.rig.add(1, true);
  p.rig.place(*me, {1000, RacerRig::kStandY});
  p.use(1, 1, me.get());
  auto blade = std::dynamic_pointer_cast<game::PuBlade>(p.powerUps.objects()[0]);
  // 5900 ms is short of the blade's 6000 ms life and the next 200 reach 6100, so the removal is
  // pinned between the two checks.
  p.rig.runFor(5900);
  EXPECT_FALSE(blade->removed());
  p.rig.runFor(200);
  EXPECT_TRUE(blade->removed()) << "6000 ms after it was made";
  // The blade still gives its body's id after the removal. The id is only good for asking whether
  // the body exists.
  EXPECT_FALSE(p.rig.physics().alive(blade->body()));
  EXPECT_TRUE(blade->display()->removed());
  EXPECT_EQ(p.powerUps.objects().size(), 1u) << "listed until clean";
  const size_t bodies = p.rig.physics().bodyCount();
  // Five steps of 100 ms pass while the removed blade is still listed. A step that drove it would
  // work on a body that is gone.
  p.rig.runFor(500);  // steps pass it by
  EXPECT_EQ(p.rig.physics().bodyCount(), bodies);
  // The body count must not drop again, or the second removal would have taken a body that belongs
  // to something else.
  blade->removeObject();  // a second removal does nothing
  EXPECT_EQ(p.rig.physics().bodyCount(), bodies);
}

}  // namespace
