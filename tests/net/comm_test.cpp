// The messaging layer in the running app, against the stand-in social server.
#include <gtest/gtest.h>

#include "avatar/accessories.h"
#include "avatar/create_sprite.h"
#include "net/app_link.h"
#include "support/peers/loopback.h"

using nlohmann::json;
using twtest::AppLink;

namespace {
// One engine frame in milliseconds. The tests advance the clock by multiples of it, because a line
// from the server is handled only while frames run.
constexpr double kFrame = eng::Runtime::kFrameMs;
}

// The cases share one app and run in order, and each starts from the friends, requests and money
// the earlier ones left. Adding, removing or moving a case changes the counts expected further
// down. The checks run inside the callback, so a cache that is updated only after the callback
// fails them.
TEST(Comm, EverySocialMessageUpdatesTheCachesBeforeTheCallbackSeesIt) {
  AppLink f("dispatch", twtest::loopbackAddress(16, 40));
  f.signIn();
  auto& db = *f.ctx().database;
  auto& ctx = f.ctx();
  const auto& acc = *ctx.accessories;
  // The server names avatar parts by item id, while the cache holds an index per category. Both
  // lists describe the same avatar: getItemId(1, 3) stands for index 3 in category 1, and so on up
  // to index 6 in category 4.
  const json avatarIds = {acc.getItemId(1, 3), acc.getItemId(2, 4), acc.getItemId(3, 5), acc.getItemId(4, 6)};
  const json avatarIdx = {3, 4, 5, 6};
  struct Case {
    const char* what;
    json line;
    std::optional<json> record;         // what the callback gets; none: not called
    std::function<void()> checkInside;  // run inside the callback (or after the line, without one)
  };
  // The checks capture db and ctx by reference, so they read the state at the moment they run, not
  // the state when this table is built.
  const std::vector<Case> cases = {
      {"login 1",
       {{"m", "l"}, {"a", 1}, {"r", {{"7", "bob"}}}, {"f", {{"9", "cy"}, {"11", "di"}}}, {"t", "Hello all"},
        {"b", 31}, {"d", avatarIds}, {"c", {{"s", 5000}, {"r", 100}}},
        {"x", {"Closed today", "", "No friends", "", "", ""}}},
       json{{"a", 1}, {"m", "l"}},
       [&] {
         // One entry in r gives one friend request, and two entries in f give two friends. The ids
         // arrive as text because they are the keys of JSON objects.
         EXPECT_EQ(db.getNumberOfFriendRequests(), 1u);
         EXPECT_EQ(db.getFriends().size(), 2u);
         EXPECT_EQ(ctx.gameDataTable.messageOfTheDay, "Hello all");
         EXPECT_EQ(ctx.gameDataTable.serverVersion, 31);
         // The four ids in d have been turned back into the indexes 3, 4, 5 and 6 before they were
         // stored.
         EXPECT_EQ(*db.getAvatarData(), (game::AvatarSelection{3, 4, 5, 6}));
         EXPECT_TRUE(ctx.adsTable().use);
         EXPECT_EQ(ctx.adsTable().showTime, 5000);
         EXPECT_EQ(ctx.adsTable().refreshRate, 100);
         // The texts in x are told apart by position alone: 0 is the server text, 1 quickplay, 2
         // friends. The empty string at position 1 leaves quickplay without a value, since no
         // earlier text was set.
         EXPECT_EQ(ctx.errorTable.server, "Closed today");
         EXPECT_EQ(ctx.errorTable.friends, "No friends");
         EXPECT_FALSE(ctx.errorTable.quickplay.has_value());
       }},
      {"request answer", {{"m", "e"}, {"a", 2}}, json{{"m", "e"}, {"a", 2}}, [] {}},
      {"own name", {{"m", "e"}, {"u", "ada"}, {"i", 42}}, std::nullopt,
       [&] { EXPECT_EQ(db.getNumberOfFriendRequests(), 1u); }},
      {"incoming request", {{"m", "e"}, {"u", "eve"}, {"i", "13"}}, json{{"m", "e"}},
       [&] { EXPECT_TRUE(db.getFriendRequests().size() == 2u); }},
      {"accepted", {{"m", "f"}, {"a", 1}, {"u", "bob"}, {"i", 7}}, json{{"a", 1}, {"m", "f"}, {"i", 7}},
       [&] {
         // Bob's request, id 7, came with the login. With eve's there were two requests; accepting
         // bob moves him to the friends and leaves one.
         EXPECT_TRUE(db.getFriend(7).has_value());
         EXPECT_EQ(db.getNumberOfFriendRequests(), 1u);
       }},
      {"already friends", {{"m", "f"}, {"a", 3}, {"i", 13}}, json{{"a", 3}, {"m", "f"}, {"i", 13}}, [] {}},
      {"accept failed", {{"m", "f"}, {"a", 4}}, std::nullopt, [] {}},
      {"other accepted", {{"m", "f"}, {"u", "eve"}, {"i", 13}}, json{{"a", 1}, {"m", "f"}},
       [&] {
         // Eve, id 13, is now a friend, and by this line at the latest her request is gone too, so
         // none is left.
         EXPECT_TRUE(db.getFriend(13).has_value());
         EXPECT_EQ(db.getNumberOfFriendRequests(), 0u);
       }},
      {"decline 2", {{"m", "j"}, {"a", 2}, {"i", 13}}, json{{"a", 1}, {"m", "j"}}, [] {}},
      {"online", {{"m", "d"}, {"o", {9, "7", 55}}}, json{{"a", 1}, {"m", "d"}},
       [&] {
         // The number 9 and the text "7" both match a friend, while 55 belongs to nobody on the
         // friend list and is dropped. The names come from the database, as the line carries only
         // ids.
         EXPECT_EQ(ctx.onlineFriends, (std::vector<game::FriendEntry>{{9, "cy"}, {7, "bob"}}));
       }},
      {"online without list", {{"m", "d"}}, json{{"a", 0}, {"m", "d"}},
       [&] { EXPECT_EQ(ctx.onlineFriends.size(), 2u); }},
      {"removed 2", {{"m", "g"}, {"a", 2}, {"i", 11}}, json{{"a", 0}, {"m", "g"}},
       [&] { EXPECT_FALSE(db.getFriend(11).has_value()); }},
      {"removed by other", {{"m", "g"}, {"i", 13}}, json{{"a", 1}, {"m", "g"}},
       [&] { EXPECT_FALSE(db.getFriend(13).has_value()); }},
      {"friend list", {{"m", "c"}, {"f", {{"9", "cy"}, {"7", "bob"}, {"21", "flo"}}}}, std::nullopt,
       [&] { EXPECT_EQ(db.getFriends().size(), 3u); }},
      {"invitation", {{"m", "b"}, {"i", 21}, {"g", 12}, {"a", twtest::loopbackAddress(16, 41)}}, json{{"a", 1}, {"m", "b"}},
       [&] {
         // ASSERT is needed here because the lookups below use operator[], which would insert an
         // empty invitation for a missing key. It leaves only this lambda, not the whole test.
         ASSERT_EQ(ctx.gameInvites.count(21), 1u);
         // The line has no name in it; flo is found through id 21, which the friend list case just
         // before this one added.
         EXPECT_EQ(ctx.gameInvites[21].username, "flo");
         EXPECT_EQ(ctx.gameInvites[21].gameId, 12);
         EXPECT_EQ(ctx.gameInvites[21].serverAddress, twtest::loopbackAddress(16, 41));
       }},
      {"top list",
       {{"m", "h"}, {"l", {{{"u", "cy"}, {"r", 5}, {"a", avatarIds}}}}, {"s", {{"u", "ada"}, {"a", avatarIds}}}},
       json{{"l", {{{"u", "cy"}, {"r", 5}, {"a", avatarIdx}}}}, {"s", {{"u", "ada"}, {"a", avatarIdx}}}, {"m", "h"}},
       [] {}},
      {"weekly", {{"m", "u"}, {"l", json::array()}, {"t", 90}, {"a", {{{"t", 2}, {"v", 50}}}}},
       json{{"l", json::array()}, {"m", "u"}, {"t", 90}, {"a", {{{"t", 2}, {"v", 50}}}}}, [] {}},
      {"friend ranking", {{"m", "i"}, {"l", json::array()}, {"s", {{"a", avatarIds}}}},
       json{{"l", json::array()}, {"m", "i"}, {"s", {{"a", avatarIds}}}}, [] {}},
      {"ranking without list", {{"m", "h"}}, json{{"e", 0}, {"m", "h"}}, [] {}},
      {"owned items", {{"m", "n"}, {"p", {{101}, json::array(), json::array(), json::array()}}, {"c", 50}},
       json{{"p", {{101, 100}, {200}, {300}, {400}}}, {"m", "n"}},
       [&] {
         // The line listed only 101 for the first category. Item 100 is added behind it, just as
         // 200, 300 and 400 are added to the three empty lists, and the callback's record shows
         // the same filled lists.
         EXPECT_EQ(db.getItems()[0], (std::vector<int>{101, 100}));
         EXPECT_EQ(db.getMoney(), 50);
       }},
      {"bought", {{"m", "o"}, {"a", 1}, {"i", acc.getItemId(2, 4)}},
       json{{"m", "o"}, {"a", 1}, {"price", acc.getItem(acc.getItemId(2, 4)).price}, {"category", 2},
            {"itemId", acc.getItemId(2, 4)}},
       [&] {
         // Categories count from 1 and the lists from 0, so a purchase in category 2 lands at the
         // end of list 1.
         EXPECT_EQ(db.getItems()[1].back(), acc.getItemId(2, 4));
         // The reply carries no balance. The price is taken off the 50 that the owned items case
         // stored, so the two cases belong together.
         EXPECT_EQ(db.getMoney(), 50 - acc.getItem(acc.getItemId(2, 4)).price);
       }},
      {"cannot afford", {{"m", "o"}, {"a", 2}}, json{{"m", "o"}, {"a", 2}}, [] {}},
      {"avatar stored", {{"m", "p"}, {"a", 1}, {"d", {100, 200, 300, 400}}}, std::nullopt,
       [&] { EXPECT_EQ(*db.getAvatarData(), (game::AvatarSelection{1, 1, 1, 1})); }},
      {"challenges", {{"m", "r"}, {"c", 70}, {"l", json::array()}}, json{{"m", "r"}, {"c", 70}, {"l", json::array()}},
       [&] { EXPECT_EQ(db.getMoney(), 70); }},
      {"address", {{"m", "a"}, {"a", twtest::loopbackAddress(16, 41)}}, json{{"a", twtest::loopbackAddress(16, 41)}, {"m", "a"}}, [] {}},
      {"no address", {{"m", "a"}}, json{{"e", 0}, {"m", "a"}}, [] {}},
      {"unknown code", {{"m", "z"}}, std::nullopt, [] {}},
  };
  for (const Case& c : cases) {
    bool called = false;
    // Set anew for each case, because the lambda refers to this round's flag and table row.
    f.comm().setCallback([&](const game::CommReply& r) {
      called = true;
      EXPECT_TRUE(r.social()) << c.what;
      if (c.record) { EXPECT_EQ(r.body, *c.record) << c.what; }
      c.checkInside();
    });
    f.push(c.line);
    // The flag is read straight after push, so push must have run the frames that deliver the
    // line. A case without a record also proves that the callback stays silent.
    EXPECT_EQ(called, c.record.has_value()) << c.what;
    if (!c.record) c.checkInside();
  }
  // The "already friends" and "other accepted" answers each declined the request themselves.
  ASSERT_TRUE(f.server.waitForLines(0, 3));
  const auto lines = f.server.lines(0);
  EXPECT_EQ(lines[1], R"({"m":"j","i":13})");
  EXPECT_EQ(lines[2], R"({"m":"j","i":13})");
}

