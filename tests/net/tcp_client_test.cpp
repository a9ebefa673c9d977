// The game link and its datagram channel over real sockets, against the stand-in game server on
// 127.R.15.x:6789, on the harness's simulated clock: the link polls its sockets on its timers, and
// the stand-in's sync() tells what had reached it by each frame.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "avatar/accessories.h"
#include "data/config.h"
#include "engine/core/runtime.h"
#include "engine/testing/harness.h"
#include "net/tcp_client.h"
#include "net/full_accept_queue.h"
#include "support/game_server_stand_in.h"
#include "support/sha512_reference.h"
#include "support/peers/loopback.h"

using namespace game;
using nlohmann::json;

namespace {

using twtest::sha512HexOpenSsl;

twtest::GameServerOptions at(int x, twtest::GameServerOptions o = {}) {
  o.host = twtest::loopbackAddress(15, x);
  return o;
}

JoinRequest quickPlay() { return JoinRequest{"ada", 42, {2, 3, 4, 5}, "2.3", "a", {}}; }

const RacerStatus kStatus{10.56, 200, 3.5, -0.13, std::nullopt};

struct Link {
  explicit Link(twtest::GameServerOptions o) : server(std::move(o)), config(makeConfig(false)) {
    TcpClient::Services s;
    s.protocolLevel = [this] { return level; };
    s.itemId = [this](int category, int index) { return accessories.getItemId(category, index); };
    link = std::make_unique<TcpClient>(h.engine(), config, std::move(s));
  }
  eng::Harness h;
  twtest::GameServerStandIn server;
  Config config;
  Accessories accessories;
  int level = 30;
  std::unique_ptr<TcpClient> link;
  std::vector<std::pair<double, json>> got;  // game time of delivery, message

  TcpClient::Receiver receiver(std::vector<std::pair<double, json>>* into = nullptr) {
    auto* target = into ? into : &got;
    return [this, target](const json& m) { target->emplace_back(h.now(), m); };
  }
  void start(JoinRequest r = quickPlay()) {
    ASSERT_TRUE(link->setGameServerAddress(server.host()));
    link->startTCPClient(std::move(r), receiver());
  }
  // Runs frames until done() holds (checked once the stand-in has taken in what was sent), for at
  // most maxMs of game time.
  bool runUntil(const std::function<bool()>& done, int maxMs = 3000) {
    for (double end = h.now() + maxMs; h.now() < end;) {
      h.frames(1);
      server.sync();
      if (done()) return true;
    }
    return false;
  }
  void run(int ms) {
    h.advance(ms);
    server.sync();
  }
  std::string expectedJoin(const std::string& tail = "") const {
    std::string ids;
    const JoinRequest r = quickPlay();
    for (int k = 0; k < 4; ++k) ids += (k ? "," : "") + std::to_string(accessories.getItemId(k + 1, r.avatar[k]));
    return R"({"u":"ada","p":42,"a":[)" + ids + R"(],"v":"2.3","m":"a")" + tail + "}";
  }
  std::vector<json> messages() const {
    std::vector<json> out;
    for (const auto& [t, m] : got) out.push_back(m);
    return out;
  }
  // Joins at level 30 and waits for the join line.
  void joined() {
    start();
    ASSERT_TRUE(runUntil([&] { return server.lines().size() == 1; }));
  }
};

}  // namespace

TEST(GameLink, AtLevel30TheJoinGoesOutRightAfterConnect) {
  Link l(at(1));
  l.start();
  l.run(0);
  EXPECT_EQ(l.server.connections(), 0u);  // the connect waits for its 10 ms timer
  l.h.frames(1);
  ASSERT_TRUE(l.server.sync());
  EXPECT_EQ(l.server.connections(), 1u);
  EXPECT_EQ(l.server.lines(), std::vector<std::string>{l.expectedJoin()});
}

