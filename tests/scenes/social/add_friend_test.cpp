// The add-friend scene against the stand-in social server: the local checks in order, what is
// sent, the answers, the field's limit and going back.
#include <gtest/gtest.h>

#include "engine/services/analytics.h"
#include "scenes/social/add_friend.h"
#include "scenes/social/social_fixture.h"
#include "support/peers/loopback.h"

using nlohmann::json;
using twtest::SocialScene;

namespace {
game::AddFriend& scene(SocialScene& f) { return *dynamic_cast<game::AddFriend*>(f.scenes().get("addFriend")); }

// Signed in as "ada", on the add-friend scene opened from the friends scene, armed.
struct AddFriendScreen : SocialScene {
  AddFriendScreen(const std::string& name, const std::string& address) : SocialScene(name, address) {
    open("friends");
    scenes().goTo("addFriend");
    h.advance(300);
  }
  void typeAndAdd(const std::string& text) {
    eng::setKeyboardFocus(h.engine().keys(), scene(*this).field().get());
    scene(*this).field()->setText("");
    h.type(text);
    h.tap(430, 290);
  }
  std::string lastEvent() {
    auto* a = dynamic_cast<eng::LocalAnalytics*>(ctx().analytics.get());
    return a && !a->lines().empty() ? a->lines().back() : "";
  }
};
}  // namespace

TEST(AddFriendScene, TheChecksRunInOrderAndAFailedOneSendsNothing) {
  struct Case {
    std::string typed, message, event;
  };
  const Case cases[] = {
      {"   ", "EnterUsername", ""},
      {"a b", "UsernameTooShort", "addFriend - username too short"},
      {"ada", "CantAddYourself", "addFriend - can not add yourself"},
      {"b\xc3\xb8" "b", "ValidCharacterMessage", "addFriend - username !a-z0-9"},
      {"\xc3\xb8", "UsernameTooShort", "addFriend - username too short"},
      {"bob!", "ValidCharacterMessage", "addFriend - username !a-z0-9"},
  };
  AddFriendScreen f("addfriend-checks", twtest::loopbackAddress(22, 40));
  size_t n = 0;
  for (const Case& c : cases) {
    f.typeAndAdd(c.typed);
    EXPECT_EQ(scene(f).message(), f.ctx().localized->get(c.message)) << c.typed;
    EXPECT_FALSE(scene(f).busy()) << c.typed;
    if (!c.event.empty()) { EXPECT_EQ(f.lastEvent(), c.event) << c.typed; }
    EXPECT_TRUE(f.nothingSentSince(n++)) << c.typed;
  }
}

TEST(AddFriendScene, WhiteSpaceIsRemovedAndTheOwnNameInOtherCaseIsSent) {
  AddFriendScreen f("addfriend-send", twtest::loopbackAddress(22, 41));
  f.typeAndAdd(" b o b ");
  EXPECT_EQ(f.line(0), (json{{"m", "e"}, {"u", "bob"}}));
  EXPECT_TRUE(scene(f).busy());
  EXPECT_EQ(f.lastEvent(), "addFriend - send friendRequest");
  f.shot("addFriend.png");
  f.push({{"m", "e"}, {"a", 2}});
  f.typeAndAdd("ADA");
  EXPECT_EQ(f.line(1), (json{{"m", "e"}, {"u", "ADA"}}));
}

