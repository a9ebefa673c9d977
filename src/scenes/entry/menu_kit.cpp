#include "scenes/entry/menu_kit.h"

namespace game {

std::shared_ptr<Button> makeMenuButton(AppContext& app, eng::Group& view, const MenuButton& b,
                                       std::function<void()> action) {
  ButtonOptions o;
  o.image = "images/gui/button/" + b.stem + ".png";
  o.over = "images/gui/button/" + b.stem + "Over.png";
  o.width = b.width;
  o.height = b.height;
  o.x = b.x;
  o.y = b.y;
  o.displayGroup = &view;
  o.text = b.label;
  o.onRelease = [action = std::move(action)](const ButtonEvent&) {
    if (action) action();
    return true;
  };
  auto button = app.gui->newButton(o);
  button->name = b.name;
  if (button->text) button->text->name = b.name + "Label";
  return button;
}

std::shared_ptr<eng::Image> addBackground(AppContext& app, eng::Group& view, const std::string& path) {
  auto bg = app.engine.stage().newImage(&view, path, 480, 320);
  bg->x = 240;
  bg->y = 160;
  bg->name = "background";
  return bg;
}

void armButtons(const std::vector<std::shared_ptr<Button>>& buttons, bool on) {
  for (const auto& b : buttons) {
    if (!b) continue;
    if (on) b->addListener();
    else b->removeListener();
  }
}

}  // namespace game
