// The social server of the local stand-in servers: in-process against a recording loop on a
// fixed wall clock (days, weeks, payments), and as the running program against the game's own
// social link and messaging layer, or a raw line socket where the server's bytes are the point.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app.h"
#include "avatar/accessories.h"
#include "data/database.h"
#include "engine/testing/harness.h"
#include "net/app_link.h"
#include "net/comm.h"
#include "net/tcp_social.h"
#include "servers/secrets.h"
#include "servers/social.h"
#include "servers/social_fixture.h"
#include "servers/strict_lines.h"
#include "support/line_client.h"
#include "support/peers/loopback.h"
#include "support/local_servers.h"
#include "support/loop_steps.h"
#include "support/temp_dir.h"

using nlohmann::json;
using namespace twtest;

namespace {

// Saturday 26 December 2026, 12:00 UTC; that week began on Monday the 21st.
constexpr int64_t kSaturdayNoon = 1798286400000;
constexpr int64_t kMonday = 1797811200000;
constexpr int64_t kNextMonday = 1798416000000;
constexpr int64_t kSunday = 1798329600000;  // the 27th, 00:00
constexpr int64_t kMinute = 60'000;

// --- In-process: the service on a recording loop --------------------------------------------------

TEST(SocialService, DaysAndWeeksAreCountedInUtcFromMidnightAndMonday) {
  struct Case {
    int64_t wall, day, week;
  };
  const Case cases[] = {
      {kSaturdayNoon, kSunday - tws::Social::kDayMs, kMonday},
      {kMonday, kMonday, kMonday},                                 // Monday 00:00 starts its week
      {kMonday - 1, kMonday - tws::Social::kDayMs, kMonday - tws::Social::kWeekMs},  // Sunday 23:59:59.999
      {kNextMonday - 1, kSunday, kMonday},
      {0, 0, -3 * tws::Social::kDayMs},  // 1 January 1970 was a Thursday
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tws::Social::dayStartMs(c.wall), c.day) << c.wall;
    EXPECT_EQ(tws::Social::weekStartMs(c.wall), c.week) << c.wall;
  }
  EXPECT_EQ(tws::Social::minutesUntil(kSaturdayNoon, kNextMonday), 36 * 60);
  EXPECT_EQ(tws::Social::minutesUntil(kNextMonday - 1, kNextMonday), 1);  // rounded up, never 0 early
  EXPECT_EQ(tws::Social::minutesUntil(kNextMonday + 5, kNextMonday), 0);
}

TEST(SocialService, DailyChallengesArePaidOnceADayWithTheirPush) {
  ServiceFixture f;
  const int64_t ada = f.seed("ada");
  const tws::ConnId conn = f.signIn(ada, "ada");
  const int64_t today = tws::Social::dayStartMs(kSaturdayNoon);
  f.race(ada, true, 2, 4, today - 1);  // yesterday: counts for nothing today
  f.race(ada, true, 2, 4, today - 2);
  f.race(ada, false, 3, 4, today + 10);
  f.race(ada, true, 1, 1, today + 20);  // alone in a race: no win
  f.service.racesStored({ada});
  EXPECT_TRUE(f.take(conn).empty());
  EXPECT_EQ(f.coins(ada), 1000);

  f.race(ada, true, 1, 3, today + 30);  // the third race today, and a win
  f.service.racesStored({ada, ada});    // one call may name a player twice
  const auto& challenges = tws::Social::dailyChallenges();
  ASSERT_EQ(challenges.size(), 2u);
  const int64_t all = challenges[0].coins + challenges[1].coins;
  std::multiset<json> pushes;
  for (const auto& m : f.take(conn)) pushes.insert(m);
  EXPECT_EQ(pushes, (std::multiset<json>{{{"m", "s"}, {"c", challenges[0].coins}, {"h", challenges[0].title}},
                                         {{"m", "s"}, {"c", challenges[1].coins}, {"h", challenges[1].title}}}));
  EXPECT_EQ(f.coins(ada), 1000 + all);

  f.race(ada, true, 1, 3, today + 40);
  f.service.racesStored({ada});
  EXPECT_TRUE(f.take(conn).empty());  // paid already today
  EXPECT_EQ(f.coins(ada), 1000 + all);

  // The list shows today's progress, capped at each goal, the minutes to midnight and the balance.
  f.line(conn, {{"m", "r"}});
  auto reply = f.take(conn);
  ASSERT_EQ(reply.size(), 1u);
  EXPECT_EQ(reply[0]["t"], 12 * 60);
  EXPECT_EQ(reply[0]["c"], 1000 + all);
  ASSERT_EQ(reply[0]["l"].size(), 2u);
  for (size_t k = 0; k < 2; ++k) {
    const json& row = reply[0]["l"][k];
    EXPECT_EQ(row["i"], 2);
    EXPECT_EQ(row["h"], challenges[k].title);
    EXPECT_EQ(row["b"], challenges[k].description);
    EXPECT_EQ(row["c"], challenges[k].coins);
    EXPECT_EQ(row["g"], challenges[k].goal);
    EXPECT_EQ(row["p"], challenges[k].goal);  // 5 races and 2 wins, shown as the goals
  }

  // The next day starts from nothing and pays again; a player who is not signed in is paid all
  // the same, without a push.
  f.loop.wall += tws::Social::kDayMs;
  const int64_t tomorrow = today + tws::Social::kDayMs;
  f.line(conn, {{"m", "r"}});
  reply = f.take(conn);
  ASSERT_EQ(reply.size(), 1u);
  EXPECT_EQ(reply[0]["l"][0]["p"], 0);
  EXPECT_EQ(reply[0]["l"][1]["p"], 0);
  f.service.onClose(conn);
  f.race(ada, true, 1, 2, tomorrow + 1);
  f.service.racesStored({ada});
  EXPECT_EQ(f.coins(ada), 1000 + all + challenges[1].coins);
}

