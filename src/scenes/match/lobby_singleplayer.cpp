/*
 * Shows the practice maps on a strip of walls and starts a race on the one tapped. createScene
 * puts the remembered wall on screen and builds the walls up to it at once, leaving the rest to a
 * timer on life_. Input, the slide and the delayed start belong to visit_ and end with the visit.
 * Arrows move the strip and update the remembered wall; a map tap stores the selection, and every
 * way out passes through leaveFor, which acts once.
 */
#include "scenes/match/lobby_singleplayer.h"

#include <algorithm>

#include "race/map.h"
#include "race/map_info.h"
#include "scenes/entry/menu_kit.h"
#include "ui/back_key.h"
#include "ui/gui.h"

namespace game {

namespace {

const char* const kBackgrounds[LobbySingleplayer::kWalls] = {"practiceWall1", "practiceWall1", "practiceWall3",
                                                              "practiceWall4", "practiceWall5", "practiceWall6"};
// Centres of the map buttons: columns at 96, 240 and 384, rows at 64 and 179.2.
constexpr double kMapX[3] = {480 * 0.2, 480 * 0.5, 480 * 0.8};
constexpr double kMapY[2] = {320 * 0.2, 320 * 0.56};

}  // namespace

LobbySingleplayer::LobbySingleplayer(AppContext& app)
    : app_(app), life_(app.engine), visit_(app.engine), backKey_(std::make_unique<BackKey>(app.engine)) {}

LobbySingleplayer::~LobbySingleplayer() = default;

bool LobbySingleplayer::current() const { return app_.engine.scenes().current() == "lobbySingleplayer"; }

void LobbySingleplayer::createScene(eng::Group& view) {
  auto& stage = app_.engine.stage();
  maps_ = mapInfoOf(app_).getAllMapImageNamesForPracticeMode();
  strip_ = stage.newGroup(&view);
  strip_->name = "wallStrip";
  // 1. The remembered wall on screen.
  const int remembered = std::clamp(app_.gameDataTable.selectedPracticeWall.value_or(0), 0, kWalls - 1);
  // Wall index 2 puts the strip at -1060. The clamp keeps an out-of-range stored index on a wall
  // that exists.
  strip_->x = -kWallStride * remembered;

  const BackButton& back = app_.gameDataTable.backButton;
  home_ = makeMenuButton(app_, view, {"home", back.width, back.height, back.x, back.y, {}, "homeButton"}, [this] {
    if (armed_) leaveFor("mainMenu");
  });
  const Localized& l = *app_.localized;
  loading_ = stage.newText(&view, l.get("LoadingGame"), 240, 320 * 0.9, app_.gameDataTable.font, l.getFontSize());
  loading_->name = "loadingGame";
  loading_->isVisible = false;

  // 2. Walls up to the remembered one at once, the rest one every 50 ms.
  for (int n = 1; n <= remembered + 1; ++n) buildWall(n);
  // The last argument is the number of ticks: with index 2 remembered, walls 1 to 3 exist already
  // and three ticks build the others.
  if (built_ < kWalls) buildTimer_ = life_.after(kBuildStepMs, [this] { buildNext(); }, kWalls - built_);
}

void LobbySingleplayer::buildNext() {
  if (built_ >= kWalls) return;
  buildWall(built_ + 1);
  // Arming covers the buttons that exist at that moment, so the list is armed again once the last
  // wall has added its own.
  if (built_ == kWalls && current()) armButtons(true);
}

void LobbySingleplayer::buildWall(int n) {
  auto& stage = app_.engine.stage();
  const double left = kWallStride * (n - 1);
  auto wall = stage.newGroup(strip_.get());
  wall->x = left;
  wall->name = "wall" + std::to_string(n);
  auto bg = stage.newImage(wall.get(), std::string("images/gui/background/") + kBackgrounds[n - 1] + ".png", 480, 320);
  bg->x = 240;
  bg->y = 160;
  const int level = app_.gameDataTable.serverVersion;
  MapInfo& info = mapInfoOf(app_);
  for (int k = 0; k < 6; ++k) {
    // Wall 3 with k = 4 takes entry 16, in the middle column of the lower row. A catalogue that
    // runs out leaves the remaining places empty.
    const size_t index = static_cast<size_t>(6 * (n - 1) + k);
    if (index >= maps_.size()) break;
    const std::string key = maps_[index];
    const bool soon = info.isMapCommingSoon(level, key);
    ButtonOptions o;
    o.image = soon ? "images/map/ComingSoon.png" : "images/map/" + key + ".png";
    o.over = soon ? "images/map/ComingSoon.png" : "images/map/" + key + "Pressed.png";
    o.width = 80;
    o.height = 104;
    o.x = kMapX[k % 3];
    o.y = kMapY[k / 3];
    o.displayGroup = wall.get();
    // key and soon are copied because they are locals of the loop. A tap on a coming-soon map is
    // consumed without selecting anything.
    o.onRelease = [this, key, soon](const ButtonEvent&) {
      if (!soon) pickMap(key);
      return true;
    };
    auto b = app_.gui->newButton(o);
    b->name = "map" + key;
    buttons_.push_back(b);
  }
  auto arrow = [&](bool right) {
    const std::string image = right ? "images/gui/button/nextSceneRight.png" : "images/gui/button/nextSceneLeft.png";
    ButtonOptions o;
    o.image = image;
    o.over = image;
    o.width = 25;
    o.height = 40;
    o.x = right ? 480 - 12.5 : 12.5;
    o.y = 160;
    o.displayGroup = wall.get();
    // n counts from 1 and moveTo from 0, so on wall 3 the right arrow passes 3 (wall 4) and the
    // left arrow 1 (wall 2).
    const int target = right ? n : n - 2;  // the target's 0-based index
    o.onRelease = [this, target](const ButtonEvent&) {
      moveTo(target);
      return true;
    };
    auto b = app_.gui->newButton(o);
    b->name = std::string(right ? "arrowRight" : "arrowLeft") + std::to_string(n);
    buttons_.push_back(b);
  };
  if (n < kWalls) arrow(true);
  if (n > 1) arrow(false);
  if (n < kWalls) {
    auto sep = stage.newImage(strip_.get(), "images/gui/background/wallSeparator" + std::to_string(n) + ".png", 50, 320);
    // The separator fills the gap between walls: after wall 1 it is centred at 505 and covers 480
    // to 530, where wall 2 begins.
    sep->x = left + 480 + 25;
    sep->y = 160;
  }
  // buildNext continues from this value, so walls must be built in ascending order.
  built_ = n;
}

void LobbySingleplayer::enterScene() {
  armed_ = startPending_ = leaving_ = false;
  backKey_->install([this] { return armed_; }, [this] { leaveFor("playMenu"); });
  visit_.after(200, [this] {
    if (!current()) return;
    armed_ = true;
    armButtons(true);
    home_->addListener();
  });
}

void LobbySingleplayer::armButtons(bool on) {
  for (auto& b : buttons_) {
    if (on) b->addListener();
    else b->removeListener();
  }
}

void LobbySingleplayer::moveTo(int index) {
  if (index < 0 || index >= kWalls) return;
  app_.gameDataTable.selectedPracticeWall = index;
  // A slide still running would pull the strip towards its old target. The new target is absolute,
  // so it holds from wherever the strip was stopped.
  visit_.cancel(slide_);
  eng::TweenSpec spec;
  spec.x = -kWallStride * index;
  spec.timeMs = 500;
  slide_ = visit_.tween(*strip_, spec);
}

void LobbySingleplayer::pickMap(const std::string& iconKey) {
  if (leaving_) return;
  loading_->isVisible = true;
  // Stored on every tap, while only the first starts the timer: tapping one map and another 60 ms
  // later starts the second map 100 ms after the first tap.
  app_.gameDataTable.mapSelected = mapInfoOf(app_).getMapId(iconKey);
  if (startPending_) return;  // one start, on the map tapped last
  startPending_ = true;
  visit_.after(kStartDelayMs, [this] {
    if (leaving_) return;
    const int map = app_.gameDataTable.mapSelected.value_or(1);
    leaveFor("gamePlay");
    app_.analytics->logEvent("practice - start level" + std::to_string(map));
  });
}

void LobbySingleplayer::leaveFor(const char* scene) {
  if (leaving_) return;
  leaving_ = true;
  auto& scenes = app_.engine.scenes();
  scenes.goTo(scene);
  scenes.discard("lobbySingleplayer");
}

void LobbySingleplayer::exitScene() {
  // The build timer belongs to life_, so cancelling visit_ alone would let walls go on being built
  // after the exit.
  life_.cancel(buildTimer_);
  armed_ = false;
  armButtons(false);
  home_->removeListener();
  backKey_->remove();
  visit_.cancelAll();
}

void LobbySingleplayer::destroyScene() {
  life_.cancelAll();
  buttons_.clear();
  home_.reset();
}

}  // namespace game
