#pragma once
// What the menu scenes (main menu, play menu, settings, help pages, update screen) share: the
// button helper over `gui`, arming a set of buttons, and the back key (ui/back_key.h).
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "context/app_context.h"
#include "engine/core/owner.h"
#include "ui/back_key.h"
#include "ui/gui.h"

namespace game {

// A button made with `gui`: image "<stem>.png", pressed "<stem>Over.png" under images/gui/button/.
struct MenuButton {
  std::string stem;
  double width = 0, height = 0, x = 0, y = 0;
  std::optional<ButtonLabel> label;
  std::string name;  // looked up by tests
};
std::shared_ptr<Button> makeMenuButton(AppContext& app, eng::Group& view, const MenuButton& b,
                                       std::function<void()> action);
void armButtons(const std::vector<std::shared_ptr<Button>>& buttons, bool on);
// A full-screen background image, named "background".
std::shared_ptr<eng::Image> addBackground(AppContext& app, eng::Group& view, const std::string& path);

}  // namespace game