TEST(Comm, ACorruptLineReachesTheCallbackAsACorruptRecord) {
  AppLink f("corrupt", twtest::loopbackAddress(16, 42));
  f.signIn();
  // Signing in has already left a record, so the list is emptied to make the count below cover the
  // corrupt line alone.
  f.records.clear();
  // Sent as raw bytes, since push takes a JSON value and could not produce broken text. The
  // newline completes the line; without it the reader would still be waiting for the rest.
  f.server.send(0, "{not json\n");
  f.h.advance(2 * kFrame);
  ASSERT_EQ(f.records.size(), 1u);
  EXPECT_EQ(f.records[0].body, (json{{"corrupt", true}}));
}

// The requests go out on one connection in the order of the calls, and the expected list follows
// that order. A new call therefore needs its line at the same position in the list.
TEST(Comm, EveryRequestSendsItsLine) {
  AppLink f("requests", twtest::loopbackAddress(16, 43));
  f.signIn();
  auto& c = f.comm();
  const auto& acc = *f.ctx().accessories;
  c.getGameServerAddress();
  c.sendFriendRequest("bob");
  c.acceptFriendRequest(7);
  c.deleteFriendRequest(8);
  c.getOnlineFriends();
  c.deleteFriend(9);
  c.sendGameInvite(9, twtest::loopbackAddress(16, 44), 12);
  c.getTopList();
  c.getFriendList();
  c.getWeeklyList();
  c.getDaliyChallanges();
  c.getMyItems();
  c.buyItem(205);
  // The caller passes indexes, but the line carries item ids: index 2 of category 1 is sent as
  // getItemId(1, 2), and so on for the other three.
  c.setAvatarData({2, 3, 4, 5});
  c.viewedWholeVideo();
  // Compared as text, not as parsed JSON, so the order of the members and the absence of spaces
  // are part of what is checked.
  const std::vector<std::string> expected = {
      R"({"m":"a"})", R"({"m":"e","u":"bob"})", R"({"m":"f","i":7})", R"({"m":"j","i":8})", R"({"m":"d"})",
      R"({"m":"g","i":9})", R"({"m":"b","i":9,"g":12,"a":")" + twtest::loopbackAddress(16, 44) + R"("})", R"({"m":"h"})", R"({"m":"i"})",
      R"({"m":"u"})", R"({"m":"r"})", R"({"m":"n"})", R"({"m":"o","i":205})",
      "{\"m\":\"p\",\"d\":[" + std::to_string(acc.getItemId(1, 2)) + "," + std::to_string(acc.getItemId(2, 3)) + "," +
          std::to_string(acc.getItemId(3, 4)) + "," + std::to_string(acc.getItemId(4, 5)) + "]}",
      R"({"m":"t"})"};
  // One more than the requests, because the login came first on this connection: 1 + 15 = 16
  // lines.
  ASSERT_TRUE(f.server.waitForLines(0, 1 + expected.size()));
  auto lines = f.server.lines(0);
  lines.erase(lines.begin());  // the login
  EXPECT_EQ(lines, expected);
  f.push({{"m", "m"}});  // a line back keeps the link up past the reply watchdog
  // The watched-video report goes out at most once per 14 s of wall clock.
  f.h.advance(14000 - 2 * kFrame);
  // This call comes before 14 s have passed since the first report, so it must send nothing. The
  // further 1000 ms and a frame below take the clock past the limit, and the third call goes out.
  c.viewedWholeVideo();
  f.h.advance(1000 + kFrame);
  c.viewedWholeVideo();
  ASSERT_TRUE(f.server.waitForLines(0, 2 + expected.size()));
  EXPECT_EQ(f.server.lines(0).back(), R"({"m":"t"})");
  // Waits a further 200 ms for an 18th line that must not come. This shows that the early report
  // was dropped rather than held back and sent later.
  EXPECT_FALSE(f.server.waitForLines(0, 3 + expected.size(), 200));
}

