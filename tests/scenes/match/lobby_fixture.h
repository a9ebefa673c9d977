#pragma once
// The whole app in the harness for the lobby scenes: the social link pointed at the stand-in
// social server and the game link at the stand-in game server, both on the test's own loopback
// address 127.R.20.x (ports 6787 and 6789), on the simulated clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app.h"
#include "engine/testing/harness.h"
#include "net/app_link.h"
#include "net/comm.h"
#include "net/tcp_social.h"
#include "support/game_server_stand_in.h"
#include "support/peers/loopback.h"
#include "support/scene_fixture.h"
#include "support/social_server.h"

namespace twtest {

inline GameServerOptions gameServerAt(const std::string& address, bool challenge) {
  GameServerOptions o;
  o.host = address;
  if (challenge) o.challenge = "[abcdef]";
  return o;
}

// The app of tests/net/app_link.h with the game stand-in beside the social one, signed in as "Me".
struct LobbyApp : AppLink {
  LobbyApp(const std::string& name, int x, bool challenge = true, int subnet = 20)
      : AppLink("lobbies-" + name, loopbackAddress(subnet, x)), address(loopbackAddress(subnet, x)),
        game(gameServerAt(address, challenge)) {
    ctx().playerInfo = game::PlayerInformation{42, "Me", "s3cret-token"};
  }
  std::string text(const std::string& name) const {
    auto* t = h.findAs<eng::Text>(name);
    return t ? t->text() : "<none>";
  }
  bool shown(const std::string& name) const {
    auto* o = h.find(name);
    return o && o->visibleOnStage();
  }
  // The login reply at protocol level 33: the join waits for the server's challenge.
  void signIn(const nlohmann::json& reply = {{"m", "l"}, {"a", 1}, {"b", 33}}) { AppLink::signIn(reply); }
  // Runs frames until done() holds, checked once the game stand-in has taken in what was sent,
  // for at most maxMs of game time.
  bool runUntil(const std::function<bool()>& done, int maxMs = 3000) {
    for (double end = h.now() + maxMs; h.now() < end;) {
      h.frames(1);
      game.sync();
      if (done()) return true;
    }
    return false;
  }
  void run(double ms) {
    h.advance(ms);
    game.sync();
  }
  // Social lines received, as decoded objects.
  std::vector<nlohmann::json> socialMessages() const {
    std::vector<nlohmann::json> out;
    for (const auto& l : server.allLines()) out.push_back(nlohmann::json::parse(l, nullptr, false));
    return out;
  }
  size_t addressRequests() const {
    size_t n = 0;
    for (const auto& m : socialMessages())
      if (m.is_object() && m.value("m", "") == "a") ++n;
    return n;
  }
  // The game server's lines, after the join: sends one, read by the next polls.
  void send(const nlohmann::json& line) {
    game.send(line);
    run(150);
  }
  void sendRaw(const std::string& line) {
    game.sendLine(line);
    run(150);
  }
  void screenshot(const std::string& file) {
    const auto out = std::filesystem::path(TW_TEST_OUTPUT) / "scenes";
    std::filesystem::create_directories(out);
    EXPECT_TRUE(h.screenshot((out / file).string()));
    expectNoMissingImages(h);
  }

  std::string address;
  GameServerStandIn game;
};

}  // namespace twtest
