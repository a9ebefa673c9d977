#pragma once
// What the social screens share at their edges: the button at the bottom-left place `backButton`
// gives.
#include "context/app_context.h"
#include "ui/gui.h"

namespace game {

// The options of the button at the bottom-left place of `backButton`, drawn into `view`.
ButtonOptions bottomLeftButton(const AppContext& app, eng::Group& view, const char* image, const char* over);

}  // namespace game
