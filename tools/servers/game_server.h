#pragma once
// The game server: the TCP line service on port 6789 that joins players, runs the quick-play and
// custom-game lobbies and relays races, with one UDP socket per joined player for the probes of
// its datagram channel.
//
// - A connection gets a challenge at once; its join must carry the answer and name a stored
//   player (name and id) whose social link is signed in, with the account's current token, from
//   the address the join comes from (`socialAddress`); otherwise the connection is closed. The
//   join itself carries no secret of the player's, so this is as far as the server can check.
// - Quick play: up to four a lobby, two maps to vote on, a countdown from the second player, the
//   race on the most voted map. Custom games: the host's game by id, guests refused when it is
//   unknown or full (1) or its host has gone (2), the host's map choice and start, chat with its
//   history. A custom game stays for another race while its host is connected.
// - Race: the countdown texts, every race line relayed with `i` set to its sender's racer index
//   (a finish also back to its sender), PlayerLeft when a racer's link closes, and once every
//   racer has a result the results stored and GameStats sent.
// - Race results: a finish time counts only when it is finite, above zero and at most a second
//   later than the time since "GO!"; hits and kills only between racers of that race.
// - UDP: a player's socket takes datagrams only from the address of the player's line
//   connection, echoes probes (and locks onto the sender of the first one); status lines that
//   arrive on it are relayed like those that come over TCP. Nothing else goes out by UDP.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "servers/game_wire.h"
#include "servers/loop.h"
#include "servers/server_settings.h"
#include "servers/store.h"
#include "servers/strict.h"

namespace tws {

class GameServer final : public LineService {
 public:
  GameServer(Loop& loop, Store& store, const ServerSettings& settings);
  ~GameServer() override;
  GameServer(const GameServer&) = delete;
  GameServer& operator=(const GameServer&) = delete;

  // Called with every racer's player id once a race's results are stored.
  std::function<void(const std::vector<int64_t>& playerIds)> onRaceStored;
  // Where a player's social link is signed in from (IPv4, network order), or nullopt when it is
  // not signed in; a join is refused while this is unset.
  std::function<std::optional<uint32_t>(int64_t playerId)> socialAddress;
  // Lines and datagrams --strict found out of form.
  uint64_t strictCount() const { return strict_.count(); }

  void onOpen(ConnId conn) override;
  void onLine(ConnId conn, const std::string& line) override;
  bool keepsCarriageReturn() const override { return true; }
  void onClose(ConnId conn) override;

 private:
  struct Conn {
    std::string challenge;
    bool joined = false;
    int64_t playerId = 0;
    std::string name;
    std::array<int64_t, 4> avatar{100, 200, 300, 400};
    std::optional<UdpId> udp;
    std::optional<UdpPeer> udpPeer;  // the sender of the first probe
    uint64_t game = 0;               // the game it is in; 0 none
    int64_t vote = 0;                // quick play: the map voted for, 0 none
  };
  struct Racer {
    ConnId conn = 0;  // 0 once its link has closed
    int64_t playerId = 0;
    bool finished = false, left = false;
    double finishMs = 0;
    int64_t resultOrder = 0;
    int kills = 0, deaths = 0, suicides = 0;
    bool hasResult() const { return finished || left; }
  };
  enum class Phase { Lobby, Race };
  struct Game {
    uint64_t key = 0;
    bool quick = true;
    int64_t id = 0;   // custom games: the id guests join by
    ConnId host = 0;  // custom games
    std::vector<ConnId> members;  // in lobby order: the racer order of the next race
    std::array<int64_t, 2> maps{};
    int64_t hostVote = -1;  // custom games: -1 none yet, 0 Random, else a map
    Phase phase = Phase::Lobby;
    std::optional<int64_t> countdownEndMs;
    TimerId refreshTimer = 0, countdownTimer = 0;
    std::vector<TimerId> raceTimers;
    uint64_t raceSerial = 0;
    std::optional<int64_t> goMs;  // when "GO!" went out
    std::vector<Racer> racers;
    int64_t nextResult = 1;
    std::vector<gamewire::ChatRecord> chat;
  };

  Loop& loop_;
  Store& store_;
  bool ready_ = false;  // the races table exists: without it races are run but not stored
  std::string sharedString_;
  StrictLog strict_;
  int64_t countdownMs_, startDelayMs_, stepMs_, refreshMs_;
  std::vector<int64_t> maps_;  // the playable maps
  std::mt19937_64 random_;
  std::map<ConnId, Conn> conns_;
  std::map<uint64_t, Game> games_;
  std::map<int64_t, uint64_t> customById_;
  std::set<int64_t> hostGone_;  // ids of custom games whose host left
  uint64_t nextKey_ = 1;
  RelayFaults relayFaults_;
  std::set<TimerId> relayTimers_;  // lines held back by the relay's conditions

  void join(ConnId conn, Conn& c, const nlohmann::json& message);
  void placeQuick(ConnId conn);
  void createCustom(ConnId conn);
  void joinCustom(ConnId conn, std::optional<int64_t> id);
  void leaveGame(ConnId conn);
  void lobbyLine(ConnId conn, Conn& c, Game& g, const nlohmann::json& message);
  void raceLine(ConnId conn, Game& g, nlohmann::json message);
  void relay(ConnId to, const std::string& line, bool status);
  void offerUdp(ConnId conn);
  void onDatagram(ConnId conn, const UdpPeer& from, const std::string& bytes);

  Game* gameOf(const Conn& c);
  void sendLobby(Game& g);
  void armRefresh(Game& g);
  void updateCountdown(Game& g);
  void startRace(Game& g, int64_t mapId);
  void racerLeft(Game& g, ConnId conn);
  void finishIfDone(Game& g);
  void endRace(Game& g);
  void closeGame(Game& g, bool hostLeft);
  void cancelTimers(Game& g);
  int64_t randomMap();
  std::array<int64_t, 2> twoMaps();
  int64_t newGameId();
  std::string newChallenge();
};

}  // namespace tws
