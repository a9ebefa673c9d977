#pragma once
// `mainMenu`: the hub. Six buttons (Play, settings, rankings, friends, shop, daily challenges) and
// two count badges. Building it opens the social link for the signed-in account, so it is built
// once per sign-in (by the loading scene) and kept between visits. The four online features are
// guarded by the server's blocking texts and the social link's state; the server's general text
// is shown once per run; a client the server calls too old is sent to the update screen; right
// after registration Play starts the tutorial race.
//
// The login watch (the social callback from building to the first entry, and the end of the
// visit's receiver) holds only the scene's login-seen flag, weakly; it is inert once the scene is
// discarded. Everything a visit starts ends in exitScene.
#include <memory>
#include <vector>

#include "context/app_context.h"
#include "engine/core/owner.h"

namespace game {

class Button;
struct CommReply;

class MainMenu final : public eng::Scene {
 public:
  static constexpr int kArmMs = 200;
  static constexpr int kCheckMs = 6000;
  static constexpr int kTutorialStartMs = 100;
  static constexpr int kTutorialMap = 38;

  explicit MainMenu(AppContext& app);
  void createScene(eng::Group& view) override;
  void enterScene() override;
  void exitScene() override;
  void destroyScene() override;

 private:
  AppContext& app_;
  eng::Owner visit_;
  eng::Group* view_ = nullptr;
  std::shared_ptr<Button> play_, settings_, rankings_, friends_, challenges_, shop_;
  std::vector<std::shared_ptr<Button>> buttons_;
  std::shared_ptr<bool> loginSeen_;  // the login watch holds it weakly
  std::shared_ptr<int> visitToken_;
  std::shared_ptr<eng::Group> socialBadge_, shopBadge_, overlay_;
  eng::AlertId alert_;
  bool alertShown_ = false;  // this visit has shown an alert
  bool starting_ = false;    // the tutorial race is on its way

  std::function<void(const CommReply&)> loginWatch() const;
  void drawBadge(std::shared_ptr<eng::Group>& badge, size_t count, const Button& corner, double dx, const char* name);
  void redrawSocialBadge();
  void showAlert(const std::string& title, const std::string& text, const std::string& button = "Ok");
  void guarded(const std::optional<std::string>& blockText, const char* scene, const char* event);
  void onPlay();
  void startTutorial();
  void arm(bool on);
};

}  // namespace game
