// The servers program's account service, driven by the game's own account client over HTTPS with
// the certificate the program wrote: sign-up and login, taken names, wrong passwords, device sync,
// social-network accounts, what survives a restart, what is never stored or printed, and bad
// requests that get an error and leave the service running.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/runtime.h"
#include "engine/net/tcp_socket.h"
#include "engine/net/http_client.h"
#include "engine/storage/sqlite_db.h"
#include "net/http_client.h"
#include "servers/accounts.h"
#include "servers/fake_loop.h"
#include "servers/strict_lines.h"
#include "servers/secrets.h"
#include "support/local_servers.h"
#include "support/loop_steps.h"
#include "support/peers/loopback.h"
#include "support/temp_dir.h"

namespace {

using game::AccountClient;
using game::AccountResult;
using nlohmann::json;
using twtest::LocalServers;
using twtest::stepLoopUntil;

// The program on its own address and folder, and the game's account client trusting its
// certificate.
struct Rig {
  explicit Rig(int x)
      : dir("servers"), servers(twtest::loopbackAddress(25, x), dir.path() / "data", {"--strict"}) {
    EXPECT_TRUE(servers.ready()) << servers.output();
    connect();
  }
  // The game's account client sends every form in its form.
  ~Rig() {
    if (!sendsOutOfForm) {
      EXPECT_EQ(twtest::strictLines(servers.output()), std::vector<std::string>{});
    }
  }
  bool sendsOutOfForm = false;  // raw requests out of form on purpose
  void connect() {
    client.reset();
    http.reset();
    eng::HttpOptions options;
    options.caFile = servers.setting("httpCaFile");
    http = std::make_unique<eng::HttpClient>(rt, options);
    client = std::make_unique<AccountClient>(rt, *http, "desktop", servers.setting("httpClient"));
    client->initWithReceiveFunction([this](const AccountResult& r) { got.push_back(r); });
  }
  // Runs `call` and waits for its reply: the JSON object (null when none came or it was not one).
  json ask(const std::function<void(AccountClient&)>& call) {
    const size_t before = got.size();
    call(*client);
    if (!stepLoopUntil(
            rt, [&] { return got.size() > before; }, 20000))
      return nullptr;
    return got.back().reply ? *got.back().reply : json();
  }
  json create(const std::string& name, const std::string& email = "",
              const std::string& password = "") {
    return ask([&](AccountClient& c) { c.createUser(name, email, password, {}); });
  }
  json login(const std::string& name, const std::string& password) {
    return ask([&](AccountClient& c) { c.loginUser(name, password, {}); });
  }
  // A raw request to the service, past the account client.
  eng::HttpReply raw(const std::string& method, const std::string& path, const std::string& body) {
    eng::HttpRequest req;
    req.method = method;
    req.url = "https://" + servers.address() + ":6790" + path;
    req.body = body;
    req.contentType = "application/x-www-form-urlencoded";
    eng::HttpReply reply;
    bool done = false;
    http->request(req, [&](const eng::HttpReply& r) {
      reply = r;
      done = true;
    });
    stepLoopUntil(
        rt, [&] { return done; }, 20000);
    return reply;
  }
  // A column of the player's row, read from the program's store file.
  eng::Value column(int64_t playerId, const std::string& name) {
    eng::SqliteDb db;
    EXPECT_TRUE(db.open(dir.path() / "data" / "servers.sqlite3"));
    eng::Value v;
    db.query("SELECT " + name + " FROM players WHERE id = ?1", {playerId},
             [&](const eng::Row& row) { v = row[0]; });
    return v;
  }

