// The game server's rules driven directly on a loop whose clock the test moves: joins, the
// quick-play lobby and its countdown, custom games, the race relay and the stored results. The
// clients' lines are built with the game's own builders.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "servers/game_server.h"
#include "net/game_messages.h"
#include "servers/fake_loop.h"
#include "support/temp_dir.h"

using nlohmann::json;
using tws::ConnId;
namespace gamemsg = game::gamemsg;

namespace {

// SetUp stores a player row for each of these ids. 5000000099, used in the join test, lies outside
// the set and so stands for an unknown player.
constexpr int64_t kAda = 5000000001, kBob = 5000000002, kCy = 5000000003, kDee = 5000000004, kEve = 5000000005;
// Short timings that the tests add up by hand. Counted from the second quick-play join, the map
// starts at 3000 ms, "3" goes out at 3200, "2" at 3300, "1" at 3400 and "GO!" at 3500, which is
// kCountdownMs + kStartDelayMs + 3 * kStepMs.
constexpr int64_t kCountdownMs = 3000, kStartDelayMs = 200, kStepMs = 100, kRefreshMs = 500;

// The last field is the finish time; it is empty here because a plain status carries none.
// finishAt() fills it in.
const game::RacerStatus kStatus{400.5, 120, 6, -1.5, std::nullopt};

game::RacerStatus finishAt(double ms) {
  game::RacerStatus s = kStatus;
  s.s = ms;
  return s;
}

// Stands in for the network on both sides. Tests push client lines into the server with line(),
// move time with loop.advance(), and read back what the server sent from loop.sent through got()
// and its filters. Nothing happens between advances except what a call triggers directly. The
// server is declared after the store, loop and settings it is built from, so it is destroyed
// before them.
struct GameServerRules : ::testing::Test {
  twtest::TempDir dir{"game-rules"};
  tws::Store store;
  twtest::FakeLoop loop;
  tws::ServerSettings settings;
  std::unique_ptr<tws::GameServer> server;
  std::vector<std::vector<int64_t>> storedRaces;
  std::map<ConnId, std::string> names;

  void SetUp() override {
    ASSERT_TRUE(store.open(dir.path() / "servers.sqlite3").ok);
    // One text fills both name and name_key, which works because these names are already lower
    // case. Coins and rating are left to the column defaults; the results test relies on a start
    // of 1000 coins and rating 0.
    for (auto [id, name] : {std::pair{kAda, "ada"}, {kBob, "bob"}, {kCy, "cy"}, {kDee, "dee"}, {kEve, "eve"}})
      ASSERT_TRUE(store.db()
                      .exec("INSERT INTO players(id, name, name_key, created_ms) VALUES(?1, ?2, ?2, 0)",
                            {id, std::string(name)})
                      .ok);
    // The settings are filled in before the server is built from them, so the short timings are
    // there from its first timer on.
    settings.config = game::makeConfig(false);
    settings.timing.lobbyCountdownMs = kCountdownMs;
    settings.timing.raceStartDelayMs = kStartDelayMs;
    settings.timing.raceStepMs = kStepMs;
    settings.timing.lobbyRefreshMs = kRefreshMs;
    server = std::make_unique<tws::GameServer>(loop, store, settings);
    server->onRaceStored = [this](const std::vector<int64_t>& ids) { storedRaces.push_back(ids); };
    // Every player's social link is signed in from 127.0.0.1 unless a test says otherwise.
    server->socialAddress = [this](int64_t id) -> std::optional<uint32_t> {
      auto it = socialLinks.find(id);
      return it == socialLinks.end() ? std::optional<uint32_t>(twtest::FakeLoop::kLocalhostBe) : it->second;
    };
  }
  std::map<int64_t, std::optional<uint32_t>> socialLinks;

  // The connection must be in loop.open before onOpen runs: FakeLoop::send discards lines for
  // connections that are not open, so the challenge would be lost.
  void connect(ConnId c) {
    loop.open.insert(c);
    server->onOpen(c);
  }
  // The challenge is the first line a connection gets, so this works only until a test clears
  // loop.sent; after that, at(0) throws or finds some other line.
  std::string challengeOf(ConnId c) {
    json m = json::parse(loop.sent[c].at(0));
    EXPECT_EQ(m["m"], "t");
    EXPECT_EQ(m["v"], 1);
    return m["c"].get<std::string>();
  }
  std::string answer(ConnId c) {
    return gamemsg::challengeAnswer(challengeOf(c), true, settings.config.gameLinkSharedString);
  }
  // Connects and sends the join record as the game link builds it.
  void join(ConnId c, const std::string& name, int64_t id, const std::string& type, game::GameId g = {}) {
    connect(c);
    names[c] = name;
    game::JoinRequest r{name, id, {1, 1, 1, 1}, "2.3", type, g};
    line(c, gamemsg::joinRecord(r, {101, 201, 301, 401}, answer(c)));
  }
  void line(ConnId c, const std::string& bytes) { server->onLine(c, bytes); }
  // Plays the client hanging up, and also completes a close the server asked for, because
  // FakeLoop::close never calls onClose. The connection leaves loop.open first, so anything the
  // server sends it during onClose goes nowhere, as on a dead link. Lines it received earlier stay
  // readable.
  void drop(ConnId c) {
    loop.open.erase(c);
    server->onClose(c);
  }

