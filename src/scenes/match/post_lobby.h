#pragma once
// `postLobby`: the results screen of an online race (quick play, a hosted or a joined custom
// game). Over the shared results board it offers friend requests to the racers who are not yet
// friends, draws the coins and rating of the server's end-of-race message counting up to the new
// values, and leads back to a lobby of the same kind (Retry) or to the main menu.
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "context/app_context.h"
#include "engine/core/owner.h"
#include "scenes/match/results_board.h"

namespace game {

class Button;

class PostLobby final : public eng::Scene {
 public:
  static constexpr int kCountStartMs = 1000;
  static constexpr double kRetryGap = 4;  // between the rating block and Retry or the coin block
  static constexpr int kCoinStepMs = 120, kCoinSteps = 3;
  static constexpr int kRatingStepMs = 80, kRatingSteps = 5;

  explicit PostLobby(AppContext& app);
  ~PostLobby() override;

  void createScene(eng::Group& view) override;
  void enterScene() override;
  void exitScene() override;
  void destroyScene() override;

  // The game-link receiver: an end-of-race message is stored and drawn at once.
  void onStatsMessage(const nlohmann::json& message);

 private:
  AppContext& app_;
  ResultsBoard board_;
  eng::Group* view_ = nullptr;
  bool results_ = false;
  std::unique_ptr<eng::Owner> visit_;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
  std::shared_ptr<Button> toggle_;
  std::vector<std::shared_ptr<Button>> friendButtons_;
  std::shared_ptr<eng::Group> coinBlock_, ratingBlock_;
  eng::TimerId coinStart_, coinSteps_, ratingStart_, ratingSteps_;

  void drawStats(const nlohmann::json& stats);
  void cancelCounters();
  void leave(const std::string& target);
};

}  // namespace game