TEST(GameLink, AboveLevel30TheJoinWaitsForTheChallengeAndAnswersIt) {
  const std::string shared = makeConfig(false).gameLinkSharedString;
  struct Case {
    json method;
    std::string answer;
  };
  const Case cases[] = {
      {1, sha512HexOpenSsl("k3J\"x9" + shared)},
      {2, "[k3J\"x9]"},
      {"1", "[k3J\"x9]"},  // only the number 1 is the digest method
  };
  int x = 2;
  for (const Case& c : cases) {
    Link l(at(x++));
    l.level = 33;
    testing::internal::CaptureStdout();
    l.start();
    l.run(500);
    EXPECT_EQ(l.server.connections(), 1u);
    EXPECT_TRUE(l.server.lines().empty());
    ASSERT_TRUE(l.server.sendChallenge("[k3J\"x9]", c.method));
    ASSERT_TRUE(l.runUntil([&] { return l.server.lines().size() == 1; }));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(l.server.lines()[0], l.expectedJoin(R"(,"c":)" + json(c.answer).dump())) << c.method;
    EXPECT_EQ(out.find(shared), std::string::npos);
    EXPECT_EQ(out.find(c.answer), std::string::npos);
    // A repeated challenge is answered again; neither reaches the receiver.
    ASSERT_TRUE(l.server.sendChallenge("[again]", 2));
    ASSERT_TRUE(l.runUntil([&] { return l.server.lines().size() == 2; }));
    EXPECT_EQ(l.server.lines()[1], l.expectedJoin(R"(,"c":"[again]")"));
    EXPECT_TRUE(l.got.empty());
  }
}

TEST(GameLink, AChallengeOnAcceptIsAnsweredWithTheGameIdOfAGuest) {
  Link l(at(5, {.challenge = "(abc)", .method = 1}));
  l.level = 31;
  JoinRequest guest = quickPlay();
  guest.requestType = "c";
  guest.gameId = int64_t{1234};
  ASSERT_TRUE(l.link->setGameServerAddress(l.server.host()));
  l.link->startTCPClient(guest, l.receiver());
  ASSERT_TRUE(l.runUntil([&] { return l.server.messages().size() == 1; }));
  const json join = l.server.messages()[0];
  EXPECT_EQ(join["m"], "c");
  EXPECT_EQ(join["g"], 1234);
  EXPECT_EQ(join["c"], sha512HexOpenSsl("abc" + l.config.gameLinkSharedString));
}

TEST(GameLink, OffersAndChallengesAreConsumedAndLinesComeOnePerPoll) {
  Link l(at(6));
  l.joined();
  // Three lines in one write, between an offer and a challenge.
  ASSERT_TRUE(l.server.tcp().send(0, "{\"m\":\"t\",\"c\":\"[x]\",\"v\":2}\n{\"m\":\"q\",\"p\":" +
                                         std::to_string(l.server.udpPort()) +
                                         "}\n{\"m\":\"a1\"}\r\n{\"m\":\"a2\"}\n{\"m\":\"a3\"}\n"
                                         "{\"m\":\"a4\"}\n{\"m\":\"a5\"}\n{\"m\":\"a6\"}\n{\"m\":\"a7\"}\n"));
  ASSERT_TRUE(l.runUntil([&] { return l.got.size() >= 7; }));
  l.run(300);
  std::vector<json> lines;
  for (const auto& m : l.messages())
    if (m.value("m", "") != "s") lines.push_back(m);
  EXPECT_EQ(lines, (std::vector<json>{{{"m", "a1"}}, {{"m", "a2"}}, {{"m", "a3"}}, {{"m", "a4"}}, {{"m", "a5"}},
                                      {{"m", "a6"}}, {{"m", "a7"}}}));
  // One line per 50 ms tick, on consecutive ticks. The game clock's frames are 33.3 ms apart, so
  // a 50 ms tick falls alternately 66.7 and 33.3 ms after the one before: six steps make 300 ms.
  std::vector<double> times;
  for (const auto& [t, m] : l.got)
    if (m.value("m", "") != "s") times.push_back(t);
  ASSERT_EQ(times.size(), 7u);
  const double frame = eng::Runtime::kFrameMs;
  for (size_t k = 1; k < times.size(); ++k) {
    const double gap = times[k] - times[k - 1];
    EXPECT_TRUE(std::fabs(gap - frame) < 1e-6 || std::fabs(gap - 2 * frame) < 1e-6) << k << ": " << gap;
    if (k > 1) {
      EXPECT_NEAR(gap + times[k - 1] - times[k - 2], 100.0, 1e-6) << k << ": two ticks make 100 ms";
    }
  }
  EXPECT_NEAR(times[6] - times[0], 300.0, 1e-6);
}

