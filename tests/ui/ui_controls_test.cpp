// One screen holding one of each control, drawn to a PNG, driven a little first.
#include <cmath>
#include <filesystem>

#include <gtest/gtest.h>

#include "engine/testing/harness.h"
#include "ui/gui.h"
#include "ui/loading_animation.h"
#include "ui/scroll_view.h"
#include "ui/table_view.h"
#include "ui/table_view_horizontal.h"

using namespace game;

TEST(UiControls, OneOfEachOnAScreen) {
  // The button and carousel pictures belong to screens that come later; they show as placeholders.
  eng::Harness h{eng::HarnessOptions{.allowMissingImages = true}};
  auto& root = h.stage().root();
  auto screen = h.stage().newGroup(&root);
  auto background = h.stage().newRect(screen.get(), 0, 0, 480, 320);
  background->anchorX = background->anchorY = 0;
  background->fill = eng::Color::rgb(70, 110, 160);

  // The scroll view: a panel of text lines on the left, with its bar.
  auto view = newScrollView(h.engine(), {.top = 0, .bottom = 19});
  screen->insert(view);
  auto panel = h.stage().newRect(view.get(), 0, 0, 150, 600);
  panel->anchorX = panel->anchorY = 0;
  panel->fill = eng::Color::rgb(250, 245, 230);
  for (int i = 0; i < 28; ++i)
    h.stage().newText(view.get(), "chat line " + std::to_string(i + 1), 60, 12 + 21.0 * i, "display", 14)->color =
        eng::Color::rgb(30, 30, 30);
  view->addScrollBar();

  // The vertical list in the middle.
  TableView tableView(h.engine(), [](const std::string&) {});
  ListOptions lo;
  for (int i = 1; i <= 20; ++i) lo.data.push_back("Friend " + std::to_string(i));
  lo.defaultImage = "images/gui/tableView/cell.png";
  lo.width = 150;
  lo.height = 40;
  lo.top = 40;
  lo.bottom = 0;
  lo.backgroundColor = std::array<int, 3>{241, 224, 189};
  lo.onRelease = [](const ListEvent&) { return true; };
  lo.callback = [&](const nlohmann::json& entry) {
    auto g = h.stage().newGroup();
    h.stage().newText(g.get(), entry.get<std::string>(), 75, 25, "display", 16)->color = eng::Color::rgb(20, 20, 20);
    return g;
  };
  auto list = tableView.newList(lo);
  list->x = 165;
  screen->insert(list);

  // The carousel along the bottom.
  TableViewHorizontal strips(h.engine());
  CarouselOptions co;
  for (int i = 1; i <= 8; ++i)
    co.data.push_back({{"image", "images/gui/market/accessories/item" + std::to_string(i) + ".png"},
                       {"index", i},
                       {"price", i * 50}});
  co.width = 80;
  co.height = 80;
  co.left = 250;
  co.right = 0;
  co.onRelease = [](const CarouselEvent&) { return true; };
  int settled = 0;
  co.onScrollEnd = [&](int k) { settled = k; };
  co.callback = [&](const nlohmann::json& entry) {
    auto g = h.stage().newGroup();
    h.stage().newText(g.get(), std::to_string(entry["price"].get<int>()), 40, 70, "display", 12)->color =
        eng::Color::rgb(255, 220, 0);
    return g;
  };
  auto strip = strips.newList(co);
  strip->y = 230;
  screen->insert(strip);
  strip->startAt(1);

  // A button and a running spinner on the right.
  Gui gui(h.engine(), UiServices{.soundOn = [] { return true; }, .font = "display", .fontSize = [] { return 18; }});
  int presses = 0;
  auto button = gui.newButton({.image = "images/gui/button/playButton.png",
                               .over = "images/gui/button/playButtonPressed.png",
                               .width = 100,
                               .height = 44,
                               .x = 400,
                               .y = 40,
                               .displayGroup = screen.get(),
                               .text = ButtonLabel("Play"),
                               .onRelease = [&](const ButtonEvent&) { ++presses; return true; }});
  button->addListener();
  auto spinner = newLoadingAnimation(h.engine());
  spinner->displayGroup->x = 400;
  spinner->displayGroup->y = 110;
  screen->insert(spinner->displayGroup);
  spinner->startLoader();

  // Drive each a little: scroll the view, scroll the list, tap an item, press the button.
  h.down(60, 200);
  h.move(60, 120);
  h.up(60, 120);
  h.advance(600);
  h.down(240, 200);
  h.move(240, 150);
  h.up(240, 150);
  h.advance(600);
  h.tap(380, 230);  // item 2 of the strip
  h.advance(500);
  h.tap(400, 40);
  h.advance(300);
  EXPECT_EQ(presses, 1);
  EXPECT_EQ(settled, 2);
  EXPECT_EQ(strip->x, 170);
  EXPECT_LT(view->y, 0);
  EXPECT_LT(list->y, 40);
  EXPECT_GT(spinner->loadingAnimation->rotation, 0);
  EXPECT_EQ(std::fmod(spinner->loadingAnimation->rotation, 45.0), 0);

  // Hold the scroll view so its bar shows in the picture.
  h.down(60, 150);
  h.advance(200);
  std::filesystem::create_directories(TW_TEST_OUTPUT);
  std::string file = std::string(TW_TEST_OUTPUT) + "/ui_controls.png";
  if (h.screenshot(file)) {
    EXPECT_TRUE(std::filesystem::exists(file));
  } else {
    GTEST_LOG_(INFO) << "no renderer to take the screenshot with; skipped the picture";
  }
  h.up(60, 150);
  list->cleanUp();
  strip->cleanUp();
  view->cleanUp();
  spinner->stopLoader();
  h.advance(100);
  EXPECT_EQ(h.runtime().frameListenerCount(), 0u);
}
