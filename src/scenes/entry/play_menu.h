#pragma once
// `playMenu`: where the player chooses how to race (practice against three bots, quick play, a
// custom game for friends). Every entry empties the entrant list, drops any game link and seeds
// the random generator (the one place that does); the online choices speed up the social poll
// and are refused while the server has switched them off. At the bottom: a tip, or the server's
// message of the day. Kept alive when it leads home; discarded when it leads to a lobby.
#include <memory>
#include <string>
#include <vector>

#include "context/app_context.h"
#include "engine/core/owner.h"
#include "scenes/entry/menu_kit.h"

namespace game {

class Button;

class PlayMenu final : public eng::Scene {
 public:
  static constexpr int kArmMs = 200;
  static constexpr int kOnlinePollMs = 100;
  static constexpr int kTipCount = 36;

  explicit PlayMenu(AppContext& app);
  void createScene(eng::Group& view) override;
  void enterScene() override;
  void exitScene() override;
  void destroyScene() override;

  // The entrants of a practice race: the player, then the three bots.
  static std::vector<PlayerListEntry> practiceEntrants(const std::string& username, const AvatarSelection& own);
  // What the tip line shows: the message of the day when it is longer than one byte, else the tip.
  static std::string tipText(const std::string& messageOfTheDay, const std::string& tip);

 private:
  AppContext& app_;
  eng::Owner visit_;
  eng::Group* view_ = nullptr;
  std::shared_ptr<Button> practice_, quickPlay_, friends_, home_;
  std::vector<std::shared_ptr<Button>> buttons_;
  std::shared_ptr<eng::Text> tip_;
  eng::AlertId alert_;
  BackKey back_;
  bool armed_ = false;

  void startPractice();
  void startOnline(const std::optional<std::string>& blockText, GameType type, const char* scene, const char* event);
  void goHome();
  void arm(bool on);
};

}  // namespace game
