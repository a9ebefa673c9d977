#include "scenes/entry/entry_scenes.h"

#include "scenes/entry/start_screen.h"

namespace game {

void registerEntryScenes(AppContext& app, eng::Scenes& scenes) {
  scenes.add("startScreen", [&app] { return std::make_unique<StartScreen>(app); });
}

}  // namespace game
