// The account-service client against the HTTPS stand-in: the bodies it posts, the reply ladder,
// whom it trusts, which addresses it takes, and each request's own pending data.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/runtime.h"
#include "engine/net/http_client.h"
#include "net/http_client.h"
#include "support/loop_steps.h"
#include "support/peers/account_peer.h"
#include "support/peers/http_peer.h"
#include "support/test_certificate.h"

namespace {

using game::AccountClient;
using game::AccountPending;
using game::AccountResult;
using twtest::AccountPeer;
using twtest::AccountPeerReply;
using twtest::stepLoopFor;
using twtest::stepLoopUntil;

// Must run inside a test, since current_test_info() is null elsewhere. The suite and test name go
// into the file name so that tests sharing the directory don't overwrite each other: "peer.pem" in
// the redirect test becomes
// AccountClient_ARedirectIsNotFollowedAndCountsAsATransportFailure_peer.pem. Two calls with one
// name inside the same test give the same path.
std::string outputFile(const std::string& name) {
  std::filesystem::create_directories(TW_TEST_OUTPUT);
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::string(TW_TEST_OUTPUT) + "/" + info->test_suite_name() + "_" + info->name() + "_" + name;
}

// A loop, an engine HTTP client that trusts the stand-in's certificate, and the account client.
struct Rig {
  // The certificate has to be on disk before the HTTP client is built with its path. A failed
  // write is only an EXPECT because gtest's ASSERT macros can't be used in a constructor.
  explicit Rig(const AccountPeer& peer, const std::string& platform = "desktop") {
    eng::HttpOptions options;
    options.caFile = outputFile("account_peer.pem");
    EXPECT_TRUE(peer.writeCertificate(options.caFile));
    http = std::make_unique<eng::HttpClient>(rt, options);
    client = std::make_unique<AccountClient>(rt, *http, platform, peer.url());
    // The receiver holds this Rig's address, so a Rig must stay where it was built while its
    // client lives.
    client->initWithReceiveFunction([this](const AccountResult& r) { got.push_back(r); });
  }
  // n counts the replies since the Rig was built, not since the last wait: after awaitReplies(1),
  // the next reply is awaited with 2. Gives false on a timeout.
  bool awaitReplies(size_t n, int timeoutMs = 5000) {
    return stepLoopUntil(rt, [&] { return got.size() >= n; }, timeoutMs);
  }
  // The order of these members matters: they are destroyed from the bottom up, so the account
  // client goes before the HTTP client it was given, and both go before the loop.
  eng::Runtime rt;
  std::unique_ptr<eng::HttpClient> http;
  std::unique_ptr<AccountClient> client;
  std::vector<AccountResult> got;
};

// The expected bodies are written out as whole strings, so a changed field order, a missing field
// or a different escape fails the comparison.
TEST(AccountClient, PostsEachActionsFieldsInOrderWithEveryValueEncoded) {
  AccountPeer peer;
  Rig rig(peer, "android");
  // Awkward values: form delimiters, a plus, a percent, blanks, non-ASCII, a line break.
  const std::string name = "J\xc3\xb6rg+1";
  const std::string email = "a.b+c@d.e";
  // The "%2B" here is literal text that already looks encoded. It must be encoded once more, or
  // the service would decode it to a plus and see another password.
  const std::string password = "p&a=s s%2B+\n";
  const std::string fbId = "1234567890123456789";
  const std::string fbToken = "EAA/b+c=d&e";
  const std::string token = "t0k=n&x";
  // Encoding works on UTF-8 bytes, so the one letter \xc3\xb6 becomes two escapes, %C3%B6.
  const std::string nameEnc = "J%C3%B6rg%2B1";
  const std::string emailEnc = "a.b%2Bc%40d.e";
  // Traced: & gives %26, = gives %3D, the blank %20, the literal %2B gives %252B, the plus %2B and
  // the line break %0A.
  const std::string passwordEnc = "p%26a%3Ds%20s%252B%2B%0A";
  const std::string fbTokenEnc = "EAA%2Fb%2Bc%3Dd%26e";
  const std::string tokenEnc = "t0k%3Dn%26x";
  struct Case {
    std::function<void()> call;
    std::string body;
  };
  AccountClient& c = *rig.client;
  // The platform field appears only in the two create actions. forgotPassword sends the email
  // under the key username, and empty values keep their keys. 9007199254740993 is 2^53 + 1, which
  // a double can't hold: an id that passed through one would end in 992. The trailing {} is empty
  // pending data, which never shows in a body.
  const Case cases[] = {
      {[&] { c.createUser(name, email, password, {}); },
       "action=createUser&username=" + nameEnc + "&email=" + emailEnc + "&password=" + passwordEnc + "&platform=2"},
      {[&] { c.createFacebookUser(name, fbId, fbToken, {}); },
       "action=createFacebookUser&username=" + nameEnc + "&facebookId=" + fbId + "&facebookToken=" + fbTokenEnc +
           "&platform=2"},
      {[&] { c.addUserInformation(-42, token, email, password, {}); },
       "action=addUserInformation&playerId=-42&token=" + tokenEnc + "&email=" + emailEnc + "&password=" + passwordEnc},
      {[&] { c.loginUser(name, password, {}); },
       "action=loginUser&username=" + nameEnc + "&password=" + passwordEnc},
      {[&] { c.addFacebookInformation(fbId, fbToken, token, 9007199254740993, {}); },
       "action=addFacebookInformation&facebookId=" + fbId + "&facebookToken=" + fbTokenEnc + "&token=" + tokenEnc +
           "&playerId=9007199254740993"},
      {[&] { c.loginFacebookUser(fbId, fbToken, {}); },
       "action=loginFacebookUser&facebookId=" + fbId + "&facebookToken=" + fbTokenEnc},
      {[&] { c.forgotPassword(email, {}); }, "action=forgotPassword&username=" + emailEnc},
      {[&] { c.createUser(name, "", "", {}); }, "action=createUser&username=" + nameEnc + "&email=&password=&platform=2"},
  };
  size_t n = 0;
  for (const Case& k : cases) {
    k.call();
    ++n;
    ASSERT_TRUE(stepLoopUntil(rig.rt, [&] { return peer.requests().size() >= n; }));
    // The last request is this case's own, because the loop waits for each one to arrive before
    // the next call is made.
    const twtest::AccountPeerRequest q = peer.requests().back();
    EXPECT_EQ(q.body, k.body);
    EXPECT_EQ(q.method, "POST");
    EXPECT_EQ(q.target, "/userAPI.php");
    EXPECT_EQ(q.contentType, "application/x-www-form-urlencoded");
    // In a form body a bare plus is read as a blank, so blanks go out as %20 and a real plus as
    // %2B.
    EXPECT_EQ(q.body.find('+'), std::string::npos) << q.body;
  }
  // Every reply was empty: nothing reached the receiver.
  stepLoopUntil(rig.rt, [&] { return rig.client->inFlight() == 0; });
  EXPECT_TRUE(rig.got.empty());
}

// Checks the mapping twice: first as the enum value, then as the number that goes into a posted
// body.
TEST(AccountClient, PlatformCodeFollowsThePlatformName) {
  struct Case {
    const char* name;
    game::PlatformCode code;
  };
  for (Case k : {Case{"ios", game::PlatformCode::IOS}, Case{"iPhone OS", game::PlatformCode::IOS},
                 Case{"android", game::PlatformCode::Android}, Case{"Android", game::PlatformCode::Android},
                 Case{"desktop", game::PlatformCode::Other}, Case{"", game::PlatformCode::Other}}) {
    eng::Runtime rt;
    eng::HttpClient http(rt);
    // The constructor alone sets the code, so no request is made to this address.
    AccountClient c(rt, http, k.name, "https://127.0.0.1/userAPI.php");
    EXPECT_EQ(c.getPlatformName(), k.code) << k.name;
  }
  AccountPeer peer;
  // The name "ios" ends up as platform=1 in the body, where "android" gives 2 in the test above.
  Rig ios(peer, "ios");
  ios.client->createFacebookUser("n", "1", "t", {});
  ASSERT_TRUE(stepLoopUntil(ios.rt, [&] { return peer.requests().size() == 1; }));
  EXPECT_EQ(peer.requests()[0].body, "action=createFacebookUser&username=n&facebookId=1&facebookToken=t&platform=1");
}

TEST(AccountClient, ReplyLadder) {
  // Nothing: no entry. No reply: an entry without a record. Otherwise the record handed on.
  enum class Got { Nothing, NoReply, Record };
  struct Case {
    const char* name;
    AccountPeerReply reply;
    Got got;
    // Compared only when got is Record; the other two outcomes leave it empty.
    nlohmann::json record;
  };
  // The body decides, not the status: an object sent with 503 is handed on like one sent with 200,
  // and an empty body is dropped with either 200 or 500. Valid JSON that isn't an object counts as
  // no reply. The last body is a valid object of 1,048,576 + 8 bytes, so its size alone turns it
  // into the connect failure.
  const Case cases[] = {
      {"object", {R"({"m":"b","a":1,"playerId":7,"token":"x"})"}, Got::Record,
       {{"m", "b"}, {"a", 1}, {"playerId", 7}, {"token", "x"}}},
      {"service down", {R"({"m":"x"})"}, Got::Record, {{"m", "x"}}},
      {"failure with text", {R"({"m":"a","a":0,"e":"This username is taken.","s":"bob12"})"}, Got::Record,
       {{"m", "a"}, {"a", 0}, {"e", "This username is taken."}, {"s", "bob12"}}},
      {"error status with JSON", {R"({"m":"x"})", 503}, Got::Record, {{"m", "x"}}},
      {"empty", {""}, Got::Nothing, {}},
      {"empty with error status", {"", 500}, Got::Nothing, {}},
      {"not JSON", {"<html>busy</html>"}, Got::NoReply, {}},
      {"error page", {"<html>Internal Server Error</html>", 500}, Got::NoReply, {}},
      {"array", {"[1,2]"}, Got::NoReply, {}},
      {"text", {"\"ok\""}, Got::NoReply, {}},
      {"number", {"1"}, Got::NoReply, {}},
      {"truncated", {R"({"m":"b","a":)"}, Got::NoReply, {}},
      {"over 1 MiB", {R"({"e":")" + std::string(1u << 20, 'x') + "\"}"}, Got::Record,
       {{"e", "Could not connect to server"}}},
  };
  for (const Case& k : cases) {
    // A new peer and rig for each case keep replies and results of the case before out of this
    // one.
    AccountPeer peer;
    peer.reply("loginUser", k.reply);
    Rig rig(peer);
    rig.client->loginUser("bob", "pw", {"bob", "", 2});
    ASSERT_TRUE(stepLoopUntil(rig.rt, [&] { return rig.client->inFlight() == 0; })) << k.name;
    // The request is already over; the extra 30 ms would let a second or late delivery show up, so
    // the checks for none or exactly one mean something.
    stepLoopFor(rig.rt, 30);
    if (k.got == Got::Nothing) {
      EXPECT_TRUE(rig.got.empty()) << k.name;
      continue;
    }
    // Stops the test here if the count is wrong, since the lines below index got[0].
    ASSERT_EQ(rig.got.size(), 1u) << k.name;
    EXPECT_EQ(rig.got[0].action, "loginUser") << k.name;
    EXPECT_EQ(rig.got[0].pending.username, "bob") << k.name;
    EXPECT_EQ(rig.got[0].pending.deviceSync, 2) << k.name;
    if (k.got == Got::NoReply) {
      EXPECT_FALSE(rig.got[0].reply.has_value()) << k.name;
    } else {
      ASSERT_TRUE(rig.got[0].reply.has_value()) << k.name;
      EXPECT_EQ(*rig.got[0].reply, k.record) << k.name;
    }
  }
}