TEST(SocialService, TheWeeklyListCountsQuickPlayWinsSinceMondayMidnight) {
  ServiceFixture f;
  const int64_t ada = f.seed("ada", 500), bob = f.seed("bob", 900), cy = f.seed("cy", 100), di = f.seed("di", 50);
  const tws::ConnId conn = f.signIn(di, "di");
  f.race(ada, true, 1, 4, kMonday);          // the week's first millisecond
  f.race(ada, true, 1, 2, kSaturdayNoon - 1);
  f.race(bob, true, 1, 2, kMonday - 1);      // last week
  f.race(bob, false, 1, 2, kMonday + 5);     // a custom game
  f.race(bob, true, 1, 2, kMonday + 6);
  f.race(cy, true, 2, 4, kMonday + 7);       // raced, never won
  f.race(di, true, 1, 2, kNextMonday);       // next week
  f.line(conn, {{"m", "u"}});
  const auto reply = f.take(conn);
  ASSERT_EQ(reply.size(), 1u);
  const json& u = reply[0];
  EXPECT_EQ(u["m"], "u");
  EXPECT_EQ(u["t"], 36 * 60);
  ASSERT_EQ(u["l"].size(), 2u);
  EXPECT_EQ(u["l"][0]["u"], "ada");
  EXPECT_EQ(u["l"][0]["r"], 2);  // the week's wins are its number
  EXPECT_EQ(u["l"][1]["u"], "bob");
  EXPECT_EQ(u["l"][1]["r"], 1);
  EXPECT_EQ(u["s"]["u"], "di");
  EXPECT_EQ(u["s"]["r"], 0);
  ASSERT_EQ(u["a"].size(), 3u);
  for (const auto& prize : u["a"]) {
    EXPECT_TRUE(prize["t"] == 1 || prize["t"] == 2) << prize;
    EXPECT_TRUE(prize["v"].is_number_integer()) << prize;
  }
  EXPECT_EQ(u["a"][0]["t"], 1);  // first place wins the golden fox
}

TEST(SocialService, TheTopListHoldsTheBestFiftyAndTheFriendsListThePlayerAndFriends) {
  ServiceFixture f;
  std::vector<int64_t> ids;
  for (int k = 0; k < 55; ++k) ids.push_back(f.seed("p" + std::to_string(k), 10 * k));
  const int64_t me = ids[2];
  f.store.db().exec("UPDATE players SET wins = 3, games = 7, kills = 11, deaths = 13, suicides = 17, avatar = ?2 "
                    "WHERE id = ?1",
                    {me, std::string("[101,201,301,401]")});
  f.befriend(me, ids[40]);
  f.befriend(me, ids[0]);
  const tws::ConnId conn = f.signIn(me, "p2");
  f.line(conn, {{"m", "h"}});
  f.line(conn, {{"m", "i"}});
  const auto replies = f.take(conn);
  ASSERT_EQ(replies.size(), 2u);
  const json& top = replies[0];
  ASSERT_EQ(top["l"].size(), 50u);
  EXPECT_EQ(top["l"][0]["u"], "p54");
  EXPECT_EQ(top["l"][0]["r"], 540);
  EXPECT_EQ(top["l"][49]["u"], "p5");
  const json own = {{"u", "p2"}, {"r", 20}, {"a", {101, 201, 301, 401}}, {"s", {3, 7, 11, 13, 17}}};
  EXPECT_EQ(top["s"], own);  // below the fifty, still the player's own entry
  const json& friends = replies[1];
  EXPECT_EQ(friends["m"], "i");
  ASSERT_EQ(friends["l"].size(), 3u);
  EXPECT_EQ(friends["l"][0]["u"], "p40");
  EXPECT_EQ(friends["l"][1], own);
  EXPECT_EQ(friends["l"][2]["u"], "p0");
  EXPECT_EQ(friends["s"], own);
}