  // Parses everything sent to the connection since the last loop.sent.clear(). The strict parse
  // throws on a line that is not JSON, so every test using it also checks that the server writes
  // valid JSON, even where the client's own line was not.
  std::vector<json> got(ConnId c) {
    std::vector<json> out;
    for (const std::string& l : loop.sent[c]) out.push_back(json::parse(l));
    return out;
  }
  // Lobby updates are told apart by their "players" member, as countdown texts are by
  // "countdownMessage" and race starts by "mI".
  std::vector<json> updates(ConnId c) {
    std::vector<json> out;
    for (json& m : got(c))
      if (m.contains("players")) out.push_back(m);
    return out;
  }
  // Lines without an "m" compare as null and so match no code.
  std::vector<json> withCode(ConnId c, const std::string& code) {
    std::vector<json> out;
    for (json& m : got(c))
      if (m.value("m", json()) == code) out.push_back(m);
    return out;
  }
  std::vector<std::string> countdowns(ConnId c) {
    std::vector<std::string> out;
    for (json& m : got(c))
      if (m.contains("countdownMessage")) out.push_back(m["countdownMessage"]);
    return out;
  }
  std::vector<int64_t> starts(ConnId c) {
    std::vector<int64_t> out;
    for (json& m : got(c))
      if (m.contains("mI")) out.push_back(m["mI"]);
    return out;
  }
  static std::vector<std::string> namesIn(const json& update) {
    std::vector<std::string> out;
    for (const json& p : update["players"]) out.push_back(p["n"]);
    return out;
  }
  // Takes the latest offer. 0 means none was made; it cannot be a real port here because FakeLoop
  // numbers them from 40001. After loop.sent.clear() it returns 0 too, so tests look ports up
  // before clearing.
  int udpPortOf(ConnId c) {
    auto offers = withCode(c, "q");
    return offers.empty() ? 0 : offers.back()["p"].get<int>();
  }

  // ada (conn 1) and bob (conn 2) in a quick-play race that has passed "GO!".
  void quickRace() {
    // Racer indexes follow the order of joining: ada is 1 and bob is 2. A failed ASSERT in here
    // ends only this helper, and the calling test runs on.
    join(1, "ada", kAda, "a");
    join(2, "bob", kBob, "a");
    loop.advance(kCountdownMs + kStartDelayMs + 3 * kStepMs);
    ASSERT_EQ(countdowns(2).size(), 4u);
  }

  // The fields are in the order of the columns in row()'s query; the two must change together. The
  // defaulted comparison lets a test check a whole row at once.
  struct PlayerRow {
    int64_t coins, rating, wins, games, kills, deaths, suicides;
    bool operator==(const PlayerRow&) const = default;
  };
  // A player without a row gives all zeros, because the callback then never runs.
  PlayerRow row(int64_t id) {
    PlayerRow r{};
    store.db().query("SELECT coins, rating, wins, games, kills, deaths, suicides FROM players WHERE id = ?1", {id},
                     [&](const eng::Row& v) {
                       r = {*eng::asInteger(v[0]), *eng::asInteger(v[1]), *eng::asInteger(v[2]),
                            *eng::asInteger(v[3]), *eng::asInteger(v[4]), *eng::asInteger(v[5]),
                            *eng::asInteger(v[6])};
                     });
    return r;
  }
};

// ---- Joins --------------------------------------------------------------------------------------

TEST_F(GameServerRules, AJoinIsClosedUnlessItAnswersTheChallengeAndNamesAStoredPlayer) {
  // rightAnswer counts only when withAnswer is true; the "no answer" case sends a join without the
  // field.
  struct Case {
    const char* what;
    std::string name;
    int64_t id;
    std::string type;
    bool rightAnswer;
    bool withAnswer;
  };
  const Case cases[] = {
      {"wrong answer", "ada", kAda, "a", false, true},
      {"no answer", "ada", kAda, "a", true, false},
      {"unknown player id", "ada", 5000000099, "a", true, true},
      {"another player's name", "bob", kAda, "a", true, true},
      {"unknown request type", "ada", kAda, "z", true, true},
  };
  ConnId conn = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh connection for each case, 11 to 15, so that neither an earlier close nor an earlier
    // line can satisfy the checks.
    connect(++conn);
    game::JoinRequest r{c.name, c.id, {1, 1, 1, 1}, "2.3", c.type, {}};
    std::optional<std::string> a;
    if (c.withAnswer) a = c.rightAnswer ? answer(conn) : std::string(128, '0');
    line(conn, gamemsg::joinRecord(r, {101, 201, 301, 401}, a));
    EXPECT_TRUE(loop.closed.count(conn));
    EXPECT_EQ(loop.sent[conn].size(), 1u) << "only the challenge went out";
    // Nothing more is read from it.
    line(conn, gamemsg::joinRecord({"ada", kAda, {1, 1, 1, 1}, "2.3", "a", {}}, {101, 201, 301, 401}, answer(conn)));
    EXPECT_EQ(loop.sent[conn].size(), 1u);
    drop(conn);
  }
  // FakeLoop keeps closed sockets in udps and only marks them, so an empty map proves that no
  // refused join ever had a socket opened.
  EXPECT_TRUE(loop.udps.empty());

