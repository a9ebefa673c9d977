// The social-login wrapper over the SDK stand-in, and in simulator mode against a loopback graph
// peer: the pending slot, normalised events, the logged-in flag, the graph query.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/testing/harness.h"
#include "scenes/entry/entry_fixture.h"
#include "scenes/entry/lib_facebook.h"
#include "support/peers/http_peer.h"

using namespace game;
using Outcome = eng::LocalSocialSdk::LoginOutcome;

namespace {

// Keeps received events in arrival order. The lambda holds a raw this, so a Heard must stay in
// place and outlive every call that could still answer it.
struct Heard {
  std::vector<SocialEvent> events;
  SocialListener listener() {
    return [this](const SocialEvent& e) { events.push_back(e); };
  }
};

struct Fixture {
  // The default graph host ends in the reserved .invalid domain, so a test that forgets to pass a
  // peer's address cannot reach a real server.
  explicit Fixture(bool simulator = false, std::string graph = "https://graph.invalid")
      : sdk(h.runtime()), fb(h.engine(), sdk, simulator, std::move(graph)) {
    // Login is refused without an id, so every fixture starts with one; the test for a missing id
    // overwrites it.
    fb.FB_App_ID = "100000000000001";
  }
  // Takes the wrapper to the logged-in state through a real login, since requests, dialogs and
  // logout are held back until then. It leaves one Login entry in the SDK's call list. The ASSERT
  // returns only from this helper, not from the calling test.
  void loginOk(std::string token = "TK") {
    sdk.scriptLogin(Outcome::Success, std::move(token));
    Heard ignored;
    fb.login({}, ignored.listener());
    h.frames(2);
    ASSERT_TRUE(fb.isLoggedIn());
  }
  // Counts by kind because loginOk() has already added a Login. Each comparison adds 0 or 1: after
  // loginOk() and two requests the list holds three calls, and Request gives 2.
  size_t sdkCalls(eng::SocialSdkCall::Kind kind) const {
    size_t n = 0;
    for (const auto& c : sdk.calls()) n += c.kind == kind;
    return n;
  }
  bool framesUntil(const std::function<bool()>& done) { return twtest::framesUntil(h, done); }
  // The order of these three members matters: sdk is built from h's runtime and fb from h's engine
  // and sdk. Destruction runs in reverse, so fb goes first while both still exist.
  eng::Harness h;
  eng::LocalSocialSdk sdk;
  Facebook fb;
};

}  // namespace

TEST(Facebook, LoginSetsTheFlagAndReportsTheToken) {
  struct Case {
    Outcome outcome;
    std::string phase;
    bool isError, loggedIn;
  };
  for (const Case& c : {Case{Outcome::Success, "login", false, true}, Case{Outcome::Cancel, "loginCancelled", false, false},
                        Case{Outcome::Error, "loginFailed", true, false}}) {
    // A new fixture per case keeps the flag down at the start and the SDK's call list empty, so
    // the check for exactly one call holds.
    Fixture f;
    Heard heard;
    f.sdk.scriptLogin(c.outcome, "TK", "denied");
    f.fb.login({"email"}, heard.listener());
    f.h.frames(2);
    ASSERT_EQ(heard.events.size(), 1u) << c.phase;
    const SocialEvent& e = heard.events[0];
    EXPECT_EQ(e.phase, c.phase);
    EXPECT_EQ(e.isError, c.isError);
    EXPECT_EQ(e.name, eng::kSocialSdkEventName);
    EXPECT_EQ(e.type, eng::SocialSdkEventType::Session);
    EXPECT_EQ(f.fb.isLoggedIn(), c.loggedIn);
    ASSERT_TRUE(e.request.has_value());
    EXPECT_EQ(e.request->path, "login");
    EXPECT_EQ(e.request->permissions, std::vector<std::string>{"email"});
    // The slot is freed once the answer is delivered, whatever the outcome, so a cancelled or
    // failed login does not block the next call.
    EXPECT_FALSE(f.fb.hasPendingCall());
    ASSERT_EQ(f.sdk.calls().size(), 1u);
    EXPECT_EQ(f.sdk.calls()[0].appId, "100000000000001");
    if (c.outcome == Outcome::Success) {
      EXPECT_EQ(e.token, "TK");
    }
    if (c.isError) {
      EXPECT_EQ(e.response["error"]["message"], "denied");
    }
  }
  // A failed login leaves the flag as it was: a logged-in wrapper stays logged in.
  Fixture f;
  f.loginOk();
  Heard heard;
  f.sdk.scriptLogin(Outcome::Cancel);
  f.fb.login({}, heard.listener());
  f.h.frames(2);
  EXPECT_TRUE(f.fb.isLoggedIn());
  // Logout clears it.
  f.fb.logout(heard.listener());
  f.h.frames(2);
  EXPECT_FALSE(f.fb.isLoggedIn());
  // The same listener heard both calls: index 0 is the cancelled login, index 1 the logout.
  ASSERT_EQ(heard.events.size(), 2u);
  EXPECT_EQ(heard.events[1].phase, "logout");
  EXPECT_EQ(heard.events[1].request->path, "logout");
}

