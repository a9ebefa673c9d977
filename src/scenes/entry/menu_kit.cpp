#include "scenes/entry/menu_kit.h"

#include "engine/render/utf8.h"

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

std::string plainServerText(std::string_view text) {
  const std::string valid = eng::utf8::repair(text);
  std::string out;
  out.reserve(valid.size());
  for (size_t i = 0; i < valid.size();) {
    const auto c = static_cast<unsigned char>(valid[i]);
    if (c < 0x20 || c == 0x7f) {
      if (c == '\n' || c == '\t' || c == '\r') out.push_back(' ');
      ++i;
      continue;
    }
    // U+202A..U+202E and U+2066..U+2069 (E2 80 AA..AE, E2 81 A6..A9); C1 controls (C2 80..9F).
    if (c == 0xE2 && i + 2 < valid.size()) {
      const auto b1 = static_cast<unsigned char>(valid[i + 1]), b2 = static_cast<unsigned char>(valid[i + 2]);
      if ((b1 == 0x80 && b2 >= 0xAA && b2 <= 0xAE) || (b1 == 0x81 && b2 >= 0xA6 && b2 <= 0xA9)) {
        i += 3;
        continue;
      }
    }
    if (c == 0xC2 && i + 1 < valid.size()) {
      const auto b1 = static_cast<unsigned char>(valid[i + 1]);
      if (b1 >= 0x80 && b1 <= 0x9F) {
        i += 2;
        continue;
      }
    }
    out.push_back(valid[i]);
    ++i;
  }
  return out;
}

}  // namespace game