  // Each connection has its own challenge; the right answer joins and is offered a socket of its own.
  connect(1);
  connect(2);
  EXPECT_NE(challengeOf(1), challengeOf(2));
  line(1, gamemsg::joinRecord({"ada", kAda, {1, 1, 1, 1}, "2.3", "a", {}}, {101, 201, 301, 401}, answer(1)));
  line(2, gamemsg::joinRecord({"bob", kBob, {1, 1, 1, 1}, "2.3", "a", {}}, {101, 201, 301, 401}, answer(2)));
  EXPECT_FALSE(loop.closed.count(1));
  EXPECT_NE(udpPortOf(1), 0);
  EXPECT_NE(udpPortOf(1), udpPortOf(2));
  EXPECT_NE(loop.udpAt(udpPortOf(1)), 0u);
  EXPECT_EQ(namesIn(updates(2).back()), (std::vector<std::string>{"ada", "bob"}));
}

TEST_F(GameServerRules, AJoinIsTakenOnlyWhileThePlayersSocialLinkIsSignedInFromItsAddress) {
  // An impostor knows the victim's name and id and answers the challenge (its string is in every
  // client): that is not enough.
  const uint32_t elsewhere = 0x0200007f;  // 127.0.0.2
  struct Case {
    const char* what;
    std::optional<uint32_t> social;  // where ada's social link is signed in from
    uint32_t joinFrom;
    bool joins;
  };
  const Case cases[] = {
      {"social link not signed in", std::nullopt, twtest::FakeLoop::kLocalhostBe, false},
      {"signed in from another address", elsewhere, twtest::FakeLoop::kLocalhostBe, false},
      {"join from another address", twtest::FakeLoop::kLocalhostBe, elsewhere, false},
      {"signed in from the join's address", elsewhere, elsewhere, true},
  };
  ConnId conn = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    socialLinks[kAda] = c.social;
    ++conn;
    loop.peers[conn] = c.joinFrom;
    join(conn, "ada", kAda, "a");
    EXPECT_EQ(loop.closed.count(conn) == 0, c.joins);
    EXPECT_EQ(udpPortOf(conn) != 0, c.joins);
  }
  // Without a way to ask the social server nobody joins.
  server->socialAddress = nullptr;
  join(40, "bob", kBob, "a");
  EXPECT_TRUE(loop.closed.count(40));
}

TEST_F(GameServerRules, AFinishTimeCountsOnlyWhenFiniteAboveZeroAndWithinTheTimeSinceGo) {
  join(1, "ada", kAda, "a");
  join(2, "bob", kBob, "a");
  // Stops one step short of "GO!", at 3400 of 3500 ms. Had the finish of 50 ms counted, it would
  // have been relayed, and bob's later 21000 would have come as a second finish.
  loop.advance(kCountdownMs + kStartDelayMs + 2 * kStepMs);
  line(2, gamemsg::finishMessage(2, finishAt(50)));  // before "GO!"
  loop.advance(kStepMs);
  ASSERT_EQ(countdowns(2).size(), 4u);
  loop.advance(20000);  // 20 s since "GO!"
  // With 20000 ms gone since "GO!", the highest time accepted is 21000, which leaves one second of
  // slack; 21001 is refused. Zero and negative zero fail for not being above zero, and 1e308 is
  // finite but far past the limit.
  for (const char* bad : {
           R"({"m":"j","i":2,"s":{"x":1,"y":1,"vX":0,"vY":0,"s":-1e308}})",
           R"({"m":"j","i":2,"s":{"x":1,"y":1,"vX":0,"vY":0,"s":0}})",
           R"({"m":"j","i":2,"s":{"x":1,"y":1,"vX":0,"vY":0,"s":-0.0}})",
           R"({"m":"j","i":2,"s":{"x":1,"y":1,"vX":0,"vY":0,"s":1e308}})",
           R"({"m":"j","i":2,"s":{"x":1,"y":1,"vX":0,"vY":0,"s":21001}})",  // a second and a ms later
       })
    line(2, bad);
  EXPECT_TRUE(withCode(1, "j").empty()) << "no refused finish is relayed";
  line(2, R"({"m":"j","i":2,"s":{"x":1,"y":1,"vX":0,"vY":0,"s":21000}})");  // just inside
  ASSERT_EQ(withCode(1, "j").size(), 1u);
  EXPECT_EQ(withCode(1, "j")[0]["s"]["s"], 21000);
  // Ada's line arrives after bob's but carries the smaller time, so places must come from the
  // finish times and not from the order of arrival.
  line(1, R"({"m":"j","i":1,"s":{"x":1,"y":1,"vX":0,"vY":0,"s":0.5}})");
  ASSERT_EQ(withCode(1, "l").size(), 1u);
  // The earlier finish time is first and paid as first; the refused ones counted for nothing.
  EXPECT_EQ(withCode(1, "l")[0]["dc"], 50);
  EXPECT_EQ(withCode(2, "l")[0]["dc"], 30);
}

