// The play menu: the tip or the message of the day, the practice entrants, the three starts with
// their game types and polls, the server's blocks, the back key's timing, the game link dropped on
// entry and the one seeding of the generator.
#include <gtest/gtest.h>

#include "net/tcp_client.h"
#include "scenes/entry/menu_fixture.h"
#include "scenes/entry/play_menu.h"
#include "support/game_server_stand_in.h"
#include "support/poll_probe.h"

using namespace game;
using twtest::MenuApp;

namespace {

std::string tip(MenuApp& m) {
  auto* t = m.h().findAs<eng::Text>("tipText");
  return t ? t->text() : "<none>";
}

bool isTip(MenuApp& m, const std::string& text) {
  for (int i = 1; i <= 36; ++i)
    if (text == m.l("TD" + std::to_string(i))) return true;
  return false;
}

}  // namespace

TEST(PlayMenu, TheMessageOfTheDayReplacesTheTipFromTwoBytes) {
  for (const std::string motd : {"", "x", "ab"}) {
    MenuApp m("play-motd", 20);
    m.storeAccount();
    m.loadToMainMenu();
    m.ctx().gameDataTable.messageOfTheDay = motd;
    m.tap("playButton");
    ASSERT_EQ(m.current(), "playMenu");
    if (motd.size() > 1) {
      EXPECT_EQ(tip(m), motd);
    } else {
      EXPECT_TRUE(isTip(m, tip(m))) << "'" << motd << "' gives a tip, not " << tip(m);
    }
    if (motd.empty()) m.a().shot("playMenu");
  }
  EXPECT_EQ(PlayMenu::tipText("a\tb\xe2\x80\xae", "tip"), "a b") << "a server's text drawn plain";
}

TEST(PlayMenu, StartsSetTheGameTypeAndThePoll) {
  struct Case {
    const char* button;
    const char* scene;
    GameType type;
    bool fastPoll;  // the start restarts the poll at the tap; else it keeps the phase set below
    std::vector<double> reads;  // when two lines sent after the tap are read, from that restart
    const char* event;
  };
  for (const Case& c :
       {Case{"practiceButton", "lobbySingleplayer", GameType::Practice, false, {1000, 2000}, "playMenu - goto practice"},
        Case{"quickPlayButton", "lobbyQuickPlay", GameType::QuickPlay, true, {100, 200}, "playMenu - goto quickPlay"},
        Case{"hostButton", "customplay", GameType::CustomHost, true, {100, 200}, "playMenu - goto customPlay"}}) {
    MenuApp m("play-starts", 21);
    m.storeAccount("ada", 42);
    m.ctx().database->setAvatarData({5, 6, 7, 8});
    m.loadToMainMenu();
    m.answerLogin();
    m.tap("playButton");
    m.h().advance(250);
    m.ctx().tcpSocial->setReceiveInterval();  // a known phase: the next 1000 ms poll is a second away
    const double phase = m.h().now();
    m.tap(c.button);
    const double released = m.h().now() - eng::Runtime::kFrameMs;  // the tap's release frame
    EXPECT_EQ(m.current(), c.scene);
    EXPECT_FALSE(m.a().scenes().exists("playMenu")) << c.button;
    EXPECT_EQ(m.ctx().gameType, c.type);
    EXPECT_TRUE(m.a().logged(c.event));
    // Each line is read on a poll tick, not a frame before: 100 ms apart from the online starts.
    const double from = c.fastPoll ? released : phase;
    EXPECT_EQ(twtest::probeReadTimes(m.h(), m.server(), *m.ctx().database, from, 2, 2100), c.reads) << c.button;
    const auto& list = m.ctx().gameDataTable.playerListNames;
    if (c.type == GameType::Practice) {
      ASSERT_EQ(list.size(), 4u);
      EXPECT_EQ(list[0].username, "ada");
      EXPECT_EQ(list[0].avatar, (AvatarSelection{5, 6, 7, 8}));
      EXPECT_EQ(list[1].username, "BearBot");
      EXPECT_EQ(list[1].avatar, (AvatarSelection{2, 1, 1, 1}));
      EXPECT_EQ(list[2].username, "PandaBot");
      EXPECT_EQ(list[2].avatar, (AvatarSelection{3, 4, 3, 2}));
      EXPECT_EQ(list[3].username, "TurtleBot");
      EXPECT_EQ(list[3].avatar, (AvatarSelection{4, 2, 4, 3}));
    } else {
      EXPECT_TRUE(list.empty());
    }
  }
}

