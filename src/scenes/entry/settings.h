#pragma once
// `settings`: who is signed in and the game's version, the sound toggle, the help pages, the
// social-network connection while the account is not linked, and the last button: device sync
// for an account with a user name only, else the log-out. A credits list rolls by on its own and
// a banner shows the game's social-network page and hashtag. Rebuilt on every visit.
//
// The log-out resets the store and closes the social link at once; with the social-network login
// active it goes on when the wrapper's logout listener is called, or after 3000 ms, whichever
// comes first, once (the wrapper drops a listener when another call holds its slot). The listener
// holds a shared flag and the app, never the scene.
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "context/app_context.h"
#include "engine/core/owner.h"
#include "scenes/entry/menu_kit.h"

namespace game {

class Button;
class ListView;

class Settings final : public eng::Scene {
 public:
  static constexpr int kArmMs = 200;
  static constexpr int kRollDelayMs = 5000;
  static constexpr int kRollMs = 20000;
  static constexpr int kLogoutWaitMs = 3000;
  static constexpr double kRowHeight = 28;
  static constexpr double kRowWidth = 200;  // each row's text is centred on it
  static constexpr double kListBottom = 197;

  explicit Settings(AppContext& app);
  void createScene(eng::Group& view) override;
  void enterScene() override;
  void exitScene() override;
  void destroyScene() override;

  // The credits rows, each {text, size}, from the credits file (names and the address).
  static std::vector<nlohmann::json> creditRows(const nlohmann::json& credits, const Localized& localized);

 private:
  AppContext& app_;
  eng::Owner visit_;
  eng::Group* view_ = nullptr;
  std::shared_ptr<Button> home_, mute_, unmute_, help_, connect_, last_;
  std::vector<std::shared_ptr<Button>> buttons_;
  std::shared_ptr<ListView> credits_;
  eng::TimerId roll_;
  BackKey back_;
  bool armed_ = false;
  bool halfUser_ = false;
  bool loggingOut_ = false;

  void buildTexts(eng::Group& view);
  void buildBanner(eng::Group& view);
  void buildCredits(eng::Group& view);
  void showSoundButton();
  void toggleSound();
  void onLast();
  void logOut();
  void leaveFor(const char* scene, const char* event);
  void arm(bool on);
};

}  // namespace game