TEST(GameLink, ASecondStartWithin10msGivesOneJoinAndOnePoll) {
  Link l(at(7));
  ASSERT_TRUE(l.link->setGameServerAddress(l.server.host()));
  std::vector<std::pair<double, json>> first;
  l.link->startTCPClient(quickPlay(), l.receiver(&first));
  l.link->startTCPClient(quickPlay(), l.receiver());
  EXPECT_FALSE(l.link->setGameServerAddress("not a host"));  // for the next start; this link keeps its host
  l.run(300);
  EXPECT_EQ(l.server.connections(), 1u);
  EXPECT_EQ(l.server.lines().size(), 1u);
  ASSERT_TRUE(l.server.tcp().send(0, "{\"m\":\"a\"}\n{\"m\":\"b\"}\n"));
  ASSERT_TRUE(l.runUntil([&] { return l.got.size() == 2; }));
  // One poll: two ticks, 33.3 or 66.7 ms apart on the game clock.
  const double gap = l.got[1].first - l.got[0].first;
  EXPECT_TRUE(std::fabs(gap - eng::Runtime::kFrameMs) < 1e-6 || std::fabs(gap - 2 * eng::Runtime::kFrameMs) < 1e-6)
      << gap;
  EXPECT_TRUE(first.empty());
}

TEST(GameLink, MalformedLinesAreDroppedAndAHugeLineDoesNotStopTheNext) {
  Link l(at(8));
  l.joined();
  testing::internal::CaptureStdout();
  ASSERT_TRUE(l.server.tcp().send(0, "not json\n[1,2]\n\n\"text\"\n{\"m\":\n{\"m\":\"ok\"}\r\n{\"m\":"));
  ASSERT_TRUE(l.runUntil([&] { return l.got.size() == 1; }));
  ASSERT_TRUE(l.server.tcp().queue(0, "\"part\"}\n" + std::string((1u << 20) + 10, 'x') + "\n{\"m\":\"after\"}\n"));
  ASSERT_TRUE(l.runUntil([&] { return l.got.size() == 3; }, 20000));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(l.messages(), (std::vector<json>{{{"m", "ok"}}, {{"m", "part"}}, {{"m", "after"}}}));
}

// A line and a datagram nested 150,000 deep (under the line limit) are refused while they are
// read, each with one console line, and what follows arrives.
TEST(GameLink, DeeplyNestedLinesAndDatagramsAreDroppedWithOneConsoleLineEach) {
  Link l(at(12, {.offerUdpAfterJoin = true}));
  l.joined();
  ASSERT_TRUE(l.runUntil([&] { return l.link->udpClient().isValid(); }));
  l.got.clear();
  const std::string deep = R"({"m":"g","x":)" + std::string(150000, '[') + std::string(150000, ']') + "}";
  testing::internal::CaptureStdout();
  ASSERT_TRUE(l.server.tcp().queue(0, deep + "\n{\"m\":\"after\"}\n"));
  ASSERT_TRUE(l.runUntil([&] { return l.got.size() == 1; }));
  const std::string deepDatagram = R"({"m":"g","x":)" + std::string(30000, '[') + std::string(30000, ']') + "}";
  ASSERT_TRUE(l.server.sendDatagram(deepDatagram));
  ASSERT_TRUE(l.server.sendDatagram("{\"m\":\"s\",\"n\":2}\n"));
  ASSERT_TRUE(l.runUntil([&] { return l.got.size() == 2; }));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(l.messages(), (std::vector<json>{{{"m", "after"}}, {{"m", "s"}, {"n", 2}}}));
  EXPECT_EQ(out,
            "game link: a line that is not JSON or is nested too deep was dropped\n"
            "udp: a datagram that is not JSON or is nested too deep was dropped\n");
}

