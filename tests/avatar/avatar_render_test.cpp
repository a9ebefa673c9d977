// Composed avatars drawn for real, from the generated atlas images: every part's picture must land
// exactly where its frame rectangle puts it inside the box, the box centred on the sprite.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <initializer_list>
#include <filesystem>
#include <string>

#include "avatar/create_sprite.h"
#include "engine/render/render_testing.h"
#include "engine/testing/harness.h"
#include "support/scene_fixture.h"

namespace {

using eng::render_testing::Pixels;
using eng::render_testing::readPng;

// Compared in full with each pixel read back, so the last value has to be the alpha of an opaque
// pixel. A pixel that differs by one step in one channel already counts as drawn.
const std::array<uint8_t, 4> kBackground{0, 96, 0, 255};

// One stage with a composer working on it. The order of the fields matters: cs is built from the
// engine, the accessories and the animations, so they are declared before it and outlive it.
struct Scene {
  eng::Harness h;
  game::Accessories accessories;
  game::Animations animations;
  game::CreateSprite cs{h.engine(), accessories, animations};
  std::shared_ptr<eng::Rect> bg;
  Scene() {
    // Made before any sprite, so the sprites draw over it. Centred at 240,160, it spans x 0 to 480
    // and y 0 to 320.
    bg = h.stage().newRect(&h.stage().root(), 240, 160, 480, 320);
    bg->fill = eng::Color::rgb(kBackground[0], kBackground[1], kBackground[2]);
  }
  // The 1-based position of a key in the avatar list, the form changeSpriteAvatar takes: index 6
  // gives 7. An unknown key gives 1, the first animal, without failing the test.
  int animal(const std::string& key) {
    const auto& list = accessories.getAvatarList();
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i].key == key) return static_cast<int>(i) + 1;
    return 1;
  }
  Pixels shot(const std::string& name) {
    std::filesystem::create_directories(TW_TEST_OUTPUT);
    std::string file = std::string(TW_TEST_OUTPUT) + "/" + name;
    // EXPECT rather than ASSERT, which gtest allows only in functions returning void; after a
    // failed read the caller gets an empty Pixels.
    EXPECT_TRUE(h.screenshot(file));
    auto p = readPng(file);
    EXPECT_TRUE(p.has_value());
    return p.value_or(Pixels{});
  }
};

// The picture's rectangle in content units for a sprite at its position, scale 1.
struct Box {
  double x0, y0, x1, y1;
};
// The frame's full box is centred on the sprite and the picture sits at an offset inside it. With
// x 240, a box 250 wide, an offset of 20 and a picture 100 wide, it runs from 240 - 125 + 20 = 135
// to 235. A parent group's position and scale are not applied here.
Box pictureOf(const eng::Sprite& s) {
  const eng::SheetFrame& f = s.currentFrame();
  double left = s.x - f.spriteSourceSize.width / 2.0 + f.spriteColorRect.x;
  double top = s.y - f.spriteSourceSize.height / 2.0 + f.spriteColorRect.y;
  return {left, top, left + f.textureRect.width, top + f.textureRect.height};
}

// Content units are used directly as pixel indices, so the screenshot must have one pixel per
// unit. A point off the image counts as background and so never adds to the art.
bool isBackground(const Pixels& p, double x, double y) {
  int ix = static_cast<int>(x), iy = static_cast<int>(y);
  if (ix < 0 || iy < 0 || ix >= p.w || iy >= p.h) return true;
  return p.at(ix, iy) == kBackground;
}

