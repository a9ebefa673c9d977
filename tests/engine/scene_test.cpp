/*
 * Runs scene changes and alerts on a Harness engine and compares what happened with an exact
 * expected order. The scenes append a line to a shared Log from their lifecycle hooks, so a hook
 * that runs twice, late or not at all changes the list. Scenes are registered as factories, which
 * lets a test discard one and watch it being rebuilt. Later tests use a scene that throws from a
 * chosen hook and check that the manager still accepts changes.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <stdexcept>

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
    // The name is captured by value because the factory runs after this loop variable is gone, and
    // again when a discarded scene is rebuilt.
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
  // The leaving scene exits before the next one is created. No B.destroy appears, because B was
  // current when its discard was asked for.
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
  // Loading creates the scene without entering it, so the later goTo("menu") adds menu.enter with
  // no second create.
  scenes.load("menu");
  EXPECT_TRUE(scenes.exists("menu"));
  EXPECT_FALSE(scenes.view("menu")->isVisible);
  scenes.goTo("lobby");
  // A button in the lobby leaves it: go to the menu, then discard the scene just left.
  auto button = h.stage().newRect(scenes.view("lobby"), 240, 160, 100, 40);
  button->onTap = [&](const TouchEvent&) {
    // The lobby must stop being current before its discard, which would be refused otherwise. The
    // tapped button sits in the lobby's own view, so its scene is discarded from inside the
    // button's handler.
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
    // Asks for a change while the one to "first" is running. If the two overlapped, the outer one
    // could finish last and write its state over second's.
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
  // Buttons are counted from 1: pressing 2 of {"Ok", "Later"} reports index 2, which is noted as
  // "2".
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
  // Cleared so that an empty log afterwards proves A was neither exited nor entered again. The
  // factory's null result is therefore noticed before the leaving scene's exit hook runs.
  log.lines.clear();
  scenes.goTo("broken");   // its factory made nothing: A stays current, shown and entered
  EXPECT_FALSE(scenes.exists("broken"));
  EXPECT_EQ(scenes.current(), "A");
  EXPECT_EQ(scenes.previous(), "");
  EXPECT_TRUE(scenes.view("A")->isVisible);
  EXPECT_TRUE(log.lines.empty());
}

namespace {
// A scene whose hook named `throwIn` throws the first time it runs, after asking for a change to
// `thenGoTo` when that is set.
class FailingScene : public Scene {
 public:
  // The thrown flag is a reference to the test's own variable, because a failed scene may be
  // dropped and built again, and the new object must know that the failure already happened.
  FailingScene(Log& log, Scenes& scenes, bool& thrown, std::string throwIn, std::string thenGoTo)
      : log_(log), scenes_(scenes), thrown_(thrown), throwIn_(std::move(throwIn)), thenGoTo_(std::move(thenGoTo)) {}
  void createScene(Group&) override { hook("create"); }
  void enterScene() override { hook("enter"); }
  void exitScene() override { hook("exit"); }

 private:
  Log& log_;
  Scenes& scenes_;
  bool& thrown_;
  std::string throwIn_, thenGoTo_;
  void hook(const std::string& what) {
    log_.lines.push_back("bad." + what);
    if (what != throwIn_ || thrown_) return;
    // Set before the goTo and the throw, so hooks that run from here on just log. The change asked
    // for next has to outlast the exception.
    thrown_ = true;
    if (!thenGoTo_.empty()) scenes_.goTo(thenGoTo_);
    throw std::runtime_error("bad " + what);
  }
};
}  // namespace

// The error handler takes every error as handled, as the device's does.
TEST(Scenes, AHookThatThrowsLeavesTheManagerAbleToChange) {
  struct Case {
    const char* throwIn;
    const char* parked;     // a change the failing hook asks for first ("" none)
    const char* afterward;  // the current scene once the failed change (and the parked one) ran
  };
  // With nothing parked, a failed exit keeps "bad" current because it was not left, a failed
  // create falls back to A, and a failed enter keeps "bad", which was already built. With B
  // parked, all three end on B.
  for (Case c : {Case{"exit", "", "bad"}, Case{"create", "", "A"}, Case{"enter", "", "bad"},
                 Case{"exit", "B", "B"}, Case{"create", "B", "B"}, Case{"enter", "B", "B"}}) {
    SCOPED_TRACE(std::string(c.throwIn) + " parked=" + c.parked);
    Harness h;
    Log log;
    int errors = 0;
    h.runtime().setErrorHandler([&](const std::exception&) { return ++errors > 0; });
    auto& scenes = h.engine().scenes();
    addLogging(scenes, log, {"A", "B", "C"});
    bool thrown = false;
    std::string throwIn = c.throwIn, parked = c.parked;
    scenes.add("bad", [&, throwIn, parked] {
      return std::make_unique<FailingScene>(log, scenes, thrown, throwIn, parked);
    });
    // Going through dispatch lets an exception from a hook reach the error handler, and not unwind
    // into the test.
    auto go = [&](const char* name) { h.runtime().dispatch([&] { scenes.goTo(name); }); };
    go("A");
    go("bad");
    if (throwIn == "exit") go("C");  // leaving it fails
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(scenes.current(), c.afterward);
    EXPECT_TRUE(scenes.view(scenes.current())->isVisible);
    // Whatever failed, later changes run: to another scene, and to the failed one again.
    go("C");
    EXPECT_EQ(scenes.current(), "C");
    EXPECT_EQ(log.lines.back(), "C.enter");
    // The flag is still set from the first failure, so this visit to "bad" must succeed whichever
    // hook threw before.
    go("bad");
    EXPECT_EQ(scenes.current(), "bad");
    EXPECT_EQ(log.lines.back(), "bad.enter");
    EXPECT_EQ(errors, 1);
  }
}

TEST(Scenes, AFailedCreateDropsTheHalfBuiltSceneAndEntersTheLeavingOneAgain) {
  Harness h;
  Log log;
  h.runtime().setErrorHandler([](const std::exception&) { return true; });
  auto& scenes = h.engine().scenes();
  addLogging(scenes, log, {"A"});
  bool thrown = false;
  scenes.add("bad", [&] { return std::make_unique<FailingScene>(log, scenes, thrown, "create", ""); });
  scenes.goTo("A");
  log.lines.clear();
  h.runtime().dispatch([&] { scenes.goTo("bad"); });
  // A had already exited when the create threw, so it has to be entered again to be live.
  EXPECT_EQ(log.lines, (std::vector<std::string>{"A.exit", "bad.create", "A.enter"}));
  EXPECT_FALSE(scenes.exists("bad"));
  EXPECT_EQ(scenes.current(), "A");
  EXPECT_EQ(scenes.previous(), "");
  EXPECT_EQ(h.stage().find("scene:bad"), nullptr);
}

TEST(Scenes, AParkedChangeThatFailsAfterACompletedOneIsReportedLikeAnyOther) {
  Harness h;
  Log log;
  int errors = 0;
  h.runtime().setErrorHandler([&](const std::exception&) { return ++errors > 0; });
  auto& scenes = h.engine().scenes();
  bool thrown = false;
  scenes.add("bad", [&] { return std::make_unique<FailingScene>(log, scenes, thrown, "create", ""); });
  scenes.add("A", [&] {
    auto s = std::make_unique<LoggingScene>(log, "A");
    s->onEnter = [&] {
      // The check stops a loop: when bad.create throws, A is entered again and this callback runs
      // a second time. By then thrown is true, so "bad" isn't asked for again.
      if (!thrown) scenes.goTo("bad");  // parked until A's change completes
    };
    return s;
  });
  h.runtime().dispatch([&] { scenes.goTo("A"); });
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(scenes.current(), "A");
  EXPECT_FALSE(scenes.exists("bad"));
  EXPECT_EQ(log.lines, (std::vector<std::string>{"A.create", "A.enter", "A.exit", "bad.create", "A.enter"}));
}