TEST(GameLink, TheLastLineBeforeACloseIsDeliveredThenTheLinkEndsQuietly) {
  for (bool reset : {false, true}) {
    Link l(at(reset ? 10 : 9, {.offerUdpAfterJoin = true}));
    l.joined();
    ASSERT_TRUE(l.runUntil([&] { return l.link->udpClient().isValid(); }));
    ASSERT_TRUE(l.server.sendLine("{\"m\":\"last\"}"));
    ASSERT_TRUE(l.runUntil([&] { return !l.got.empty() && l.got.back().second == json{{"m", "last"}}; }));
    if (reset) l.server.tcp().resetConnection(0);
    else l.server.tcp().closeConnection(0);
    l.run(200);
    EXPECT_FALSE(l.link->udpClient().isValid()) << reset;
    // Sends are dropped; no reconnect; the receiver was never told.
    const size_t got = l.got.size();
    l.link->sendPacketChat("hello?");
    l.link->sendPacket(kStatus, std::nullopt, 1);
    l.run(500);
    EXPECT_EQ(l.server.connections(), 1u);
    EXPECT_EQ(l.got.size(), got);
    const size_t before = l.server.datagrams().size();
    l.run(300);
    EXPECT_EQ(l.server.datagrams().size(), before);
  }
}

TEST(GameLink, TheDatagramChannelProbesTenTimesAndConfirmsOnce) {
  Link l(at(11, {.offerUdpAfterJoin = true, .echoProbes = false}));
  l.joined();
  std::vector<double> probeTimes;
  ASSERT_TRUE(l.runUntil([&] {
    while (probeTimes.size() < l.server.probes()) probeTimes.push_back(l.h.now());
    return false;
  }, 2000) == false);
  ASSERT_EQ(probeTimes.size(), 10u);
  // A 100 ms timer on 33.3 ms frames: every third frame, exactly.
  for (size_t k = 1; k < probeTimes.size(); ++k) EXPECT_NEAR(probeTimes[k] - probeTimes[k - 1], 100.0, 1e-6) << k;
  // The channel listens on the game link's own address (loopback here), not on every address.
  EXPECT_EQ(l.link->udpClient().localHost(), "127.0.0.1");
  for (const auto& d : l.server.datagrams()) EXPECT_EQ(d, "{\"m\":\"s\"}\n");
  // Before any echo a status goes by line.
  l.link->sendPacket(kStatus, std::nullopt, 2);
  ASSERT_TRUE(l.runUntil([&] { return l.server.lines().size() == 2; }));
  EXPECT_EQ(l.server.lines()[1], R"({"m":"g","i":2,"s":{"x":10.56,"y":200,"vX":3.5,"vY":-0.13},"t":2})");
  // Three late echoes: one confirmation, and every echo reaches the receiver.
  for (int k = 0; k < 3; ++k) ASSERT_TRUE(l.server.sendDatagram("{\"m\":\"s\"}\n"));
  ASSERT_TRUE(l.runUntil([&] { return l.got.size() == 3; }));
  l.run(300);
  EXPECT_EQ(l.messages(), std::vector<json>(3, json{{"m", "s"}}));
  EXPECT_EQ(l.server.lines(), (std::vector<std::string>{l.expectedJoin(), l.server.lines()[1], R"({"m":"r"})"}));
  EXPECT_TRUE(l.link->udpClient().isValid());
  // Now status and power-up lines go as datagrams; other lines stay on TCP.
  l.link->sendPacket(kStatus, PowerUpUse{51, 1, 1}, 2);
  l.link->sendPacketGotPU(124, 200, 2, 6);
  ASSERT_TRUE(l.runUntil([&] { return l.server.datagrams().size() == 11 && l.server.lines().size() == 4; }));
  EXPECT_EQ(l.server.datagrams().back(),
            "{\"m\":\"h\",\"i\":2,\"s\":{\"x\":10.56,\"y\":200,\"vX\":3.5,\"vY\":-0.13},\"t\":3,\"p\":{\"t\":51,\"x\":1,\"y\":1}}\n");
  EXPECT_EQ(l.server.lines()[3], R"({"m":"u","i":2,"x":124,"y":200,"p":6})");
  // A second offer while the channel is open changes nothing.
  ASSERT_TRUE(l.server.offerUdp());
  l.run(300);
  EXPECT_TRUE(l.link->udpClient().isValid());
  EXPECT_EQ(l.server.probes(), 10u);
}