  twtest::TempDir dir;
  LocalServers servers;
  eng::Runtime rt;
  std::unique_ptr<eng::HttpClient> http;
  std::unique_ptr<AccountClient> client;
  std::vector<AccountResult> got;
};

bool isHexToken(const json& v) {
  if (!v.is_string() || v.get<std::string>().size() != 64) return false;
  for (char ch : v.get<std::string>())
    if (!std::isxdigit(static_cast<unsigned char>(ch))) return false;
  return true;
}

TEST(ServersAccounts, SignUpLoginAndTakenNamesWhateverTheirCase) {
  Rig rig(1);
  const json half = rig.create("Racer7");
  ASSERT_EQ(half.value("m", ""), "a") << half;
  EXPECT_EQ(half.value("a", 0), 1);
  EXPECT_EQ(half["playerId"].get<int64_t>(), 5000000001);
  EXPECT_TRUE(isHexToken(half["token"]));

  const json full = rig.create("Pat", "pat@example.com", "p&ss=w rd+%");
  ASSERT_EQ(full.value("a", 0), 1) << full;
  EXPECT_EQ(full["playerId"].get<int64_t>(), 5000000002);

  // A taken name in any letter case: the error and a suggestion that is itself free and valid.
  const json taken = rig.create("rACER7");
  EXPECT_EQ(taken.value("m", ""), "a");
  EXPECT_NE(taken.value("a", 1), 1);
  EXPECT_EQ(taken.value("e", ""), "This username is taken.");
  const std::string suggestion = taken.value("s", "");
  EXPECT_TRUE(tws::Accounts::validName(suggestion)) << suggestion;
  const json second = rig.create(suggestion);
  EXPECT_EQ(second.value("a", 0), 1) << second;

  // Login: any case of the name, the exact password; a new token each time.
  const json in = rig.login("PAT", "p&ss=w rd+%");
  ASSERT_EQ(in.value("m", ""), "b") << in;
  EXPECT_EQ(in.value("a", 0), 1);
  EXPECT_EQ(in["playerId"], full["playerId"]);
  EXPECT_TRUE(isHexToken(in["token"]));
  EXPECT_NE(in["token"], full["token"]);
  for (const auto& [name, password] :
       std::vector<std::pair<std::string, std::string>>{{"Pat", "p&ss=w rd+"},
                                                        {"Pat", "P&SS=W RD+%"},
                                                        {"Nobody", "p&ss=w rd+%"},
                                                        {"Racer7", "x"}}) {
    const json wrong = rig.login(name, password);
    EXPECT_EQ(wrong.value("m", ""), "b") << name;
    EXPECT_NE(wrong.value("a", 1), 1) << name;
    EXPECT_FALSE(wrong.value("e", "").empty()) << name;
    EXPECT_FALSE(wrong.contains("token")) << name;
  }
}

TEST(ServersAccounts, NamesOutsideTheRuleAreRefusedWithAReason) {
  Rig rig(2);
  for (const std::string name :
       {"ab", "abcdefghijklmnop", "two words", "J\xc3\xb6rg", "semi;colon", ""}) {
    const json r = rig.create(name);
    EXPECT_EQ(r.value("m", ""), "a") << name;
    EXPECT_NE(r.value("a", 1), 1) << name;
    EXPECT_FALSE(r.value("e", "").empty()) << name;
  }
  for (const std::string name : {"abc", "ABCDEFGHIJKLMNO", "007"})
    EXPECT_EQ(rig.create(name).value("a", 0), 1) << name;
}

TEST(ServersAccounts, DeviceSyncGivesAHalfAccountItsPassword) {
  Rig rig(3);
  const json half = rig.create("Halfling");
  ASSERT_EQ(half.value("a", 0), 1);
  const int64_t id = half["playerId"];
  const std::string token = half["token"];
  EXPECT_NE(rig.login("Halfling", "secret1").value("a", 1), 1)
      << "an account without a password took one";

  const json wrongToken = rig.ask([&](AccountClient& c) {
    c.addUserInformation(id, std::string(64, '0'), "h@x.org", "secret1", {});
  });
  EXPECT_NE(wrongToken.value("a", 1), 1);
  const json added =
      rig.ask([&](AccountClient& c) { c.addUserInformation(id, token, "h@x.org", "secret1", {}); });
  ASSERT_EQ(added.value("a", 0), 1) << added;
  EXPECT_TRUE(added.value("m", "") == "a" || added.value("m", "") == "b");
  EXPECT_EQ(added["playerId"].get<int64_t>(), id);
  EXPECT_EQ(added.value("token", ""), token);
  EXPECT_EQ(rig.login("halfling", "secret1").value("a", 0), 1);

  const json forgot = rig.ask([](AccountClient& c) { c.forgotPassword("h@x.org", {}); });
  EXPECT_EQ(forgot.value("m", ""), "c");
  EXPECT_TRUE(forgot.contains("a"));
}

TEST(ServersAccounts, ATokenAloneNeverReplacesAPassword) {
  // The token travels in clear on the social link: whoever reads it must not take the account.
  Rig rig(7);
  const json made = rig.create("Keeper", "k@x.org", "first1");
  ASSERT_EQ(made.value("a", 0), 1) << made;
  const int64_t id = made["playerId"];
  const json taken = rig.ask([&](AccountClient& c) { c.addUserInformation(id, made["token"], "thief@x.org", "second2", {}); });
  EXPECT_EQ(taken.value("m", ""), "b");
  EXPECT_EQ(taken.value("a", 1), 0) << taken;
  EXPECT_EQ(taken.value("e", ""), tws::Accounts::kHasPassword);
  EXPECT_FALSE(taken.contains("token"));
  EXPECT_EQ(rig.login("Keeper", "second2").value("a", 1), 0);
  EXPECT_EQ(rig.login("Keeper", "first1").value("a", 0), 1);
  EXPECT_EQ(std::get<std::string>(rig.column(id, "email")), "k@x.org");

  // A half account is completed once; the second try finds its password.
  const json half = rig.create("Halfer");
  ASSERT_EQ(half.value("a", 0), 1);
  const int64_t halfId = half["playerId"];
  EXPECT_EQ(rig.ask([&](AccountClient& c) { c.addUserInformation(halfId, half["token"], "h@x.org", "mine1", {}); })
                .value("a", 0),
            1);
  EXPECT_EQ(rig.ask([&](AccountClient& c) { c.addUserInformation(halfId, half["token"], "t@x.org", "theirs1", {}); })
                .value("a", 1),
            0);
  EXPECT_EQ(rig.login("Halfer", "mine1").value("a", 0), 1);
}

TEST(ServersAccounts, PasswordsAreHashedOnThePoolAndAnUnknownNameCostsTheSame) {
  // The service on a loop that holds the pool's work until the test runs it: a request that
  // needs a hash is answered only after its work, whether or not the name exists.
  twtest::TempDir dir("accounts-pool");
  tws::Store store;
  ASSERT_TRUE(store.open(dir.path() / "servers.sqlite3").ok);
  twtest::FakeLoop loop;
  loop.deferWork = true;
  tws::Accounts accounts(loop, store, tws::ServerSettings{});
  std::vector<json> answers;
  auto post = [&](const std::string& body) {
    accounts.handle({"POST", "/userAPI.php", "application/x-www-form-urlencoded", body},
                    [&](tws::HttpResponse r) { answers.push_back(json::parse(r.body)); });
  };
  post("action=createUser&username=Hasher&email=h%40x.org&password=pw1&platform=0");
  EXPECT_TRUE(answers.empty());
  ASSERT_EQ(loop.deferred.size(), 1u);
  loop.runDeferred();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].value("a", 0), 1) << answers[0];
  for (const char* body : {"action=loginUser&username=Hasher&password=pw1", "action=loginUser&username=Nobody&password=pw1",
                           "action=loginUser&username=Hasher&password=wrong"}) {
    SCOPED_TRACE(body);
    answers.clear();
    post(body);
    EXPECT_TRUE(answers.empty()) << "answered before its hashing";
    EXPECT_EQ(loop.deferred.size(), 1u);
    loop.runDeferred();
    ASSERT_EQ(answers.size(), 1u);
  }
  EXPECT_EQ(answers[0].value("e", ""), "Wrong username or password.");
  // Requests that need no hash are answered at once.
  answers.clear();
  post("action=forgotPassword&username=h%40x.org");
  EXPECT_EQ(answers.size(), 1u);
  EXPECT_TRUE(loop.deferred.empty());
}

