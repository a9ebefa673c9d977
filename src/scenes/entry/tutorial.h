#pragma once
// `tutorial`: the help pages. Four pages side by side (the race controls, the main menu, the play
// menu, the ten power-ups), moved on with Next in a 300 ms slide; the last page's Next and the
// back key return to a rebuilt `settings`. Rebuilt on every visit, so every visit starts on page 1.
#include <memory>

#include "context/app_context.h"
#include "engine/core/owner.h"
#include "scenes/entry/menu_kit.h"

namespace game {

class Button;

class Tutorial final : public eng::Scene {
 public:
  static constexpr int kArmMs = 200;
  static constexpr int kSlideMs = 300;
  static constexpr double kPageWidth = 480;
  static constexpr int kPages = 4;

  explicit Tutorial(AppContext& app) : app_(app), visit_(app.engine), back_(app.engine) {}
  void createScene(eng::Group& view) override;
  void enterScene() override;
  void exitScene() override;
  void destroyScene() override;

  int page() const { return page_; }

 private:
  AppContext& app_;
  eng::Owner visit_;
  std::shared_ptr<eng::Group> pages_;
  std::shared_ptr<Button> next_;
  BackKey back_;
  int page_ = 1;
  bool sliding_ = false;
  bool armed_ = false;

  void buildPages(eng::Group& view);
  void onNext();
  void backToSettings();
};

}  // namespace game
