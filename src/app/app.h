#pragma once
// The app: builds the app context and its services in start-up order and shows the first scene.
#include <memory>

#include "app/launch_options.h"
#include "engine/engine.h"

namespace game {

class App {
 public:
  App(eng::Engine& engine, LaunchOptions options);
  ~App();
  void start();

 private:
  eng::Engine& engine_;
  LaunchOptions options_;
};

}  // namespace game