TEST(SocialService, LinesThatAreNotRequestsGetNoReplyAndChangeNothing) {
  ServiceFixture f;
  const int64_t ada = f.seed("ada");
  f.seed("bob");
  // Before a login only keep-alives are answered.
  const tws::ConnId stranger = f.connect();
  f.service.onLine(stranger, R"({"m":"n"})");
  f.service.onLine(stranger, R"({"m":"m"})");
  EXPECT_EQ(f.take(stranger), (std::vector<json>{{{"m", "m"}}}));

  const tws::ConnId conn = f.signIn(ada, "ada");
  const std::string bad[] = {
      "",
      "not json",
      "[1,2,3]",
      R"({"m":5})",
      R"({"m":"zz"})",
      R"({"m":"q"})",
      R"({"u":"bob"})",
      R"({"m":"e","u":17})",
      R"({"m":"f","i":"5000000002"})",
      R"({"m":"f","i":-3})",
      R"({"m":"g","i":1e300})",
      R"({"m":"j","i":18446744073709551616})",
      R"({"m":"o","i":"101"})",
      R"({"m":"o","i":101.5})",
      R"({"m":"o","i":9223372036854775807})",
      R"({"m":"o","i":-101})",
      R"({"m":"p","d":[100,200,300]})",
      R"({"m":"p","d":"100,200,300,400"})",
      R"({"m":"p","d":[100,200,300,"400"]})",
      R"({"m":"b","i":5000000002,"g":{"x":1},"a":"127.0.0.1"})",
      R"({"m":"t"})",
      std::string(1, '\xff') + R"({"m":"n"})",
      std::string(20000, '[') + std::string(20000, ']'),
  };
  for (const auto& line : bad) {
    f.service.onLine(conn, line);
    EXPECT_TRUE(f.take(conn).empty()) << line.substr(0, 60);
  }
  EXPECT_EQ(f.coins(ada), 1000);
  EXPECT_EQ(f.avatar(ada), "[100,200,300,400]");
  f.line(conn, {{"m", "n"}});
  const auto items = f.take(conn);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0], (json{{"m", "n"}, {"p", {json::array(), json::array(), json::array(), json::array()}}, {"c", 1000}}));
}

TEST(SocialService, ALineNestedDeeperThanSixtyFourIsReadAsNothing) {
  ServiceFixture f;
  const tws::ConnId conn = f.connect();
  // A keep-alive with a member nested n deep: the line is n + 1 deep.
  auto keepAliveWith = [](size_t n) {
    return R"({"m":"m","x":)" + std::string(n, '[') + std::string(n, ']') + "}";
  };
  f.service.onLine(conn, keepAliveWith(63));
  EXPECT_EQ(f.take(conn).size(), 1u) << "64 deep is read";
  for (size_t n : {64, 150000}) {
    f.service.onLine(conn, keepAliveWith(n));
    EXPECT_TRUE(f.take(conn).empty()) << n;
  }
}

TEST(SocialService, AJoinAsksWhereThePlayerIsSignedInWithItsCurrentToken) {
  ServiceFixture f;
  const int64_t ada = f.seed("ada");
  EXPECT_FALSE(f.service.signedInFrom(ada)) << "not signed in";
  const tws::ConnId conn = f.connect();
  f.loop.peers[conn] = 0x0300007f;  // 127.0.0.3
  f.line(conn, {{"m", "l"}, {"u", "ada"}, {"p", ada}, {"t", tokenOf("ada")}, {"v", "2.3"}});
  ASSERT_EQ(f.take(conn).at(0)["a"], 1);
  EXPECT_EQ(f.service.signedInFrom(ada), std::optional<uint32_t>(0x0300007f));
  // A new login elsewhere gives the account a new token: the old link no longer vouches for it.
  ASSERT_TRUE(f.store.db().exec("UPDATE players SET token_hash = ?1 WHERE id = ?2", {eng::Blob{tws::sha256("new")}, ada}).ok);
  EXPECT_FALSE(f.service.signedInFrom(ada));
  ASSERT_TRUE(f.store.db().exec("UPDATE players SET token_hash = ?1 WHERE id = ?2", {eng::Blob{tws::sha256(tokenOf("ada"))}, ada}).ok);
  EXPECT_TRUE(f.service.signedInFrom(ada));
  f.loop.open.erase(conn);
  f.service.onClose(conn);
  EXPECT_FALSE(f.service.signedInFrom(ada)) << "signed out";
}