TEST(GameLink, TheSequenceStartsAt2AndAStartResetsItAndTheChannel) {
  Link l(at(12, {.offerUdpAfterJoin = true}));
  l.joined();
  ASSERT_TRUE(l.runUntil([&] { return l.link->udpClient().isValid(); }));
  ASSERT_EQ(l.server.probes(), 1u);  // the first echo ends the probes
  l.link->sendPacket(std::nullopt, std::nullopt, 1);  // no status: nothing sent, the count still rises
  l.link->sendPacket(kStatus, std::nullopt, 1);
  ASSERT_TRUE(l.runUntil([&] { return l.server.datagrams().size() == 2; }));
  EXPECT_EQ(json::parse(l.server.datagrams()[1])["t"], 3);
  // The next game: the link and its channel start again, status goes by line until a new echo.
  l.server.setEchoProbes(false);
  l.link->startTCPClient(quickPlay(), l.receiver());
  EXPECT_FALSE(l.link->udpClient().isValid());
  ASSERT_TRUE(l.runUntil([&] { return l.server.connections() == 2 && l.server.lines(1).size() == 1; }));
  EXPECT_TRUE(l.server.tcp().clientClosed(0));
  l.link->sendPacket(kStatus, std::nullopt, 1);
  ASSERT_TRUE(l.runUntil([&] { return l.server.lines(1).size() == 2; }));
  EXPECT_EQ(json::parse(l.server.lines(1)[1])["t"], 2);
}

TEST(GameLink, ABurstOfDatagramsIsReadOneEachFrame) {
  Link l(at(17, {.offerUdpAfterJoin = true}));
  l.joined();
  ASSERT_TRUE(l.runUntil([&] { return l.link->udpClient().isValid(); }));
  l.run(100);
  const size_t before = l.got.size();
  // On loopback a datagram is in the channel's socket when the send returns: all twelve wait there
  // before the next frame.
  for (int k = 0; k < 12; ++k) ASSERT_TRUE(l.server.sendDatagram(json{{"m", "w"}, {"k", k}}.dump()));
  const double sent = l.h.now();
  l.h.advance(600);
  ASSERT_EQ(l.got.size(), before + 12);
  // One datagram a poll, and the 10 ms poll runs on every 33.3 ms frame: the first on the next
  // frame, the rest one a frame, in the order sent. A poll slower than a frame (40 ms, say)
  // leaves a frame out now and then.
  for (int k = 0; k < 12; ++k) {
    const auto& [at, message] = l.got[before + k];
    EXPECT_EQ(message, (json{{"m", "w"}, {"k", k}}));
    EXPECT_NEAR(at - sent, (k + 1) * (1000.0 / 30.0), 1e-6) << k;
  }
}

