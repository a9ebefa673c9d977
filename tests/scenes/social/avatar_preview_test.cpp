// The avatar preview on the simulated clock: the figure's three sprites, the particle trail's
// timer rule, the particles' path and lifetime, and both placements.
#include <gtest/gtest.h>

#include <algorithm>

#include "avatar/accessories.h"
#include "avatar/create_sprite.h"
#include "engine/testing/harness.h"
#include "scenes/social/avatar_preview.h"

using game::AvatarPreview;
using game::ItemCategory;
using game::PreviewPlacement;

namespace {
constexpr double kFrame = eng::Runtime::kFrameMs;

struct Rig {
  explicit Rig(PreviewPlacement p = PreviewPlacement::ranking())
      : createSprite(h.engine(), accessories, animations), view(h.stage().newGroup(&h.stage().root())) {
    preview = std::make_unique<AvatarPreview>(h.engine(), createSprite, accessories, *view, p);
  }
  // Particles: every sprite in the view but the figure's three.
  std::vector<eng::Sprite*> particles() const {
    std::vector<eng::Sprite*> out;
    for (const auto& c : view->children()) {
      auto* s = dynamic_cast<eng::Sprite*>(c.get());
      const bool figure = preview && (c == preview->body() || c == preview->hat() || c == preview->boots());
      if (s && !s->removed() && !figure) out.push_back(s);
    }
    return out;
  }
  eng::Harness h;
  game::Accessories accessories;
  game::Animations animations;
  game::CreateSprite createSprite;
  std::shared_ptr<eng::Group> view;
  std::unique_ptr<AvatarPreview> preview;
};
}  // namespace

TEST(AvatarPreview, TenSecondsOfATrailKeepThreeFigureSpritesAndAtMostFourParticlesBeneathThem) {
  Rig r;
  r.preview->showEntry({2, 3, 18, 4});
  size_t most = 0;
  for (double t = 0; t < 10000; t += kFrame) {
    r.h.frames(1);
    most = std::max(most, r.particles().size());
    ASSERT_LE(r.view->numChildren(), 3 + r.particles().size());
  }
  EXPECT_EQ(most, 4u);
  EXPECT_GE(r.particles().size(), 3u);
  // The top three are body, hat and boots, in that order.
  const auto& kids = r.view->children();
  ASSERT_GE(kids.size(), 3u);
  EXPECT_EQ(kids[kids.size() - 3], r.preview->body());
  EXPECT_EQ(kids[kids.size() - 2], r.preview->hat());
  EXPECT_EQ(kids[kids.size() - 1], r.preview->boots());
}

TEST(AvatarPreview, NothingStopsEmissionAtOnceAndTheSameItemKeepsItsRhythm) {
  Rig r;
  r.preview->drawPart(ItemCategory::Avatar, 1);
  r.preview->drawPart(ItemCategory::Item, 5);
  const double start = r.h.now();
  // One particle per 200 ms from the start; asking for the same item at 100 ms changes nothing.
  r.h.advance(100);
  r.preview->drawPart(ItemCategory::Item, 5);
  r.preview->drawPart(ItemCategory::Item, r.accessories.getItemId(3, 5));  // its id: the same index
  while (r.particles().empty()) r.h.frames(1);
  EXPECT_NEAR(r.h.now() - start, 200, kFrame);
  r.preview->drawPart(ItemCategory::Item, 1);
  EXPECT_FALSE(r.preview->emitting());
  r.h.advance(800);
  EXPECT_TRUE(r.particles().empty());
}

TEST(AvatarPreview, AParticleGlidesAlongThePlacementsPathAndIsRemovedAfter700ms) {
  Rig r(PreviewPlacement::shop());
  r.preview->showSelection({1, 2, 3, 4});
  EXPECT_EQ(r.preview->body()->x, 290);
  EXPECT_EQ(r.preview->body()->y, 120);
  EXPECT_EQ(r.preview->hat()->y, 108);
  EXPECT_EQ(r.preview->boots()->xScale, 0.5);
  EXPECT_DOUBLE_EQ(r.preview->body()->timeScale(), 0.4);
  while (r.particles().empty()) r.h.frames(1);
  eng::Sprite* p = r.particles().front();
  const double born = r.h.now();
  EXPECT_EQ(p->x, 290);
  EXPECT_GE(p->y, 100);
  EXPECT_LE(p->y, 140);
  EXPECT_DOUBLE_EQ(p->xScale, 0.98);
  EXPECT_FALSE(p->isPlaying());
  r.h.advance(200 - (r.h.now() - born));
  EXPECT_NEAR(p->x, 236, 1e-6);
  EXPECT_NEAR(p->alpha, 1, 1e-6);
  r.h.advance(250);
  EXPECT_NEAR(p->x, 208, 56.0 * kFrame / 500 + 1e-6);
  EXPECT_NEAR(p->alpha, 0.5, kFrame / 500 + 1e-6);
  auto held = std::static_pointer_cast<eng::Sprite>(p->self());
  r.h.advance(250 + kFrame);
  EXPECT_TRUE(held->removed());
}

TEST(AvatarPreview, IdsAreReadAsIndicesAndAnItemWithNoSpriteDrawsNothing) {
  Rig r;
  r.preview->drawPart(ItemCategory::Avatar, 100);
  r.preview->drawPart(ItemCategory::Item, 318);
  EXPECT_EQ(r.preview->trailIndex(), r.accessories.getItem(318).item);
  r.h.advance(500);
  EXPECT_FALSE(r.particles().empty());
  // An index past the list makes no sprite: the timer may run, nothing is drawn or touched.
  Rig past;
  past.preview->drawPart(ItemCategory::Avatar, 1);
  past.preview->drawPart(ItemCategory::Item, 99);
  past.h.advance(1000);
  EXPECT_TRUE(past.particles().empty());
}

TEST(AvatarPreview, ChangingTheTrailEvery300msAndGoingMidFlightIsSafe) {
  Rig r;
  r.preview->showEntry({3, 2, 1, 4});
  const int items[] = {2, 18, 1, 27, 5, 318, 5, 1, 9};
  for (int k = 0; k < 33; ++k) {
    r.preview->drawPart(ItemCategory::Item, items[k % 9]);
    r.h.advance(300);
  }
  // Particles still in flight keep drawing their own sheet after the cache replaced it.
  r.preview->drawPart(ItemCategory::Item, 7);
  r.h.advance(250);
  r.preview->drawPart(ItemCategory::Item, 8);
  r.h.advance(250);
  r.h.engine().renderer().render(r.h.stage());
  // The preview goes while particles fly; they finish on their own.
  const auto figure = std::vector{r.preview->body(), r.preview->hat(), r.preview->boots()};
  r.preview.reset();
  r.h.advance(1000);
  EXPECT_EQ(r.particles().size(), 3u);  // only the figure the preview left in the view
  for (const auto& part : figure) EXPECT_FALSE(part->removed());
  // removeAll takes the figure and the particles off at once.
  Rig s;
  s.preview->showEntry({1, 1, 4, 1});
  s.h.advance(500);
  s.preview->removeAll();
  EXPECT_EQ(s.view->numChildren(), 0u);
  EXPECT_FALSE(s.preview->emitting());
  s.createSprite.cleanSuperfluousSprites();
  s.h.advance(1000);
}