TEST(Comm, TheLocalInvitationOperations) {
  AppLink f("invites", twtest::loopbackAddress(16, 45));
  f.signIn();
  f.ctx().database->addFriendRequest("eve", 13);
  f.ctx().gameInvites[9] = game::GameInvite{"cy", 9, 12, twtest::loopbackAddress(16, 46)};
  // A game id can be a number, as in the invitation above, or a text, as here; accepting must keep
  // the text form.
  f.ctx().gameInvites[21] = game::GameInvite{"flo", 21, "g7", twtest::loopbackAddress(16, 47)};
  // Friend requests and game invitations are counted together: one from eve plus two invitations.
  EXPECT_EQ(f.comm().getNumberOfNotifications(), 3u);
  f.records.clear();
  f.comm().deleteGameInvite(9);
  f.comm().acceptGameInvite(21);
  f.comm().acceptGameInvite(99);  // no such invitation: nothing to join
  // These records are made by the calls themselves, with no line from the server. In a, 1 reports
  // a deleted invitation and 2 an accepted one; the call for the unknown id 99 reports nothing.
  ASSERT_EQ(f.records.size(), 2u);
  EXPECT_EQ(f.records[0].body, (json{{"m", "b"}, {"a", 1}}));
  EXPECT_EQ(f.records[1].body, (json{{"m", "b"}, {"a", 2}}));
  ASSERT_TRUE(f.ctx().gameInviteData.has_value());
  EXPECT_EQ(f.ctx().gameInviteData->gameId, "g7");
  // Accepting takes the invitation out of the list as well as copying it to gameInviteData. Only
  // eve's request still counts as a notification afterwards.
  EXPECT_TRUE(f.ctx().gameInvites.empty());
  EXPECT_EQ(f.comm().getNumberOfNotifications(), 1u);
}