TEST(PlayMenu, ServerTextsBlockTheOnlineStartsOnly) {
  struct Case {
    std::optional<std::string> ErrorTable::*text;
    const char* button;
  };
  for (const Case& c : {Case{&ErrorTable::quickplay, "quickPlayButton"}, Case{&ErrorTable::friends, "hostButton"}}) {
    MenuApp m("play-blocked", 22);
    m.storeAccount();
    m.loadToMainMenu();
    m.ctx().errorTable.*c.text = "Off";
    m.tap("playButton");
    m.h().advance(250);
    m.tap(c.button);
    EXPECT_EQ(m.current(), "playMenu");
    EXPECT_TRUE(m.alertIs(m.l("ServerMessage"), "Off")) << c.button;
    EXPECT_EQ(m.h().engine().alerts().buttons(m.h().topAlert()), std::vector<std::string>{m.l("Ok")});
    // Leaving cancels it; practice still works.
    m.tap("homeButton");
    EXPECT_TRUE(m.alertIs(m.l("ServerMessage"), "Off")) << "the alert takes the touches";
    m.h().pressAlert(1);
    m.tap("practiceButton");
    EXPECT_EQ(m.current(), "lobbySingleplayer");
  }
}

TEST(PlayMenu, TheBackKeyIsSwallowedUntilArmedThenLeadsHome) {
  struct Case {
    int frame;  // of the release, counted from the entry
    const char* scene;
  };
  for (const Case& c : {Case{5, "playMenu"}, Case{7, "mainMenu"}}) {  // 167 ms and 233 ms
    MenuApp m("play-back", 23);
    m.storeAccount();
    m.loadToMainMenu();
    m.tap("playButton");
    ASSERT_EQ(m.current(), "playMenu");
    const double entered = m.h().now() - eng::Runtime::kFrameMs;  // the tap's release frame
    m.h().advance(entered + c.frame * eng::Runtime::kFrameMs - m.h().now());
    m.backRelease();
    m.h().frames(2);
    EXPECT_EQ(m.current(), c.scene) << c.frame;
    m.h().advance(300);
    EXPECT_EQ(m.current(), c.scene) << c.frame << ": nothing waits";
    EXPECT_TRUE(m.a().scenes().exists("playMenu")) << "kept when it leads home";
  }
}

TEST(PlayMenu, EntryDropsTheGameLinkAndEmptiesTheEntrants) {
  MenuApp m("play-link", 24);
  m.storeAccount();
  m.loadToMainMenu();
  twtest::GameServerStandIn game(twtest::GameServerOptions{twtest::menuAddress(124)});
  ASSERT_TRUE(m.ctx().tcpClient->setGameServerAddress(game.host()));
  m.ctx().tcpClient->startTCPClient(JoinRequest{}, [](const nlohmann::json&) {});
  m.h().advance(50);
  ASSERT_TRUE(game.sync());
  ASSERT_EQ(game.connections(), 1u);
  m.ctx().gameDataTable.playerListNames = {{"old", {1, 1, 1, 1}}};
  m.tap("playButton");
  EXPECT_TRUE(m.ctx().gameDataTable.playerListNames.empty());
  ASSERT_TRUE(game.sync());
  EXPECT_TRUE(game.tcp().clientClosed(0));
}

TEST(PlayMenu, EachEntrySeedsTheGeneratorWithTheClocks) {
  MenuApp m("play-seed", 25);
  m.storeAccount();
  m.loadToMainMenu();
  m.h().setWallSeconds(1'900'000'000.75);
  m.tap("playButton");
  auto& rt = m.h().runtime();
  const double entered = rt.now() - eng::Runtime::kFrameMs;  // the tap's release frame
  eng::Random expected(static_cast<uint64_t>(1'900'000'000) + static_cast<uint64_t>(entered));
  EXPECT_EQ(rt.random().next(), expected.next());
}