// --- The running program ---------------------------------------------------------------------------

// The program on its own loopback address with a fresh data folder and three players in its store.
struct Program {
  explicit Program(int x) : address(loopbackAddress(26, x)) {
    {
      tws::Store store;
      EXPECT_TRUE(store.open(dir.path() / "servers.sqlite3").ok);
      ada = seedPlayer(store, "Ada");
      bob = seedPlayer(store, "bob");
      cy = seedPlayer(store, "cy");
    }
    servers = std::make_unique<LocalServers>(address, dir.path(), std::vector<std::string>{"--strict"});
    EXPECT_TRUE(servers->ready()) << servers->output();
  }
  // The game's lines and the test's own well-formed ones are counted nowhere.
  ~Program() {
    if (!sendsOutOfForm) {
      EXPECT_EQ(twtest::strictLines(servers->output()), std::vector<std::string>{});
    }
  }
  bool sendsOutOfForm = false;  // the test sends lines out of form on purpose
  // A raw connection signed in as `name`; the login reply is read and kept.
  std::unique_ptr<LineClient> signIn(const std::string& name, int64_t id) {
    auto c = std::make_unique<LineClient>(address, tws::kSocialPort);
    EXPECT_TRUE(c->connected());
    c->sendLine(json{{"m", "l"}, {"u", name}, {"p", id}, {"t", tokenOf(name)}, {"v", "2.3"}}.dump());
    auto reply = c->readLine();
    EXPECT_TRUE(reply.has_value());
    if (reply) lastLogin = json::parse(*reply);
    EXPECT_EQ(lastLogin["a"], 1) << lastLogin;
    return c;
  }
  // The next line as JSON (null when none came).
  static json next(LineClient& c, int timeoutMs = 3000) {
    auto l = c.readLine(timeoutMs);
    return l ? json::parse(*l, nullptr, false) : json();
  }
  // A keep-alive answered proves that every line sent before it was handled: what comes before
  // the answer is what those lines caused.
  static std::vector<json> upToKeepAlive(LineClient& c) {
    c.sendLine(R"({"m":"m"})");
    std::vector<json> out;
    for (;;) {
      auto l = c.readLine();
      if (!l || *l == R"({"m":"m"})") return out;
      out.push_back(json::parse(*l, nullptr, false));
    }
  }

  TempDir dir{"social-program"};
  std::string address;
  int64_t ada = 0, bob = 0, cy = 0;
  std::unique_ptr<LocalServers> servers;
  json lastLogin;
};

// The game itself, signed in as one player, its social link pointed at the program.
struct Game {
  Game(const std::string& name, const std::string& address, int64_t id, const std::string& user)
      : dir(std::filesystem::path(TW_TEST_OUTPUT) / "servers" / name), h(AppLink::options(dir)) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    game::LaunchOptions launch;
    launch.settingsFile = (dir / "settings.json").string();
    std::ofstream(launch.settingsFile)
        << json{{"tcpSocial", address}, {"httpReserveClient", "http://" + address + ":1/status.html"}}.dump();
    app = std::make_unique<game::App>(h.engine(), launch);
    app->start();
    ctx().database->setPlayerInformation(user, id, tokenOf(user));
    ctx().playerInfo = game::PlayerInformation{id, user, tokenOf(user)};
  }
  game::AppContext& ctx() { return app->context(); }
  game::Comm& comm() { return *ctx().comm; }

  // Steps frames (with a little wall time each, for the program to answer) until `done`.
  bool waitFor(const std::function<bool()>& done, int wallMs = 5000) {
    return stepLoopUntil(h.engine().runtime(), done, wallMs);
  }
  // The first social record with code `m` received from now on (null when none came).
  json awaitRecord(const std::string& m, const std::function<void()>& request = {}) {
    const size_t from = records.size();
    if (request) request();
    json found;
    waitFor([&] {
      for (size_t k = from; k < records.size(); ++k)
        if (records[k].social() && records[k].body.value("m", "") == m) {
          found = records[k].body;
          return true;
        }
      return false;
    });
    return found;
  }
  // Opens the link and waits for the login's record; the link then polls every 50 ms.
  json signIn() {
    EXPECT_TRUE(comm().startSocialTCP([this](const game::CommReply& r) { records.push_back(r); }));
    json login = awaitRecord("l");
    if (!login.is_null()) ctx().tcpSocial->setReceiveInterval(50);
    return login;
  }

  std::filesystem::path dir;
  eng::Harness h;
  std::unique_ptr<game::App> app;
  std::vector<game::CommReply> records;
};

