#pragma once
// The sign-out of the social login's results 2 and 4 and of a failed social-network login during
// loading: both links close, the account requests still under way are forgotten, and the device
// goes to `startScreen` (which then runs the local sign-out) with `mainMenu` and the scene that was
// on screen discarded, the custom-game lobby under the chat or the add-friend scene with them.
// With `startScreen` already on screen (a second sign-out in a row), nothing is left to leave:
// it neither navigates nor discards anything.
#include "context/app_context.h"

namespace game {

void signOutToStart(AppContext& app);

}  // namespace game
