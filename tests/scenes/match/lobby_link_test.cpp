// The lobby core's host and guest columns, on a bare lobby scene that holds a core and nothing
// else: chat lines into the store with the unread count and badge, the watchdog across a visit to
// the chat, the guest's one-alert rule, the alert buttons while the resume alert is up, the start
// from under the chat, and the exit table.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "avatar/create_sprite.h"
#include "scenes/match/chat_data.h"
#include "scenes/match/lobby_fixture.h"
#include "scenes/match/lobby_link.h"

using nlohmann::json;
using twtest::LobbyApp;
using namespace game;

namespace {

class BareLobby final : public eng::Scene {
 public:
  BareLobby(AppContext& app, const LobbyColumn& column) : app_(app), column_(column) {}
  void createScene(eng::Group& view) override {
    LobbyHooks hooks;
    hooks.joinRefused = [this](int64_t a) {
      refusals.push_back(a);
      if (a == 1) core->showAlert(LobbyAlert::JoinRefused, "CouldNotJoin", "GameNotAvailable", "Ok");
      if (a == 2 || a == 3) core->showAlert(LobbyAlert::JoinRefused, "GameClosed", "HostLeft", "Ok");
    };
    hooks.gameCreated = [this](const gamemsg::GameCreated&) { ++created; };
    core = std::make_unique<LobbyLink>(app_, column_, std::move(hooks));
    core->buildSlots(view, LobbySlotLayout{{{{240, 90}, {380, 90}, {240, 220}, {380, 220}}}});
    core->placeBadge(view, 40, 30);
  }
  void enterScene() override { core->enter(app_.engine.scenes().previous() != "chatScene"); }
  void exitScene() override { core->exit(); }
  void openChat() {
    core->setLeaving(LobbyLeaving::Chat);
    app_.engine.scenes().goTo("chatScene");
  }

  std::unique_ptr<LobbyLink> core;
  std::vector<int64_t> refusals;
  int created = 0;