TEST(GameLink, AReceiverChangesOnlyWhileThePollRunsAndTheChannelTakesTheCurrentOne) {
  Link l(at(13));
  std::vector<std::pair<double, json>> early, late;
  l.start();
  l.link->changeReceiveInfo(l.receiver(&early));  // before the connect step: no poll yet
  ASSERT_TRUE(l.runUntil([&] { return l.server.lines().size() == 1; }));
  ASSERT_TRUE(l.server.sendLine("{\"m\":\"one\"}"));
  ASSERT_TRUE(l.runUntil([&] { return l.got.size() == 1; }));
  EXPECT_TRUE(early.empty());
  l.link->changeReceiveInfo(l.receiver(&late));
  ASSERT_TRUE(l.server.offerUdp());
  ASSERT_TRUE(l.runUntil([&] { return !late.empty() && l.link->udpClient().isValid(); }));
  EXPECT_EQ(late[0].second, (json{{"m", "s"}}));  // the echo, through the channel
  EXPECT_EQ(l.got.size(), 1u);
  // Stopped: a new receiver is not taken; the next start installs its own.
  l.link->stopTCPClient();
  l.link->changeReceiveInfo(l.receiver(&early));
  ASSERT_TRUE(l.server.tcp().waitForClientClose(0));
  l.start();
  ASSERT_TRUE(l.runUntil([&] { return l.server.lines(1).size() == 1; }));
  ASSERT_TRUE(l.server.sendLine("{\"m\":\"two\"}", 1));
  ASSERT_TRUE(l.runUntil([&] { return l.got.size() == 2; }));
  EXPECT_TRUE(early.empty());
}

TEST(GameLink, UnsafeLinesAndAddressesAreRefused) {
  Link l(at(14));
  l.joined();
  testing::internal::CaptureStdout();
  l.link->sendPacketLobby({{"m", "e"}, {"v", 12}});
  l.link->sendPacketLobby({{"m", "e"}, {"v", 12.5}});
  l.link->sendPacketLobby({{"m", "e"}, {"v", "12"}});
  l.link->sendPacketLobby({{"m", "e\",\"x"}, {"v", 1}});
  l.link->sendPacketLobby({{"m", "f"}});
  l.link->sendPacketChat(std::nullopt);
  l.link->sendPacketChat("hi");
  l.link->sendPacketReportPlayer(3, 1);
  ASSERT_TRUE(l.runUntil([&] { return l.server.lines().size() == 5; }));
  l.run(200);
  EXPECT_EQ(l.server.lines(), (std::vector<std::string>{l.expectedJoin(), R"({"m":e,"v":12})", R"({"m":f})",
                                                         R"({"m":"o","n":ada,"t":"hi"})", R"({"m":"v","i":3,"r":1})"}));
  // A name that could not stand unquoted: nothing is sent.
  JoinRequest spaced = quickPlay();
  spaced.username = "ada \"x";
  l.link->startTCPClient(spaced, l.receiver());
  ASSERT_TRUE(l.runUntil([&] { return l.server.lines(1).size() == 1; }));
  l.link->sendPacketChat("hi");
  l.link->sendPacketUDPConfirm();
  ASSERT_TRUE(l.runUntil([&] { return l.server.lines(1).size() == 2; }));
  EXPECT_EQ(l.server.lines(1)[1], R"({"m":"r"})");
  // Addresses from a server or an invitation that are not plain host names start no link.
  for (const char* address : {"127.0.15.14\n", "evil host", "a/b", "x;y", "", "host\"name"}) {
    EXPECT_FALSE(l.link->setGameServerAddress(address)) << address;
    l.link->startTCPClient(quickPlay(), l.receiver());
    l.run(200);
    EXPECT_EQ(l.server.connections(), 2u) << address;
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("map id"), std::string::npos) << out;
  EXPECT_NE(out.find("user name"), std::string::npos) << out;
  EXPECT_NE(out.find("address"), std::string::npos) << out;
}

