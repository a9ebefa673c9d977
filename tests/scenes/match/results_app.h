#pragma once
// The whole app for the results screens and the interstitials: the social stand-in and the game
// stand-in on the test's own loopback address, a signed-in player "ada", and a finished race left
// in the app context as the race leaves it.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ads/ad_module.h"
#include "net/app_link.h"
#include "net/tcp_client.h"
#include "support/game_server_stand_in.h"
#include "support/scene_fixture.h"

namespace twtest {

struct ResultsApp : AppLink {
  ResultsApp(const std::string& name, const std::string& address)
      : AppLink(name, address), game(GameServerOptions{address}) {
    h.setWallSeconds(2'000'000);
  }

  eng::LocalInterstitialNetworkA& networkA() { return *ctx().interstitialA; }
  eng::LocalInterstitialNetworkB& networkB() { return *ctx().interstitialB; }
  game::AdModule& ads() { return *ctx().adModule; }

  // A login reply carrying this ad configuration; the packages' loads arrive a frame later.
  void signInWithAds(const nlohmann::json& adConfig) {
    signIn({{"m", "l"}, {"a", 1}, {"c", adConfig}});
    h.advance(100);
  }

  // The race's hand-over: entrants, results by racer index, map and type.
  void seedRace(game::GameType type, std::vector<game::RaceResult> results, int map = 27) {
    auto& g = ctx().gameDataTable;
    g.playerListNames.clear();
    int animal = 100;
    for (const auto& r : results) g.playerListNames.push_back({r.username, {animal++, 201, 301, 402}});
    g.quickPlayerRankingTable = std::move(results);
    g.mapSelected = map;
    g.gameStats = nlohmann::json::object();
    ctx().gameType = type;
  }

  // Opens the game link to the stand-in, as the lobby leaves it for the race.
  void openGameLink() {
    ctx().gameDataTable.serverVersion = 25;  // no challenge
    ASSERT_TRUE(ctx().tcpClient->setGameServerAddress(game.host()));
    ctx().tcpClient->startTCPClient(game::JoinRequest{"ada", 42, {1, 1, 1, 1}, "2.3", "a", {}},
                                    [](const nlohmann::json&) {});
    h.advance(100);
    ASSERT_TRUE(game.tcp().waitForConnections(1));
  }

  // One line from the game stand-in, read by the next poll.
  void fromGame(const nlohmann::json& line) {
    ASSERT_TRUE(game.send(line));
    ASSERT_TRUE(game.tcp().waitForQueueSent(0));
    h.advance(2 * game::TcpClient::kPollMs);
  }

  std::string text(const std::string& name) {
    auto* t = h.findAs<eng::Text>(name);
    return t ? t->text() : std::string("<none>");
  }
  bool shown(const std::string& name) {
    auto* o = h.find(name);
    return o && o->visibleOnStage();
  }
  void screenshot(const std::string& file) {
    auto dir = std::filesystem::path(TW_TEST_OUTPUT) / "scenes";
    std::filesystem::create_directories(dir);
    h.frames(1);
    EXPECT_TRUE(h.screenshot((dir / file).string()));
    expectNoMissingImages(h);
  }

  GameServerStandIn game;
};

}  // namespace twtest