 private:
  AppContext& app_;
  const LobbyColumn& column_;
};

struct Custom {
  Custom(const std::string& name, int x, const LobbyColumn& column) : f(name, x), column(column) {
    f.scenes().add(column.sceneName, [this] { return std::make_unique<BareLobby>(f.ctx(), this->column); });
    f.scenes().goTo(column.sceneName);
  }
  BareLobby& lobby() { return *dynamic_cast<BareLobby*>(f.scenes().get(column.sceneName)); }
  LobbyLink& core() { return *lobby().core; }
  void message(const json& m) { core().onLobbyMessage(m); }
  size_t alerts() { return f.h.engine().alerts().openCount(); }
  LobbyApp f;
  const LobbyColumn& column;
};

json update(std::vector<std::string> names) {
  json players = json::array();
  for (auto& n : names) players.push_back({{"n", n}, {"v", -1}, {"a", {100, 200, 300, 400}}});
  return {{"players", players}};
}

TEST(LobbyLink, ChatLinesFillTheStoreAndCountOnlyWhileTheLobbyIsOnScreen) {
  for (const LobbyColumn* column : {&hostColumn(), &guestColumn()}) {
    Custom c(std::string("chat-") + column->sceneName, 40 + static_cast<int>(column->kind), *column);
    ChatData& store = *c.f.ctx().chatData;
    c.message({{"m", "n"}, {"l", {{{"m", "p"}, {"n", "Server"}, {"t", "welcome"}}, {{"m", "o"}, {"n", "Ann"}, {"t", "hi"}}, {{"m", "o"}, {"t", "no name"}}}}});
    ASSERT_EQ(store.lines().size(), 2u) << column->sceneName;
    EXPECT_TRUE(store.lines()[0]->server);
    EXPECT_FALSE(store.lines()[1]->server);
    EXPECT_EQ(c.core().unread(), 0);
    for (int i = 0; i < 150; ++i) c.message({{"m", "o"}, {"n", "Bob"}, {"t", "line " + std::to_string(i)}});
    c.message({{"m", "p"}, {"n", "Server"}, {"t", "Bob left"}});  // a server line: no count
    EXPECT_EQ(store.lines().size(), 153u);
    EXPECT_EQ(c.core().unread(), 99);
    EXPECT_TRUE(c.f.shown("unreadBadge"));
    EXPECT_EQ(c.f.text("unreadCount"), "99");
    c.lobby().openChat();
    c.message({{"m", "o"}, {"n", "Bob"}, {"t", "while the chat is open"}});
    EXPECT_EQ(store.lines().size(), 154u);
    c.f.scenes().goTo(column->sceneName);  // back from the chat: the badge is gone
    EXPECT_EQ(c.core().unread(), 0);
    EXPECT_FALSE(c.f.shown("unreadBadge"));
    EXPECT_EQ(store.lines().back()->chat, "while the chat is open");
  }
}

TEST(LobbyLink, TheWatchdogRunsOnUnderTheChatAndItsAlertLeavesBoth) {
  Custom c("watchdog-host", 50, hostColumn());
  c.message(update({"Me", "Ann"}));
  c.lobby().openChat();
  c.f.h.advance(9000);
  c.message(update({"Me", "Ann"}));  // the receiver keeps working under the chat
  EXPECT_DOUBLE_EQ(c.f.ctx().lastUpdateFormServer, c.core().lastMessageTime());
  c.f.h.advance(12100);
  EXPECT_EQ(c.alerts(), 0u);
  c.f.h.advance(4000);
  ASSERT_EQ(c.alerts(), 1u);
  EXPECT_EQ(c.f.h.alertTitle(), c.f.ctx().localized->get("Disconnected"));
  EXPECT_EQ(c.f.h.alertMessage(), c.f.ctx().localized->get("LostConnection"));
  // While the resume alert is up the host's button does nothing.
  c.f.ctx().suspendAlert = true;
  c.f.h.pressAlert(1);
  EXPECT_EQ(c.f.scenes().current(), "chatScene");
  c.f.ctx().suspendAlert = false;
  // A new alert cannot come (one of the three has been shown); leave by the rule's own way.
  c.core().leaveFor(hostColumn().leadsTo);
  EXPECT_EQ(c.f.scenes().current(), "playMenu");
  EXPECT_FALSE(c.f.scenes().exists("chatScene"));
  EXPECT_FALSE(c.f.scenes().exists("customplay"));
}

TEST(LobbyLink, TheGuestRaisesOneAlertAVisit) {
  struct Case {
    const char* what;
    std::vector<json> messages;
    size_t alerts;
    const char* title;
  };
  const std::vector<Case> cases = {
      {"refused 1", {{{"m", "c"}, {"a", 1}}}, 1, "CouldNotJoin"},
      {"refused 3 as 2", {{{"m", "c"}, {"a", 3}}}, 1, "GameClosed"},
      {"refused 4: nothing", {{{"m", "c"}, {"a", 4}}}, 0, ""},
      {"too old, then refused", {{{"serverVersion", 40}}, {{"m", "c"}, {"a", 2}}}, 1, "OldVersion"},
  };
  int x = 60;
  for (const Case& k : cases) {
    Custom c(std::string("guestAlerts") + std::to_string(x), x, guestColumn());
    ++x;
    for (const json& m : k.messages) c.message(m);
    ASSERT_EQ(c.alerts(), k.alerts) << k.what;
    if (k.alerts) { EXPECT_EQ(c.f.h.alertTitle(), c.f.ctx().localized->get(k.title)) << k.what; }
    if (k.alerts) {
      c.f.h.pressAlert(1);
      EXPECT_EQ(c.f.scenes().current(), "mainMenu") << k.what;
    }
  }
  // After a refusal's alert no Disconnected comes; the button of "OK" style leads home.
  Custom c("guestSilence", 70, guestColumn());
  c.message({{"m", "c"}, {"a", 1}});
  c.f.h.advance(20000);
  EXPECT_EQ(c.alerts(), 1u);
  // Every alert is held back while the resume alert is up.
  Custom s("guestSuspended", 71, guestColumn());
  s.f.ctx().suspendAlert = true;
  s.message({{"serverVersion", 40}});
  s.f.h.advance(6000);
  EXPECT_EQ(s.alerts(), 0u);
}

TEST(LobbyLink, AStartFromUnderTheChatGoesToTheRaceAndDiscardsBoth) {
  Custom c("startUnderChat", 72, guestColumn());
  c.message(update({"Host", "Me"}));
  c.lobby().openChat();
  c.message({{"mI", 12}});
  EXPECT_EQ(c.f.scenes().current(), "gamePlay");
  EXPECT_EQ(c.f.ctx().gameDataTable.mapSelected, 12);
  EXPECT_FALSE(c.f.scenes().exists("chatScene"));
  EXPECT_FALSE(c.f.scenes().exists("lobbyCustomPlay"));
}

TEST(LobbyLink, TheHostReadsGameCreatedFirstAndLeavingElsewhereFreesTheSheets) {
  Custom c("hostExit", 73, hostColumn());
  c.message({{"m", "b"}, {"g", 7}, {"mI", 3}});  // tried first: no start
  EXPECT_EQ(c.lobby().created, 1);
  EXPECT_EQ(c.f.scenes().current(), "customplay");
  c.message(update({"Me", "Ann"}));
  auto& cache = c.f.ctx().gameDataTable.animations;
  EXPECT_EQ(cache->avatar.count(1) + cache->avatar.count(2), 2u);
  c.f.scenes().goTo("mainMenu");
  EXPECT_EQ(cache->avatar.count(1) + cache->avatar.count(2), 0u);
}

}  // namespace

namespace {

TEST(LobbyLink, AddFriendSilencesTheReceiverAndTheWatchdogUntilTheHostReattaches) {
  Custom c("hostAddFriend", 74, hostColumn());
  ASSERT_TRUE(c.core().join(c.f.address, c.core().joinRequest()));
  ASSERT_TRUE(c.f.runUntil([&] { return c.f.game.connections() == 1; }));
  c.f.send(update({"Me", "Ann"}));
  EXPECT_EQ(c.f.text("slotName2"), "Ann");
  c.core().setLeaving(LobbyLeaving::AddFriend);
  c.f.scenes().goTo("addFriend");
  c.f.send(update({"Me", "Bob"}));  // lost: a do-nothing receiver is in place
  EXPECT_EQ(c.f.text("slotName2"), "Ann");
  c.f.run(20000);  // no watchdog while away
  EXPECT_EQ(c.alerts(), 0u);
  EXPECT_FALSE(c.f.game.tcp().clientClosed(0));
  // Back: the host enters again and puts its receiver back on the open link.
  c.f.scenes().goTo("customplay");
  c.core().reattach();
  c.f.send(update({"Me", "Bob"}));
  EXPECT_EQ(c.f.text("slotName2"), "Bob");
  // Leaving for anywhere else stops the link.
  c.f.scenes().goTo("mainMenu");
  EXPECT_TRUE(c.f.game.tcp().waitForClientClose(0));
}

}  // namespace