TEST_F(GameServerRules, HitsAndKillsOnlyBetweenRacersOfTheRace) {
  join(1, "ada", kAda, "a");
  join(2, "bob", kBob, "a");
  join(3, "cy", kCy, "b");  // in a game of his own
  loop.advance(kCountdownMs + kStartDelayMs + 3 * kStepMs);
  // The race has racers 1 and 2 only, so each of these indexes names nobody in it, and the report
  // must be dropped rather than relayed.
  for (int64_t k : {0, 3, 4, -1}) line(2, gamemsg::hitMessage(2, kStatus, game::HitReport{static_cast<int>(k), 4, 1}));
  EXPECT_TRUE(withCode(1, "i").empty());
  line(3, gamemsg::hitMessage(1, kStatus, game::HitReport{2, 4, 1}));  // not a racer of this race
  EXPECT_TRUE(withCode(1, "i").empty());
  // Lets enough time pass for finishes of 20000 and 22000 ms to be within the limit; otherwise
  // they would be refused and the race would never end.
  loop.advance(30000);
  line(1, gamemsg::finishMessage(1, finishAt(20000)));
  line(2, gamemsg::finishMessage(2, finishAt(22000)));
  ASSERT_EQ(withCode(1, "l").size(), 1u);
  EXPECT_EQ(row(kAda).kills + row(kBob).kills + row(kAda).deaths + row(kBob).deaths + row(kCy).kills, 0);
}

TEST_F(GameServerRules, ASecondLinkOfAPlayerReplacesTheFirst) {
  join(1, "ada", kAda, "a");
  join(2, "bob", kBob, "a");
  // The old link is closed at the server's request, but its onClose comes only with drop(1), after
  // the new link is in place. That late close must not take the new ada out of the lobby. She is
  // listed after bob because she joined again behind him.
  join(3, "ada", kAda, "a");
  EXPECT_TRUE(loop.closed.count(1));
  drop(1);
  EXPECT_EQ(namesIn(updates(2).back()), (std::vector<std::string>{"bob", "ada"}));
}

// ---- Quick play ---------------------------------------------------------------------------------

TEST_F(GameServerRules, QuickPlayCountsVotesCountsDownAndStartsOnTheMostVotedMap) {
  join(1, "ada", kAda, "a");
  json first = updates(1).back();
  // 99 is what "t" holds while no countdown runs; with two players it becomes the whole seconds
  // left, here 3.
  EXPECT_EQ(first["t"], 99);
  const int64_t map1 = first["maps"][0], map2 = first["maps"][1];
  EXPECT_NE(map1, map2);
  for (int64_t m : {map1, map2}) {
    EXPECT_GE(m, 1);
    EXPECT_LE(m, 37);
  }
  EXPECT_EQ(first["players"][0], json({{"n", "ada"}, {"v", 0}, {"a", {101, 201, 301, 401}}}));

  // Alone, the lobby is still sent at every refresh.
  const size_t before = updates(1).size();
  loop.advance(kRefreshMs);
  EXPECT_EQ(updates(1).size(), before + 1);

  join(2, "bob", kBob, "a");
  EXPECT_EQ(updates(1).back()["t"], kCountdownMs / 1000);
  EXPECT_EQ(namesIn(updates(2).back()), (std::vector<std::string>{"ada", "bob"}));

  // A vote sends a new update to the lobby at once, with no move of the clock. The refused vote
  // below is therefore checked by the count of updates staying the same.
  line(2, *gamemsg::lobbyLine("e", map2));  // the client's own bytes: {"m":e,"v":N}
  EXPECT_EQ(updates(1).back()["players"][1]["v"], map2);
  const size_t afterVote = updates(1).size();
  line(1, *gamemsg::lobbyLine("e", 999));  // not an offered map
  EXPECT_EQ(updates(1).size(), afterVote);
  EXPECT_EQ(updates(1).back()["players"][0]["v"], 0);

  loop.advance(1000);
  EXPECT_EQ(updates(1).back()["t"], kCountdownMs / 1000 - 1);
  // Brings the clock to 2999 ms of the 3000. FakeLoop::advance also runs timers due exactly at its
  // end, so the single millisecond after this is the one that starts the race. The "3" is checked
  // the same way, at 199 and then 200 ms.
  loop.advance(kCountdownMs - 1000 - 1);
  EXPECT_TRUE(starts(1).empty());
  loop.advance(1);
  EXPECT_EQ(starts(1), (std::vector<int64_t>{map2}));
  EXPECT_EQ(starts(2), (std::vector<int64_t>{map2}));

  // The countdown texts, from the start delay on, a step apart; no lobby update any more.
  const size_t updatesAtStart = updates(1).size();
  loop.advance(kStartDelayMs - 1);
  EXPECT_TRUE(countdowns(1).empty());
  loop.advance(1);
  EXPECT_EQ(countdowns(1), (std::vector<std::string>{"3"}));
  loop.advance(kStepMs);
  loop.advance(kStepMs);
  EXPECT_EQ(countdowns(1), (std::vector<std::string>{"3", "2", "1"}));
  loop.advance(kStepMs);
  EXPECT_EQ(countdowns(2), (std::vector<std::string>{"3", "2", "1", "GO!"}));
  // Five refresh periods pass without a lobby update, so the refresh timer has no effect once the
  // race has started.
  loop.advance(5 * kRefreshMs);
  EXPECT_EQ(updates(1).size(), updatesAtStart);
}