TEST(SocialServer, ALoginIsCheckedAgainstTheStoredTokenAndName) {
  Program p(1);
  p.sendsOutOfForm = true;  // logins of the wrong types among the refused ones
  LineClient c(p.address, tws::kSocialPort);
  ASSERT_TRUE(c.connected());
  // Before a login only keep-alives are answered, with exactly the keep-alive.
  c.sendLine(R"({"m":"a"})");
  c.sendLine(R"({"m":"n"})");
  c.sendLine(R"({"m":"m"})");
  EXPECT_EQ(c.readLine(), std::optional<std::string>(R"({"m":"m"})"));
  struct Case {
    const char* what;
    json login;
  };
  const Case refused[] = {
      {"wrong token", {{"m", "l"}, {"u", "bob"}, {"p", p.bob}, {"t", tokenOf("cy")}, {"v", "2.3"}}},
      {"another's name", {{"m", "l"}, {"u", "cy"}, {"p", p.bob}, {"t", tokenOf("bob")}, {"v", "2.3"}}},
      {"unknown id", {{"m", "l"}, {"u", "bob"}, {"p", p.cy + 1}, {"t", tokenOf("bob")}, {"v", "2.3"}}},
      {"id as text", {{"m", "l"}, {"u", "bob"}, {"p", std::to_string(p.bob)}, {"t", tokenOf("bob")}, {"v", "2.3"}}},
      {"no token", {{"m", "l"}, {"u", "bob"}, {"p", p.bob}, {"v", "2.3"}}},
  };
  for (const auto& r : refused) {
    c.sendLine(r.login.dump());
    EXPECT_EQ(Program::next(c), (json{{"m", "l"}, {"a", 4}})) << r.what;
  }
  // Refused logins sign nothing in.
  EXPECT_TRUE(Program::upToKeepAlive(c).empty());
  c.sendLine(R"({"m":"a"})");
  EXPECT_TRUE(Program::upToKeepAlive(c).empty());

  // The registered name in another letter case is the same player.
  c.sendLine(json{{"m", "l"}, {"u", "ADA"}, {"p", p.ada}, {"t", tokenOf("Ada")}, {"v", "2.3"}}.dump());
  const json reply = Program::next(c);
  EXPECT_EQ(reply, (json{{"m", "l"},
                         {"a", 1},
                         {"r", json::object()},
                         {"f", json::object()},
                         {"d", {100, 200, 300, 400}},
                         {"b", 33},
                         {"t", reply.value("t", "")}}));  // no ads, videos or server texts
  EXPECT_GT(reply.value("t", "").size(), 1u);
  c.sendLine(R"({"m":"a"})");
  EXPECT_EQ(Program::next(c), (json{{"m", "a"}, {"a", p.address}}));
}

TEST(SocialServer, TheGameSignsInWithItsCachesFilledAndASecondLoginSignsTheFirstOut) {
  Program p(2);
  {
    auto bob = p.signIn("bob", p.bob);
    bob->sendLine(R"({"m":"e","u":"ada"})");
    EXPECT_EQ(Program::next(*bob), (json{{"m", "e"}, {"a", 1}}));
  }
  Game g("second-login", p.address, p.ada, "Ada");
  EXPECT_EQ(g.signIn(), (json{{"a", 1}, {"m", "l"}}));
  EXPECT_EQ(g.ctx().gameDataTable.serverVersion, 33);
  EXPECT_GT(g.ctx().gameDataTable.messageOfTheDay.size(), 1u);
  EXPECT_EQ(g.ctx().database->getFriendRequests(), (std::vector<game::FriendEntry>{{p.bob, "bob"}}));
  EXPECT_TRUE(g.ctx().tcpSocial->isConnected());

  // The same account signs in elsewhere: the game is told and its link closed; the newer link
  // goes on.
  auto other = p.signIn("Ada", p.ada);
  EXPECT_EQ(g.awaitRecord("l"), (json{{"a", 2}, {"m", "l"}}));
  other->sendLine(R"({"m":"a"})");
  EXPECT_EQ(Program::next(*other), (json{{"m", "a"}, {"a", p.address}}));
}

