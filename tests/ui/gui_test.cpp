/*
 * Plays touches on buttons made by the Gui and checks the image shown, the press sound, the action
 * and the touch focus after them, then the size, place and order of labels. A fixture joins a
 * harness, a Gui whose services feed counters, and a maker of a standard button; each case builds
 * its own, so counts start at zero. A button ignores touches until addListener() arms it, so the
 * touch tests make, arm, touch and then check.
 */
#include "ui/gui.h"

#include <gtest/gtest.h>

#include "engine/testing/harness.h"

using namespace game;

namespace {

// A button 80 x 40 centred on (100, 100): its bounds run from (60, 80) to (140, 120).
struct ButtonFixture {
  // Widget tests use made-up image paths: the art of the screens that use them comes later.
  eng::Harness h{eng::HarnessOptions{.allowMissingImages = true}};
  // The services below capture `this` and read these fields when called, so a test can change the
  // sound or the language after the fixture is built. For the same reason a fixture must stay
  // where it was made.
  bool soundOn = true;
  int sounds = 0;
  int releases = 0;
  std::string language = "en";
  // Declared after the harness whose engine it uses, so it is built after it and destroyed before
  // it.
  Gui gui{h.engine(), UiServices{.soundOn = [this] { return soundOn; },
                                 .playButtonSound = [this] { ++sounds; },
                                 .font = "display",
                                 .fontSize = [] { return 18; },
                                 .language = [this] { return language; }}};

  // Without `withOver` the button has no pressed image, and without `withAction` its onRelease
  // stays empty; the tests use these to check each part alone.
  std::shared_ptr<Button> make(bool withOver = true, bool withAction = true) {
    ButtonOptions o;
    o.image = "images/gui/button/play.png";
    if (withOver) o.over = "images/gui/button/playPressed.png";
    o.width = 80;
    o.height = 40;
    o.x = 100;
    o.y = 100;
    o.displayGroup = &h.stage().root();
    if (withAction) o.onRelease = [this](const ButtonEvent&) { ++releases; return true; };
    return gui.newButton(o);
  }
  // Needs a button with a pressed image, since getOver() is dereferenced. Both halves matter: the
  // pressed image replaces the normal one and isn't just laid over it.
  bool pressedShown(const Button& b) const { return b.getOver()->isVisible && !b.isVisible; }
  // Also holds for a button that has no pressed image at all.
  bool normalShown(const Button& b) const { return b.isVisible && (!b.getOver() || !b.getOver()->isVisible); }
};

}  // namespace

TEST(Button, SlideOutAndBackThenReleaseOnTheCornerFiresOnce) {
  ButtonFixture f;
  auto b = f.make();
  b->addListener();
  f.h.down(100, 100);
  EXPECT_TRUE(f.pressedShown(*b));
  EXPECT_EQ(f.sounds, 1);
  // Well outside the bounds: the normal image returns, but the press isn't over, as coming back to
  // (110, 110) shows the pressed image again.
  f.h.move(200, 200);
  EXPECT_TRUE(f.normalShown(*b));
  f.h.move(110, 110);
  EXPECT_TRUE(f.pressedShown(*b));
  EXPECT_EQ(f.releases, 0);
  f.h.up(140, 120);  // the bottom-right corner counts as inside
  EXPECT_EQ(f.releases, 1);
  EXPECT_EQ(f.sounds, 1);  // only at touch-down
  EXPECT_TRUE(f.normalShown(*b));
  EXPECT_FALSE(b->focused());
  EXPECT_EQ(f.h.stage().focusOf(0), nullptr);
}

TEST(Button, ReleasesThatFireNothing) {
  struct Case {
    const char* name;
    eng::TouchPhase end;
    double x, y;
  };
  // The first case misses by one pixel: x = 141 is past the right edge at 140, while y = 120 still
  // lies on the bottom edge. The second ends at the centre, so only its phase can keep the action
  // from firing.
  for (Case c : {Case{"ends outside", eng::TouchPhase::Ended, 141, 120},
                 Case{"cancelled inside", eng::TouchPhase::Cancelled, 100, 100}}) {
    ButtonFixture f;
    auto b = f.make();
    b->addListener();
    f.h.down(100, 100);
    // Posted straight to the engine so that the case can choose the phase; the frame after it lets
    // the touch take effect before the checks.
    f.h.engine().postTouch(0, c.end, c.x, c.y);
    f.h.frames(1);
    EXPECT_EQ(f.releases, 0) << c.name;
    EXPECT_TRUE(f.normalShown(*b)) << c.name;
    EXPECT_FALSE(b->focused()) << c.name;
  }
}

TEST(Button, SoundOffStillSwapsImages) {
  ButtonFixture f;
  f.soundOn = false;
  auto b = f.make();
  b->addListener();
  f.h.down(100, 100);
  EXPECT_TRUE(f.pressedShown(*b));
  EXPECT_EQ(f.sounds, 0);
  f.h.up(100, 100);
  EXPECT_EQ(f.releases, 1);
}