TEST(Comm, LoginResultsTwoAndFourSignTheDeviceOut) {
  struct Case {
    int result;
    bool callback;
    std::string title, text;
  };
  // Both results show an alert and sign out, but only 2 is also passed to the callback. Each round
  // builds its own app, since the previous one has been signed out.
  for (const Case& c : {Case{2, true, "LoggingOut", "AccountDevice"},
                        Case{4, false, "Error", "This user doesn't exist. Please contact us"}}) {
    AppLink f("signout", twtest::loopbackAddress(16, 48));
    // Both scenes are visited so that they exist before the sign-out; otherwise the checks that
    // they are gone would pass without proving anything.
    f.scenes().goTo("mainMenu");
    f.scenes().goTo("friends");
    f.signIn({{"m", "l"}, {"a", c.result}});
    EXPECT_EQ(f.records.size(), c.callback ? 1u : 0u) << c.result;
    if (c.callback) { EXPECT_EQ(f.records[0].body, (json{{"a", c.result}, {"m", "l"}})); }
    const auto& l = *f.ctx().localized;
    ASSERT_TRUE(f.h.topAlert()) << c.result;
    EXPECT_EQ(f.h.alertTitle(), l.get(c.title));
    EXPECT_EQ(f.h.alertMessage(), l.get(c.text));
    ASSERT_TRUE(f.h.pressAlert(1));
    EXPECT_EQ(f.scenes().current(), "startScreen");
    EXPECT_FALSE(f.scenes().exists("mainMenu"));
    EXPECT_FALSE(f.scenes().exists("friends"));
    EXPECT_TRUE(f.server.waitForClientClose(0)) << c.result;
    // What is left in the slot (nothing, or the do-nothing receiver of the scene's exit) records nothing.
    const size_t before = f.records.size();
    // Handed to the layer directly, because the connection has been closed by now and the server
    // can no longer deliver a line.
    f.comm().dispatch({{"m", "d"}, {"o", json::array()}});
    EXPECT_EQ(f.records.size(), before) << c.result;
  }
}

