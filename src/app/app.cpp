#include "app/app.h"

namespace game {

namespace {
class TitleScene final : public eng::Scene {
 public:
  explicit TitleScene(eng::Stage& stage) : stage_(stage) {}
  void createScene(eng::Group& view) override {
    auto bg = stage_.newRect(&view, 240, 160, 480, 320);
    bg->fill = eng::Color::rgb(40, 90, 160);
    auto title = stage_.newText(&view, "Tarnwick", 240, 150, "display", 36);
    title->name = "title";
  }

 private:
  eng::Stage& stage_;
};
}  // namespace

App::App(eng::Engine& engine, LaunchOptions options) : engine_(engine), options_(std::move(options)) {}
App::~App() = default;

void App::start() {
  engine_.scenes().add("title", [this] { return std::make_unique<TitleScene>(engine_.stage()); });
  engine_.scenes().goTo("title");
}

}  // namespace game
