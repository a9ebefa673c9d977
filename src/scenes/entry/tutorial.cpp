/*
 * Lays four help pages side by side in one group and moves that group left by a page width for
 * each step. The first three pages come from a table of pictures and texts, the fourth from two
 * columns of descriptions over one large picture. page_ and the group's x describe the same
 * position and must change together; sliding_ blocks Next while x is between pages. The slide and
 * the arming timer belong to visit_, which the exit cancels.
 */
#include "scenes/entry/tutorial.h"

#include <string>

namespace game {

namespace {

// Page contents in screen units; the pages' group is raised by 10 % of the height.
constexpr double kRaise = 320 * 0.10;
constexpr double kTitleY = 40;
constexpr double kLeftX = 140, kRightX = 340;
constexpr double kPictureY = 140;
constexpr double kPowerUpsW = 280;    // the power-up picture of page 4
constexpr double kColumnMargin = 10;  // its descriptions start this far inside it
// 280 / 2 - 10 - 4 = 126. The left column runs from 110 to 236 and the right one from 250 to 376,
// each stopping 4 short of its half of the picture, which ends at 240 and 380.
constexpr double kColumnWidth = kPowerUpsW / 2 - kColumnMargin - 4;

struct Item {
  const char* image;
  double w, h;
  const char* text;
};
// Titles and item texts are localisation keys, not display text; buildPages looks them up.
struct Page {
  const char* title;
  Item left, right;
};
constexpr Page kPictured[] = {
    {"InGame", {"images/gui/button/btnPowerUp.png", 64, 64, "PowerUpButton"},
     {"images/gui/button/btnJump.png", 64, 64, "JumpButton"}},
    {"MainMenu", {"images/gui/button/social.png", 50, 50, "AddFriends"},
     {"images/gui/button/market.png", 80, 50, "Customize"}},
    {"PlayMenu", {"images/gui/button/quickPlay.png", 75, 75, "PlayWithRandomPeople"},
     {"images/gui/button/host.png", 75, 75, "PlayWithFriends"}},
};
// Both columns need five entries, because the loop in buildPages reads rows 0 to 4 from each.
constexpr const char* kLeftColumn[] = {"TrapDesc", "LightningDesc", "SawbladeDesc", "BoxDesc", "NinjaSwordDesc"};
constexpr const char* kRightColumn[] = {"MagnetDesc", "BoostDesc", "ShieldDesc", "HeartDesc", "JumpBoostDesc"};

}  // namespace

void Tutorial::createScene(eng::Group& view) {
  addBackground(app_, view, "images/gui/background/login.png");
  buildPages(view);
  const BackButton& bb = app_.gameDataTable.backButton;
  next_ = makeMenuButton(app_, view, {"next", bb.width, bb.height, 480 - bb.x, bb.y, std::nullopt, "nextButton"},
                         [this] { onNext(); });
}

void Tutorial::buildPages(eng::Group& view) {
  auto& stage = app_.engine.stage();
  const Localized& l = *app_.localized;
  const std::string& font = app_.gameDataTable.font;
  const double textSize = l.getFontSize() + 1;
  pages_ = stage.newGroup(&view);
  pages_->name = "pages";
  // Takes a localisation key, not finished text. kRaise is added to y here and taken off again by
  // the group's own position: a title at 40 sits at 72 inside the group, which stands at -32, so
  // it appears at 40 on screen.
  auto text = [&](const std::string& key, double x, double y, double size, const std::string& name) {
    auto t = stage.newText(pages_.get(), l.get(key), x, y + kRaise, font, size, 180);
    t->color = eng::Color{1, 1, 1, 1};
    t->name = name;
    return t;
  };
  auto image = [&](const char* path, double x, double y, double w, double h) {
    auto i = stage.newImage(pages_.get(), path, w, h);
    i->x = x;
    i->y = y + kRaise;
    return i;
  };
  for (int p = 0; p < 3; ++p) {
    // Each page is shifted by whole page widths, so the left picture of the third page lies at 2 *
    // 480 + 140 = 1100 and reaches x 140 once the group has moved by -960.
    const Page& page = kPictured[p];
    const double dx = p * kPageWidth;
    const std::string n = std::to_string(p + 1);
    text(page.title, dx + 240, kTitleY, 25, "pageTitle" + n);
    for (const Item* item : {&page.left, &page.right}) {
      const double x = dx + (item == &page.left ? kLeftX : kRightX);
      image(item->image, x, kPictureY, item->w, item->h);
      text(item->text, x, kPictureY + 65, textSize, "pageText" + n);
    }
  }
  const double dx = 3 * kPageWidth;
  text("PowerUps", dx + 240, kTitleY, 25, "pageTitle4");
  image("images/gui/tutorial/powerUps.png", dx + 240, 180, kPowerUpsW, 200);
  // Both columns start inside the picture: the left one at its left edge, the right one at its
  // middle, each a margin further in.
  const double left = 240 - kPowerUpsW / 2 + kColumnMargin, right = 240 + kColumnMargin;
  // Rows are 320 * 0.13 = 41.6 apart, from y 100 for the first to 266.4 for the fifth.
  for (int row = 0; row < 5; ++row) {
    const double y = 100 + row * 320 * 0.13;
    for (int col = 0; col < 2; ++col) {
      auto t = stage.newText(pages_.get(), l.get(col == 0 ? kLeftColumn[row] : kRightColumn[row]),
                             dx + (col == 0 ? left : right), y + kRaise, font, textSize, kColumnWidth);
      t->setAlign(-1);
      t->anchorX = 0;  // left-aligned columns, a long description on two lines within its column
      t->color = eng::Color{1, 1, 1, 1};
      t->name = "powerUpText";
    }
  }
  // Page 1 centred, the whole strip raised.
  pages_->x = 0;
  pages_->y = -kRaise;
}

void Tutorial::enterScene() {
  // The page number and the group's position are reset as a pair; with only one of them reset,
  // Next would count pages that are not the ones on screen.
  page_ = 1;
  sliding_ = armed_ = false;
  pages_->x = 0;
  back_.install([this] { return armed_; }, [this] { backToSettings(); });
  visit_.after(kArmMs, [this] {
    if (app_.engine.scenes().current() != "tutorial") return;
    armed_ = true;
    next_->addListener();
  });
}

void Tutorial::onNext() {
  // The slide's target is worked out from the current x, so a tap halfway would leave the strip
  // between pages: at x = -200 it would aim for -680 instead of -960. The back key is not held up
  // by this and works during a slide.
  if (sliding_) return;
  if (page_ >= kPages) {
    backToSettings();
    return;
  }
  sliding_ = true;
  // Counted up before the slide has finished, so page() already reports the page that is coming
  // in.
  ++page_;
  eng::TweenSpec spec;
  spec.x = pages_->x - kPageWidth;
  spec.timeMs = kSlideMs;
  spec.easing = eng::Easing::Linear;
  spec.onComplete = [this] { sliding_ = false; };
  visit_.tween(*pages_, spec);
}

void Tutorial::backToSettings() {
  auto& scenes = app_.engine.scenes();
  scenes.goTo("settings");
  scenes.discard("tutorial");
}

void Tutorial::exitScene() {
  armed_ = false;
  if (next_) next_->removeListener();
  // Also stops a slide under way. Its completion may then not run, which is why enterScene clears
  // sliding_ itself.
  visit_.cancelAll();
  back_.remove();
}

void Tutorial::destroyScene() {
  // Must come before pages_ is released, since a running slide works on that group.
  visit_.cancelAll();
  back_.remove();
  next_.reset();
  pages_.reset();
}

}  // namespace game
