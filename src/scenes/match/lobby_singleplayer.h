#pragma once
// `lobbySingleplayer`: the practice map picker. One strip of six walls of six maps, moved wall by
// wall with arrows and opened on the wall last moved to in this run; a tap on a map that the
// server level offers sets `mapSelected` and starts the race against the bots 100 ms later (once,
// on the map tapped last). It needs no server and is discarded whenever it is left.
#include <memory>
#include <string>
#include <vector>

#include "context/app_context.h"
#include "engine/core/owner.h"

namespace game {

class Button;
class BackKey;

class LobbySingleplayer final : public eng::Scene {
 public:
  static constexpr int kWalls = 6;
  static constexpr double kWallStride = 530;  // 480 of wall, 50 of separator
  static constexpr int kBuildStepMs = 50;
  static constexpr int kStartDelayMs = 100;

  explicit LobbySingleplayer(AppContext& app);
  ~LobbySingleplayer() override;
  void createScene(eng::Group& view) override;
  void enterScene() override;
  void exitScene() override;
  void destroyScene() override;

  int wallsBuilt() const { return built_; }

 private:
  AppContext& app_;
  eng::Owner life_;   // the wall-building timer
  eng::Owner visit_;  // arming, the start, the strip's slide, the back key's frame
  std::vector<std::string> maps_;  // the practice maps' icon keys, in catalogue order
  std::shared_ptr<eng::Group> strip_;
  std::vector<std::shared_ptr<Button>> buttons_;  // map and arrow buttons built so far
  std::shared_ptr<Button> home_;
  std::shared_ptr<eng::Text> loading_;
  eng::TimerId buildTimer_;
  eng::TweenId slide_;
  std::unique_ptr<BackKey> backKey_;
  int built_ = 0;
  bool armed_ = false, startPending_ = false, leaving_ = false;

  void buildWall(int n);  // 1 to 6
  void buildNext();
  void moveTo(int index);  // 0-based wall index
  void pickMap(const std::string& iconKey);
  void armButtons(bool on);
  void leaveFor(const char* scene);
  bool current() const;
};

}  // namespace game