TEST(GameLink, ANameThatDoesNotResolveEndsWithinTheConnectLimit) {
  Link l(at(15));
  ASSERT_TRUE(l.link->setGameServerAddress("no-such-host.invalid"));
  l.link->startTCPClient(quickPlay(), l.receiver());
  testing::internal::CaptureStdout();
  const auto start = std::chrono::steady_clock::now();
  // The lookup runs beside the frames: it answers, or the limit ends it 3000 ms after it began.
  l.h.advance(3000 + 2 * eng::Runtime::kFrameMs);
  const auto took = std::chrono::steady_clock::now() - start;
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_LT(took, std::chrono::milliseconds(3500));
  EXPECT_NE(out.find("connect failed"), std::string::npos);
  // The link stays silent and drops what is sent.
  l.link->sendPacketChat("hi");
  l.h.advance(200);
  EXPECT_TRUE(l.got.empty());
}

TEST(GameLink, TheSharedStringIsASettingOfExactly51BytesNeverPrinted) {
  Config c = makeConfig(false);
  EXPECT_EQ(c.gameLinkSharedString.size(), TcpClient::kSharedStringBytes);
  const std::string other(51, 'z'), shorter(50, 'q');
  EXPECT_TRUE(applyOverrides(c, {{"gameLinkSharedString", other}}));
  EXPECT_EQ(c.gameLinkSharedString, other);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(applyOverrides(c, {{"gameLinkSharedString", shorter}}));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("gameLinkSharedString"), std::string::npos);
  EXPECT_EQ(out.find(shorter), std::string::npos);
  EXPECT_EQ(c.gameLinkSharedString, other);

  // A record that holds another length (built in code) answers no digest challenge.
  Link l(at(16));
  l.level = 33;
  l.config.gameLinkSharedString = shorter;
  testing::internal::CaptureStdout();
  l.start();
  l.run(100);
  ASSERT_TRUE(l.server.sendChallenge("[abc]", 1));
  l.run(300);
  EXPECT_TRUE(l.server.lines().empty());
  ASSERT_TRUE(l.server.sendChallenge("[abc]", 2));
  ASSERT_TRUE(l.runUntil([&] { return l.server.lines().size() == 1; }));
  EXPECT_EQ(testing::internal::GetCapturedStdout().find(shorter), std::string::npos);
}

// A game server whose accept queue is full: the connect goes on beside the frames (the poll has
// not started, a chat line is dropped) and ends as a failed connect 3000 ms after it began.
TEST(GameLink, AConnectToAFullAcceptQueueKeepsTheFramesComingUntilItsLimit) {
  const std::string address = twtest::loopbackAddress(29, 20);
  twtest::FullAcceptQueue queue(address, TcpClient::kPort);
  ASSERT_TRUE(queue.ok());
  eng::Harness h;
  Config config = makeConfig(false);
  TcpClient link(h.engine(), config, {});
  ASSERT_TRUE(link.setGameServerAddress(address));
  link.startTCPClient(quickPlay(), [](const json&) {});
  testing::internal::CaptureStdout();
  h.frames(1);  // the connect step began at 33.3 ms
  const int64_t first = h.runtime().frameCount();
  h.advance(3000 - eng::Runtime::kFrameMs);  // the frame before the limit
  link.sendPacketChat("hi");
  const std::string before = testing::internal::GetCapturedStdout();
  EXPECT_EQ(h.runtime().frameCount() - first, 89);
  EXPECT_EQ(before.find("connect failed"), std::string::npos);
  testing::internal::CaptureStdout();
  h.frames(1);  // 3033.3 ms
  const std::string at = testing::internal::GetCapturedStdout();
  EXPECT_EQ(at, "game link: connect failed\n");
  EXPECT_TRUE(queue.nothingAccepted());
}