TEST_F(GameServerRules, TheCountdownStopsWhenFewerThanTwoAreLeftAndALobbyHoldsFour) {
  join(1, "ada", kAda, "a");
  join(2, "bob", kBob, "a");
  loop.advance(1000);
  drop(2);
  EXPECT_EQ(updates(1).back()["t"], 99);
  EXPECT_EQ(namesIn(updates(1).back()), (std::vector<std::string>{"ada"}));
  // Twice the countdown covers both the 2000 ms the old one had left and a full new one started by
  // the drop.
  loop.advance(2 * kCountdownMs);
  EXPECT_TRUE(starts(1).empty());

  join(3, "bob", kBob, "a");
  join(4, "cy", kCy, "a");
  join(5, "dee", kDee, "a");
  // Ada, bob, cy and dee fill the first lobby, so eve, the fifth, opens one of her own, again
  // without a countdown.
  join(6, "eve", kEve, "a");
  EXPECT_EQ(namesIn(updates(1).back()), (std::vector<std::string>{"ada", "bob", "cy", "dee"}));
  EXPECT_EQ(namesIn(updates(6).back()), (std::vector<std::string>{"eve"}));
  EXPECT_EQ(updates(6).back()["t"], 99);
}

// ---- Race ---------------------------------------------------------------------------------------

TEST_F(GameServerRules, RaceLinesAreRelayedWithTheSendersRacerIndex) {
  quickRace();
  // Drops the challenge, lobby and countdown lines so that the counts below are of race lines
  // only.
  loop.sent.clear();
  line(1, gamemsg::statusMessage(4, kStatus, 7));  // claims another racer's index
  ASSERT_EQ(withCode(2, "g").size(), 1u);
  json relayed = withCode(2, "g")[0];
  EXPECT_EQ(relayed["i"], 1);
  EXPECT_EQ(relayed["t"], 7);
  EXPECT_EQ(relayed["s"]["x"], 400.5);
  EXPECT_TRUE(withCode(1, "g").empty()) << "a status is not sent back";

  line(2, gamemsg::pickUpMessage(124, 200, 2, 3));
  EXPECT_EQ(withCode(1, "u").at(0)["i"], 2);
  line(2, gamemsg::hitMessage(2, kStatus, game::HitReport{1, 3, 2}));
  EXPECT_EQ(withCode(1, "i").at(0)["h"]["k"], 1);
  // In turn: a status without its record, a finish without a time, a code that is not relayed,
  // text that is not JSON, and "k", which the server itself sends when a racer leaves.
  for (const char* bad : {R"({"m":"g","i":1})", R"({"m":"j","i":1,"s":{"x":1,"y":1,"vX":0,"vY":0}})",
                          R"({"m":"v","i":2,"r":1})", "not json", R"({"m":"k","i":2})"})
    line(1, bad);
  // The single line is ada's status from above, so bob's own pick-up and hit were not sent back to
  // him either.
  EXPECT_EQ(got(2).size(), 1u) << "none of the bad lines reached bob";

  // A finish goes to every racer, its sender too.
  loop.advance(21000);
  line(2, gamemsg::finishMessage(3, finishAt(21000)));
  EXPECT_EQ(withCode(1, "j").at(0)["i"], 2);
  EXPECT_EQ(withCode(2, "j").at(0)["s"]["s"], 21000);
}