TEST(Comm, TooOldSendsToTheUpdateSceneOnceAndOnlyAfterTheMainMenuWasEntered) {
  AppLink f("too-old", twtest::loopbackAddress(16, 49));
  f.signIn({{"m", "l"}, {"a", 3}});
  EXPECT_TRUE(f.ctx().oldVersion);
  EXPECT_EQ(f.scenes().current(), "startScreen");  // the main menu was never entered: it goes there itself
  ASSERT_EQ(f.records.size(), 1u);
  EXPECT_EQ(f.records[0].body, (json{{"a", 3}, {"m", "l"}}));

  AppLink g("too-old-menu", twtest::loopbackAddress(16, 50));
  g.scenes().goTo("mainMenu");
  // The flag, not the current scene, decides whether the reply changes the scene. It is set by
  // hand here, before the login reply arrives.
  g.ctx().enterMainMenu = true;
  g.signIn({{"m", "l"}, {"a", 3}});
  EXPECT_EQ(g.scenes().current(), "updateScene");
  // Once a run: a later too-old reply leaves the player where he is (the main menu itself would
  // go on to the update scene on every entry, so the check is made from another scene).
  g.scenes().goTo("settings");
  // The scene changes can have replaced the receiver that records, so it is installed again before
  // the second reply.
  g.comm().setCallback([&g](const game::CommReply& r) { g.records.push_back(r); });
  g.push({{"m", "l"}, {"a", 3}});
  EXPECT_EQ(g.scenes().current(), "settings");
  // One record from each reply: the callback is still told about the old version when the scene
  // stays as it is.
  EXPECT_EQ(g.records.size(), 2u);
}