TEST(AccountClient, ARedirectIsNotFollowedAndCountsAsATransportFailure) {
  // The service's address answers with a redirect to a path that would give a reply: it is not
  // followed, and since its body is no reply the scene gets the connect failure (one console line).
  for (const int status : {302, 307, 308, 300}) {
    SCOPED_TRACE(status);
    twtest::HttpPeer peer(twtest::HttpPeer::Transport::Tls);
    const std::string other = peer.url("/elsewhere");
    // The body is empty, which with status 200 or 500 would be dropped without a word. A redirect
    // status must still produce the failure record.
    peer.reply("/userAPI.php", {status, "", "text/plain", 0, {{"Location", other}}});
    // A success record, so a followed redirect would show in what the receiver gets as well as in
    // the request count.
    peer.reply("/elsewhere", {200, R"({"m":"b","a":1})", "application/json"});
    eng::Runtime rt;
    eng::HttpOptions options;
    options.caFile = outputFile("peer.pem");
    ASSERT_TRUE(peer.writeCertificate(options.caFile));
    eng::HttpClient http(rt, options);
    AccountClient client(rt, http, "desktop", peer.url("/userAPI.php"));
    std::vector<AccountResult> got;
    client.initWithReceiveFunction([&](const AccountResult& r) { got.push_back(r); });
    testing::internal::CaptureStdout();
    client.loginUser("bob", "pw", {});
    // The result is kept and asserted only after the capture has ended: a failed ASSERT returns
    // from the test and would leave stdout captured.
    const bool idle = stepLoopUntil(rt, [&] { return client.inFlight() == 0; });
    stepLoopFor(rt, 50);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(idle);
    ASSERT_EQ(got.size(), 1u);
    ASSERT_TRUE(got[0].reply.has_value());
    EXPECT_EQ(*got[0].reply, (nlohmann::json{{"e", "Could not connect to server"}}));
    // Compares the whole output, so a second line or an address in it fails too.
    EXPECT_EQ(out, "httpClient: loginUser: could not connect to the account service\n");
    ASSERT_EQ(peer.requests().size(), 1u);
    EXPECT_EQ(peer.requests()[0].path, "/userAPI.php");
  }
}

