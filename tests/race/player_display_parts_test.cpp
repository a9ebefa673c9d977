// The racer's display parts: the selection read as ids or indices, the parts in drawing order,
// their places by animal, the effect sheet's sets, the head marker and the local screen group.
#include <gtest/gtest.h>

#include <filesystem>

#include "race/racer_rig.h"

namespace {

using racertest::RacerRig;

// The tests create racers from a selection of four numbers and inspect the resulting parts and
// display groups, mostly without running the clock. Child index stands for drawing order, with
// index 0 at the bottom, so many checks compare a group's children with the pointers held in
// parts(). Positions and scales are compared as exact values, so moving a part means changing its
// expected number here. The last test writes a picture of two dressed racers for a person to look
// at.
TEST(RacerDisplayParts, ASelectionOfItemIdsAndOneOfIndicesDrawTheSameRacer) {
  RacerRig rig;
  // Both selections name the same items: 105 is avatar 7 and 318 is item 2, while 200 and 400 both
  // become 1. The 105 shows that ids are not simply a base plus the index.
  game::AvatarSelection ids{105, 200, 318, 400};
  game::AvatarSelection indices{7, 1, 2, 1};
  auto a = rig.add(1, true, ids);
  auto b = rig.add(2, false, indices);
  const game::AvatarSelection expected{7, 1, 2, 1};
  EXPECT_EQ(a->parts().avatarIndex, 7);
  EXPECT_EQ(a->parts().itemIndex, 2);
  EXPECT_EQ(b->parts().avatarIndex, 7);
  EXPECT_EQ(a->parts().body->frameSet()->sheet()->imagePath(), b->parts().body->frameSet()->sheet()->imagePath());
  EXPECT_EQ(a->parts().hat->frameSet()->sheet()->imagePath(), b->parts().hat->frameSet()->sheet()->imagePath());
  EXPECT_EQ(a->parts().effectSheet->imagePath(), "images/game/avatar/lionEffectSprite.png");
}

TEST(RacerDisplayParts, TheCallersSelectionIsNormalisedInPlaceAndOutOfRangeValuesBecomeOne) {
  RacerRig rig;
  game::AvatarSelection sel{105, 2, 99, 400};
  // Created directly because the test needs its own selection variable to be the one written to.
  // Entry by entry, 105 becomes 7, 2 is already a valid index and stays, 99 is out of range and
  // becomes 1, and the id 400 becomes 1.
  auto a = game::Player::create(rig.services, 1, "a", sel, 0, true, 200);
  EXPECT_EQ(sel, (game::AvatarSelection{7, 2, 1, 1}));
  game::AvatarSelection beyond{40, 1, 1, 1};
  auto b = game::Player::create(rig.services, 2, "b", beyond, 0, false, 200);
  EXPECT_EQ(beyond[0], 1);
  // Racers made without rig.add are cleaned by the test itself.
  a->clean();
  b->clean();
}

TEST(RacerDisplayParts, ItemNothingGivesNoItemSpriteAndNoTrail) {
  RacerRig rig;
  auto plain = rig.add(1, true, {1, 1, 1, 1});
  auto trail = rig.add(2, false, {1, 1, 2, 1});
  EXPECT_EQ(plain->parts().item, nullptr);
  // Without an item the group holds speed, body, boots and hat; an item makes five and goes in at
  // index 0, below the others.
  EXPECT_EQ(plain->parts().avatarGroup->numChildren(), 4u);
  ASSERT_NE(trail->parts().item, nullptr);
  EXPECT_EQ(trail->parts().avatarGroup->numChildren(), 5u);
  EXPECT_EQ(trail->parts().avatarGroup->child(0), trail->parts().item.get()) << "drawn first";
  plain->accelerate();
  trail->accelerate();
  const size_t p0 = plain->getBodyPartsGroup()->numChildren(), t0 = trail->getBodyPartsGroup()->numChildren();
  // Twelve calls at one particle per six give two particles. The speed is written again before
  // each call so that both racers count as moving, and no frame runs in between, so none of the
  // particles can fade before the count is checked.
  for (int i = 0; i < 12; ++i) {
    rig.physics().setVelocityPxPerS(plain->body(), {300, 0});
    rig.physics().setVelocityPxPerS(trail->body(), {300, 0});
    plain->calculateRotation();
    trail->calculateRotation();
  }
  EXPECT_EQ(plain->getBodyPartsGroup()->numChildren(), p0);
  EXPECT_EQ(trail->getBodyPartsGroup()->numChildren(), t0 + 2) << "one particle every sixth call";
  rig.runFor(800);
  EXPECT_EQ(trail->getBodyPartsGroup()->numChildren(), t0) << "faded and removed";
}

TEST(RacerDisplayParts, TheRacerGroupDrawsItsPartsInOrder) {
  RacerRig rig;
  auto r = rig.add(1, true);
  const auto& p = r->parts();
  // Listed from bottom to top. A part added to the racer group, or moved within it, has to be
  // added or moved here as well.
  const eng::DisplayObject* order[] = {p.avatarGroup.get(), p.bladeIcon.get(),      p.trapIcon.get(),
                                       p.bounceTrapIcon.get(), p.ninjaArrow.get(), p.lightningDeath.get(),
                                       p.bladeDeath.get(),  p.trapDeath.get(),     p.shield.get(),
                                       p.armor.get(),       p.magnetEffect.get(),  p.magnetUse.get()};
  // The size is asserted first so that the loop does not ask for a child that is missing.
  ASSERT_EQ(r->numChildren(), std::size(order));
  for (size_t i = 0; i < std::size(order); ++i) EXPECT_EQ(r->child(i), order[i]) << i;
  const auto& av = *p.avatarGroup;
  EXPECT_EQ(av.child(0), p.speed.get());
  EXPECT_EQ(av.child(1), p.body.get());
  EXPECT_EQ(av.child(2), p.boots.get());
  EXPECT_EQ(av.child(3), p.hat.get());
  EXPECT_DOUBLE_EQ(p.hat->y, -6);
  EXPECT_DOUBLE_EQ(p.body->xScale, 0.24);
  EXPECT_DOUBLE_EQ(p.magnetUse->y, -45);
  EXPECT_DOUBLE_EQ(p.ninjaArrow->y, -43);
  for (const eng::DisplayObject* o : {static_cast<const eng::DisplayObject*>(p.bladeIcon.get()),
                                      static_cast<const eng::DisplayObject*>(p.shield.get()),
                                      static_cast<const eng::DisplayObject*>(p.trapDeath.get())})
    EXPECT_FALSE(o->isVisible);
  // The bolt belongs to the body parts group, which is why it is absent from the order above.
  EXPECT_EQ(p.lightningBolt->parent(), p.bodyPartsGroup.get());
}

TEST(RacerDisplayParts, OldAvatarsPlaceTheirEffectsTheOldWay) {
  struct Case {
    int animal;
    double deathY, speedY;
  };
  // Animals 1, 2 and 4 keep both offsets at 0, while 3 and 7 lift the death sprites by 6 and the
  // speed effect by 5. The speed effect's x is -3 for all of them.
  for (Case c : {Case{1, 0, 0}, Case{2, 0, 0}, Case{4, 0, 0}, Case{3, -6, -5}, Case{7, -6, -5}}) {
    RacerRig rig;
    auto r = rig.add(1, true, {c.animal, 1, 1, 1});
    for (auto* s : {r->parts().lightningDeath.get(), r->parts().bladeDeath.get(), r->parts().trapDeath.get()})
      EXPECT_DOUBLE_EQ(s->y, c.deathY) << c.animal;
    EXPECT_DOUBLE_EQ(r->parts().speed->x, -3);
    EXPECT_DOUBLE_EQ(r->parts().speed->y, c.speedY) << c.animal;
  }
}

TEST(RacerDisplayParts, TheHeadBarSitsByAnimal) {
  struct Case {
    int animal;
    double x, y;
  };
  // Animals 1, 2, 3 and 10 have places of their own; the other ones listed share (-3, 0).
  for (Case c : {Case{1, -3, 4}, Case{2, -3, 9}, Case{3, 0, 5}, Case{10, 1, 2}, Case{7, -3, 0}, Case{11, -3, 0},
                 Case{12, -3, 0}, Case{13, -3, 0}, Case{15, -3, 0}, Case{17, -3, 0}, Case{18, -3, 0}}) {
    RacerRig rig;
    auto r = rig.add(1, true, {c.animal, 1, 1, 1});
    EXPECT_DOUBLE_EQ(r->parts().headBar->x, c.x) << c.animal;
    EXPECT_DOUBLE_EQ(r->parts().headBar->y, c.y) << c.animal;
    EXPECT_DOUBLE_EQ(r->parts().headBar->xScale, 0.2);
  }
}

TEST(RacerDisplayParts, TheEffectSheetGivesFourSetsWithTheirSequences) {
  RacerRig rig;
  auto r = rig.add(1, true);
  struct Case {
    eng::FrameSetPtr set;
    int first, count;
    double ms;
    int loops;
    // Zero means that the set has no head sequence, and the head check is then left out.
    int head;
  };
  const auto& p = r->parts();
  // The sets divide the sheet without gaps: trap has frames 1 to 7 and head 8, lightning 9 and 10
  // with head 11, blade 12 to 17 with head 18, and speed 19 to 23. That adds up to the 23 frames
  // checked at the end, so a change in one count shifts the first frame of every later set.
  for (const Case& c : {Case{p.trapDeathSet, 1, 7, 1000, 1, 8}, Case{p.lightningDeathSet, 9, 2, 300, 2, 11},
                        Case{p.bladeDeathSet, 12, 6, 600, 1, 18}, Case{p.speedSet, 19, 5, 500, 8, 0}}) {
    const eng::Sequence* normal = c.set->sequence("normal");
    ASSERT_NE(normal, nullptr);
    EXPECT_EQ(normal->first, c.first);
    EXPECT_EQ(normal->count, c.count);
    EXPECT_DOUBLE_EQ(normal->timeMs, c.ms);
    EXPECT_EQ(normal->loops, c.loops);
    if (c.head) {
      ASSERT_NE(c.set->sequence("head"), nullptr);
      EXPECT_EQ(c.set->sequence("head")->first, c.head);
    }
  }
  EXPECT_EQ(p.effectSheet->frameCount(), 23);
}

TEST(RacerDisplayParts, OnlyTheLocalRacerHasScreenImagesAndItsOwnPlaceImage) {
  RacerRig rig;
  auto local = rig.add(1, true);
  auto other = rig.add(2, false);
  EXPECT_EQ(local->getScreenGroup()->numChildren(), 6u);
  EXPECT_EQ(other->getScreenGroup()->numChildren(), 0u);
  EXPECT_EQ(local->parts().placeImage->path(), "images/game/playerPlaceSelf.png");
  EXPECT_EQ(other->parts().placeImage->path(), "images/game/playerPlaceOthers.png");
  for (const auto& img : {local->parts().lightningBackground, local->parts().cloudTop, local->parts().bloodTR})
    EXPECT_DOUBLE_EQ(img->alpha, 0);
  // These bounds pin images to the edges of a 480 by 320 screen: bloodBL to the left and bottom,
  // cloudBottom to the right and top.
  const eng::Bounds bl = local->parts().bloodBL->contentBounds();
  EXPECT_NEAR(bl.xMin, 0, 0.01);
  EXPECT_NEAR(bl.yMax, 320, 0.01);
  const eng::Bounds cloud = local->parts().cloudBottom->contentBounds();
  EXPECT_NEAR(cloud.xMax, 480, 0.01);
  EXPECT_NEAR(cloud.yMin, 0, 0.01);
}

TEST(RacerDisplayParts, ARacerOnTheTrackAsDrawn) {
  RacerRig rig;
  rig.floor(0, 1600, game::ElementFlags::kMapElement);
  auto r = rig.add(1, true, {7, 3, 2, 4});
  rig.add(2, false, {1, 2, 1, 2});
  r->armorPowerUp();
  r->createBladeAnimation();
  // Shifts everything under the root 150 to the left, so the head inserted at x 320 shows at 170.
  rig.engine().stage().root().x = -150;
  auto head = r->getPlayerHead();
  rig.engine().stage().root().insert(head);
  head->x = 320;
  head->y = 100;
  rig.runFor(300);
  // The folder has to exist before the picture is written; the call does nothing if it is already
  // there. The test checks only that the screenshot succeeds and compares no pixels.
  std::filesystem::create_directories(TW_TEST_OUTPUT);
  EXPECT_TRUE(rig.harness.screenshot((std::filesystem::path(TW_TEST_OUTPUT) / "racer_display_parts.png").string()));
}

}  // namespace