TEST(Facebook, TheOnePendingSlot) {
  // A request made while another call waits is still sent; its answer reaches the earlier
  // listener and the later listener is never called.
  {
    Fixture f;
    f.loginOk();
    f.sdk.scriptGraphReply("me", eng::SocialReply::json({{"id", "1"}}));
    f.sdk.scriptGraphReply("friends", eng::SocialReply::json({{"id", "2"}}));
    Heard first, second;
    f.fb.request("me", "GET", {}, first.listener());
    f.fb.request("friends", "GET", {}, second.listener());
    // Counted before any frame runs, so both requests reached the SDK at once, without the second
    // waiting for the first answer.
    EXPECT_EQ(f.sdkCalls(eng::SocialSdkCall::Request), 2u);
    // Enough frames for both answers. The "me" answer empties the slot, so the "friends" answer
    // finds no listener and first still holds one event.
    f.h.frames(3);
    ASSERT_EQ(first.events.size(), 1u);
    EXPECT_EQ(first.events[0].request->path, "me");
    EXPECT_EQ(first.events[0].response["id"], "1");
    EXPECT_TRUE(second.events.empty());
  }
  // A request or logout while logged out sends nothing and keeps the slot until the next event
  // of any kind.
  for (bool isLogout : {false, true}) {
    // No loginOk() here: being logged out is what holds the call back.
    Fixture f;
    Heard waiting;
    if (isLogout) f.fb.logout(waiting.listener());
    else f.fb.request("me", "GET", {}, waiting.listener());
    f.h.frames(3);
    EXPECT_EQ(f.sdk.calls().size(), 0u);
    EXPECT_TRUE(waiting.events.empty());
    EXPECT_TRUE(f.fb.hasPendingCall());
    // Handed straight to the wrapper, as an event no call asked for. The waiting listener gets it
    // paired with its own request, so a "me" request is answered by a login event.
    eng::SocialSdkEvent spontaneous;
    spontaneous.type = eng::SocialSdkEventType::Session;
    spontaneous.phase = "login";
    f.fb.onSocialEvent(spontaneous);
    ASSERT_EQ(waiting.events.size(), 1u);
    EXPECT_EQ(waiting.events[0].request->path, isLogout ? "logout" : "me");
    // The flag follows the event's phase, not the waiting call: it goes up even when a logout was
    // waiting.
    EXPECT_TRUE(f.fb.isLoggedIn());
  }
  // A login made while a call waits replaces it; the earlier listener is never called.
  {
    Fixture f;
    Heard earlier, login;
    // Made while logged out, so it fills the slot without being sent and no answer of its own can
    // arrive to empty it.
    f.fb.request("me", "GET", {}, earlier.listener());
    f.sdk.scriptLogin(Outcome::Success, "TK");
    f.fb.login({}, login.listener());
    f.h.frames(2);
    EXPECT_TRUE(earlier.events.empty());
    ASSERT_EQ(login.events.size(), 1u);
    EXPECT_EQ(login.events[0].request->path, "login");
  }
  // An event while the slot is empty goes no further; only the flag changes.
  {
    Fixture f;
    eng::SocialSdkEvent e;
    e.phase = "login";
    f.fb.onSocialEvent(e);
    EXPECT_TRUE(f.fb.isLoggedIn());
    EXPECT_FALSE(f.fb.hasPendingCall());
  }
}

