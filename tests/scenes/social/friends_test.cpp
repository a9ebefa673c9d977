// The friends scene against the stand-in social server: sorting, the row actions by release
// point, edit mode, the replies, the tabs, the back key and joining an invitation.
#include <gtest/gtest.h>

#include "scenes/social/friends.h"
#include "scenes/social/social_fixture.h"
#include "support/peers/loopback.h"

using nlohmann::json;
using twtest::SocialScene;

namespace {
constexpr double kFrame = eng::Runtime::kFrameMs;

const json kLogin = {{"m", "l"},
                     {"a", 1},
                     {"r", {{"42", "bob"}, {"7", "Alice"}}},
                     {"f", {{"5", "carl"}, {"9", "Bea"}}}};

game::Friends& scene(SocialScene& f) { return *dynamic_cast<game::Friends*>(f.scenes().get("friends")); }

std::vector<std::string> names(const game::ListView& list) {
  std::vector<std::string> out;
  for (const auto& cell : list.getCells()) out.push_back(cell->data.value("username", ""));
  return out;
}

const game::FriendRow* row(const game::ListView& list, size_t k) {
  auto cells = list.getCells();
  return k >= 1 && k <= cells.size() ? dynamic_cast<const game::FriendRow*>(cells[k - 1]->t.get()) : nullptr;
}

// Signed in with kLogin, on the friends tab, armed.
struct FriendsScreen : SocialScene {
  explicit FriendsScreen(const std::string& name, const std::string& address) : SocialScene(name, address) {
    open("friends", kLogin);
    h.advance(300);
  }
  game::ListView& list() { return *scene(*this).friendsList(); }
};
}  // namespace

TEST(FriendsScene, RequestsAboveFriendsEachSortedByNameInLowerCase) {
  FriendsScreen f("friends-sort", twtest::loopbackAddress(22, 1));
  EXPECT_TRUE(scene(f).friendsTabShown());
  EXPECT_EQ(names(f.list()), (std::vector<std::string>{"Alice", "bob", "Bea", "carl"}));
  EXPECT_TRUE(row(f.list(), 1)->isRequest());
  EXPECT_TRUE(row(f.list(), 2)->isRequest());
  EXPECT_FALSE(row(f.list(), 3)->isRequest());
  EXPECT_EQ(row(f.list(), 2)->getPlayerId(), 42);
}

TEST(FriendsScene, EqualNamesAreOrderedByPlayerId) {
  SocialScene f("friends-ties", twtest::loopbackAddress(22, 3));
  f.open("friends", {{"m", "l"}, {"a", 1}, {"f", {{"30", "Bob"}, {"4", "bob"}, {"12", "BOB"}}}});
  f.h.advance(300);
  auto& list = *scene(f).friendsList();
  ASSERT_EQ(list.getCells().size(), 3u);
  EXPECT_EQ(row(list, 1)->getPlayerId(), 4);
  EXPECT_EQ(row(list, 2)->getPlayerId(), 12);
  EXPECT_EQ(row(list, 3)->getPlayerId(), 30);
}

TEST(FriendsScene, AnAcceptedRequestStaysAFriendAcrossATabRoundTrip) {
  FriendsScreen f("friends-accept", twtest::loopbackAddress(22, 2));
  f.tapRow(f.list(), 2, 350);  // bob's accept icon
  EXPECT_EQ(f.line(0), (json{{"m", "f"}, {"i", 42}}));
  f.push({{"m", "f"}, {"a", 1}, {"u", "bob"}, {"i", 42}});
  EXPECT_FALSE(row(f.list(), 2)->isRequest());
  EXPECT_FALSE(row(f.list(), 2)->accept->isVisible);
  // To the invitations and back: bob is one friend row, and tapping where accept was sends nothing.
  f.h.tap(50, 110);
  f.h.tap(50, 200);
  f.h.frames(1);
  ASSERT_TRUE(scene(f).friendsTabShown());
  const auto shown = names(f.list());
  EXPECT_EQ(std::count(shown.begin(), shown.end(), "bob"), 1);
  for (size_t k = 1; k <= f.list().getCells().size(); ++k)
    if (row(f.list(), k)->getPlayerId() == 42) {
      EXPECT_FALSE(row(f.list(), k)->isRequest());
      f.tapRow(f.list(), k, 350);
    }
  EXPECT_TRUE(f.nothingSentSince(1));
}

TEST(FriendsScene, ReleasePointsDecideTheAction) {
  struct Case {
    size_t row;
    double x;
    bool edit;
    json sent;  // null: nothing
  };
  const Case cases[] = {
      {1, 450, false, {{"m", "j"}, {"i", 7}}},  // Alice's decline
      {1, 350, false, {{"m", "f"}, {"i", 7}}},  // Alice's accept
      {1, 300, false, nullptr},                 // the edges do nothing
      {1, 400, false, nullptr},
      {1, 250, false, nullptr},
      {4, 450, false, nullptr},                 // a friend outside edit mode
      {4, 450, true, {{"m", "g"}, {"i", 5}}},   // carl's trash
      {4, 301, true, {{"m", "g"}, {"i", 5}}},
      {4, 300, true, nullptr},
      {1, 450, true, {{"m", "j"}, {"i", 7}}},   // a request keeps its actions in edit mode
  };
  int n = 0;
  for (const Case& c : cases) {
    FriendsScreen f("friends-release", twtest::loopbackAddress(22, 10 + n++));
    if (c.edit) f.h.tap(380, 22);
    ASSERT_EQ(scene(f).editMode(), c.edit);
    f.tapRow(f.list(), c.row, c.x);
    if (c.sent.is_null()) EXPECT_TRUE(f.nothingSentSince(0)) << c.row << " x " << c.x;
    else EXPECT_EQ(f.line(0), c.sent) << c.row << " x " << c.x;
  }
}