// Inside the picture the art is drawn, spread over most of it (a shape, not a dot); a little
// outside it (but inside the box) nothing is.
void expectPictureWhereItsFrameSays(const Pixels& p, const eng::Sprite& s, const std::string& what) {
  Box b = pictureOf(s);
  int ink = 0, total = 0;
  // The bounds start inside out: with nothing drawn both spans stay negative and the size checks
  // fail.
  double inkX0 = 1e9, inkY0 = 1e9, inkX1 = -1e9, inkY1 = -1e9;
  for (int y = static_cast<int>(b.y0); y < static_cast<int>(b.y1); ++y)
    for (int x = static_cast<int>(b.x0); x < static_cast<int>(b.x1); ++x) {
      ++total;
      if (isBackground(p, x + 0.5, y + 0.5)) continue;
      ++ink;
      inkX0 = std::min(inkX0, double(x));
      inkY0 = std::min(inkY0, double(y));
      inkX1 = std::max(inkX1, double(x + 1));
      inkY1 = std::max(inkY1, double(y + 1));
    }
  // A picture of 100 by 80 needs more than 1000 of its 8000 pixels drawn, spread over more than 60
  // columns and 48 rows.
  EXPECT_GT(ink, total / 8) << what << ": little drawn inside its rectangle";
  EXPECT_GT(inkX1 - inkX0, 0.6 * (b.x1 - b.x0)) << what << ": the picture is narrower than its rectangle";
  EXPECT_GT(inkY1 - inkY0, 0.6 * (b.y1 - b.y0)) << what << ": the picture is lower than its rectangle";
  const double m = 3;
  // Nine steps, 0.1 to 0.9; stopping at 0.95 keeps rounding in the sum from adding or losing one.
  // Each step probes all four sides.
  for (double t = 0.1; t < 0.95; t += 0.1) {
    const double x = b.x0 + t * (b.x1 - b.x0), y = b.y0 + t * (b.y1 - b.y0);
    for (auto [px, py] : {std::pair{b.x0 - m, y}, std::pair{b.x1 + m, y}, std::pair{x, b.y0 - m}, std::pair{x, b.y1 + m}})
      EXPECT_TRUE(isBackground(p, px, py)) << what << ": drawn outside its rectangle at " << px << "," << py;
  }
}

}  // namespace

TEST(AvatarRender, EachPartLandsWhereItsFrameRectangleSays) {
  struct Part {
    std::string what;
    std::function<game::AvatarSpritePtr(game::CreateSprite&, eng::Group*)> make;
  };
  Scene probe;
  const int lion = probe.animal("lion"), fox = probe.animal("fox");
  const Part parts[] = {
      {"lion body", [&](game::CreateSprite& c, eng::Group* g) { return c.changeSpriteAvatar(lion, g, 1); }},
      {"lion in hat 10", [&](game::CreateSprite& c, eng::Group* g) {
         // Hats follow the animal of the last body, so the lion has to be chosen before 210 can
         // mean the lion's hat. The body sprite itself is dropped.
         c.changeSpriteAvatar(lion, nullptr, 1);
         return c.changeSpriteHat(210, g, 1);
       }},
      {"boots 9", [&](game::CreateSprite& c, eng::Group* g) { return c.changeSpriteBoots(409, g, 1); }},
      {"fox body", [&](game::CreateSprite& c, eng::Group* g) { return c.changeSpriteAvatar(fox, g, 2); }},
      {"fox bare head", [&](game::CreateSprite& c, eng::Group* g) {
         c.changeSpriteAvatar(fox, nullptr, 2);
         return c.changeSpriteHat(1, g, 2);
       }},
      {"fox bare feet", [&](game::CreateSprite& c, eng::Group* g) {
         // Boots 1 are the bare feet of the current animal, so the fox has to be chosen first.
         c.changeSpriteAvatar(fox, nullptr, 2);
         return c.changeSpriteBoots(1, g, 2);
       }},
  };
  for (const Part& part : parts) {
    // A fresh scene for each part, so that no other part's pixels are counted and no animal is
    // left over from the part before.
    Scene s;
    auto sprite = part.make(s.cs, &s.h.stage().root());
    ASSERT_TRUE(sprite) << part.what;
    sprite->x = 240;
    sprite->y = 160;
    Pixels p = s.shot("avatar_part.png");
    expectPictureWhereItsFrameSays(p, *sprite, part.what);
    twtest::expectNoMissingImages(s.h);
  }
}

