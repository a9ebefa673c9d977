#include <gtest/gtest.h>

#include <initializer_list>

#include "engine/testing/harness.h"

using namespace eng;

namespace {
struct Log {
  std::vector<std::string> lines;
};
class LoggingScene : public Scene {
 public:
  LoggingScene(Log& log, std::string name) : log_(log), name_(std::move(name)) {}
  void createScene(Group&) override { log_.lines.push_back(name_ + ".create"); }
  void enterScene() override {
    log_.lines.push_back(name_ + ".enter");
    if (onEnter) onEnter();
  }
  void exitScene() override { log_.lines.push_back(name_ + ".exit"); }
  void destroyScene() override { log_.lines.push_back(name_ + ".destroy"); }
  std::function<void()> onEnter;

 private:
  Log& log_;
  std::string name_;
};
// Registers a logging scene under each name.
void addLogging(Scenes& scenes, Log& log, std::initializer_list<const char*> names) {
  for (const char* n : names) {
    std::string name = n;
    scenes.add(name, [&log, name] { return std::make_unique<LoggingScene>(log, name); });
  }
}
}  // namespace

TEST(Scenes, ExitBeforeEnterAndDiscardRunsDestroy) {
  Harness h;
  Log log;
  auto& scenes = h.engine().scenes();
  addLogging(scenes, log, {"A", "B"});
  scenes.goTo("A");
  scenes.goTo("B");
  EXPECT_EQ(scenes.current(), "B");
  EXPECT_EQ(scenes.previous(), "A");
  scenes.discard("B");  // on screen: refused
  scenes.discard("A");
  EXPECT_FALSE(scenes.exists("A"));
  scenes.goTo("B");  // already there: nothing
  EXPECT_EQ(log.lines, (std::vector<std::string>{"A.create", "A.enter", "A.exit", "B.create", "B.enter",
                                                 "A.destroy"}));
  scenes.goTo("A");  // rebuilt
  EXPECT_EQ(log.lines.back(), "A.enter");
  EXPECT_EQ(log.lines[log.lines.size() - 2], "A.create");
}

TEST(Scenes, GoToThenDiscardInsideOneHandlerAndOffScreenLoad) {
  Harness h;
  Log log;
  auto& scenes = h.engine().scenes();
  scenes.add("menu", [&] { return std::make_unique<LoggingScene>(log, "menu"); });
  scenes.add("lobby", [&] {
    auto s = std::make_unique<LoggingScene>(log, "lobby");
    return s;
  });
  scenes.load("menu");
  EXPECT_TRUE(scenes.exists("menu"));
  EXPECT_FALSE(scenes.view("menu")->isVisible);
  scenes.goTo("lobby");
  // A button in the lobby leaves it: go to the menu, then discard the scene just left.
  auto button = h.stage().newRect(scenes.view("lobby"), 240, 160, 100, 40);
  button->onTap = [&](const TouchEvent&) {
    scenes.goTo("menu");
    scenes.discard("lobby");
    return true;
  };
  h.tap(240, 160);
  EXPECT_EQ(scenes.current(), "menu");
  EXPECT_FALSE(scenes.exists("lobby"));
  EXPECT_EQ(log.lines, (std::vector<std::string>{"menu.create", "lobby.create", "lobby.enter", "lobby.exit",
                                                 "menu.enter", "lobby.destroy"}));
}

TEST(Scenes, GoToAskedFromEnterRunsAfterTheCurrentChange) {
  Harness h;
  Log log;
  auto& scenes = h.engine().scenes();
  scenes.add("first", [&] {
    auto s = std::make_unique<LoggingScene>(log, "first");
    s->onEnter = [&] { scenes.goTo("second"); };
    return s;
  });
  scenes.add("second", [&] { return std::make_unique<LoggingScene>(log, "second"); });
  scenes.goTo("first", 300);
  EXPECT_EQ(scenes.current(), "second");
  EXPECT_EQ(log.lines, (std::vector<std::string>{"first.create", "first.enter", "first.exit", "second.create",
                                                 "second.enter"}));
}

