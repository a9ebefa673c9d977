// The window's event pump: mouse, fingers, keys, text and window events become the engine's input
// and system events, in content units mapped through the letterbox.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "engine/engine.h"
#include "engine/render/render_testing.h"

using eng::render_testing::WindowEvent;
using eng::render_testing::pushWindowEvent;

namespace {

std::unique_ptr<eng::Engine> windowedEngine() {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  eng::EngineOptions o;
  o.headless = false;
  o.windowWidth = 960;
  o.windowHeight = 480;
  try {
    return std::make_unique<eng::Engine>(o);
  } catch (const std::exception& e) {
    return nullptr;
  }
}

}  // namespace

TEST(RenderEvents, HeadlessPumpDoesNothing) {
  eng::Engine e;
  EXPECT_TRUE(eng::pumpPlatformEvents(e));
}

TEST(RenderEvents, WindowInputBecomesTouchesKeysTextAndSystemEvents) {
  auto engine = windowedEngine();
  if (!engine) GTEST_SKIP() << "no window available";
  auto& st = engine->stage();
  auto pad = st.newRect(&st.root(), 240, 160, 480, 320);
  std::vector<eng::TouchEvent> touches;
  pad->onTouch = [&](const eng::TouchEvent& t) {
    touches.push_back(t);
    return true;
  };
  std::vector<std::string> keys;
  engine->keys().addListener([&](const eng::KeyEvent& k) {
    keys.push_back(k.keyName + (k.phase == eng::KeyPhase::Down ? " down" : " up"));
    return true;
  });
  std::vector<eng::SystemEvent> sys;
  engine->system().addListener([&](eng::SystemEvent e) { sys.push_back(e); });
  std::string typed;
  int submits = 0, backspaces = 0;

  // Mouse: a 960 x 480 window shows the content 1.5x on both axes, 720 x 480 between bars of 120
  // at the sides.
  ASSERT_TRUE(pushWindowEvent(WindowEvent::MouseDown, 480, 240));
  pushWindowEvent(WindowEvent::MouseMove, 192, 48);
  pushWindowEvent(WindowEvent::MouseUp, 840, 480);
  pushWindowEvent(WindowEvent::FingerDown, 0.3125, 0.5, {}, 77);
  pushWindowEvent(WindowEvent::FingerUp, 0.5, 1.0, {}, 77);
  pushWindowEvent(WindowEvent::EscapeDown);
  pushWindowEvent(WindowEvent::EscapeUp);
  pushWindowEvent(WindowEvent::Text, 0, 0, "ignored: no text field has the keyboard");
  EXPECT_TRUE(eng::pumpPlatformEvents(*engine));
  engine->runtime().step();
  ASSERT_EQ(touches.size(), 5u);
  EXPECT_EQ(touches[0].phase, eng::TouchPhase::Began);
  EXPECT_DOUBLE_EQ(touches[0].x, 240);
  EXPECT_DOUBLE_EQ(touches[0].y, 160);
  EXPECT_EQ(touches[1].phase, eng::TouchPhase::Moved);
  EXPECT_DOUBLE_EQ(touches[1].x, 48);
  EXPECT_DOUBLE_EQ(touches[1].y, 32);
  EXPECT_EQ(touches[2].phase, eng::TouchPhase::Ended);
  EXPECT_DOUBLE_EQ(touches[2].x, 480);
  EXPECT_EQ(touches[0].id, 0);
  EXPECT_NE(touches[3].id, 0);  // a finger has its own touch id
  EXPECT_EQ(touches[3].id, touches[4].id);
  EXPECT_DOUBLE_EQ(touches[3].x, 120);
  EXPECT_DOUBLE_EQ(touches[3].y, 160);
  EXPECT_DOUBLE_EQ(touches[4].y, 320);
  EXPECT_EQ(keys, (std::vector<std::string>{"back down", "back up"}));

  // The race's keys, while no text field holds the keyboard; Tab moves the keyboard, no listener
  // hears it.
  keys.clear();
  pushWindowEvent(WindowEvent::SpaceDown);
  pushWindowEvent(WindowEvent::UpArrowDown);
  pushWindowEvent(WindowEvent::XDown);
  pushWindowEvent(WindowEvent::TabDown);
  pushWindowEvent(WindowEvent::ShiftTabDown);
  eng::pumpPlatformEvents(*engine);
  engine->runtime().step();
  EXPECT_EQ(keys, (std::vector<std::string>{"jump down", "jump down", "powerUp down"}));
  keys.clear();

  // With a text field holding the keyboard, typing, Return and Backspace reach it.
  engine->keys().setTextSink([&](const std::string& t, bool submit, bool backspace) {
    typed += t;
    submits += submit;
    backspaces += backspace;
  });
  pushWindowEvent(WindowEvent::SpaceDown);  // typing a space, not a jump
  pushWindowEvent(WindowEvent::XDown);
  pushWindowEvent(WindowEvent::Text, 0, 0, "héllo");
  pushWindowEvent(WindowEvent::Backspace);
  pushWindowEvent(WindowEvent::Return);
  eng::pumpPlatformEvents(*engine);
  engine->runtime().step();
  EXPECT_EQ(typed, "héllo");
  EXPECT_EQ(backspaces, 1);
  EXPECT_EQ(submits, 1);
  EXPECT_TRUE(keys.empty());

  // Restored without being minimised (e.g. from maximised) is no resume.
  pushWindowEvent(WindowEvent::Restored);
  pushWindowEvent(WindowEvent::Minimised);
  pushWindowEvent(WindowEvent::Minimised);
  pushWindowEvent(WindowEvent::Restored);
  eng::pumpPlatformEvents(*engine);
  engine->runtime().step();
  EXPECT_EQ(sys, (std::vector<eng::SystemEvent>{eng::SystemEvent::ApplicationSuspend,
                                                  eng::SystemEvent::ApplicationResume}));

  // Closing: one exit event, handled before the loop is asked to end.
  bool quitWhenExitHandled = true;
  engine->system().addListener([&](eng::SystemEvent e) {
    if (e == eng::SystemEvent::ApplicationExit) quitWhenExitHandled = engine->runtime().quitRequested();
  });
  pushWindowEvent(WindowEvent::Close);
  EXPECT_FALSE(eng::pumpPlatformEvents(*engine));
  EXPECT_FALSE(engine->runtime().quitRequested());
  engine->runtime().step();
  EXPECT_FALSE(quitWhenExitHandled);
  EXPECT_TRUE(engine->runtime().quitRequested());
  ASSERT_EQ(sys.size(), 3u);
  EXPECT_EQ(sys.back(), eng::SystemEvent::ApplicationExit);
}
