// The program with --strict: each line, datagram and form a client must not send is counted and
// named in one line of its output (and still handled as without the option); the game's own
// lines are counted nowhere (the servers' other suites and the two-windows test run with it).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/runtime.h"
#include "engine/net/http_client.h"
#include "servers/strict_lines.h"
#include "support/line_client.h"
#include "support/local_servers.h"
#include "support/loop_steps.h"
#include "support/peers/loopback.h"
#include "support/temp_dir.h"

using nlohmann::json;

namespace {

// Waits (bounded) until every expected line is in the program's output.
bool named(const twtest::LocalServers& servers, const std::vector<std::string>& expected) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    const std::vector<std::string> got = twtest::strictLines(servers.output());
    bool all = true;
    for (const std::string& e : expected) all = all && std::find(got.begin(), got.end(), e) != got.end();
    if (all) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// The program with --strict on its own address (each test its own: they may run at once).
struct StrictRig {
  explicit StrictRig(int x) : servers(twtest::loopbackAddress(25, x), dir.path() / "data", {"--strict"}) {}
  twtest::TempDir dir{"strict"};
  twtest::LocalServers servers;
};

TEST(ServersStrict, SocialLinesOutOfFormAreNamed) {
  StrictRig rig(40);
  ASSERT_TRUE(rig.servers.ready()) << rig.servers.output();
  twtest::LineClient c(rig.servers.address(), 6787);
  ASSERT_TRUE(c.connected());
  c.send("{\"m\": \"m\"}\n");  // a keep-alive with a space
  EXPECT_EQ(c.readLine(), R"({"m":"m"})") << "still answered";
  c.send("{\"m\":\"m\"}\r\n");
  EXPECT_EQ(c.readLine(), R"({"m":"m"})");
  c.sendLine(R"({"m":"l","u":"ada","p":"5000000001","t":"x"})");
  c.sendLine(R"({"m":"zz"})");
  c.sendLine("not json");
  EXPECT_TRUE(named(rig.servers, {"strict: social KeepAlive not byte for byte", "strict: social line ended with CR LF",
                                  "strict: social SocialLogin with p not a whole number",
                                  "strict: social SocialLogin without v", "strict: social line of a code no client sends",
                                  "strict: social line that is not a JSON object"}))
      << rig.servers.output();
}

TEST(ServersStrict, GameLinesOutOfFormAreNamed) {
  StrictRig rig(41);
  ASSERT_TRUE(rig.servers.ready()) << rig.servers.output();
  twtest::LineClient c(rig.servers.address(), 6789);
  ASSERT_TRUE(c.connected());
  ASSERT_TRUE(c.readLine().has_value());  // the challenge
  c.sendLine(R"({"m":"e","v":28})");       // a map vote with its letter quoted
  c.send("{\"m\":f}\r\n");
  c.sendLine(R"({"m":"g","i":1,"s":{"x":1,"y":2,"vX":0,"vY":0},"t":2.5})");
  c.sendLine(R"({"u":"ada","p":5000000001,"m":"a","c":"00"})");  // a join without a or v
  EXPECT_TRUE(named(rig.servers, {"strict: game map vote not byte for byte", "strict: game line ended with CR LF",
                                  "strict: game status line not byte for byte", "strict: game join without a",
                                  "strict: game join without v"}))
      << rig.servers.output();
}

TEST(ServersStrict, AccountFormsOutOfFormAreNamed) {
  StrictRig rig(42);
  ASSERT_TRUE(rig.servers.ready()) << rig.servers.output();
  eng::Runtime rt;
  eng::HttpOptions options;
  options.caFile = rig.servers.setting("httpCaFile");
  eng::HttpClient http(rt, options);
  auto post = [&](const std::string& body) {
    eng::HttpRequest req;
    req.method = "POST";
    req.url = rig.servers.setting("httpClient");
    req.body = body;
    req.contentType = "application/x-www-form-urlencoded";
    eng::HttpReply reply;
    bool done = false;
    http.request(req, [&](const eng::HttpReply& r) {
      reply = r;
      done = true;
    });
    twtest::stepLoopUntil(rt, [&] { return done; }, 20000);
    return json::parse(reply.body, nullptr, false);
  };
  // Action last and no platform: still handled (the account is made).
  EXPECT_EQ(post("username=Strict1&email=&password=&action=createUser").value("a", 0), 1);
  post("action=loginUser&username=Strict1&password=a b");
  EXPECT_TRUE(named(rig.servers, {"strict: accounts form without action first",
                                  "strict: accounts createUser form without platform",
                                  "strict: accounts form with a field not form-encoded"}))
      << rig.servers.output();
}

}  // namespace
