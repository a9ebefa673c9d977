// The game server of the real tarnwick-servers program, on 127.R.27.x with short lobby and race
// times, driven by the game's own game link and datagram channel (and raw sockets where the
// server's bytes are the point). Players are rows put into the program's store file.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "avatar/accessories.h"
#include "data/config.h"
#include "engine/net/tcp_socket.h"
#include "engine/storage/sqlite_db.h"
#include "engine/testing/harness.h"
#include "net/game_messages.h"
#include "net/tcp_client.h"
#include "servers/secrets.h"
#include "servers/social.h"
#include "servers/strict_lines.h"
#include "support/local_servers.h"
#include "support/peers/loopback.h"
#include "support/temp_dir.h"

using nlohmann::json;
namespace gamemsg = game::gamemsg;

namespace {

// The result queries further down spell these ids out as literals in their SQL text, so a change
// here has to be made there too.
constexpr int64_t kAda = 5000000001, kBob = 5000000002, kCy = 5000000003;

// Steps the harness (the clients' clock) until done() holds, at most wallMs of real time.
bool pump(eng::Harness& h, const std::function<bool()>& done, int wallMs = 8000) {
  // The limit is in real time because the servers run as a separate process, which the harness's
  // clock does not drive.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(wallMs);
  // done() runs before the deadline check, so a condition that already holds returns true without
  // a step. Callers also let it do work, such as taking a line off a socket, so it must bear being
  // called many times.
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    h.frames(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// One player at the game's own link, with every message it received kept in arrival order. The
// receive callback holds this object's address, so a Client must stay where it was built while its
// link runs.
struct Client {
  Client(eng::Harness& h, const game::Config& config, game::Accessories& items, std::string name, int64_t id)
      : name(std::move(name)), id(id) {
    game::TcpClient::Services s;
    s.protocolLevel = [] { return 33; };
    // items is held by reference and has to outlive the link; the fixture declares it ahead of its
    // clients for that.
    s.itemId = [&items](int category, int index) { return items.getItemId(category, index); };
    link = std::make_unique<game::TcpClient>(h.engine(), config, std::move(s));
  }
  // Messages are added to got and nothing is cleared here, so a second start on the same client
  // still sees the answers to the first.
  void start(const std::string& host, const std::string& type, game::GameId g = {}) {
    ASSERT_TRUE(link->setGameServerAddress(host));
    link->startTCPClient({name, id, {1, 2, 1, 3}, "2.3", type, g}, [this](const json& m) { got.push_back(m); });
  }
  std::optional<json> find(const std::function<bool(const json&)>& match) const {
    // The search runs from the newest message back, so a repeated kind of message gives its latest
    // state.
    for (auto it = got.rbegin(); it != got.rend(); ++it)
      if (match(*it)) return *it;
    return std::nullopt;
  }
  std::optional<json> withCode(const std::string& code) const {
    // A message without "m" yields null here, which equals no code, so it is passed over instead
    // of throwing.
    return find([&](const json& m) { return m.value("m", json()) == code; });
  }
  std::vector<json> all(const std::string& code) const {
    std::vector<json> out;
    for (const json& m : got)
      if (m.value("m", json()) == code) out.push_back(m);
    return out;
  }
  std::optional<json> lobbyWith(size_t players) const {
    // This matches any lobby received so far, not just the current one: after a second player
    // joins, lobbyWith(1) still finds the earlier list.
    return find([&](const json& m) { return m.contains("players") && m["players"].size() == players; });
  }
  std::vector<std::string> countdowns() const {
    std::vector<std::string> out;
    for (const json& m : got)
      if (m.contains("countdownMessage")) out.push_back(m["countdownMessage"]);
    return out;
  }

  std::string name;
  int64_t id;
  std::unique_ptr<game::TcpClient> link;
  std::vector<json> got;
};

struct GameServerProgram : ::testing::Test {
  // Members are destroyed in reverse order, so the directory goes last, after the servers that
  // keep their data in it and the clients that use the harness.
  twtest::TempDir dir{"game-server"};
  game::Config config = game::makeConfig(false);
  game::Accessories items;
  eng::Harness h;
  std::unique_ptr<twtest::LocalServers> servers;
  Client ada{h, config, items, "ada", kAda}, bob{h, config, items, "bob", kBob}, cy{h, config, items, "cy", kCy};

  void start(int x) {
    servers = std::make_unique<twtest::LocalServers>(
        twtest::loopbackAddress(27, x), dir.path() / "data",
        std::vector<std::string>{"--lobby-countdown-ms", "1500", "--race-start-delay-ms", "100", "--race-step-ms",
                                 "50", "--lobby-refresh-ms", "300", "--strict"});
    // The inserts below need a players table that this code does not create, so the servers must
    // be up before the file is opened.
    ASSERT_TRUE(servers->ready()) << servers->output();
    eng::SqliteDb db;
    ASSERT_TRUE(db.open(dir.path() / "data" / "servers.sqlite3").ok);
    // Only the SHA-256 of the token is stored, while signIn sends the token itself: for ada, the
    // row holds the hash of "token-ada".
    for (const Client* c : {&ada, &bob, &cy})
      ASSERT_TRUE(db.exec("INSERT INTO players(id, name, name_key, token_hash, created_ms) VALUES(?1, ?2, ?2, ?3, 0)",
                          {c->id, c->name, eng::Blob{tws::sha256("token-" + c->name)}})
                      .ok);
    // The game server takes a player's join only while its social link is signed in.
    for (const Client* c : {&ada, &bob, &cy}) signIn(*c);
  }
  // Held until the fixture is destroyed, since dropping a socket would end that player's sign-in
  // in the middle of a test.
  std::vector<std::unique_ptr<eng::TcpSocket>> socialLinks;
  void signIn(const Client& c) {
    auto link = std::make_unique<eng::TcpSocket>();
    ASSERT_TRUE(link->connect(host(), 6787, 3000));
    link->send(json{{"m", "l"}, {"u", c.name}, {"p", c.id}, {"t", "token-" + c.name}, {"v", "2.3"}}.dump() + "\n");
    std::optional<std::string> reply;
    // receiveLine hands each line over once, so the condition saves it in reply for the check that
    // follows.
    ASSERT_TRUE(pump(h, [&] { return (reply = link->receiveLine()).has_value(); }));
    ASSERT_EQ(json::parse(*reply).value("a", 0), 1) << *reply;
    socialLinks.push_back(std::move(link));
  }
  std::string host() const { return servers->address(); }

  // Whatever the game server went through, the program ends cleanly on SIGTERM.
  void TearDown() override {
    // The clients are stopped before the servers. cy is started in just one test, so this call
    // must be harmless on a link that never ran.
    for (Client* c : {&ada, &bob, &cy}) c->link->stopTCPClient();
    if (servers && servers->pid() > 0) {
      EXPECT_EQ(servers->stop(), 0) << servers->output();
      // The game's own lines are all in their form.
      EXPECT_EQ(twtest::strictLines(servers->output()), std::vector<std::string>{});
    }
  }

  // Reads rows of the program's store file.
  std::vector<std::vector<int64_t>> rows(const std::string& sql) {
    eng::SqliteDb db;
    std::vector<std::vector<int64_t>> out;
    EXPECT_TRUE(db.open(dir.path() / "data" / "servers.sqlite3").ok);
    db.query(sql, {}, [&](const eng::Row& r) {
      std::vector<int64_t> v;
      // A value that does not read as an integer shows up as -1, so this helper suits numeric
      // columns only.
      for (const eng::Value& x : r) v.push_back(eng::asInteger(x).value_or(-1));
      out.push_back(v);
    });
    return out;
  }

  // ada and bob in quick play until "GO!", bob having voted for the second map; the map started.
  int64_t raceQuickPlay() {
    ada.start(host(), "a");
    bob.start(host(), "a");
    // EXPECT is used throughout because ASSERT needs a function returning void, and this one
    // returns the map id.
    EXPECT_TRUE(pump(h, [&] { return ada.lobbyWith(2) && bob.lobbyWith(2); }));
    // The fallbacks keep a failed wait from reading an empty optional: with no lobby, maps becomes
    // [0, 0] and second is 0.
    const json maps = ada.lobbyWith(2).value_or(json::object()).value("maps", json::array({0, 0}));
    const int64_t second = maps[1];
    bob.link->sendPacketLobby({{"m", "e"}, {"v", second}});
    // bob is players[1] because this list counts from zero; the race messages count from one, so
    // there he is racer 2.
    EXPECT_TRUE(pump(h, [&] {
      return ada.find([&](const json& m) { return m.contains("players") && m["players"].size() == 2 && m["players"][1]["v"] == second; })
          .has_value();
    })) << "the vote is counted in the lobby";
    EXPECT_TRUE(pump(h, [&] { return ada.countdowns().size() == 4 && bob.countdowns().size() == 4; }));
    return second;
  }
};

TEST_F(GameServerProgram, JoinsWithAWrongAnswerOrAnUnknownPlayerAreClosed) {
  start(1);
  struct Case {
    const char* what;
    std::string name;
    int64_t id;
    bool rightAnswer;
  };
  // The right join comes last and uses the same player as the first case, so it also shows that
  // refused joins do not shut that player out.
  const Case cases[] = {
      {"wrong answer", "ada", kAda, false},
      {"unknown player", "zed", 5000000077, true},
      {"name and id of two players", "bob", kAda, true},
      {"the right join", "ada", kAda, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    eng::TcpSocket socket;
    ASSERT_TRUE(socket.connect(host(), 6789, 3000));
    std::optional<std::string> first;
    ASSERT_TRUE(pump(h, [&] { return (first = socket.receiveLine()).has_value(); }));
    // The answers below are built with the digest form, so the challenge has to announce that
    // method.
    const std::optional<gamemsg::JoinChallenge> challenge = gamemsg::readJoinChallenge(json::parse(*first));
    ASSERT_TRUE(challenge && challenge->digestMethod);
    const std::string answer = c.rightAnswer
                                   ? gamemsg::challengeAnswer(challenge->c, true, config.gameLinkSharedString)
                                   : gamemsg::challengeAnswer(challenge->c + "x", true, config.gameLinkSharedString);
    socket.send(gamemsg::joinRecord({c.name, c.id, {1, 1, 1, 1}, "2.3", "a", {}}, {100, 200, 300, 400}, answer) + "\n");
    const bool joins = std::string(c.what) == "the right join";
    std::vector<json> lines;
    auto lobby = [&] { return std::any_of(lines.begin(), lines.end(), [](const json& m) { return m.contains("players"); }); };
    // Lines are drained before the status is looked at, so anything sent just before a close is
    // still counted. A refused join ends the wait by losing the connection, the right one by
    // receiving a lobby.
    ASSERT_TRUE(pump(h, [&] {
      while (auto l = socket.receiveLine()) lines.push_back(json::parse(*l, nullptr, false));
      return socket.status() != eng::TcpStatus::Connected || (joins && lobby());
    }));
    if (joins) {
      EXPECT_EQ(socket.status(), eng::TcpStatus::Connected);
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines[0]["m"], "q");
    } else {
      EXPECT_EQ(socket.status(), eng::TcpStatus::PeerClosed);
      // A refused join gets nothing after the challenge, not even a reason.
      EXPECT_TRUE(lines.empty());
    }
  }
}

TEST_F(GameServerProgram, TwoClientsVoteCountDownRaceAndHaveTheirResultsStored) {
  start(2);
  const int64_t map = raceQuickPlay();
  EXPECT_TRUE(ada.find([](const json& m) { return m.contains("t") && m["t"] != 99; })) << "a countdown was shown";
  ASSERT_TRUE(ada.find([](const json& m) { return m.contains("mI"); }));
  EXPECT_EQ((*ada.find([](const json& m) { return m.contains("mI"); }))["mI"], map);
  EXPECT_EQ((*bob.find([](const json& m) { return m.contains("mI"); }))["mI"], map);
  EXPECT_EQ(ada.countdowns(), (std::vector<std::string>{"3", "2", "1", "GO!"}));

  // The channel was echoed, so this status goes as a datagram; bob gets it with ada's index.
  ASSERT_TRUE(ada.link->udpClient().isValid());
  ada.link->sendPacket(game::RacerStatus{512.25, 140, 7, 0, std::nullopt}, std::nullopt, 1);
  ASSERT_TRUE(pump(h, [&] { return bob.withCode("g").has_value(); }));
  EXPECT_EQ((*bob.withCode("g"))["i"], 1);
  // 512.25 has an exact binary form, so comparing for equality is sound.
  EXPECT_EQ((*bob.withCode("g"))["s"]["x"], 512.25);
  // A status goes to the other racer only, unlike a finish, which is also returned to its sender.
  EXPECT_FALSE(ada.withCode("g"));

  // Race times no later than the time since "GO!" (a second of slack): a fast race.
  ada.link->sendPacketFinish({900, 140, 0, 0, 200.0}, 1);
  bob.link->sendPacketFinish({900, 140, 0, 0, 260.0}, 2);
  ASSERT_TRUE(pump(h, [&] { return ada.all("j").size() == 2 && bob.all("j").size() == 2; }))
      << "each finish comes back to its sender too";
  ASSERT_TRUE(pump(h, [&] { return ada.withCode("l") && bob.withCode("l"); }));
  // The whole message is compared, so an extra field fails too. The totals fit a start of 1000
  // coins and rating 0: 1050 - 50 and 10 - 10 for ada, 1030 - 30 and -10 + 10 for bob.
  EXPECT_EQ(*ada.withCode("l"), json({{"m", "l"}, {"r", 10}, {"dr", 10}, {"c", 1050}, {"dc", 50}, {"b", 0}}));
  EXPECT_EQ(*bob.withCode("l"), json({{"m", "l"}, {"r", -10}, {"dr", -10}, {"c", 1030}, {"dc", 30}, {"b", 0}}));

  // Ada's win also completes the daily win challenge, which the social server pays on top.
  const int64_t challengePaid = tws::Social::dailyChallenges()[1].coins;
  // The rows are read once without waiting, so the results must already be stored when the "l"
  // messages arrive.
  EXPECT_EQ(rows("SELECT id, coins, rating, wins, games FROM players WHERE id IN (5000000001, 5000000002) ORDER BY id"),
            (std::vector<std::vector<int64_t>>{{kAda, 1050 + challengePaid, 10, 1, 1}, {kBob, 1030, -10, 0, 1}}));
  EXPECT_EQ(rows("SELECT player_id, quick, place, racers FROM races ORDER BY place"),
            (std::vector<std::vector<int64_t>>{{kAda, 1, 1, 2}, {kBob, 1, 2, 2}}));
}

TEST_F(GameServerProgram, ARacerWhoLeavesIsReportedAndPlacedLast) {
  start(3);
  raceQuickPlay();
  bob.link->stopTCPClient();
  ASSERT_TRUE(pump(h, [&] { return ada.withCode("k").has_value(); }));
  EXPECT_EQ((*ada.withCode("k"))["i"], 2);
  // One racer leaving does not end the race for the other, who still has to send a finish.
  EXPECT_FALSE(ada.withCode("l")) << "ada has no result yet";
  ada.link->sendPacketFinish({900, 140, 0, 0, 310.0}, 1);
  ASSERT_TRUE(pump(h, [&] { return ada.withCode("l").has_value(); }));
  EXPECT_EQ((*ada.withCode("l"))["dc"], 50);
  // bob gets a stored place although he never sent a finish.
  EXPECT_EQ(rows("SELECT player_id, place FROM races ORDER BY place"),
            (std::vector<std::vector<int64_t>>{{kAda, 1}, {kBob, 2}}));
}

TEST_F(GameServerProgram, ACustomGameRefusesUnknownIdsAndGuestsOfAHostWhoLeft) {
  start(4);
  ada.start(host(), "b");
  ASSERT_TRUE(pump(h, [&] { return ada.withCode("b") && ada.lobbyWith(1); }));
  const int64_t id = (*ada.withCode("b"))["g"];
  EXPECT_EQ((*ada.lobbyWith(1))["players"][0]["v"], -1);

  // ada's game is the only one on this fresh server, so id + 1 names no game and is answered with
  // 1.
  bob.start(host(), "c", id + 1);
  ASSERT_TRUE(pump(h, [&] { return bob.withCode("c").has_value(); }));
  EXPECT_EQ((*bob.withCode("c"))["a"], 1);

  cy.start(host(), "c", id);
  ASSERT_TRUE(pump(h, [&] { return cy.lobbyWith(2) && ada.lobbyWith(2); }));
  cy.link->sendPacketChat("hello");
  ASSERT_TRUE(pump(h, [&] { return ada.withCode("o").has_value(); }));
  EXPECT_EQ(*ada.withCode("o"), json({{"m", "o"}, {"n", "cy"}, {"t", "hello"}}));

  // The host leaving ends the game for its guest, who is told with 2 instead of 1.
  ada.link->stopTCPClient();
  ASSERT_TRUE(pump(h, [&] { return cy.withCode("c").has_value(); }));
  EXPECT_EQ((*cy.withCode("c"))["a"], 2);
  // Without this, the wait below would be met at once by bob's earlier "c" message, and the check
  // would read its 1.
  bob.got.clear();
  bob.start(host(), "c", id);
  ASSERT_TRUE(pump(h, [&] { return bob.withCode("c").has_value(); }));
  // The id of the ended game is still told apart from one that never existed: 2 here, 1 for id + 1
  // above.
  EXPECT_EQ((*bob.withCode("c"))["a"], 2);
}

}  // namespace