TEST(Facebook, AnswersAreNormalised) {
  // One reply and what the listener must see. transportError chooses whether text is the message
  // of a failed call or the body of an answered one.
  struct Case {
    const char* what;
    bool transportError;
    std::string text;
    bool isError;
    nlohmann::json response;
  };
  const nlohmann::json unknown = {{"error", {{"message", "Unknown Error"}, {"type", "CallError"}, {"code", -1}}}};
  // Only text that parses to a JSON object becomes structured; everything else stays a string.
  // "[1,2]" is valid JSON but arrives as those five characters, not as an array. An answered call
  // counts as an error when its object has an "error" key, while a failed call gets its message
  // wrapped in such an object, with "Unknown Error" standing in for an empty one.
  const Case cases[] = {
      {"object", false, R"({"id":"123","username":"john"})", false, {{"id", "123"}, {"username", "john"}}},
      {"object holding error", false, R"({"error":{"code":190}})", true, {{"error", {{"code", 190}}}}},
      {"text", false, "plain words", false, "plain words"},
      {"array text", false, "[1,2]", false, "[1,2]"},
      {"broken object", false, "{nope", false, "{nope"},
      {"failed call with text", true, "timed out",  true,
       {{"error", {{"message", "timed out"}, {"type", "CallError"}, {"code", -1}}}}},
      {"failed call without text", true, "", true, unknown},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.loginOk();
    f.sdk.scriptGraphReply("me", c.transportError ? eng::SocialReply::failure(c.text) : eng::SocialReply::raw(c.text));
    Heard heard;
    f.fb.request("me", "GET", {{"fields", "username,id"}}, heard.listener());
    f.h.frames(2);
    ASSERT_EQ(heard.events.size(), 1u) << c.what;
    const SocialEvent& e = heard.events[0];
    EXPECT_EQ(e.isError, c.isError) << c.what;
    EXPECT_EQ(e.response, c.response) << c.what;
    EXPECT_EQ(e.type, eng::SocialSdkEventType::Request);
    if (!c.text.empty()) {
      EXPECT_EQ(e.response_raw, c.text) << c.what;
    }
    // The parameters come back from the request kept in the slot, not from the reply, which does
    // not contain them.
    EXPECT_EQ(e.request->params, (eng::SocialParams{{"fields", "username,id"}}));
    EXPECT_TRUE(f.fb.isLoggedIn()) << "a failed request does not log out";
  }
}

TEST(Facebook, LoginWithoutAppIdFailsAsALoginEvent) {
  // An empty id and the placeholder constant must be refused alike.
  for (const char* id : {"", Facebook::kUndefinedAppId}) {
    Fixture f;
    f.fb.FB_App_ID = id;
    Heard heard;
    testing::internal::CaptureStdout();
    f.fb.login({}, heard.listener());
    // The listener must not run inside login(), so a caller can finish its own work before the
    // failure reaches it.
    EXPECT_TRUE(heard.events.empty()) << "answered on the loop";
    f.h.frames(2);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Facebook FB_App_ID not defined by caller"), std::string::npos);
    ASSERT_EQ(heard.events.size(), 1u);
    // The phase must differ from "login", because that phase raises the logged-in flag.
    EXPECT_NE(heard.events[0].phase, "login");
    EXPECT_TRUE(heard.events[0].isError);
    EXPECT_FALSE(f.fb.isLoggedIn());
    EXPECT_TRUE(f.sdk.calls().empty());
  }
}