TEST(Comm, AnInvitationFromANonFriendAlertsEverywhereButInTheRace) {
  for (const std::string scene : {"playMenu", "gamePlay"}) {
    AppLink f("non-friend", twtest::loopbackAddress(16, 51));
    f.scenes().goTo(scene);  // first: building the play menu sets the poll back to 1000 ms
    f.signIn();
    f.records.clear();
    // Id 77 is on no friend list. The line must be dropped before it reaches the callback or the
    // invitations in both scenes; only the alert depends on the scene.
    f.push({{"m", "b"}, {"i", 77}, {"g", 1}, {"a", twtest::loopbackAddress(16, 52)}});
    EXPECT_TRUE(f.records.empty());
    EXPECT_TRUE(f.ctx().gameInvites.empty());
    EXPECT_EQ(static_cast<bool>(f.h.topAlert()), scene != "gamePlay") << scene;
    if (scene != "gamePlay") {
      EXPECT_EQ(f.h.alertTitle(), "Error");
      EXPECT_EQ(f.h.alertMessage(), "You are not friends");
    }
  }
}

namespace {
// A second layer over the running app's services and state, with ad networks that record what
// they were asked; fed line by line as the link would feed it.
struct Dispatcher {
  // Each start of a network becomes one text of kind, name and value, such as "ads revmob 0.5", so
  // a test can compare the order as well as the values. The lambdas hold this, so the object must
  // stay where it was built.
  explicit Dispatcher(AppLink& f) : f(f) {
    auto& c = f.ctx();
    game::CommAdNetworks ads;
    ads.initInterstitial = [this](const std::string& n, const json& v) { started.push_back("ads " + n + " " + v.dump()); };
    ads.initVideo = [this](const std::string& n, const json& v) { started.push_back("video " + n + " " + v.dump()); };
    auto& g = c.gameDataTable;
    // Both structs are filled by position, so the arguments must keep the order of their members.
    // The state is the app's own, which is why the tests can read the results through f.ctx().
    comm = std::make_unique<game::Comm>(
        game::CommServices{f.h.engine(), *c.tcpSocial, *c.tcpClient, *c.database, *c.localized, *c.accessories,
                           *c.createSprite, g.font, ads},
        game::CommState{c.playerInfo, g.sounds, g.messageOfTheDay, g.serverVersion, c.errorTable, c.adsTable(),
                        c.onlineFriends, c.gameInvites, c.gameInviteData, c.gameType, c.oldVersion,
                        c.gotoUpdateScene, c.enterMainMenu, c.wifiOn, c.videoViewedTime, c.showingDailyChallange});
    comm->setCallback([this](const game::CommReply& r) { records.push_back(r.body); });
  }
  AppLink& f;
  std::vector<std::string> started;
  std::vector<json> records;
  // Declared last and so destroyed first, while the lists its callbacks write to still exist.
  std::unique_ptr<game::Comm> comm;
};
}  // namespace

TEST(Comm, TheLoginReplyStartsTheAdNetworksItNamesAndVideoOnlyOverWifi) {
  for (bool wifi : {true, false}) {
    AppLink f("ads", twtest::loopbackAddress(16, 53));
    Dispatcher d(f);
    // Set before the dispatch, because the layer looks at it while it handles the reply.
    f.ctx().wifiOn = wifi;
    d.comm->dispatch({{"m", "l"}, {"a", 1}, {"c", {{"rm", 0.5}, {"cb", 1}}}, {"v", {{"v", 0.3}, {"i", 1}}}});
    // JSON objects here keep their keys sorted, which would put cb before rm and i before v. The
    // expected order is the opposite, so it comes from the layer and not from the reply.
    std::vector<std::string> expected = {"ads revmob 0.5", "ads chartboost 1"};
    if (wifi) expected.insert(expected.end(), {"video vungle 0.3", "video impact 1"});
    EXPECT_EQ(d.started, expected) << wifi;
    EXPECT_TRUE(f.ctx().adsTable().use);
    EXPECT_EQ(f.ctx().adsTable().showTime, 4000);  // absent members leave the defaults
  }
  AppLink f("no-ads", twtest::loopbackAddress(16, 54));
  Dispatcher d(f);
  d.comm->dispatch({{"m", "l"}, {"a", 1}});
  EXPECT_TRUE(d.started.empty());
  EXPECT_FALSE(f.ctx().adsTable().use);
}