TEST(AvatarRender, LionInHatTenBootsNineItemFiveBesideABareFox) {
  Scene s;
  auto& root = s.h.stage().root();
  const int lion = s.animal("lion"), fox = s.animal("fox");
  auto lionGroup = s.h.stage().newGroup(&root);
  lionGroup->x = 150;
  lionGroup->y = 170;
  lionGroup->xScale = lionGroup->yScale = 0.7;
  auto foxGroup = s.h.stage().newGroup(&root);
  foxGroup->x = 340;
  foxGroup->y = 170;
  foxGroup->xScale = foxGroup->yScale = 0.7;

  // The trail particle first, so it sits behind the lion: item5Sprite is the sheet of item 301.
  ASSERT_TRUE(s.cs.changeSpriteAvatar(lion, nullptr, 1));
  auto particle = s.cs.changeSpriteItem(301, lionGroup.get(), 1);
  ASSERT_TRUE(particle);
  // In the group's own units: at scale 0.7 its centre lands at 150 - 120 * 0.7 = 66 across the
  // stage.
  particle->x = -120;
  auto body = s.cs.changeSpriteAvatar(lion, lionGroup.get(), 1);
  auto head = s.cs.changeSpriteHat(210, lionGroup.get(), 1);
  auto boots = s.cs.changeSpriteBoots(409, lionGroup.get(), 1);
  // This makes the fox the current animal, so the lion's hat must already be made. Slot 2 keeps
  // the fox's sheets from replacing the lion's in slot 1.
  auto foxBody = s.cs.changeSpriteAvatar(fox, foxGroup.get(), 2);
  auto foxHead = s.cs.changeSpriteHat(1, foxGroup.get(), 2);
  auto foxFeet = s.cs.changeSpriteBoots(1, foxGroup.get(), 2);
  for (auto* sp : {body.get(), head.get(), boots.get(), foxBody.get(), foxHead.get(), foxFeet.get()})
    ASSERT_NE(sp, nullptr);
  EXPECT_EQ(s.animations.hat.at(1).name, "lionhat10Sprite");
  EXPECT_EQ(s.animations.boots.at(1).name, "boots9Sprite");
  EXPECT_EQ(s.animations.item.at(1).name, "item5Sprite");
  EXPECT_EQ(s.animations.hat.at(2).name, "foxHeadSprite");
  EXPECT_EQ(s.animations.boots.at(2).name, "foxFeet");

  Pixels p = s.shot("avatars_lion_and_fox.png");
  // Each picture, through the group's scale, shows art over much of its box (a grid of points
  // across it); the space between them does not.
  for (eng::Sprite* sp : std::initializer_list<eng::Sprite*>{body.get(), head.get(), boots.get(), foxBody.get(),
                                                           foxHead.get(), foxFeet.get(), particle.get()}) {
    Box b = pictureOf(*sp);
    eng::Affine m = sp->parent()->worldTransform();
    int art = 0;
    for (int i = 1; i <= 5; ++i)
      for (int j = 1; j <= 5; ++j) {
        // Points at one to five sixths of each side, so none of the 25 lies on an edge. pictureOf
        // answers in the group's units; m takes them to the stage.
        eng::Vec2 c = m.apply({b.x0 + (b.x1 - b.x0) * i / 6, b.y0 + (b.y1 - b.y0) * j / 6});
        if (!isBackground(p, c.x, c.y)) ++art;
      }
    EXPECT_GE(art, 5) << "little art in the picture at " << b.x0 << "," << b.y0;
  }
  // Guards the grid test above: if the background did not match kBackground exactly, every point
  // there would count as art.
  EXPECT_TRUE(isBackground(p, 5, 5));
  EXPECT_TRUE(isBackground(p, 475, 315));
  twtest::expectNoMissingImages(s.h);
}