TEST(Facebook, DialogsOnlyWhileLoggedInAndNeverInTheSimulator) {
  Fixture f;
  Heard heard;
  // Logged out, so nothing is sent and the dialog waits in the slot. loginOk() then takes the slot
  // over, which is why heard ends with one event and not two.
  f.fb.showDialog("feed", {{"link", "x"}}, heard.listener());
  EXPECT_EQ(f.sdkCalls(eng::SocialSdkCall::Dialog), 0u);
  f.loginOk();  // the login replaces the waiting dialog
  f.fb.showDialog("feed", {{"link", "x"}}, heard.listener());
  f.h.frames(2);
  EXPECT_EQ(f.sdkCalls(eng::SocialSdkCall::Dialog), 1u);
  ASSERT_EQ(heard.events.size(), 1u);
  EXPECT_EQ(heard.events[0].type, eng::SocialSdkEventType::Dialog);
  // The path is the same fixed word for dialogs, and the dialog's own name travels in action.
  EXPECT_EQ(heard.events[0].request->path, "showdialog");
  EXPECT_EQ(heard.events[0].request->action, "feed");

  Fixture sim(true);
  // The imitated login succeeds at once, so the dialog that follows is held back by simulator mode
  // and not by being logged out.
  sim.fb.login({}, heard.listener());
  sim.fb.showDialog("feed", {}, heard.listener());
  EXPECT_TRUE(sim.sdk.calls().empty());
}

TEST(Facebook, SimulatorImitatesLoginAndLogoutAndAsksTheGraphPeer) {
  twtest::HttpPeer peer;
  peer.reply("/me", {200, R"({"id":"123","username":"john.doe_9"})", "application/json"});
  Fixture f(true, peer.url(""));
  // The slash and the space make escaping visible: "T/K 1" must appear in the address as
  // "T%2FK%201".
  f.fb.FB_Access_Token = "T/K 1";
  Heard heard;
  f.fb.login({}, heard.listener());
  ASSERT_EQ(heard.events.size(), 1u) << "imitated at once";
  EXPECT_EQ(heard.events[0].phase, "login");
  EXPECT_EQ(heard.events[0].token, "T/K 1");
  EXPECT_TRUE(f.fb.isLoggedIn());

  testing::internal::CaptureStdout();
  f.fb.request("me", "GET", {{"fields", "username,id"}, {"q", "a b&c=d"}}, heard.listener());
  // The peer answers on its own thread, so a fixed number of frames would not do; this waits on
  // wall time.
  ASSERT_TRUE(f.framesUntil([&] { return heard.events.size() == 2; }));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("T/K"), std::string::npos);
  // The token is looked for in its escaped form too, since printing the request's address would
  // reveal it that way.
  EXPECT_EQ(out.find("T%2FK"), std::string::npos);
  ASSERT_EQ(peer.requests().size(), 1u);
  EXPECT_EQ(peer.requests()[0].method, "GET");
  // The token leads the query and the parameters follow. Escaping "&" and "=" inside a value keeps
  // "a b&c=d" as the single value of q instead of starting a parameter named c.
  EXPECT_EQ(peer.requests()[0].target, "/me?access_token=T%2FK%201&fields=username%2Cid&q=a%20b%26c%3Dd");
  EXPECT_EQ(peer.requests()[0].body, "");
  const SocialEvent& answer = heard.events[1];
  EXPECT_FALSE(answer.isError);
  EXPECT_EQ(answer.type, eng::SocialSdkEventType::Request);
  EXPECT_EQ(answer.response["username"], "john.doe_9");
  EXPECT_EQ(f.fb.graphRequestsInFlight(), 0u);

  f.fb.logout(heard.listener());
  ASSERT_EQ(heard.events.size(), 3u);
  EXPECT_EQ(heard.events[2].phase, "logout");
  EXPECT_FALSE(f.fb.isLoggedIn());
  EXPECT_TRUE(f.sdk.calls().empty()) << "the simulator never calls the SDK";
}

