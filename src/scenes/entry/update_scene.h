#pragma once
// `updateScene`: the forced-update screen, reached when the social server says this client is
// too old. One button opens the game's page in the platform's store; the screen has no way back
// and swallows the back key.
#include <memory>

#include "context/app_context.h"
#include "engine/core/owner.h"
#include "scenes/entry/menu_kit.h"

namespace game {

class Button;

class UpdateScene final : public eng::Scene {
 public:
  static constexpr int kArmMs = 200;

  explicit UpdateScene(AppContext& app) : app_(app), visit_(app.engine), back_(app.engine) {}
  void createScene(eng::Group& view) override;
  void enterScene() override;
  void exitScene() override;
  void destroyScene() override;

 private:
  AppContext& app_;
  eng::Owner visit_;
  std::shared_ptr<Button> update_;
  BackKey back_;
  bool armed_ = false;
};

}  // namespace game
