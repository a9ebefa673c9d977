#pragma once
// The loading scene, the menus, the help pages and the update screen, registered by name with the
// scene manager (start-up calls this after the placeholders, so these factories win).
#include "context/app_context.h"

namespace game {

void registerMenuScenes(AppContext& app, eng::Scenes& scenes);

}  // namespace game
