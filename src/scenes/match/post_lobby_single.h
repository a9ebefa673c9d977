#pragma once
// `postLobbySingle`: the results screen of a practice race. The shared results board alone: no
// stats, no friends, no game link; Retry goes back to the practice map picker.
#include <memory>

#include "context/app_context.h"
#include "engine/core/owner.h"
#include "scenes/match/results_board.h"

namespace game {

class PostLobbySingle final : public eng::Scene {
 public:
  explicit PostLobbySingle(AppContext& app);

  void createScene(eng::Group& view) override;
  void enterScene() override;
  void exitScene() override;

 private:
  AppContext& app_;
  ResultsBoard board_;
  std::unique_ptr<eng::Owner> visit_;

  void leave(const std::string& target);
};

}  // namespace game