TEST(Button, WithoutOverNoSwapNoSoundButFires) {
  ButtonFixture f;
  auto b = f.make(/*withOver=*/false);
  EXPECT_EQ(b->getOver(), nullptr);
  b->addListener();
  f.h.down(100, 100);
  EXPECT_TRUE(b->isVisible);
  // Sound is switched on in this fixture, so the silence comes from the missing pressed image.
  EXPECT_EQ(f.sounds, 0);
  f.h.up(100, 100);
  EXPECT_EQ(f.releases, 1);
}

TEST(Button, WithoutActionShowsFeedbackOnly) {
  ButtonFixture f;
  auto b = f.make(true, /*withAction=*/false);
  b->addListener();
  f.h.down(100, 100);
  EXPECT_TRUE(f.pressedShown(*b));
  f.h.up(100, 100);
  EXPECT_TRUE(f.normalShown(*b));
  // A release with nothing to call must still give up the touch focus, or later touches would keep
  // going to this button.
  EXPECT_EQ(f.h.stage().focusOf(0), nullptr);
}

TEST(Button, UnarmedOrDisarmedIgnoresTouches) {
  ButtonFixture f;
  auto never = f.make();
  f.h.tap(100, 100);
  EXPECT_TRUE(f.normalShown(*never));
  EXPECT_EQ(f.sounds, 0);
  EXPECT_EQ(f.releases, 0);
  // Arming and disarming must leave the button just as deaf as one that was never armed.
  never->addListener();
  never->removeListener();
  f.h.tap(100, 100);
  EXPECT_TRUE(f.normalShown(*never));
  EXPECT_EQ(f.sounds, 0);
  EXPECT_EQ(f.releases, 0);
}

TEST(Button, DisarmDuringPressRestoresNormalImage) {
  ButtonFixture f;
  auto b = f.make();
  b->addListener();
  f.h.down(100, 100);
  ASSERT_TRUE(f.pressedShown(*b));
  b->removeListener();
  EXPECT_TRUE(f.normalShown(*b));
  EXPECT_FALSE(b->focused());
  EXPECT_EQ(f.h.stage().focusOf(0), nullptr);
  // The finger was still down when the button was disarmed, so this late release must not count as
  // a press.
  f.h.up(100, 100);
  EXPECT_EQ(f.releases, 0);
  // Armed again, it works as new.
  b->addListener();
  f.h.tap(100, 100);
  EXPECT_EQ(f.releases, 1);
}

TEST(Button, ArmingTwiceAttachesOneHandler) {
  ButtonFixture f;
  auto b = f.make();
  b->addListener();
  b->addListener();
  f.h.tap(100, 100);
  EXPECT_EQ(f.releases, 1);
  EXPECT_EQ(f.sounds, 1);
}

// The action takes its button apart while the button is still handling the touch. After the reset
// inside it, the event's target is what keeps the button alive until the action returns, so the
// handler must not rely on references held elsewhere.
TEST(Button, ActionMayRemoveItsOwnButton) {
  ButtonFixture f;
  std::shared_ptr<Button> b;
  ButtonOptions o;
  o.image = "images/gui/button/back.png";
  o.over = "images/gui/button/backPressed.png";
  o.width = 80;
  o.height = 50;
  o.x = 50;
  o.y = 290;
  o.displayGroup = &f.h.stage().root();
  o.text = "Back";
  // A weak reference, so that watching the button doesn't keep it alive; once it has expired,
  // nothing in the Gui or the stage still holds the button.
  std::weak_ptr<Button> seen;
  o.onRelease = [&](const ButtonEvent& e) {
    seen = e.target;
    e.target->removeListener();
    if (e.target->getOver()) e.target->getOver()->removeSelf();
    if (e.target->text) e.target->text->removeSelf();
    e.target->removeSelf();
    b.reset();  // the last reference outside the event
    return true;
  };
  b = f.gui.newButton(o);
  b->addListener();
  f.h.tap(50, 290);
  f.h.frames(1);
  EXPECT_TRUE(seen.expired());
  // The button, its pressed image and its label are separate children of the root, which is why
  // the action removes each one.
  EXPECT_EQ(f.h.stage().root().numChildren(), 0u);
  EXPECT_EQ(f.h.stage().focusOf(0), nullptr);
}

