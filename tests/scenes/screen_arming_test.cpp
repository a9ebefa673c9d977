// Every screen's controls take no press until 200 ms after the screen is entered: entered
// straight from the start screen on the game clock, none of its buttons is armed a frame before
// 200 ms and its buttons are armed at 200 ms.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/core/runtime.h"
#include "scenes/entry/entry_fixture.h"
#include "ui/gui.h"

namespace {

using twtest::EntryApp;

constexpr double kFrame = eng::Runtime::kFrameMs;

// The armed and the unarmed buttons under a group.
struct ButtonCount {
  int armed = 0, unarmed = 0;
};
void countButtons(const eng::DisplayObject& o, ButtonCount& n) {
  if (auto* b = dynamic_cast<const game::Button*>(&o)) (b->armed() ? n.armed : n.unarmed)++;
  if (o.isGroup())
    for (const auto& child : static_cast<const eng::Group&>(o).children()) countButtons(*child, n);
}

TEST(ScreenArming, EachScreensButtonsArmAt200msAndNotAFrameBefore) {
  for (const char* scene : {"mainMenu", "playMenu", "settings", "updateScene", "tutorial", "loginScene",
                            "registerScene", "forgotPasswordScene", "syncDevicesScene", "friends", "addFriend",
                            "ranking", "marketplace", "earnCoins", "lobbySingleplayer", "lobbyQuickPlay", "lobbyCustomPlay",
                            "customplay", "chatScene", "postLobby", "postLobbySingle", "facebookScene", "startScreen"}) {
    SCOPED_TRACE(scene);
    EntryApp a(std::string("arming-") + scene);
    a.ctx().playerInfo = game::PlayerInformation{42, "ada", "secret-token"};
    a.h().frames(2);
    if (a.current() == scene) a.scenes().goTo("updateScene");  // the start screen is the first scene
    a.h().frames(1);
    a.scenes().goTo(scene);
    ASSERT_EQ(a.current(), scene);
    const double entered = a.h().now();
    while (a.h().now() + 1e-6 < entered + 200 - kFrame) a.h().frames(1);
    ButtonCount before;
    countButtons(*a.scenes().view(scene), before);
    EXPECT_EQ(before.armed, 0) << "a frame before 200 ms";
    EXPECT_GT(before.unarmed, 0);
    a.h().frames(1);
    ButtonCount at;
    countButtons(*a.scenes().view(scene), at);
    EXPECT_GT(at.armed, 0) << "at 200 ms";
  }
}

}  // namespace
