/*
 * Registers one factory per way-in scene under the name by which it is reached, such as
 * "loginScene". A factory builds its scene when the manager calls it, so no scene is constructed
 * here.
 */
#include "scenes/entry/entry_scenes.h"

#include "scenes/entry/facebook_scene.h"
#include "scenes/entry/forgot_password_scene.h"
#include "scenes/entry/login_scene.h"
#include "scenes/entry/register_scene.h"
#include "scenes/entry/start_screen.h"
#include "scenes/entry/sync_devices_scene.h"

namespace game {

// The lambdas hold app by reference, so it must outlive every use of these factories.
void registerEntryScenes(AppContext& app, eng::Scenes& scenes) {
  scenes.add("startScreen", [&app] { return std::make_unique<StartScreen>(app); });
  scenes.add("loginScene", [&app] { return std::make_unique<LoginScene>(app); });
  scenes.add("registerScene", [&app] { return std::make_unique<RegisterScene>(app); });
  scenes.add("facebookScene", [&app] { return std::make_unique<FacebookScene>(app); });
  scenes.add("forgotPasswordScene", [&app] { return std::make_unique<ForgotPasswordScene>(app); });
  scenes.add("syncDevicesScene", [&app] { return std::make_unique<SyncDevicesScene>(app); });
}

}  // namespace game