TEST(Facebook, SimulatorWithoutTokenOrParametersSendsNoQuery) {
  twtest::HttpPeer peer;
  peer.reply("/v2/me", {200, "not an object", "text/plain"});
  peer.reply("/v2/gone", {200, R"({"error":{"message":"bad"}})", "application/json"});
  // The base ends in a slash, and the paths below come both without one ("me") and with one
  // ("/gone"); each must be joined with exactly one slash.
  Fixture f(true, peer.url("/v2/"));
  Heard heard;
  f.fb.login({}, heard.listener());
  ASSERT_EQ(heard.events.size(), 1u);
  EXPECT_FALSE(heard.events[0].token.has_value());
  f.fb.request("me", "GET", {}, heard.listener());
  ASSERT_TRUE(f.framesUntil([&] { return heard.events.size() == 2; }));
  EXPECT_EQ(heard.events[1].response, "not an object");
  EXPECT_FALSE(heard.events[1].isError);
  f.fb.request("/gone", "DELETE", {{"fields", "id"}}, heard.listener());
  ASSERT_TRUE(f.framesUntil([&] { return heard.events.size() == 3; }));
  // The peer answered with status 200, so it is the "error" key in the body that makes this an
  // error.
  EXPECT_TRUE(heard.events[2].isError);
  const auto requests = peer.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].target, "/v2/me");
  // With no token the query starts at the first parameter, with no empty access_token before it.
  EXPECT_EQ(requests[1].target, "/v2/gone?fields=id");
  EXPECT_EQ(requests[1].method, "DELETE");
}

TEST(Facebook, SimulatorGraphFailuresAndUnsafeAddresses) {
  // A plain-HTTP address off this machine is refused before anything is sent: the token would
  // travel in the clear. A peer that is gone is a transport failure.
  for (const std::string& base : {std::string("http://graph.example.com"), std::string("ftp://127.0.0.1"),
                                 std::string("http://127.0.0.1:9")}) {
    Fixture f(true, base);
    f.fb.FB_Access_Token = "SECRET";
    Heard heard;
    f.fb.login({}, heard.listener());
    testing::internal::CaptureStdout();
    f.fb.request("me", "GET", {}, heard.listener());
    // The refusal or failure may come at once or some frames later; the test accepts either, as
    // long as exactly one answer follows the login.
    ASSERT_TRUE(f.framesUntil([&] { return heard.events.size() == 2; })) << base;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("SECRET"), std::string::npos);
    // The address must stay out of the output as well as the token.
    EXPECT_EQ(out.find(base), std::string::npos);
    EXPECT_TRUE(heard.events[1].isError) << base;
    EXPECT_EQ(heard.events[1].response["error"]["type"], "CallError");
  }
}

TEST(Facebook, DestroyedWithAGraphRequestUnderWayNeverCallsBack) {
  twtest::HttpPeer peer;
  peer.reply("/me", {200, R"({"id":"1"})", "application/json", 200});
  // Built by hand instead of with Fixture, because the engine and the SDK must outlive the wrapper
  // for a late answer to have a loop to arrive on.
  eng::Harness h;
  eng::LocalSocialSdk sdk(h.runtime());
  Heard heard;
  {
    Facebook fb(h.engine(), sdk, true, peer.url(""));
    fb.FB_App_ID = "1";
    fb.login({}, heard.listener());
    fb.request("me", "GET", {}, heard.listener());
    // Proves the request is still open when the block ends and destroys the wrapper; otherwise the
    // test would show nothing.
    EXPECT_EQ(fb.graphRequestsInFlight(), 1u);
  }
  // Keeps the loop running for at least 300 ms of wall time (30 times 10 ms), so a late answer
  // would be delivered here.
  for (int i = 0; i < 30; ++i) {
    h.frames(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The one event is the imitated login.
  EXPECT_EQ(heard.events.size(), 1u);
}
