#include "app/placeholder_scenes.h"

namespace game {

const std::vector<std::string>& sceneNames() {
  static const std::vector<std::string> names = {
      "startScreen", "loginScene",   "registerScene",   "forgotPasswordScene", "facebookScene",
      "syncDevicesScene", "loadingScene", "updateScene", "mainMenu",       "playMenu",
      "settings",    "tutorial",     "lobbySingleplayer", "lobbyQuickPlay",   "customplay",
      "lobbyCustomPlay", "chatScene", "gamePlay",        "postLobby",           "postLobbySingle",
      "friends",     "addFriend",    "ranking",         "marketplace",         "earnCoins"};
  return names;
}

void PlaceholderScene::createScene(eng::Group& view) {
  auto& stage = app_.engine.stage();
  auto bg = stage.newRect(&view, 240, 160, 480, 320);
  bg->fill = eng::Color::rgb(34, 68, 110);
  auto title = stage.newText(&view, name_, 240, 160, app_.gameDataTable.font, 28);
  // The object's name is the same in every placeholder; only its text differs from scene to scene.
  title->name = "sceneName";
}

}  // namespace game