TEST(Button, LabelSizeAndColour) {
  struct Case {
    std::string language;
    std::optional<double> size;
    std::map<std::string, double> languageSizes;
    double expected;
  };
  // The size for the current language wins over the label's own size, which wins over the
  // fixture's default of 18. So "fr" with 35 gives 23, "en" isn't in the map and keeps 35, "en"
  // without a size falls to 18, and "ja" with an empty map does too.
  const std::map<std::string, double> sizes{{"fr", 23}, {"es", 22}, {"ja", 25}, {"de", 25}};
  for (const Case& c : {Case{"fr", 35, sizes, 23}, Case{"en", 35, sizes, 35}, Case{"en", std::nullopt, sizes, 18},
                        Case{"ja", std::nullopt, {}, 18}}) {
    ButtonFixture f;
    f.language = c.language;
    ButtonOptions o;
    o.image = "images/gui/button/play.png";
    o.over = "images/gui/button/playPressed.png";
    o.width = 80;
    o.height = 40;
    o.displayGroup = &f.h.stage().root();
    ButtonLabel label("Play");
    label.size = c.size;
    label.languageSizes = c.languageSizes;
    o.text = label;
    auto b = f.gui.newButton(o);
    ASSERT_TRUE(b->text);
    EXPECT_EQ(b->text->size(), c.expected) << c.language;
    EXPECT_EQ(b->text->color, eng::Color::rgb(20, 20, 20));
    EXPECT_EQ(b->text->style().font, "display");
  }
}

TEST(Button, LayoutOrderAndMoves) {
  ButtonFixture f;
  ButtonOptions o;
  o.image = "images/gui/button/play.png";
  o.over = "images/gui/button/playPressed.png";
  o.width = 80;
  o.height = 40;
  o.x = 100;
  o.y = 100;
  o.displayGroup = &f.h.stage().root();
  ButtonLabel label("Go");
  label.x = 8;
  label.y = -8;
  o.text = label;
  o.onRelease = [&](const ButtonEvent&) { ++f.releases; return true; };
  auto b = f.gui.newButton(o);
  auto& root = f.h.stage().root();
  // The three parts are siblings, and later children are drawn on top: the button, then the
  // pressed image, then the label.
  ASSERT_EQ(root.numChildren(), 3u);
  EXPECT_EQ(root.child(0), b.get());
  EXPECT_EQ(root.child(1), b->getOver().get());
  EXPECT_EQ(root.child(2), b->text.get());
  // The label's x and y are offsets from the button's centre: 100 + 8 = 108 and 100 - 8 = 92.
  EXPECT_EQ(b->text->x, 108);
  EXPECT_EQ(b->text->y, 92);

  // A move carries the pressed image along and keeps the label's offset: 200 + 8 = 208 and 150 - 8
  // = 142.
  b->setPosition(200, 150);
  EXPECT_EQ(b->x, 200);
  EXPECT_EQ(b->getOver()->y, 150);
  EXPECT_EQ(b->text->x, 208);
  EXPECT_EQ(b->text->y, 142);

  // Something added later covers it; updateDisplay brings all three back on top, in order.
  f.h.stage().newRect(&root, 0, 0, 10, 10);
  b->updateDisplay(root);
  // The rectangle was the last child and is now child 0, since the button's three parts moved
  // behind it in the list without being added twice.
  ASSERT_EQ(root.numChildren(), 4u);
  EXPECT_EQ(root.child(1), b.get());
  EXPECT_EQ(root.child(2), b->getOver().get());
  EXPECT_EQ(root.child(3), b->text.get());
  EXPECT_EQ(b->getButton(), b);

  // The label and the pressed image let touches through to the button.
  b->addListener();
  // The label's own position, which lies inside the moved button's bounds of (160, 130) to (240,
  // 170).
  f.h.tap(208, 142);
  EXPECT_EQ(f.releases, 1);
  EXPECT_EQ(f.h.stage().focusOf(0), nullptr);
}

// A label with no size of its own is drawn at the largest size that keeps it 3 px inside each side
// of its 80 px plate (74 px); one that fits already keeps its size.
TEST(Button, FitLabelKeepsALongLabel3PxInsideItsPlate) {
  struct Case {
    const char* label;
    bool shrinks;
  };
  for (const Case& c : {Case{"Go", false}, Case{"Registrieren", true}}) {
    ButtonFixture f;
    ButtonOptions o;
    o.image = "images/gui/button/play.png";
    o.width = 80;
    o.height = 40;
    o.displayGroup = &f.h.stage().root();
    o.text = ButtonLabel(c.label);
    auto b = f.gui.newButton(o);
    ASSERT_TRUE(b->text);
    const double full = b->text->size();
    // Checks the premise first: with the font in use, only the long label may be wider than 74 px
    // before the fit, or the case would prove nothing.
    ASSERT_EQ(b->text->width() > 74, c.shrinks) << c.label;
    b->fitLabel();
    const double size = b->text->size();
    EXPECT_LE(b->text->width(), 74) << c.label;
    if (!c.shrinks) {
      EXPECT_EQ(size, full) << c.label;
      continue;
    }
    EXPECT_LT(size, full) << c.label;
    // With the width check above, this pins the result from both sides: the chosen size fits, and
    // one point more does not.
    b->text->setSize(size + 1);  // a point larger no longer fits
    EXPECT_GT(b->text->width(), 74) << c.label;
  }
}