// All three clients call the same peer at the same address; only the certificate file they are
// given differs.
TEST(AccountClient, OnlyATrustedCertificateGetsThrough) {
  AccountPeer peer;
  peer.reply("forgotPassword", {R"({"m":"c","a":1})"});
  const std::string peerCa = outputFile("peer.pem");
  ASSERT_TRUE(peer.writeCertificate(peerCa));
  twtest::TestCertificate stranger;
  const std::string strangerCa = outputFile("stranger.pem");
  ASSERT_TRUE(stranger.writeCertificate(strangerCa));
  struct Case {
    const char* name;
    std::string caFile;
    nlohmann::json reply;
  };
  // An empty caFile leaves the choice to the system's store, which doesn't hold the peer's test
  // certificate. Both refusals look to the receiver just like a failed connection.
  const Case cases[] = {
      {"trusted", peerCa, {{"m", "c"}, {"a", 1}}},
      {"the system's store", "", {{"e", "Could not connect to server"}}},
      {"another certificate", strangerCa, {{"e", "Could not connect to server"}}},
  };
  for (const Case& k : cases) {
    eng::Runtime rt;
    eng::HttpOptions options;
    options.caFile = k.caFile;
    eng::HttpClient http(rt, options);
    AccountClient client(rt, http, "desktop", peer.url());
    std::vector<AccountResult> got;
    client.initWithReceiveFunction([&](const AccountResult& r) { got.push_back(r); });
    client.forgotPassword("a@b.c", {"a@b.c", "", 0});
    // Waiting for an entry is enough here, because a refused certificate also ends in a record.
    ASSERT_TRUE(stepLoopUntil(rt, [&] { return !got.empty(); })) << k.name;
    ASSERT_TRUE(got[0].reply.has_value()) << k.name;
    EXPECT_EQ(*got[0].reply, k.reply) << k.name;
  }
  // Only the trusted client's request reached the service.
  EXPECT_EQ(peer.requests().size(), 1u);
}