TEST(FriendsScene, EditModeShowsTrashOnFriendsOnlyAndSurvivesRemovalsSpaced200msApart) {
  FriendsScreen f("friends-edit", twtest::loopbackAddress(22, 30));
  f.h.tap(380, 22);
  ASSERT_TRUE(scene(f).editMode());
  EXPECT_FALSE(row(f.list(), 1)->trash->isVisible);  // a request row
  EXPECT_TRUE(row(f.list(), 3)->trash->isVisible);
  EXPECT_TRUE(row(f.list(), 4)->trash->isVisible);
  f.shot("friends-edit.png");
  f.tapRow(f.list(), 4, 450);
  EXPECT_EQ(f.line(0), (json{{"m", "g"}, {"i", 5}}));
  f.tapRow(f.list(), 3, 450);
  EXPECT_EQ(f.line(1), (json{{"m", "g"}, {"i", 9}}));
  f.server.sendLine(0, {{"m", "g"}, {"a", 1}, {"i", 5}});
  f.server.sendLine(0, {{"m", "g"}, {"a", 1}, {"i", 9}});
  // Both answers arrive on consecutive polls; the list takes the second removal 200 ms after the first.
  for (int i = 0; i < 30 && f.list().getCells().size() == 4; ++i) f.h.frames(1);
  ASSERT_EQ(f.list().getCells().size(), 3u);
  const double first = f.h.now();
  while (f.list().getCells().size() == 3 && f.h.now() - first < 1000) f.h.frames(1);
  EXPECT_EQ(f.list().getCells().size(), 2u);
  EXPECT_NEAR(f.h.now() - first, 200, 2 * kFrame);
  EXPECT_TRUE(scene(f).editMode());
  EXPECT_EQ(names(f.list()), (std::vector<std::string>{"Alice", "bob"}));
  // A decline ends edit mode.
  f.push({{"m", "j"}, {"a", 1}, {"i", 7}});
  EXPECT_FALSE(scene(f).editMode());
}

TEST(FriendsScene, AcceptingWhileARemovalWaitsFindsTheRowByPlayerId) {
  SocialScene f("friends-accept-queue", twtest::loopbackAddress(22, 31));
  f.open("friends", {{"m", "l"}, {"a", 1}, {"r", {{"1", "Aaron"}, {"7", "Alice"}, {"42", "bob"}}}});
  f.h.advance(300);
  auto& list = *scene(f).friendsList();
  // Aaron's row goes at once, Alice's waits its 200 ms, and bob's accept comes meanwhile.
  f.server.sendLine(0, {{"m", "j"}, {"a", 1}, {"i", 1}});
  f.server.sendLine(0, {{"m", "j"}, {"a", 1}, {"i", 7}});
  f.server.sendLine(0, {{"m", "f"}, {"a", 1}, {"u", "bob"}, {"i", 42}});
  for (int i = 0; i < 30 && f.ctx().database->getNumberOfFriendRequests() > 0; ++i) f.h.frames(1);
  f.h.frames(1);
  ASSERT_EQ(names(list), (std::vector<std::string>{"Alice", "bob"}));  // Alice still waits
  EXPECT_TRUE(row(list, 1)->isRequest());
  EXPECT_TRUE(row(list, 1)->accept->isVisible);
  EXPECT_FALSE(row(list, 2)->isRequest());
  EXPECT_FALSE(row(list, 2)->accept->isVisible);
  f.h.advance(400);
  EXPECT_EQ(names(list), (std::vector<std::string>{"bob"}));
}

TEST(FriendsScene, AnIncomingRequestIsListedAtOnceAmongTheSortedRequests) {
  FriendsScreen f("friends-incoming", twtest::loopbackAddress(22, 32));
  f.push({{"m", "e"}, {"u", "Anna"}, {"i", 77}});
  EXPECT_EQ(names(f.list()), (std::vector<std::string>{"Alice", "Anna", "bob", "Bea", "carl"}));
}