TEST_F(GameServerRules, DatagramsEchoProbesAndRelayStatusOverTheLines) {
  quickRace();
  // Both sockets are looked up before loop.sent is cleared, because the port offers are among the
  // lines being dropped.
  const tws::UdpId ada = loop.udpAt(udpPortOf(1));
  const tws::UdpId bob = loop.udpAt(udpPortOf(2));
  loop.sent.clear();
  ASSERT_NE(ada, 0u);
  const tws::UdpPeer adaPeer{twtest::FakeLoop::kLocalhostBe, 5555}, stranger{twtest::FakeLoop::kLocalhostBe, 6666};
  auto datagram = [&](const tws::UdpPeer& from, const std::string& bytes) { loop.udps.at(ada).handler(from, bytes); };

  datagram(adaPeer, gamemsg::statusMessage(1, kStatus, 2) + "\n");  // before any probe: not taken
  EXPECT_TRUE(withCode(2, "g").empty());
  // The first probe from the player's address fixes the sender, address and port together, and is
  // echoed to it. From then on a status from that sender is taken and goes to the other racers
  // over their line connections.
  datagram(adaPeer, gamemsg::udpProbe() + "\n");
  ASSERT_EQ(loop.udps.at(ada).sent.size(), 1u);
  EXPECT_EQ(loop.udps.at(ada).sent[0].first, adaPeer);
  EXPECT_EQ(json::parse(loop.udps.at(ada).sent[0].second), json({{"m", "s"}}));

  datagram(adaPeer, gamemsg::statusMessage(1, kStatus, 3) + "\n");
  ASSERT_EQ(withCode(2, "g").size(), 1u);
  EXPECT_EQ(withCode(2, "g")[0]["t"], 3);
  EXPECT_EQ(withCode(2, "g")[0]["i"], 1);
  // The stranger has ada's address but port 6666 instead of 5555. A later probe must not move the
  // socket over to it, so there is neither a relay nor an echo.
  datagram(stranger, gamemsg::statusMessage(1, kStatus, 4) + "\n");
  datagram(stranger, gamemsg::udpProbe() + "\n");
  EXPECT_EQ(withCode(2, "g").size(), 1u);
  // Bob's port takes nothing from another address, not even a first probe.
  loop.peers[2] = twtest::FakeLoop::kLocalhostBe;
  loop.udps.at(bob).handler({0x0900007f, 5555}, gamemsg::udpProbe() + "\n");
  EXPECT_TRUE(loop.udps.at(bob).sent.empty()) << "a stranger took bob's port";
  loop.udps.at(bob).handler({twtest::FakeLoop::kLocalhostBe, 7777}, gamemsg::udpProbe() + "\n");
  EXPECT_EQ(loop.udps.at(bob).sent.size(), 1u);
  // Only echoes go out by datagram.
  for (const auto& [id, u] : loop.udps) EXPECT_EQ(u.sent.size(), id == ada || id == bob ? 1u : 0u);
}

TEST_F(GameServerRules, ResultsAreStoredAndSentOnceEveryRacerHasOne) {
  join(1, "ada", kAda, "a");
  join(2, "bob", kBob, "a");
  join(3, "cy", kCy, "a");
  loop.advance(kCountdownMs + kStartDelayMs + 3 * kStepMs);
  // The one who was hit sends the report, and "k" names who did it. Bob's report with k 1 gives
  // ada a kill and bob a death. Cy's names his own index, 3, and counts as a suicide only, neither
  // a kill nor a death.
  line(2, gamemsg::hitMessage(2, kStatus, game::HitReport{1, 4, 1}));  // ada killed bob
  line(3, gamemsg::hitMessage(3, kStatus, game::HitReport{3, 6, 1}));  // cy killed himself
  line(2, gamemsg::hitMessage(2, kStatus, game::HitReport{3, 2, 3}));  // a shield took it
  loop.advance(25000);
  line(2, gamemsg::finishMessage(2, finishAt(20000)));
  line(1, gamemsg::finishMessage(1, finishAt(25000)));
  // If this counted, ada's 1000 ms would beat bob's 20000 and swap the first two places checked
  // below.
  line(1, gamemsg::finishMessage(1, finishAt(1000)));  // a second finish changes nothing
  EXPECT_TRUE(withCode(1, "l").empty());
  EXPECT_TRUE(storedRaces.empty());

  // Cy has no finish, and his leaving gives him the last place. That was the one result still
  // open, so the race is stored and the results go out within this call.
  drop(3);
  EXPECT_EQ(withCode(1, "k").at(0)["i"], 3);
  EXPECT_EQ(withCode(2, "k").at(0)["i"], 3);
  ASSERT_EQ(withCode(1, "l").size(), 1u);
  // Three racers: 50, 30, 20 coins and 10 * (4 - 2 * place) rating.
  EXPECT_EQ(withCode(2, "l")[0], json({{"m", "l"}, {"r", 20}, {"dr", 20}, {"c", 1050}, {"dc", 50}, {"b", 0}}));
  EXPECT_EQ(withCode(1, "l")[0], json({{"m", "l"}, {"r", 0}, {"dr", 0}, {"c", 1030}, {"dc", 30}, {"b", 0}}));
  EXPECT_EQ(row(kBob), (PlayerRow{1050, 20, 1, 1, 0, 1, 0}));
  EXPECT_EQ(row(kAda), (PlayerRow{1030, 0, 0, 1, 1, 0, 0}));
  // Having left does not exempt cy: he is paid the 20 coins of third place, loses 20 rating and
  // has the game counted.
  EXPECT_EQ(row(kCy), (PlayerRow{1020, -20, 0, 1, 0, 0, 1}));
  // The ids come in racer order, the order of joining, and not by place, which would put bob
  // first.
  EXPECT_EQ(storedRaces, (std::vector<std::vector<int64_t>>{{kAda, kBob, kCy}}));

  std::vector<std::vector<int64_t>> rows;
  store.db().query("SELECT player_id, quick, place, racers, at_ms FROM races ORDER BY place", {},
                   [&](const eng::Row& v) {
                     rows.push_back({*eng::asInteger(v[0]), *eng::asInteger(v[1]), *eng::asInteger(v[2]),
                                     *eng::asInteger(v[3]), *eng::asInteger(v[4])});
                   });
  // The stored time can be compared exactly because FakeLoop::advance moves only nowMs and leaves
  // the wall clock where it is.
  EXPECT_EQ(rows, (std::vector<std::vector<int64_t>>{
                      {kBob, 1, 1, 3, loop.wall}, {kAda, 1, 2, 3, loop.wall}, {kCy, 1, 3, 3, loop.wall}}));

  // The race is over: nothing more is relayed or stored.
  line(1, gamemsg::statusMessage(1, kStatus, 9));
  EXPECT_TRUE(withCode(2, "g").empty());
  EXPECT_EQ(storedRaces.size(), 1u);
}