TEST(Alerts, AnsweredByPressingItsButtonOrCancelled) {
  Harness h;
  std::vector<std::string> results;
  auto& alerts = h.engine().alerts();
  auto listen = [&](const AlertResult& r) {
    results.push_back(r.cancelled ? "cancelled" : std::to_string(r.index));
  };
  alerts.show("Disconnected", "YouSuspended", {"Ok", "Later"}, listen);
  EXPECT_EQ(h.alertTitle(), "Disconnected");
  EXPECT_TRUE(h.pressAlert(2));
  AlertId second = alerts.show("Error", "", {"Ok"}, listen);
  alerts.cancel(second);
  alerts.cancel(second);
  EXPECT_FALSE(h.pressAlert(1));
  EXPECT_EQ(results, (std::vector<std::string>{"2", "cancelled"}));
  EXPECT_EQ(alerts.openCount(), 0u);
}

TEST(Scenes, UnknownOrUnmadeScenesChangeNothingBadly) {
  Harness h;
  Log log;
  auto& scenes = h.engine().scenes();
  addLogging(scenes, log, {"A"});
  scenes.add("broken", [] { return std::unique_ptr<Scene>(); });
  scenes.goTo("A");
  scenes.goTo("nowhere");  // unknown: stays
  EXPECT_EQ(scenes.current(), "A");
  scenes.goTo("broken");   // its factory made nothing: A has left, nothing crashes
  EXPECT_FALSE(scenes.exists("broken"));
  scenes.goTo("A");
  EXPECT_EQ(scenes.current(), "A");
  EXPECT_TRUE(scenes.view("A")->isVisible);
}

TEST(Scenes, ClearExitsTheCurrentSceneAndDestroysEveryScene) {
  Harness h;
  Log log;
  auto& scenes = h.engine().scenes();
  addLogging(scenes, log, {"A", "B"});
  scenes.goTo("A");
  scenes.load("B");
  log.lines.clear();
  scenes.clear();
  EXPECT_EQ(scenes.current(), "");
  EXPECT_FALSE(scenes.exists("A"));
  EXPECT_FALSE(scenes.exists("B"));
  EXPECT_EQ(log.lines, (std::vector<std::string>{"A.exit", "A.destroy", "B.destroy"}));
}

TEST(Scenes, AFadeIsVisualOnly) {
  Harness h;
  Log log;
  auto& scenes = h.engine().scenes();
  addLogging(scenes, log, {"A", "B"});
  scenes.goTo("A");
  int touches = 0;
  auto button = h.stage().newRect(scenes.view("A"), 240, 160, 100, 40);
  button->onTouch = [&](const TouchEvent&) { return ++touches > 0; };
  scenes.goTo("B");
  h.frames(1);
  // Back to A with a fade: the change has happened and A takes touches from the first frame on.
  scenes.goTo("A", 500);
  EXPECT_EQ(scenes.current(), "A");
  h.down(240, 160);  // delivered before the fade's first step
  EXPECT_EQ(touches, 1);
  EXPECT_LT(scenes.view("A")->alpha, 1.0);
  h.up(240, 160);
  // Leaving during the fade and coming back without one shows the scene fully: the old fade
  // doesn't go on writing its alpha.
  scenes.goTo("B");
  scenes.goTo("A");
  h.frames(1);
  EXPECT_EQ(scenes.view("A")->alpha, 1.0);
}

TEST(Scenes, ADiscardedScenesObjectsLiveUntilTheDispatchEnds) {
  Harness h;
  Log log;
  auto& scenes = h.engine().scenes();
  addLogging(scenes, log, {"A", "B"});
  scenes.goTo("A");
  std::weak_ptr<DisplayObject> view = scenes.view("A")->self();
  std::weak_ptr<DisplayObject> button = h.stage().newRect(scenes.view("A"), 240, 160, 100, 40);
  bool aliveAfterDiscard = false;
  h.runtime().dispatch([&] {
    scenes.goTo("B");
    scenes.discard("A");
    aliveAfterDiscard = !view.expired() && !button.expired();
  });
  EXPECT_TRUE(aliveAfterDiscard);
  EXPECT_TRUE(view.expired());
  EXPECT_TRUE(button.expired());
  // The current scene is kept, and a console line says so.
  testing::internal::CaptureStderr();
  scenes.discard("B");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(scenes.exists("B"));
  EXPECT_NE(err.find("B"), std::string::npos);
}