TEST(AccountClient, AcceptsHttpsAnywhereAndPlainHttpOnlyOnLoopback) {
  struct Case {
    const char* address;
    bool allowed;
  };
  const Case cases[] = {
      {"https://accounts.example/userAPI.php", true},
      {"HTTPS://accounts.example:8443/userAPI.php", true},
      {"http://127.0.0.1:8080/userAPI.php", true},
      {"http://127.3.0.2/userAPI.php", true},
      {"http://localhost/userAPI.php", true},
      {"http://[::1]:81/userAPI.php", true},
      {"http://accounts.example/userAPI.php", false},
      {"http://128.0.0.1/userAPI.php", false},
      {"http://127.0.0.1.example/userAPI.php", false},
      {"http://127.0.0.1@accounts.example/userAPI.php", false},
      {"http://127.0.0.256/userAPI.php", false},
      {"http://127.0.0/userAPI.php", false},
      {"http://127.0.0.1./userAPI.php", false},
      {"ftp://127.0.0.1/userAPI.php", false},
      {"accounts.example/userAPI.php", false},
      {"https:///userAPI.php", false},
      {"", false},
  };
  for (const Case& k : cases) EXPECT_EQ(game::accountAddressAllowed(k.address), k.allowed) << k.address;

  // Plain HTTP to a loopback stand-in goes through.
  AccountPeer plain(twtest::HttpPeer::Transport::Plain);
  plain.reply("loginUser", {R"({"m":"b","a":0,"e":"WrongPassword"})"});
  eng::Runtime rt;
  eng::HttpClient http(rt);
  AccountClient loopback(rt, http, "desktop", plain.url());
  std::vector<AccountResult> got;
  loopback.initWithReceiveFunction([&](const AccountResult& r) { got.push_back(r); });
  loopback.loginUser("bob", "pw", {});
  ASSERT_TRUE(stepLoopUntil(rt, [&] { return !got.empty(); }));
  ASSERT_TRUE(got[0].reply.has_value());
  EXPECT_EQ(got[0].reply->value("e", ""), "WrongPassword");

  // A refused address sends nothing and answers as a transport failure, on a later frame.
  testing::internal::CaptureStdout();
  // The refusal is printed by the constructor, so the capture needs to span only this line.
  AccountClient refused(rt, http, "desktop", "http://accounts.example/userAPI.php");
  const std::string line = testing::internal::GetCapturedStdout();
  EXPECT_NE(line.find("httpClient"), std::string::npos);
  EXPECT_EQ(line.find("accounts.example"), std::string::npos);  // the address isn't printed
  EXPECT_FALSE(refused.addressAccepted());
  // Both clients' receivers write to this vector, so the earlier reply has to go before the counts
  // below.
  got.clear();
  refused.initWithReceiveFunction([&](const AccountResult& r) { got.push_back(r); });
  refused.loginUser("bob", "pw", {"bob", "", 2});
  // loginUser must not call the receiver before it returns; a caller can rely on the answer coming
  // from the loop, here on the very next step.
  EXPECT_TRUE(got.empty());
  EXPECT_EQ(http.pending(), 0u);
  rt.step();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].pending.username, "bob");
  EXPECT_EQ(*got[0].reply, (nlohmann::json{{"e", "Could not connect to server"}}));
}

