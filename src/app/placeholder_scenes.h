#pragma once
// Scenes whose screens are not built yet: each shows its own name, so every flow can already be
// followed from one screen to the next.
#include <string>
#include <vector>

#include "context/app_context.h"

namespace game {

// The scene names the app knows.
const std::vector<std::string>& sceneNames();

class PlaceholderScene final : public eng::Scene {
 public:
  PlaceholderScene(AppContext& app, std::string name) : app_(app), name_(std::move(name)) {}
  void createScene(eng::Group& view) override;

 private:
  AppContext& app_;
  std::string name_;
};

}  // namespace game
