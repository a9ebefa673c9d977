#include "scenes/entry/menu_scenes.h"

#include "scenes/entry/loading_scene.h"
#include "scenes/entry/main_menu.h"
#include "scenes/entry/play_menu.h"
#include "scenes/entry/settings.h"
#include "scenes/entry/tutorial.h"
#include "scenes/entry/update_scene.h"

namespace game {

void registerMenuScenes(AppContext& app, eng::Scenes& scenes) {
  // One run counter for every loading scene this app builds.
  auto runs = std::make_shared<LoadingRuns>();
  scenes.add("loadingScene", [&app, runs] { return std::make_unique<LoadingScene>(app, runs); });
  scenes.add("mainMenu", [&app] { return std::make_unique<MainMenu>(app); });
  scenes.add("playMenu", [&app] { return std::make_unique<PlayMenu>(app); });
  scenes.add("updateScene", [&app] { return std::make_unique<UpdateScene>(app); });
  scenes.add("settings", [&app] { return std::make_unique<Settings>(app); });
  scenes.add("tutorial", [&app] { return std::make_unique<Tutorial>(app); });
}

}  // namespace game