TEST_F(GameServerRules, MalformedLinesAndDatagramsChangeNothing) {
  // Wrong types, missing members, numbers too big for their field, bytes that are not UTF-8, and
  // very long or very deep input. The same list is used before a join, on a racer's line
  // connection and on the datagram socket.
  const std::vector<std::string> bad = {
      "", "{", "null", "[]", R"({"m":5})", R"({"m":"e","v":"3"})", R"({"m":"e","v":1e300})", R"({"m":"e"})",
      R"({"m":"o"})", R"({"m":"o","t":5})", R"({"m":"o","n":x,"t":)",
      R"({"m":"g","i":1,"s":[],"t":"x"})", R"({"m":"h","i":1,"s":{"x":1,"y":1,"vX":0,"vY":0},"t":2})",
      R"({"m":"i","i":1,"h":{"k":99999999999,"p":1,"h":1}})", R"({"m":"i","i":1,"h":{"k":-4,"p":1,"h":1}})",
      R"({"m":"j","i":1,"s":{"x":1,"y":1,"vX":0,"vY":0,"s":"fast"}})", R"({"m":"u","i":1,"x":"a","y":2,"p":3})",
      std::string("{\"m\":\"o\",\"n\":bob,\"t\":\"\xff\xfe\"}"), std::string(70000, '{'),
      std::string(60000, '[') + std::string(60000, ']'), R"({"m":"g","s":)" + std::string(60000, '[') + "}",
  };
  connect(9);
  for (const std::string& l : bad) line(9, l);  // before a join
  // Before the join, malformed lines are ignored and the connection stays open. Only a line with
  // the join's own code "a" and unusable content closes it.
  EXPECT_FALSE(loop.closed.count(9));
  line(9, R"({"u":[],"p":{},"m":"a"})");
  EXPECT_TRUE(loop.closed.count(9)) << "a broken join is closed";
  drop(9);

  quickRace();
  const size_t before = got(2).size();
  for (const std::string& l : bad) line(1, l);
  const tws::UdpId ada = loop.udpAt(udpPortOf(1));
  for (const std::string& l : bad) loop.udps.at(ada).handler({twtest::FakeLoop::kLocalhostBe, 5555}, l);
  EXPECT_EQ(got(2).size(), before);
  // The race goes on: a good line still gets through, the kill counted nowhere.
  loop.advance(22000);
  line(1, gamemsg::finishMessage(1, finishAt(20000)));
  line(2, gamemsg::finishMessage(2, finishAt(22000)));
  EXPECT_EQ(withCode(2, "l").size(), 1u);
  EXPECT_EQ(row(kAda).kills + row(kBob).kills + row(kAda).deaths + row(kBob).deaths, 0);
}

TEST_F(GameServerRules, ALineNestedDeeperThanSixtyFourIsNeitherReadNorRelayed) {
  quickRace();
  loop.sent.clear();
  // A status whose record carries a member nested n deep: the line is n + 2 deep.
  auto statusWith = [](size_t n) {
    return R"({"m":"g","i":1,"s":{"x":1,"y":2,"vX":0,"vY":0,"z":)" + std::string(n, '[') + std::string(n, ']') +
           R"(},"t":5})";
  };
  line(1, statusWith(62));
  EXPECT_EQ(withCode(2, "g").size(), 1u) << "64 deep is read";
  for (size_t n : {63, 32000}) line(1, statusWith(n));
  EXPECT_EQ(withCode(2, "g").size(), 1u);
}

// ---- Custom games -------------------------------------------------------------------------------