TEST(FriendsScene, AHeldInvitationOpensItsTabAndJoiningLeavesForTheGuestLobby) {
  SocialScene f("friends-invites", twtest::loopbackAddress(22, 33));
  f.signIn(kLogin);
  f.ctx().gameInvites[5] = game::GameInvite{"carl", 5, "g-1", twtest::loopbackAddress(22, 90)};
  f.ctx().gameInvites[9] = game::GameInvite{"Bea\xe2\x80\xae" "evil", 9, 7, twtest::loopbackAddress(22, 91)};
  f.scenes().goTo("mainMenu");
  f.scenes().goTo("friends");
  f.h.advance(10 + 2 * kFrame);
  ASSERT_FALSE(scene(f).friendsTabShown());
  auto list = scene(f).invitationsList();
  ASSERT_TRUE(list);
  EXPECT_EQ(list->getCells().size(), 2u);
  f.h.advance(300);
  f.shot("friends-invitations.png");
  // Throwing one away removes it at once.
  f.tapRow(*list, 2, 450);
  EXPECT_EQ(f.ctx().gameInvites.count(9), 0u);
  list = scene(f).invitationsList();
  ASSERT_EQ(list->getCells().size(), 1u);
  f.tapRow(*list, 1, 350);
  EXPECT_EQ(f.scenes().current(), "lobbyCustomPlay");
  EXPECT_FALSE(f.scenes().exists("friends"));
  EXPECT_EQ(f.ctx().gameType, game::GameType::CustomGuest);
  ASSERT_TRUE(f.ctx().gameInviteData);
  EXPECT_EQ(f.ctx().gameInviteData->gameId, "g-1");
  f.h.advance(1000);  // nothing of the discarded scene runs afterwards
}

TEST(FriendsScene, TheBackKeyWithin200msOfEntryDoesNothingThenLeavesForTheMainMenu) {
  SocialScene f("friends-back", twtest::loopbackAddress(22, 34));
  f.open("friends", kLogin);
  f.h.key("back");
  f.h.frames(2);
  EXPECT_EQ(f.scenes().current(), "friends");
  f.h.advance(200);
  f.h.key("back");
  f.h.frames(2);
  EXPECT_EQ(f.scenes().current(), "mainMenu");
  EXPECT_FALSE(f.scenes().exists("friends"));
}

TEST(FriendsScene, AddLeadsToAddFriendAndComingBackOpensTheFriendsTab) {
  SocialScene f("friends-add", twtest::loopbackAddress(22, 35));
  f.signIn(kLogin);
  f.ctx().gameInvites[5] = game::GameInvite{"carl", 5, "g-1", twtest::loopbackAddress(22, 90)};
  f.scenes().goTo("mainMenu");
  f.scenes().goTo("friends");
  f.h.advance(300);
  f.h.tap(50, 200);  // the friends tab, so Add takes taps
  f.h.tap(450, 22);
  EXPECT_EQ(f.scenes().current(), "addFriend");
  EXPECT_FALSE(f.scenes().exists("friends"));
  f.scenes().goTo("friends");
  EXPECT_TRUE(scene(f).friendsTabShown());
  f.h.advance(300);
  EXPECT_TRUE(scene(f).friendsTabShown());  // the 10 ms timer leaves it
}

// The link reads a line every 50 ms from the entry, and every second again from the exit.
TEST(FriendsScene, ThePollIs50msFromTheEntryAndTheDefaultSecondFromTheExit) {
  SocialScene f("friends-poll", twtest::loopbackAddress(22, 37));
  f.open("friends", kLogin);
  EXPECT_EQ(f.probeReads(f.h.now(), 3, 300), (std::vector<double>{66.7, 100, 166.7}));
  f.scenes().goTo("settings");  // a scene that sets no poll of its own
  EXPECT_EQ(f.probeReads(f.h.now(), 1, 1100), (std::vector<double>{1000}));
}

TEST(FriendsScene, LeavingEndsEveryTimerIncludingTheTabTimer) {
  SocialScene f("friends-leave", twtest::loopbackAddress(22, 36));
  f.open("friends", kLogin);
  f.scenes().goTo("mainMenu");  // before the 10 ms tab timer fires
  f.scenes().discard("friends");
  f.h.advance(500);
  EXPECT_EQ(f.scenes().current(), "mainMenu");
}

// Names of a million characters in the login reply and in a friend request are cut to 64 bytes
// as they are read, before they are stored: the list holds and draws the cut names.
TEST(FriendsScene, HugeNamesAreCutWhenReadBeforeTheyAreStored) {
  SocialScene f("friends-huge", twtest::loopbackAddress(29, 51));
  f.open("friends", {{"m", "l"}, {"a", 1}, {"f", {{"30", std::string(1000000, 'F')}}}});
  f.push({{"m", "e"}, {"u", std::string(1000000, 'Q')}, {"i", 31}});
  f.scenes().goTo("mainMenu");
  f.scenes().goTo("friends");
  f.h.advance(300);
  EXPECT_EQ(f.ctx().database->getFriend(30), (game::FriendEntry{30, std::string(64, 'F')}));
  EXPECT_EQ(f.ctx().database->getFriendRequests(), (std::vector<game::FriendEntry>{{31, std::string(64, 'Q')}}));
  auto& list = *scene(f).friendsList();
  EXPECT_EQ(names(list), (std::vector<std::string>{std::string(64, 'Q'), std::string(64, 'F')}));
  const int64_t before = f.h.runtime().frameCount();
  f.h.advance(1000);
  EXPECT_EQ(f.h.runtime().frameCount() - before, 30);
}
