/*
 * Shows a notice that a newer version exists, with one button that opens the store page for the
 * platform. The scene itself offers no way on to another one: the button leaves the game for the
 * link, and the back key is swallowed.
 */
#include "scenes/entry/update_scene.h"

namespace game {

void UpdateScene::createScene(eng::Group& view) {
  auto& stage = app_.engine.stage();
  auto bg = stage.newImage(&view, "images/gui/background/login.png", 480, 320);
  bg->x = 240;
  bg->y = 160;
  bg->name = "background";
  auto text = stage.newText(&view, app_.localized->get("NewerVersion"), 240, 320 * 0.38, app_.gameDataTable.font,
                            app_.localized->getFontSize(), 440);
  text->color = eng::Color{1, 1, 1, 1};
  text->name = "newerVersionText";
  const BackButton& bb = app_.gameDataTable.backButton;
  update_ = makeMenuButton(app_, view, {"update", bb.width, bb.height, 240, bb.y, std::nullopt, "updateButton"}, [this] {
    // The link is picked at the tap, not when the button is built, so it follows the configuration
    // as it stands then.
    const Config& c = *app_.config;
    app_.engine.system().openURL(app_.globals.isAndroid ? c.storeLinkAndroid : c.storeLinkIOS);
  });
}

void UpdateScene::enterScene() {
  armed_ = false;
  // The back key is taken and ignored, before arming and after.
  back_.install([this] { return armed_; }, [] {});
  visit_.after(kArmMs, [this] {
    // The button starts listening only if this scene is still the one on screen after the delay.
    if (app_.engine.scenes().current() != "updateScene") return;
    armed_ = true;
    update_->addListener();
  });
}

void UpdateScene::exitScene() {
  armed_ = false;
  if (update_) update_->removeListener();
  visit_.cancelAll();
  back_.remove();
}

void UpdateScene::destroyScene() {
  visit_.cancelAll();
  back_.remove();
  update_.reset();
}

}  // namespace game