TEST(ServersAccounts, SocialNetworkAccountsByTheirId) {
  Rig rig(4);
  const std::string fb = "1234567890123";
  const json unknown = rig.ask([&](AccountClient& c) { c.loginFacebookUser(fb, "EAAtoken", {}); });
  EXPECT_EQ(unknown.value("m", ""), "g");
  EXPECT_EQ(unknown.value("a", 0), 1) << "the game asks for a name only on a success";

  const json made =
      rig.ask([&](AccountClient& c) { c.createFacebookUser("Socialite", fb, "EAAtoken", {}); });
  ASSERT_EQ(made.value("m", ""), "d") << made;
  ASSERT_EQ(made.value("a", 0), 1);
  EXPECT_EQ(made.value("username", ""), "Socialite");
  EXPECT_EQ(made.value("facebookId", ""), fb);
  EXPECT_TRUE(isHexToken(made["token"]));

  // Ids that are not digits, an empty token, and an id that already has a player are refused.
  for (const auto& [name, id, token] :
       std::vector<std::tuple<std::string, std::string, std::string>>{
           {"Spoof1", "12ab", "EAAtoken"}, {"Spoof2", "555", ""}, {"Spoof3", fb, "EAAtoken"}}) {
    const json r = rig.ask([&](AccountClient& c) { c.createFacebookUser(name, id, token, {}); });
    EXPECT_EQ(r.value("m", ""), "d") << name;
    EXPECT_NE(r.value("a", 1), 1) << name;
    EXPECT_FALSE(r.value("e", "").empty()) << name;
  }
  const json in = rig.ask([&](AccountClient& c) { c.loginFacebookUser(fb, "EAAother", {}); });
  ASSERT_EQ(in.value("m", ""), "f") << in;
  EXPECT_EQ(in.value("a", 0), 1);
  EXPECT_EQ(in["playerId"], made["playerId"]);
  EXPECT_EQ(in.value("username", ""), "Socialite");

  // Linking a social-network id to a password account: its own token only, and not an id that
  // another player holds.
  const json pat = rig.create("Pat", "pat@x.org", "pw");
  const int64_t patId = pat["playerId"];
  const std::string patToken = pat["token"];
  struct Case {
    const char* what;
    std::string fbId, token;
    bool ok;
  };
  for (const Case& k :
       {Case{"another player's id", fb, patToken, false},
        Case{"a wrong token", "777", "f00", false}, Case{"a free id", "777", patToken, true}}) {
    const json r = rig.ask([&](AccountClient& c) {
      c.addFacebookInformation(k.fbId, "EAAtoken", k.token, patId, {});
    });
    EXPECT_EQ(r.value("m", ""), "e") << k.what;
    EXPECT_EQ(r.value("a", 0) == 1, k.ok) << k.what << " " << r;
  }
  const json patIn = rig.ask([&](AccountClient& c) { c.loginFacebookUser("777", "EAAtoken", {}); });
  EXPECT_EQ(patIn["playerId"].get<int64_t>(), patId);
  EXPECT_EQ(patIn.value("username", ""), "Pat");
}