TEST(SocialServer, AFriendRequestIsPushedAndItsAcceptanceReachesBothPlayers) {
  Program p(3);
  auto bob = p.signIn("bob", p.bob);
  Game g("friends", p.address, p.ada, "Ada");
  ASSERT_EQ(g.signIn(), (json{{"a", 1}, {"m", "l"}}));

  // The answers to a request by name.
  struct Case {
    const char* name;
    int result;
  };
  const Case answers[] = {{"nobody", 2}, {"ADA", 6}, {"BOB", 1}};
  for (const auto& c : answers)
    EXPECT_EQ(g.awaitRecord("e", [&] { g.comm().sendFriendRequest(c.name); }), (json{{"m", "e"}, {"a", c.result}}))
        << c.name;
  EXPECT_EQ(Program::next(*bob), (json{{"m", "e"}, {"u", "Ada"}, {"i", p.ada}}));

  // Bob accepts: his answer names Ada, and Ada's game learns it from the push.
  bob->sendLine(json{{"m", "f"}, {"i", p.ada}}.dump());
  EXPECT_EQ(Program::next(*bob), (json{{"m", "f"}, {"a", 1}, {"u", "Ada"}, {"i", p.ada}}));
  EXPECT_EQ(g.awaitRecord("f"), (json{{"a", 1}, {"m", "f"}}));
  EXPECT_EQ(g.ctx().database->getFriend(p.bob), (std::optional<game::FriendEntry>{{p.bob, "bob"}}));
  // Already friends now, both ways round.
  EXPECT_EQ(g.awaitRecord("e", [&] { g.comm().sendFriendRequest("bob"); }), (json{{"m", "e"}, {"a", 3}}));
  bob->sendLine(json{{"m", "f"}, {"i", p.ada}}.dump());
  EXPECT_EQ(Program::next(*bob), (json{{"m", "f"}, {"a", 3}, {"i", p.ada}}));

  // Friends see each other online and may invite each other; a stranger's invitation is dropped.
  bob->sendLine(R"({"m":"d"})");
  EXPECT_EQ(Program::next(*bob), (json{{"m", "d"}, {"o", {p.ada}}}));
  {
    auto cy = p.signIn("cy", p.cy);
    cy->sendLine(json{{"m", "b"}, {"i", p.ada}, {"g", 77}, {"a", p.address}}.dump());
    EXPECT_TRUE(Program::upToKeepAlive(*cy).empty());
  }
  // Anything sent to Ada before it would reach her game before this answer.
  EXPECT_EQ(g.awaitRecord("d", [&] { g.comm().getOnlineFriends(); }), (json{{"a", 1}, {"m", "d"}}));
  EXPECT_EQ(g.ctx().onlineFriends, (std::vector<game::FriendEntry>{{p.bob, "bob"}}));
  EXPECT_TRUE(g.ctx().gameInvites.empty());
  bob->sendLine(json{{"m", "b"}, {"i", p.ada}, {"g", "g-12"}, {"a", p.address}}.dump());
  EXPECT_EQ(g.awaitRecord("b"), (json{{"a", 1}, {"m", "b"}}));
  ASSERT_EQ(g.ctx().gameInvites.size(), 1u);
  EXPECT_EQ(g.ctx().gameInvites.at(p.bob).gameId, "g-12");
  EXPECT_EQ(g.ctx().gameInvites.at(p.bob).serverAddress, p.address);

  // Bob removes Ada: his answer names her, her game drops him from the push.
  bob->sendLine(json{{"m", "g"}, {"i", p.ada}}.dump());
  EXPECT_EQ(Program::next(*bob), (json{{"m", "g"}, {"a", 1}, {"i", p.ada}}));
  EXPECT_EQ(g.awaitRecord("g"), (json{{"a", 1}, {"m", "g"}}));
  EXPECT_FALSE(g.ctx().database->getFriend(p.bob).has_value());
  bob->sendLine(json{{"m", "b"}, {"i", p.ada}, {"g", 78}, {"a", p.address}}.dump());
  EXPECT_TRUE(Program::upToKeepAlive(*bob).empty());
  EXPECT_EQ(g.awaitRecord("d", [&] { g.comm().getOnlineFriends(); }), (json{{"a", 1}, {"m", "d"}}));
  EXPECT_TRUE(g.ctx().onlineFriends.empty());
  EXPECT_EQ(g.ctx().gameInvites.at(p.bob).gameId, "g-12");  // no newer invitation
}

