#pragma once
// `startScreen`: the first screen of a device without an account and the screen every sign-out
// ends on. Every entry runs the local sign-out (social-network logout, caches, stored account and
// avatar), then offers the three ways in: the social-network login, registration and login.
#include <memory>

#include "context/app_context.h"
#include "engine/core/owner.h"

namespace game {

class Button;

class StartScreen final : public eng::Scene {
 public:
  explicit StartScreen(AppContext& app);
  void createScene(eng::Group& view) override;
  void enterScene() override;
  void exitScene() override;
  void destroyScene() override;

 private:
  AppContext& app_;
  eng::Owner life_;   // the scene's whole life
  eng::Owner visit_;  // the current visit, ended in exitScene
  std::shared_ptr<Button> facebookButton_, registerButton_, loginButton_;
  bool armed_ = false;

  void signOutLocally();
  void leaveFor(const char* scene, const char* event);
  void arm(bool on);
};

}  // namespace game