TEST(ServersAccounts, ARestartKeepsAccountsCoinsAndTheCertificate) {
  Rig rig(5);
  const json made = rig.create("Keeper", "k@x.org", "hunter22");
  ASSERT_EQ(made.value("a", 0), 1);
  const int64_t id = made["playerId"];
  const std::string token = made["token"];
  EXPECT_EQ(eng::asInteger(rig.column(id, "coins")), 1000);
  const std::string pem = twtest::detail::readAll(rig.servers.setting("httpCaFile"));

  // Only hashes are kept: neither the password nor the token is anywhere in the store's file, and
  // the program printed neither.
  EXPECT_EQ(eng::asText(rig.column(id, "token_hash")), tws::sha256(token));
  ASSERT_EQ(rig.servers.stop(), 0);
  const std::string file = twtest::detail::readAll(rig.dir.path() / "data" / "servers.sqlite3");
  EXPECT_EQ(file.find("hunter22"), std::string::npos);
  EXPECT_EQ(file.find(token), std::string::npos);
  const std::string output = rig.servers.output();
  EXPECT_EQ(output.find("hunter22"), std::string::npos);
  EXPECT_EQ(output.find(token), std::string::npos);

  // Coins spent while it was down stay spent after it starts again.
  {
    eng::SqliteDb db;
    ASSERT_TRUE(db.open(rig.dir.path() / "data" / "servers.sqlite3"));
    ASSERT_TRUE(db.exec("UPDATE players SET coins = 640 WHERE id = ?1", {id}));
  }
  ASSERT_TRUE(rig.servers.start()) << rig.servers.output();
  EXPECT_EQ(twtest::detail::readAll(rig.servers.setting("httpCaFile")), pem)
      << "a valid certificate was replaced";
  rig.connect();
  const json in = rig.login("keeper", "hunter22");
  ASSERT_EQ(in.value("a", 0), 1) << in;
  EXPECT_EQ(in["playerId"].get<int64_t>(), id);
  EXPECT_EQ(eng::asInteger(rig.column(id, "coins")), 640);
  EXPECT_EQ(rig.create("KEEPER").value("e", ""), "This username is taken.");
  EXPECT_EQ(rig.create("Next").value("playerId", int64_t{0}), id + 1);
}

