/*
 * Copies the size and place of the table's back button into new options; the label and the release
 * action stay unset.
 */
#include "scenes/social/social_kit.h"

namespace game {

ButtonOptions bottomLeftButton(const AppContext& app, eng::Group& view, const char* image, const char* over) {
  const BackButton& b = app.gameDataTable.backButton;
  ButtonOptions o;
  o.displayGroup = &view;
  o.width = b.width;
  o.height = b.height;
  o.x = b.x;
  o.y = b.y;
  o.image = image;
  o.over = over;
  return o;
}

}  // namespace game