TEST(SocialServer, ADeclinedRequestIsGoneAndStrangersCannotInvite) {
  Program p(4);
  auto ada = p.signIn("Ada", p.ada);
  auto bob = p.signIn("bob", p.bob);
  ada->sendLine(R"({"m":"e","u":"bob"})");
  EXPECT_EQ(Program::next(*ada), (json{{"m", "e"}, {"a", 1}}));
  EXPECT_EQ(Program::next(*bob), (json{{"m", "e"}, {"u", "Ada"}, {"i", p.ada}}));
  bob->sendLine(json{{"m", "j"}, {"i", p.ada}}.dump());
  EXPECT_EQ(Program::next(*bob), (json{{"m", "j"}, {"a", 1}, {"i", p.ada}}));
  bob->sendLine(json{{"m", "j"}, {"i", p.ada}}.dump());
  EXPECT_EQ(Program::next(*bob), (json{{"m", "j"}, {"a", 2}, {"i", p.ada}}));
  bob->sendLine(json{{"m", "f"}, {"i", p.ada}}.dump());
  EXPECT_EQ(Program::next(*bob), (json{{"m", "f"}, {"a", 2}}));
  bob->sendLine(json{{"m", "g"}, {"i", p.ada}}.dump());
  EXPECT_EQ(Program::next(*bob), (json{{"m", "g"}, {"a", 2}, {"i", p.ada}}));
  // Not friends: an invitation goes nowhere.
  bob->sendLine(json{{"m", "b"}, {"i", p.ada}, {"g", 5}, {"a", p.address}}.dump());
  EXPECT_TRUE(Program::upToKeepAlive(*bob).empty());
  EXPECT_TRUE(Program::upToKeepAlive(*ada).empty());  // nothing of it reached Ada
  // Gone for good: the next login brings no request.
  bob.reset();
  p.signIn("bob", p.bob);
  EXPECT_EQ(p.lastLogin["r"], json::object());
}

TEST(SocialServer, ABuyIsChargedOnceAndItsBalanceComesBack) {
  Program p(5);
  Game g("shop", p.address, p.ada, "Ada");
  ASSERT_EQ(g.signIn(), (json{{"a", 1}, {"m", "l"}}));
  const game::Accessories& catalogue = *g.ctx().accessories;
  auto& db = *g.ctx().database;
  const int hat = catalogue.getItemId(2, 4);
  const int64_t price = catalogue.getItem(hat).price;
  ASSERT_GT(price, 0);
  ASSERT_LT(price, 1000);

  EXPECT_EQ(g.awaitRecord("n", [&] { g.comm().getMyItems(); }),
            (json{{"p", {{100}, {200}, {300}, {400}}}, {"m", "n"}}));
  EXPECT_EQ(db.getMoney(), 1000);
  EXPECT_EQ(g.awaitRecord("o", [&] { g.comm().buyItem(hat); }),
            (json{{"m", "o"}, {"a", 1}, {"price", price}, {"category", 2}, {"itemId", hat}}));
  EXPECT_EQ(db.getMoney(), 1000 - price);
  // The same buy again: owned, nothing charged.
  EXPECT_EQ(g.awaitRecord("o", [&] { g.comm().buyItem(hat); }), (json{{"m", "o"}, {"a", 3}}));
  struct Case {
    int id;
    int result;
  };
  const Case refused[] = {
      {200, 3},                             // free for everyone
      {catalogue.getItemId(1, 18), 2},      // the golden fox: far too dear
      {298, 4},                             // no such hat
  };
  for (const auto& c : refused)
    EXPECT_EQ(g.awaitRecord("o", [&] { g.comm().buyItem(c.id); }), (json{{"m", "o"}, {"a", c.result}})) << c.id;
  EXPECT_EQ(g.awaitRecord("n", [&] { g.comm().getMyItems(); }),
            (json{{"p", {{100}, {hat, 200}, {300}, {400}}}, {"m", "n"}}));
  EXPECT_EQ(db.getMoney(), 1000 - price);

  // The balance is the store's: it holds across a restart of the program.
  p.servers->restart();
  auto raw = p.signIn("Ada", p.ada);
  raw->sendLine(R"({"m":"n"})");
  EXPECT_EQ(Program::next(*raw), (json{{"m", "n"}, {"p", {json::array(), {hat}, json::array(), json::array()}}, {"c", 1000 - price}}));
}

