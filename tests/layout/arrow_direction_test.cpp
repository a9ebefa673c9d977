// Each arrow points where its screen says: the first-race hint's arrow down at the control under
// it, the map picker's arrows towards the wall they lead to. Read from the images' opaque pixels
// (the narrow end is the tip) and from how the scenes draw them (never mirrored or turned).
#include <gtest/gtest.h>

#include <string>

#include "engine/render/render_testing.h"
#include "net/app_link.h"
#include "race/race_fixture.h"
#include "race/tutorial_module.h"
#include "support/peers/loopback.h"

namespace {

enum class Points { Up, Down, Left, Right, Nowhere };
const char* name(Points p) {
  switch (p) {
    case Points::Up: return "up";
    case Points::Down: return "down";
    case Points::Left: return "left";
    case Points::Right: return "right";
    case Points::Nowhere: return "nowhere";
  }
  return "?";
}

// The tip is the narrow end: of the four outer strips (an eighth of the picture each), the one with
// clearly less opaque pixels than the strip opposite, on the axis where the two differ most. (The
// other end is the shaft's full width, or a chevron's base.)
Points pointing(const eng::render_testing::Pixels& p) {
  auto opaque = [&](int x0, int y0, int x1, int y1) {
    long n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += p.at(x, y)[3] > 128;
    return static_cast<double>(n);
  };
  const int sx = std::max(1, p.w / 8), sy = std::max(1, p.h / 8);
  const double top = opaque(0, 0, p.w, sy), bottom = opaque(0, p.h - sy, p.w, p.h);
  const double left = opaque(0, 0, sx, p.h), right = opaque(p.w - sx, 0, p.w, p.h);
  const double vertical = std::abs(top - bottom) / std::max(1.0, std::max(top, bottom));
  const double across = std::abs(left - right) / std::max(1.0, std::max(left, right));
  if (std::max(vertical, across) < 0.15) return Points::Nowhere;
  if (vertical > across) return top < bottom ? Points::Up : Points::Down;
  return left < right ? Points::Left : Points::Right;
}

Points imagePoints(eng::Harness& h, const std::string& path) {
  auto file = h.engine().assets().resolve(path);
  EXPECT_TRUE(file) << path;
  if (!file) return Points::Nowhere;
  auto pixels = eng::render_testing::readPng(file->string());
  EXPECT_TRUE(pixels) << path;
  return pixels ? pointing(*pixels) : Points::Nowhere;
}

void expectPoints(eng::Harness& h, const std::string& path, Points wanted) {
  EXPECT_EQ(name(imagePoints(h, path)), std::string(name(wanted))) << path;
}

}  // namespace

TEST(ArrowDirections, TheHintArrowPointsDownAtTheControlBelowIt) {
  racetest::RaceFixture f;
  f.tutorial();
  auto* race = f.enter();
  ASSERT_NE(race, nullptr);
  while (f.race() && race->tutorial()->activeHint() == game::TutorialModule::kNone && f.h.now() < 120000)
    f.h.frames(1);
  ASSERT_EQ(race->tutorial()->activeHint(), game::TutorialModule::kFirstJump);
  auto* arrow = f.h.findAs<eng::Image>("tutorialArrow");
  ASSERT_NE(arrow, nullptr);
  // Drawn as the picture is, above the jump button: its bottom right corner at (475, 220).
  EXPECT_FALSE(arrow->flipX);
  EXPECT_EQ(arrow->rotation, 0);
  EXPECT_GT(arrow->yScale, 0);
  const auto b = arrow->contentBounds();
  EXPECT_NEAR(b.xMax, 475, 1e-6);
  EXPECT_LE(b.yMax, 240 + 1e-6) << "bobbing between 220 and 240, above the button";
  expectPoints(f.h, arrow->path(), Points::Down);
}

TEST(ArrowDirections, ThePickersArrowsPointToTheWallTheyLeadTo) {
  twtest::AppLink f("arrows-picker", twtest::loopbackAddress(41, 70));
  f.scenes().goTo("mainMenu");
  f.ctx().gameType = game::GameType::Practice;
  f.scenes().goTo("lobbySingleplayer");
  f.h.advance(300);
  auto* right = f.h.findAs<eng::Image>("arrowRight1");
  auto* left = f.h.findAs<eng::Image>("arrowLeft2");
  ASSERT_NE(right, nullptr);
  ASSERT_NE(left, nullptr);
  for (auto* a : {right, left}) {
    EXPECT_FALSE(a->flipX) << a->name;
    EXPECT_EQ(a->rotation, 0) << a->name;
  }
  // At the right edge of wall 1 and the left edge of wall 2.
  EXPECT_GT(right->contentBounds().xMin, 400);
  EXPECT_LT(left->contentBounds().xMax - 480, 80);
  expectPoints(f.h, right->path(), Points::Right);
  expectPoints(f.h, left->path(), Points::Left);
}