TEST(AddFriendScene, AnswersShowTheirLinesAndOnlySuccessEmptiesTheField) {
  struct Case {
    int a;
    std::string message;
  };
  const Case cases[] = {{1, "Friend request sent"}, {2, "User doesn't exist"}, {3, "Already friends"},
                        {6, "Can't add yourself"},   {9, ""}};
  AddFriendScreen f("addfriend-answers", twtest::loopbackAddress(22, 42));
  size_t n = 0;
  for (const Case& c : cases) {
    f.typeAndAdd("bob");
    ASSERT_EQ(f.line(n++), (json{{"m", "e"}, {"u", "bob"}}));
    // An incoming request while the answer is awaited changes nothing on this screen.
    f.push({{"m", "e"}, {"u", "carl"}, {"i", 5}});
    EXPECT_TRUE(scene(f).busy());
    EXPECT_EQ(scene(f).message(), "");
    f.push({{"m", "e"}, {"a", c.a}});
    EXPECT_FALSE(scene(f).busy()) << c.a;
    EXPECT_EQ(scene(f).message(), c.message.empty() ? "" : f.ctx().localized->get(c.message)) << c.a;
    EXPECT_EQ(scene(f).field()->text(), c.a == 1 ? "" : "bob") << c.a;
  }
  // After a success the field is empty, so Add at once asks for a name.
  f.typeAndAdd("bob");
  f.push({{"m", "e"}, {"a", 1}});
  f.h.tap(430, 290);
  EXPECT_EQ(scene(f).message(), f.ctx().localized->get("EnterUsername"));
}

TEST(AddFriendScene, TheFieldKeeps15BytesAndNeverSplitsACharacter) {
  AddFriendScreen f("addfriend-field", twtest::loopbackAddress(22, 43));
  eng::setKeyboardFocus(f.h.engine().keys(), scene(f).field().get());
  f.h.type("abcdefghijklmnop");
  EXPECT_EQ(scene(f).field()->text(), "abcdefghijklmno");
  scene(f).field()->setText("abcdefghijklmn");
  f.h.type("\xc3\xb8");  // would end at byte 16, inside the character
  EXPECT_EQ(scene(f).field()->text(), "abcdefghijklmn");
}

TEST(AddFriendScene, BackReturnsToTheSceneItCameFromAndTheEarlyBackKeyDoesNothing) {
  SocialScene f("addfriend-back", twtest::loopbackAddress(22, 44));
  f.open("friends");
  f.scenes().goTo("addFriend");
  f.h.key("back");
  f.h.frames(2);
  EXPECT_EQ(f.scenes().current(), "addFriend");
  f.h.advance(200);
  f.h.key("back");
  f.h.frames(2);
  EXPECT_EQ(f.scenes().current(), "friends");
  EXPECT_FALSE(f.scenes().exists("addFriend"));
  f.h.advance(300);
  f.h.tap(50, 200);
  f.h.tap(450, 22);  // Add on the friends tab
  ASSERT_EQ(f.scenes().current(), "addFriend");
  f.h.advance(300);
  f.h.tap(50, 290);  // Back
  EXPECT_EQ(f.scenes().current(), "friends");
}

// The link reads a line every 50 ms from the entry, and every second again from the exit.
TEST(AddFriendScene, ThePollIs50msFromTheEntryAndTheDefaultSecondFromTheExit) {
  SocialScene f("addfriend-poll", twtest::loopbackAddress(22, 46));
  f.open("friends");
  f.h.advance(300);
  f.scenes().goTo("addFriend");
  EXPECT_EQ(f.probeReads(f.h.now(), 3, 300), (std::vector<double>{66.7, 100, 166.7}));
  f.scenes().goTo("settings");  // a scene that sets no poll of its own
  EXPECT_EQ(f.probeReads(f.h.now(), 1, 1100), (std::vector<double>{1000}));
}

TEST(AddFriendScene, EverySendPutsTheScenesReceiverBackSoTheAnswerArrivesAfterAResume) {
  AddFriendScreen f("addfriend-resume", twtest::loopbackAddress(22, 45));
  // As the resume handling leaves it: a do-nothing receiver in the slot.
  f.comm().setCallback([](const game::CommReply&) {});
  f.typeAndAdd("bob");
  ASSERT_EQ(f.line(0), (json{{"m", "e"}, {"u", "bob"}}));
  f.push({{"m", "e"}, {"a", 3}});
  EXPECT_EQ(scene(f).message(), f.ctx().localized->get("Already friends"));
}