TEST(AccountClient, TransportFailuresAndTheirConsoleLines) {
  // A port nobody listens on: the stand-in is stopped before the request.
  std::string address;
  {
    // The inner scope ends the peer's life but keeps its address, which leaves a port that refuses
    // the connection.
    AccountPeer gone;
    address = gone.url();
  }
  eng::Runtime rt;
  eng::HttpClient http(rt);
  AccountClient client(rt, http, "desktop", address);
  std::vector<AccountResult> got;
  client.initWithReceiveFunction([&](const AccountResult& r) { got.push_back(r); });
  testing::internal::CaptureStdout();
  // The password and both tokens share the text s3cret, so the one search for it below covers all
  // three.
  client.loginUser("bob", "s3cret-pw", {"bob", "", 2});
  client.addFacebookInformation("555", "fb-s3cret", "tok-s3cret", 12, {});
  const bool done = stepLoopUntil(rt, [&] { return got.size() == 2; });
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(done);
  // Both requests get the same record, so the order in which they fail doesn't matter.
  for (const AccountResult& r : got) {
    ASSERT_TRUE(r.reply.has_value());
    EXPECT_EQ(*r.reply, (nlohmann::json{{"e", "Could not connect to server"}}));
  }
  EXPECT_NE(out.find("loginUser"), std::string::npos) << out;
  for (const char* secret : {"s3cret", "555", "127.0.0.1"}) EXPECT_EQ(out.find(secret), std::string::npos) << out;
}