TEST(SocialServer, AnAvatarIsStoredOnlyWithItemsThePlayerOwns) {
  Program p(6);
  game::Accessories catalogue;
  const int hat = catalogue.getItemId(2, 3), boots = catalogue.getItemId(4, 2);
  auto ada = p.signIn("Ada", p.ada);
  ada->sendLine(json{{"m", "o"}, {"i", hat}}.dump());
  EXPECT_EQ(Program::next(*ada)["a"], 1);
  struct Case {
    const char* what;
    json avatar;
  };
  const Case refused[] = {
      {"boots not owned", {100, hat, 300, boots}},
      {"a hat worn as boots", {100, 200, 300, hat}},
      {"no such animal", {198, 200, 300, 400}},
  };
  for (const auto& c : refused) {
    ada->sendLine(json{{"m", "p"}, {"d", c.avatar}}.dump());
    EXPECT_TRUE(Program::upToKeepAlive(*ada).empty()) << c.what;
  }
  ada = p.signIn("Ada", p.ada);
  EXPECT_EQ(p.lastLogin["d"], json({100, 200, 300, 400}));
  ada->sendLine(json{{"m", "p"}, {"d", {100, hat, 300, 400}}}.dump());
  EXPECT_EQ(Program::next(*ada), (json{{"m", "p"}, {"a", 1}, {"d", {100, hat, 300, 400}}}));
  ada = p.signIn("Ada", p.ada);
  EXPECT_EQ(p.lastLogin["d"], json({100, hat, 300, 400}));
}

TEST(SocialServer, RankingsAndChallengesReachTheGameInTheShapeItReads) {
  Program p(7);
  {
    tws::Store store;
    ASSERT_TRUE(store.open(p.dir.path() / "servers.sqlite3").ok);
    ASSERT_TRUE(store.db().exec("UPDATE players SET rating = 70, wins = 2, games = 5 WHERE id = ?1", {p.bob}).ok);
    const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch()).count();
    addRace(store, p.bob, true, 1, 2, now - 1000);
    addRace(store, p.ada, true, 2, 2, now - 1000);
  }
  Game g("rankings", p.address, p.ada, "Ada");
  ASSERT_EQ(g.signIn(), (json{{"a", 1}, {"m", "l"}}));
  const json ownIndices = {{"u", "Ada"}, {"r", 0}, {"a", {1, 1, 1, 1}}, {"s", {0, 0, 0, 0, 0}}};

  const json top = g.awaitRecord("h", [&] { g.comm().getTopList(); });
  ASSERT_EQ(top["l"].size(), 3u);
  EXPECT_EQ(top["l"][0], (json{{"u", "bob"}, {"r", 70}, {"a", {1, 1, 1, 1}}, {"s", {2, 5, 0, 0, 0}}}));
  EXPECT_EQ(top["s"], ownIndices);

  const json friends = g.awaitRecord("i", [&] { g.comm().getFriendList(); });
  EXPECT_EQ(friends["l"], json::array({ownIndices}));
  EXPECT_EQ(friends["s"]["u"], "Ada");

  const json weekly = g.awaitRecord("u", [&] { g.comm().getWeeklyList(); });
  ASSERT_EQ(weekly["l"].size(), 1u);
  EXPECT_EQ(weekly["l"][0]["u"], "bob");
  EXPECT_EQ(weekly["l"][0]["r"], 1);
  EXPECT_EQ(weekly["s"]["r"], 0);
  EXPECT_GT(weekly["t"].get<int64_t>(), 0);
  EXPECT_LE(weekly["t"].get<int64_t>(), 7 * 24 * 60);
  EXPECT_EQ(weekly["a"].size(), 3u);

  const json challenges = g.awaitRecord("r", [&] { g.comm().getDaliyChallanges(); });
  ASSERT_EQ(challenges["l"].size(), 2u);
  EXPECT_EQ(challenges["l"][0]["p"], 1);  // Ada's one race today
  EXPECT_EQ(challenges["l"][1]["p"], 0);
  EXPECT_GT(challenges["t"].get<int64_t>(), 0);
  EXPECT_LE(challenges["t"].get<int64_t>(), 24 * 60);
  EXPECT_EQ(challenges["c"], 1000);
  EXPECT_EQ(g.ctx().database->getMoney(), 1000);
}

TEST(SocialServer, BadLinesNeverStopIt) {
  Program p(8);
  p.sendsOutOfForm = true;
  auto ada = p.signIn("Ada", p.ada);
  for (const char* line : {"", "}{", "\xc3\x28", "[]", "null", R"({"m":["l"]})", R"({"m":"o","i":1e999})", R"({"m":"h","l":)"})
    ada->sendLine(line);
  ada->send(std::string(70 * 1024, 'x') + "\n");  // over the line limit: that connection is dropped
  EXPECT_TRUE(ada->waitForClose());
  auto again = p.signIn("Ada", p.ada);
  again->sendLine(R"({"m":"a"})");
  EXPECT_EQ(Program::next(*again), (json{{"m", "a"}, {"a", p.address}}));
}


}  // namespace