TEST(ServersAccounts, BadRequestsGetAnErrorAndTheServiceGoesOn) {
  Rig rig(6);
  rig.sendsOutOfForm = true;
  struct Case {
    const char* what;
    std::string method, path, body;
    int status;
  };
  const Case cases[] = {
      {"not a form", "POST", "/userAPI.php", "action=createUser&username=%zz", 400},
      {"no action", "POST", "/userAPI.php", "username=abc", 400},
      {"an unknown action", "POST", "/userAPI.php", "action=dropTables", 400},
      {"a GET of the account API", "GET", "/userAPI.php", "", 405},
      {"an unknown page", "GET", "/index.html", "", 404},
      {"a player id that is no number", "POST", "/userAPI.php",
       "action=addUserInformation&playerId=1%20OR%201=1&token=x&email=ab&password=p", 200},
  };
  for (const Case& k : cases) {
    const eng::HttpReply r = rig.raw(k.method, k.path, k.body);
    ASSERT_TRUE(r.ok) << k.what << ": " << r.error;
    EXPECT_EQ(r.status, k.status) << k.what;
    const json body = json::parse(r.body, nullptr, false);
    EXPECT_TRUE(body.is_object() && body.contains("e")) << k.what << ": " << r.body;
    EXPECT_NE(body.value("a", 0), 1) << k.what;
  }
  // Over 64 KiB: dropped without an answer; the next request is served as ever.
  const eng::HttpReply big =
      rig.raw("POST", "/userAPI.php",
              "action=createUser&username=Big&password=" + std::string(70 * 1024, 'x'));
  EXPECT_FALSE(big.ok && big.status == 200);
  EXPECT_EQ(rig.create("Big").value("a", 0), 1);
  // Plain HTTP, and bytes that are no TLS at all, on the TLS port: that connection ends, nothing
  // else.
  for (const std::string& junk :
       {std::string("GET /status.html HTTP/1.1\r\n\r\n"), std::string(300, '\x16')}) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(6790);
    ::inet_pton(AF_INET, rig.servers.address().c_str(), &sa.sin_addr);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    ASSERT_EQ(::send(fd, junk.data(), junk.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(junk.size()));
    timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    char buf[512];
    while (::recv(fd, buf, sizeof buf, 0) > 0) {
    }
    ::close(fd);
  }
  // The status page always says the servers are up.
  const eng::HttpReply status = rig.raw("GET", "/status.html", "");
  ASSERT_TRUE(status.ok) << status.error;
  EXPECT_EQ(json::parse(status.body, nullptr, false), json({{"m", "o"}}));
}

}  // namespace