TEST_F(GameServerRules, ACustomGameTakesGuestsByIdAndFollowsItsHost) {
  join(1, "ada", kAda, "b");
  ASSERT_EQ(withCode(1, "b").size(), 1u);
  const int64_t id = withCode(1, "b")[0]["g"];
  EXPECT_EQ(withCode(1, "n").at(0)["l"], json::array());
  EXPECT_EQ(updates(1).back()["players"][0]["v"], -1);

  // The next id belongs to no game. The refusal carries "a" 1, the same value a full game gives
  // further down.
  join(2, "bob", kBob, "c", id + 1);
  EXPECT_EQ(withCode(2, "c").at(0)["a"], 1);
  join(3, "bob", kBob, "c", id);
  EXPECT_EQ(namesIn(updates(1).back()), (std::vector<std::string>{"ada", "bob"}));

  // The guest's choice is ignored, so "v" stays -1, and his start request has no effect, which the
  // empty starts(1) before the host's own start confirms.
  line(3, *gamemsg::lobbyLine("e", 7));  // a guest has no say
  line(3, *gamemsg::lobbyLine("f", std::nullopt));
  EXPECT_EQ(updates(3).back()["players"][1]["v"], -1);
  line(1, *gamemsg::lobbyLine("e", 7));
  const json chosen = updates(3).back();
  // In a custom game the host's choice is shown as the "v" of every player, whereas in quick play
  // each player has a vote of their own.
  for (const json& p : chosen["players"]) EXPECT_EQ(p["v"], 7);

  // Chat: the sender's own name whatever the line says, and the history for who joins later.
  line(3, R"({"m":"o","n":mallory,"t":"hi, \"all\""})");
  const json said = {{"m", "o"}, {"n", "bob"}, {"t", "hi, \"all\""}};
  EXPECT_EQ(withCode(1, "o").at(0), said);
  EXPECT_EQ(withCode(3, "o").at(0), said);
  join(4, "cy", kCy, "c", id);
  EXPECT_EQ(withCode(4, "n").at(0)["l"], json::array({said}));
  // Dee is the fourth player, which fills the game, so eve is refused.
  join(5, "dee", kDee, "c", id);
  join(6, "eve", kEve, "c", id);
  EXPECT_EQ(withCode(6, "c").at(0)["a"], 1) << "full";

  EXPECT_TRUE(starts(1).empty());
  // The host's start takes effect at once, with no lobby countdown: the map line is there before
  // the clock moves.
  line(1, *gamemsg::lobbyLine("f", std::nullopt));
  EXPECT_EQ(starts(4), (std::vector<int64_t>{7}));
}

TEST_F(GameServerRules, ARandomChoiceStartsOnAPlayableMap) {
  join(1, "ada", kAda, "b");
  const int64_t id = withCode(1, "b").at(0)["g"];
  line(1, *gamemsg::lobbyLine("f", std::nullopt));
  EXPECT_TRUE(starts(1).empty()) << "the host alone cannot start";
  join(2, "bob", kBob, "c", id);
  // 0 asks for a random map. Lobby updates keep showing 0, and the real map, from 1 to 37, is
  // first seen in the start line.
  line(1, *gamemsg::lobbyLine("e", 0));
  EXPECT_EQ(updates(2).back()["players"][0]["v"], 0);
  line(1, *gamemsg::lobbyLine("f", std::nullopt));
  ASSERT_EQ(starts(2).size(), 1u);
  EXPECT_GE(starts(2)[0], 1);
  EXPECT_LE(starts(2)[0], 37);
}

TEST_F(GameServerRules, TheHostLeavingClosesTheGame) {
  join(1, "ada", kAda, "b");
  const int64_t id = withCode(1, "b").at(0)["g"];
  join(2, "bob", kBob, "c", id);
  drop(1);
  // "a" 2 means the game was closed by its host. The id is still remembered afterwards, so a late
  // join gets 2 as well and not the 1 of an unknown game.
  EXPECT_EQ(withCode(2, "c").at(0)["a"], 2);
  join(3, "cy", kCy, "c", id);
  EXPECT_EQ(withCode(3, "c").at(0)["a"], 2);
  EXPECT_TRUE(updates(3).empty());
}

TEST_F(GameServerRules, ACustomGameIsKeptForTheNextRaceWhileItsHostStays) {
  join(1, "ada", kAda, "b");
  const int64_t id = withCode(1, "b").at(0)["g"];
  join(2, "bob", kBob, "c", id);
  line(1, *gamemsg::lobbyLine("e", 4));
  line(1, *gamemsg::lobbyLine("f", std::nullopt));
  // A custom start skips the lobby countdown, so "GO!" comes after 200 + 300 ms; the remaining
  // 31000 ms make room for the slower finish.
  loop.advance(kStartDelayMs + 3 * kStepMs + 31000);
  line(1, gamemsg::finishMessage(1, finishAt(30000)));
  line(2, gamemsg::finishMessage(2, finishAt(31000)));
  ASSERT_EQ(withCode(2, "l").size(), 1u);
  std::vector<int64_t> quick;
  store.db().query("SELECT quick FROM races", {}, [&](const eng::Row& v) { quick.push_back(*eng::asInteger(v[0])); });
  // One row for each of the two racers, both marked as not quick play.
  EXPECT_EQ(quick, (std::vector<int64_t>{0, 0}));

  // The host's link stays and gets the lobby again; the guest comes back with a new join.
  loop.sent.clear();
  loop.advance(kRefreshMs);
  EXPECT_EQ(namesIn(updates(1).back()), (std::vector<std::string>{"ada"}));
  EXPECT_EQ(updates(1).back()["players"][0]["v"], 4);
  // Bob's connection is still open here, yet he is out of the lobby until he joins again on a new
  // one.
  EXPECT_TRUE(updates(2).empty());
  drop(2);
  join(3, "bob", kBob, "c", id);
  EXPECT_EQ(namesIn(updates(1).back()), (std::vector<std::string>{"ada", "bob"}));
  // The host starts without choosing again; map 4 is kept from the first race.
  line(1, *gamemsg::lobbyLine("f", std::nullopt));
  EXPECT_EQ(starts(3), (std::vector<int64_t>{4}));
}

}  // namespace