TEST(Comm, ServerTextsKeepAnEarlierTextForAnEmptyOneAndClearWhatTheListLeavesOut) {
  AppLink f("texts", twtest::loopbackAddress(16, 55));
  Dispatcher d(f);
  auto& e = f.ctx().errorTable;
  d.comm->dispatch({{"m", "l"}, {"a", 1}, {"x", {"A", "B", "C", "D", "E", "F"}}});
  // Position 0 is empty and position 1 is not a text, so A and B stay. C2 replaces C, and the
  // three positions past the end of the list lose their texts.
  d.comm->dispatch({{"m", "l"}, {"a", 1}, {"x", {"", 7, "C2"}}});
  EXPECT_EQ(e.server, "A");
  EXPECT_EQ(e.quickplay, "B");
  EXPECT_EQ(e.friends, "C2");
  EXPECT_FALSE(e.market || e.ranking || e.earnCoins);
  // When x is not a list at all, nothing is cleared, unlike with a short list.
  d.comm->dispatch({{"m", "l"}, {"a", 1}, {"x", "not a list"}});
  EXPECT_EQ(e.friends, "C2");
  // Texts of 100,000 characters (and the message of the day) are cut to 300 as they are read.
  d.comm->dispatch({{"m", "l"}, {"a", 1}, {"t", std::string(100000, 'M')}, {"x", {std::string(100000, 'S')}}});
  EXPECT_EQ(e.server, std::string(300, 'S'));
  EXPECT_EQ(f.ctx().gameDataTable.messageOfTheDay, std::string(300, 'M'));
}

TEST(Comm, ALoginReplyInTheShopStoresTheAvatarWithoutRebuildingItsSheets) {
  for (const std::string scene : {"mainMenu", "marketplace"}) {
    AppLink f("shop-avatar", twtest::loopbackAddress(16, 56));
    Dispatcher d(f);
    f.scenes().goTo(scene);
    const auto& acc = *f.ctx().accessories;
    // Item 200 is the first of its category, as are 300 and 400, so the stored selection is index
    // 2 followed by three times 1.
    d.comm->dispatch({{"m", "l"}, {"a", 1}, {"d", {acc.getItemId(1, 2), 200, 300, 400}}});
    EXPECT_EQ(*f.ctx().database->getAvatarData(), (game::AvatarSelection{2, 1, 1, 1})) << scene;
    // Key 0 of the avatar sheets is there after the reply in the main menu and missing in the
    // shop, although the same selection was stored in both.
    EXPECT_EQ(f.ctx().gameDataTable.animations->avatar.count(0), scene == "mainMenu" ? 1u : 0u) << scene;
  }
}

// A line nested far deeper than any message, but well under the socket's 1 MiB line limit, is
// refused by the reader while it parses: it reaches the callback as a corrupt record, once, and
// the link and the app go on (a copy of the parsed value used to recurse off the stack).
TEST(Comm, ADeeplyNestedLineIsACorruptRecordAndTheLinkGoesOn) {
  AppLink f("deep", twtest::loopbackAddress(29, 1));
  f.signIn();
  f.records.clear();
  constexpr size_t kDepth = 150000;
  // The letter and the rest of the line are well formed, so the depth alone can be the reason for
  // the refusal.
  std::string line = R"({"m":"r","a":1,"x":)";
  line.append(kDepth, '[');
  line.append(kDepth, ']');
  line += "}\n";
  // The brackets take 300,000 bytes. Above the socket's limit the line would be refused for its
  // length, and the test would say nothing about nesting.
  ASSERT_LT(line.size(), eng::TcpSocket::kMaxLineBytes);
  testing::internal::CaptureStdout();
  f.server.send(0, line);
  // A line this long may arrive in several pieces, so frames are run until a record appears
  // instead of for a fixed time.
  const bool came = twtest::pumpUntil(f.h, [&] { return !f.records.empty(); });
  // Fetched before the assertions, because a failing ASSERT returns at once and would leave the
  // output captured.
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(came);
  ASSERT_EQ(f.records.size(), 1u);
  EXPECT_EQ(f.records[0].body, (json{{"corrupt", true}}));
  EXPECT_EQ(out, "social link: a line that is not JSON or is nested too deep was dropped\n");
  // The next line is handled as usual.
  f.records.clear();
  f.push({{"m", "e"}, {"a", 2}});
  ASSERT_EQ(f.records.size(), 1u);
  EXPECT_EQ(f.records[0].body, (json{{"m", "e"}, {"a", 2}}));
}
