#pragma once
// The custom-game lobbies in the whole app: the lobby fixture on 127.R.24.x, with a game server
// that repeats its last lobby update every 3 s of game time (unless told to be silent) and a
// social server that answers every online-friends request with the ids the test sets.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/services/analytics.h"
#include "scenes/match/lobby_fixture.h"

namespace twtest {

inline nlohmann::json lobbyPlayer(const std::string& name, nlohmann::json vote = -1) {
  return {{"n", name}, {"v", vote}, {"a", {100, 200, 300, 400}}};
}

inline nlohmann::json lobbyUpdate(std::vector<nlohmann::json> players) {
  return {{"players", players}};
}

struct CustomGame {
  CustomGame(const std::string& name, int x) : f(name, x, true, 24) {
    f.h.engine().runtime().setWallClock([this] { return wall; });
  }

  // Runs `ms` of game time in 50 ms steps, with the stand-ins' periodic replies.
  void run(double ms) {
    for (double end = f.h.now() + ms; f.h.now() < end;) {
      f.h.advance(50);
      f.game.sync();
      answerOnlineRequests();
      if (!silent && !last.is_null() && f.h.now() >= nextBeat) {
        f.game.send(last);
        nextBeat = f.h.now() + 3000;
      }
    }
  }
  // A lobby update from the game server; also the one the server repeats from now on.
  void update(const nlohmann::json& message) {
    last = message;
    nextBeat = f.h.now() + 3000;
    f.game.send(message);
    run(150);
  }
  void send(const nlohmann::json& message) {
    f.game.send(message);
    run(150);
  }
  size_t socialCount(const std::string& m) const {
    size_t n = 0;
    for (const auto& s : f.socialMessages())
      if (s.is_object() && s.value("m", "") == m) ++n;
    return n;
  }
  std::vector<nlohmann::json> socialOf(const std::string& m) const {
    std::vector<nlohmann::json> out;
    for (const auto& s : f.socialMessages())
      if (s.is_object() && s.value("m", "") == m) out.push_back(s);
    return out;
  }
  std::vector<std::string> events() {
    auto* a = dynamic_cast<eng::LocalAnalytics*>(f.ctx().analytics.get());
    auto lines = a->lines();
    return {lines.begin(), lines.end()};
  }
  bool logged(const std::string& event) {
    for (const auto& e : events())
      if (e.find(event) != std::string::npos) return true;
    return false;
  }

  LobbyApp f;
  double wall = 1'800'000'000;
  nlohmann::json online = nlohmann::json::array();  // answered to every {"m":"d"}
  bool answerOnline = true;
  nlohmann::json last;
  bool silent = false;
  double nextBeat = 0;

 private:
  size_t answered_ = 0;
  void answerOnlineRequests() {
    if (!answerOnline) return;
    const size_t asked = socialCount("d");
    for (; answered_ < asked; ++answered_) f.server.sendLine(0, {{"m", "d"}, {"o", online}});
  }
};

}  // namespace twtest
