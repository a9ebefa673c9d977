#pragma once
// `loadingScene`: runs once per sign-in. Behind a progress bar it builds the main menu off-screen
// (which opens the social link), re-establishes the social-network login of a linked account,
// builds the seven power-up sets and loads the race's sound effects, then builds the play menu
// off-screen and shows the main menu. The work runs in steps 240 ms apart; the bar grows by 40 px
// at entry and after each of the four stages, so it is full when the main menu comes.
//
// A visit's steps belong to the visit: left early (a sign-out), the sets and sounds not made yet
// are made at once and the remaining steps never run, so no main menu appears without an account.
// The final step shows the main menu only while this scene is current and its run is the latest.
// The re-login's listener and its failure alert outlive the visit (the alert may come over any
// later scene and signs out from there); they hold the run number, not the scene.
#include <cstdint>
#include <memory>
#include <string>

#include "context/app_context.h"
#include "engine/core/owner.h"

namespace game {

// The run counter, shared by every instance of the scene within one app.
struct LoadingRuns {
  uint64_t latest = 0;
};

class LoadingScene final : public eng::Scene {
 public:
  static constexpr int kStepMs = 240;
  static constexpr int kBarStepPx = 40;
  static constexpr int kBarTweenMs = 200;
  static constexpr const char* kSoundKeys[] = {
      "pickup",       "jump",           "blade_activate", "blade_hit",       "trap_activate",
      "trap_hit",     "lightning_activate", "lightning_hit", "speed_activate", "invul_activate",
      "armor_activate", "countdown",    "start",          "blood",           "magnet_activate",
      "bounce_activate", "bounce_hit",  "message_received", "challangeCompleted"};

  LoadingScene(AppContext& app, std::shared_ptr<LoadingRuns> runs);
  void createScene(eng::Group& view) override;
  void enterScene() override;
  void exitScene() override;
  void destroyScene() override;

  // The file a sound effect is loaded from.
  static std::string soundFile(const std::string& key);

 private:
  AppContext& app_;
  std::shared_ptr<LoadingRuns> runs_;
  eng::Owner visit_;
  eng::Group* view_ = nullptr;
  std::shared_ptr<eng::Rect> bar_;
  uint64_t run_ = 0;
  int nextStep_ = 0;  // 1 to 4: the stage to run; 5: the final step; 0: none
  bool madeSets1_ = false, madeSets2_ = false, madeSets3_ = false, madeSounds_ = false;

  void advanceBar(int k);
  void schedule(int step);
  void runStep(int step);
  void reLogin();
  void buildSets(int stage);
  void loadSounds();
  void finishRemainingWork();
};

}  // namespace game