// Two logins overlap and finish in reverse order. Pending data kept in one shared place would name
// bob in both results.
TEST(AccountClient, EachReplyCarriesItsOwnRequestsPendingData) {
  AccountPeer peer;
  // The last value, true, makes the peer hold this reply until release(); the next one goes out at
  // once.
  peer.reply("loginUser", {R"({"m":"b","a":1,"playerId":1,"token":"first"})", 200, true});
  peer.reply("loginUser", {R"({"m":"b","a":1,"playerId":2,"token":"second"})"});
  Rig rig(peer);
  rig.client->loginUser("alice", "pa", {"alice", "", 2});
  // Replies are handed out in the order set, so alice's request must be held before bob's is sent,
  // or bob could be given the one marked "first".
  ASSERT_TRUE(stepLoopUntil(rig.rt, [&] { return peer.heldNow() == 1; }));
  rig.client->loginUser("bob", "pb", {"bob", "", 2});
  ASSERT_TRUE(rig.awaitReplies(1));
  EXPECT_EQ(rig.got[0].pending.username, "bob");
  EXPECT_EQ(rig.got[0].reply->value("token", ""), "second");
  peer.release();
  ASSERT_TRUE(rig.awaitReplies(2));
  EXPECT_EQ(rig.got[1].pending.username, "alice");
  EXPECT_EQ(rig.got[1].reply->value("token", ""), "first");
}

TEST(AccountClient, NoReplyAfterTheClientIsGoneOrWithoutAReceiver) {
  AccountPeer peer;
  peer.reply("loginUser", {R"({"m":"b","a":1})", 200, true});
  Rig rig(peer);
  rig.client->loginUser("bob", "pw", {});
  ASSERT_TRUE(stepLoopUntil(rig.rt, [&] { return peer.heldNow() == 1; }));
  // The client goes while its reply is still held, and only then is the reply released, so a late
  // delivery would have to reach a destroyed client. The HTTP client lives on and must have
  // nothing pending at the end.
  rig.client.reset();
  peer.release();
  stepLoopFor(rig.rt, 200);
  EXPECT_TRUE(rig.got.empty());
  EXPECT_EQ(rig.http->pending(), 0u);
  // A local failure still waiting for its frame goes with the client too.
  Rig local(peer);
  // This failure needs no network: it waits on a loop timer, so the timer count of 0 below shows
  // that the client took it along.
  local.client->failLocally("loginUser", {});
  local.client.reset();
  stepLoopFor(local.rt, 100);
  EXPECT_TRUE(local.got.empty());
  EXPECT_EQ(local.rt.timers().count(), 0u);

  // Without a receiver a reply is dropped; a receiver may replace itself and send again.
  AccountPeer peer2;
  peer2.reply("forgotPassword", {R"({"m":"c","a":1})"});
  Rig rig2(peer2);
  // Takes away the receiver that the Rig installed.
  rig2.client->initWithReceiveFunction(nullptr);
  rig2.client->forgotPassword("x", {});
  ASSERT_TRUE(stepLoopUntil(rig2.rt, [&] { return rig2.client->inFlight() == 0; }));
  int calls = 0;
  // The first reply adds 1 and the one to "y" adds 10, hence 11; if the first receiver stayed in
  // place, the count would rise by ones and keep sending. It goes on using its captures after
  // replacing itself, so the running function has to outlive the replacement.
  rig2.client->initWithReceiveFunction([&](const AccountResult&) {
    ++calls;
    rig2.client->initWithReceiveFunction([&](const AccountResult&) { calls += 10; });
    rig2.client->forgotPassword("y", {});
  });
  rig2.client->forgotPassword("x", {});
  ASSERT_TRUE(stepLoopUntil(rig2.rt, [&] { return calls == 11; }));
}

}  // namespace
