#pragma once
// The way-in scenes, registered by name with the scene manager (start-up calls this after the
// placeholders, so these factories win).
#include "context/app_context.h"

namespace game {

void registerEntryScenes(AppContext& app, eng::Scenes& scenes);

}  // namespace game
