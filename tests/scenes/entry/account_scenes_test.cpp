// The account scenes end to end: scripts played through the harness, requests through comm to the
// HTTPS account-service stand-in, what the service received byte for byte, what the store holds,
// the messages shown and the next scene.
#include <gtest/gtest.h>

#include "net/comm.h"
#include "net/http_client.h"
#include "scenes/entry/account_form.h"
#include "scenes/entry/entry_fixture.h"
#include "engine/native/text_field.h"
#include "scenes/entry/lib_facebook.h"
#include "support/peers/account_peer.h"
#include "support/peers/loopback.h"
#include "support/social_server.h"
#include "ui/gui.h"

using namespace game;
using twtest::AccountPeer;
using twtest::AccountPeerReply;
using twtest::EntryApp;
using Outcome = eng::LocalSocialSdk::LoginOutcome;

namespace {

// Ties one account-service peer to one app so a test can script replies, drive scenes and read
// back what was sent. The tests that need several runs build a new Rig for each, so stored
// players, request counts and the busy guard do not carry over from one run to the next.
struct Rig {
  explicit Rig(const std::string& name, twtest::EntryOptions o = {}) : a(name, withPeer(o)) {}
  // Points the app at this rig's own peer unless the caller has already chosen an account peer. It
  // runs while `a` is being initialised, so `peer` has to exist by then; the member order below
  // sees to that.
  twtest::EntryOptions withPeer(twtest::EntryOptions o) {
    if (!o.account) o.account = &peer;
    return o;
  }
  // Runs frames until the service has `n` requests and every reply has been handed on.
  void settle(size_t n) {
    // Both conditions are needed. The request count alone is reached before the reply has come
    // back, and an idle client alone is also true before anything was sent. `n` is the total since
    // the rig was built, so a test that has already settled 1 asks for 2 next. A failed assertion
    // here returns from settle, not from the calling test.
    ASSERT_TRUE(a.framesUntil([&] { return peer.requests().size() >= n && a.ctx().httpClient->inFlight() == 0; }))
        << "requests " << peer.requests().size() << " of " << n;
    // Two further frames give the scene time to act on the reply, such as changing its message or
    // moving to the next scene, before the test looks.
    a.h().frames(2);
  }
  // Runs frames until the service has received `n` requests.
  bool sent(size_t n) {
    // Does not wait for an answer, so it suits replies scripted as held (third field true), with
    // which settle would wait for an idle client until peer.release() is called.
    return a.framesUntil([&] { return peer.requests().size() >= n; });
  }
  std::string body(size_t i) {
    auto r = peer.requests();
    return i < r.size() ? r[i].body : "<none>";
  }
  std::string message() {
    auto* t = a.h().findAs<eng::Text>("message");
    return t ? t->text() : "<none>";
  }
  std::string l(const std::string& key) { return a.ctx().localized->get(key); }
  eng::TextField* field(const std::string& name) { return a.h().findAs<eng::TextField>(name); }
  // False both when the spinner is hidden and when the current screen has none, so a false result
  // does not tell these two apart.
  bool spinner() {
    auto* s = a.h().find("spinner");
    return s && s->isVisible;
  }
  // On the login scene, armed, with "abc" / "pw": one press of submit.
  void submitLogin() {
    a.go("loginScene");
    a.arm();
    field("usernameField")->setText("abc");
    field("passwordField")->setText("pw");
    a.tapObject("submitButton");
  }
  // Writes the player to the store and then loads the session copy from it, so the two agree. Call
  // it before entering a scene that depends on being signed in.
  void signIn(const std::string& name = "ada", int64_t id = 42, const std::string& token = "tok") {
    a.ctx().database->setPlayerInformation(name, id, token);
    a.ctx().playerInfo = a.ctx().database->getPlayerInformation();
  }
  // Must stay declared before `a`: members are built in declaration order and destroyed in
  // reverse, so the peer is ready when the app takes its address and outlives the app.
  AccountPeer peer;
  EntryApp a;
};

}  // namespace

// ---- Registration ------------------------------------------------------------------------------

TEST(RegisterScene, TakenNameSuggestionThenSuccess) {
  Rig r("register-scenario");
  // Replies to the same action are used in the order they were queued: the first submit is refused
  // with a suggestion in "s", the second is accepted.
  r.peer.reply("createUser", {R"({"m":"a","a":0,"e":"This username is taken.","s":"abcd12"})"});
  r.peer.reply("createUser", {R"({"m":"a","a":1,"playerId":7,"token":"tok"})"});
  r.a.tapObject("registerButton");
  r.a.h().advance(50);
  r.a.tapObject("registerButton");
  ASSERT_EQ(r.a.current(), "registerScene");
  // A script line holds a time in milliseconds, an action and its arguments. Everything after the
  // single space behind "text" is typed, so the name goes in with a leading, an inner and a
  // trailing space.
  r.a.play(R"(250 tap 255 60
300 text  ab cd 
400 tap 430 290)");
  r.settle(1);
  // The typed " ab cd " arrives as "abcd": the name loses its inner space as well as the outer
  // ones. Email and password are still sent, as empty values.
  EXPECT_EQ(r.body(0), "action=createUser&username=abcd&email=&password=&platform=0");
  // The server's "e" text serves as a lookup key, so the expected value goes through the same
  // table as the message.
  EXPECT_EQ(r.message(), r.l("This username is taken."));
  auto* suggestion = r.a.h().findAs<Button>("suggestionButton");
  ASSERT_TRUE(suggestion && suggestion->isVisible);
  EXPECT_EQ(r.a.h().findAs<eng::Text>("suggestionName")->text(), "abcd12");
  EXPECT_FALSE(r.spinner());
  r.a.shot("registerScene-suggestion");
  // Taking the suggestion fills the field, clears the refusal and hides the row, but sends
  // nothing; the player still has to press submit.
  r.a.tapObject("suggestionButton");
  EXPECT_EQ(r.field("usernameField")->text(), "abcd12");
  EXPECT_EQ(r.message(), "");
  EXPECT_FALSE(suggestion->isVisible);
  r.a.tapObject("submitButton");
  r.settle(2);
  EXPECT_EQ(r.body(1), "action=createUser&username=abcd12&email=&password=&platform=0");
  EXPECT_EQ(r.a.current(), "loadingScene");
  EXPECT_FALSE(r.a.scenes().exists("registerScene"));
  // The success reply carries only an id and a token, so the stored name is the one that was
  // submitted, "abcd12".
  EXPECT_EQ(r.a.ctx().database->getPlayerInformation(), (PlayerInformation{7, "abcd12", "tok"}));
  // A new account made by name alone leaves the sync state at 1; a login or a saved email and
  // password leaves it at 2, as the login and sync tests check.
  EXPECT_EQ(r.a.ctx().database->getDeviceSyncState(), 1);
  EXPECT_TRUE(r.a.ctx().config->tutorial);
  EXPECT_TRUE(r.a.logged("registerScene - createHalfUser"));
  EXPECT_TRUE(r.a.logged("registerScene - goto LoadingScene"));
}

TEST(RegisterScene, ASuggestionEqualToTheFieldShowsNoRow) {
  Rig r("register-same");
  // The suggestion matches what is already in the field, so offering it would not help; the row
  // has to stay hidden even though "s" is present.
  r.peer.reply("createUser", {R"({"m":"a","a":0,"e":"This username is taken.","s":"abcd"})"});
  r.a.go("registerScene");
  r.a.arm();
  r.field("usernameField")->setText("abcd");
  r.a.tapObject("submitButton");
  r.settle(1);
  EXPECT_FALSE(r.a.h().find("suggestionButton")->isVisible);
}

// A suggestion of a million characters is cut to 64 bytes, and an error text of 100,000 to 300
// characters, as they are read: the scene draws the cut texts and its frames go on.
TEST(RegisterScene, HugeServerTextsAreCutWhenRead) {
  Rig r("register-huge");
  const nlohmann::json taken = {{"m", "a"}, {"a", 0}, {"e", "This username is taken."}, {"s", std::string(1000000, 's')}};
  r.peer.reply("createUser", {taken.dump()});
  r.a.go("registerScene");
  r.a.arm();
  r.field("usernameField")->setText("abcd");
  r.a.tapObject("submitButton");
  r.settle(1);
  EXPECT_EQ(r.a.h().findAs<eng::Text>("suggestionName")->text(), std::string(64, 's'));
  // A second rig with its own peer runs beside the first, which lets the error text be tested on
  // the login form without touching the registration scene.
  Rig login("login-huge");
  login.peer.reply("loginUser", {nlohmann::json{{"m", "b"}, {"a", 0}, {"e", std::string(100000, 'e')}}.dump()});
  login.submitLogin();
  login.settle(1);
  // The cut comes before the lookup: the key is the first 300 characters, not the full 100,000.
  EXPECT_EQ(login.message(), login.l(std::string(300, 'e')));
  const int64_t before = login.a.h().runtime().frameCount();
  login.a.h().advance(1000);
  // At 30 frames a second, 1000 ms must add exactly 30 to the counter; fewer would mean the long
  // text was holding up the loop.
  EXPECT_EQ(login.a.h().runtime().frameCount() - before, 30);
}

// ---- Login ---------------------------------------------------------------------------------------

// Tab and Shift+Tab through the engine's key input move the keyboard between a form's fields;
// typed text follows the focus. The registration form has one field: Tab brings the keyboard to it.
TEST(AccountScenes, TabAndShiftTabMoveTheKeyboardBetweenTheFields) {
  Rig r("tab-fields");
  r.a.go("loginScene");
  r.a.arm();
  // Gives the test a view of the focus through the engine's own key state; before the first Tab no
  // field has it.
  eng::Keyboard keyboard(r.a.h().engine().keys());
  EXPECT_EQ(keyboard.focused(), nullptr);
  struct Step {
    const char* key;
    const char* focused;
    const char* typed;
  };
  // The steps cover wrapping in both directions. Tab from the password field returns to the
  // username, and Shift+Tab from the username goes to the password. Text is appended, so the
  // username collects "ab", "c" and "d" to make "abcd", and the password "pw" and "x" to make
  // "pwx".
  const Step steps[] = {{"tab", "usernameField", "ab"},  {"tab", "passwordField", "pw"},
                        {"tab", "usernameField", "c"},   {"shiftTab", "passwordField", "x"},
                        {"shiftTab", "usernameField", "d"}};
  for (const Step& s : steps) {
    r.a.h().key(s.key);
    r.a.h().type(s.typed);
    r.a.h().frames(1);
    ASSERT_NE(keyboard.focused(), nullptr) << s.key;
    EXPECT_EQ(keyboard.focused(), r.field(s.focused)) << s.key << " to " << s.focused;
  }
  EXPECT_EQ(r.field("usernameField")->text(), "abcd");
  EXPECT_EQ(r.field("passwordField")->text(), "pwx");
  r.a.h().key("back");  // Escape still leaves
  r.a.h().frames(2);
  r.a.go("registerScene");
  r.a.arm();
  r.a.h().key("tab");
  r.a.h().type("newname");
  r.a.h().frames(1);
  EXPECT_EQ(keyboard.focused(), r.field("usernameField"));
  EXPECT_EQ(r.field("usernameField")->text(), "newname");
}

TEST(LoginScene, SpacesInThePasswordStayAndASuccessSignsIn) {
  Rig r("login-scenario");
  r.peer.reply("loginUser", {R"({"m":"b","a":1,"playerId":9,"token":"t9"})"});
  r.a.go("loginScene");
  r.a.play(R"(250 tap 255 100
300 text  a b c
350 tap 255 150
400 text  pw 
450 tap 430 290)");
  r.settle(1);
  // Spaces are treated differently per field: " a b c" is sent as "abc", while " pw " keeps both
  // spaces, encoded as %20. Stripping the password would lock out a player whose password contains
  // spaces.
  EXPECT_EQ(r.body(0), "action=loginUser&username=abc&password=%20pw%20");
  EXPECT_EQ(r.a.current(), "loadingScene");
  // As with registration, the reply has no name, so the cleaned form value "abc" is stored beside
  // the id and token from the reply.
  EXPECT_EQ(r.a.ctx().database->getPlayerInformation(), (PlayerInformation{9, "abc", "t9"}));
  EXPECT_EQ(r.a.ctx().database->getDeviceSyncState(), 2);
  EXPECT_TRUE(r.a.logged("loginScene - logging in"));
  EXPECT_TRUE(r.a.logged("loginScene - enter scene"));
}

// Runs the login form through the kinds of answer it can get. Five of the six show a message and
// free the button at once; an empty body changes nothing, so the spinner turns and the guard holds
// until its time is up.
TEST(LoginScene, ReplyLadder) {
  struct Case {
    const char* what;
    std::string body;  // the service's answer
    bool unreachable;
    std::string message;
    bool submitAtOnce;  // a second press sends again at once
  };
  const Case cases[] = {
      {"unreachable", "", true, "Could not connect to server", true},
      {"not JSON", "<html>", false, "ErrorServerBusy", true},
      {"down", R"({"m":"x"})", false, "ErrorServerIsDown", true},
      {"refused", R"({"m":"b","a":0,"e":"ErrorTryLater"})", false, "ErrorTryLater", true},
      {"success storing nothing", R"({"m":"b","a":1})", false, "ErrorServerBusy", true},
      {"empty", "", false, "", false},
  };
  for (const Case& c : cases) {
    twtest::EntryOptions o;
    // Sends the client to a local port where the connection is expected to fail, which tests the
    // transport error instead of a server answer.
    if (c.unreachable) o.settings["httpClient"] = "https://127.0.0.1:1/userAPI.php";
    Rig r("login-ladder", o);
    r.peer.reply("loginUser", {c.body});
    r.a.go("loginScene");
    r.a.arm();
    r.field("usernameField")->setText("abc");
    r.field("passwordField")->setText("pw");
    r.a.tapObject("submitButton");
    // The peer does not see a request in this case, so r.settle(1) would wait for a count that
    // cannot be reached. Waiting for the client to become idle is enough, because the request is
    // already in flight when the tap returns.
    if (c.unreachable) {
      ASSERT_TRUE(r.a.framesUntil([&] { return r.a.ctx().httpClient->inFlight() == 0; }));
      r.a.h().frames(2);
    } else {
      r.settle(1);
    }
    // An empty expected message means the message is left blank, so it is compared directly and
    // not looked up as a key.
    EXPECT_EQ(r.message(), c.message.empty() ? "" : r.l(c.message)) << c.what;
    EXPECT_EQ(r.spinner(), c.body.empty() && !c.unreachable) << c.what << ": an empty reply leaves it turning";
    EXPECT_EQ(r.a.current(), "loginScene") << c.what;
    if (c.unreachable) r.a.shot("loginScene-noConnection");
    if (c.unreachable) continue;
    r.a.tapObject("submitButton");
    // A request that must not be sent cannot be waited for, so the test lets a fixed time pass and
    // then counts: 2 if the reply freed the button, 1 if the guard still holds.
    r.a.settle(100);
    EXPECT_EQ(r.peer.requests().size(), c.submitAtOnce ? 2u : 1u) << c.what;
    if (!c.submitAtOnce) {
      r.a.h().advance(5000);
      r.a.tapObject("submitButton");
      r.settle(2);
      EXPECT_EQ(r.peer.requests().size(), 2u) << "submit works again 5000 ms after the press";
    }
  }
}

TEST(AccountScenes, TheBusyGuardHoldsEveryPressFor5000msAfterASubmit) {
  struct Case {
    const char* scene;
    const char* action;
    std::string reply;
    std::string message;
  };
  // The second press lands this long after the first one went out: a frame before the guard ends
  // it is held, on the frame it ends it sends again.
  struct Press {
    double afterMs;
    size_t requests;
  };
  for (const Case& c : {Case{"loginScene", "loginUser", R"({"m":"b","a":0,"e":"Wrong"})", "Wrong"},
                        Case{"registerScene", "createUser", R"({"m":"a","a":0,"e":"Taken"})", "Taken"}}) {
    // Three points around the 5000 ms limit: well inside it, one frame before its end, and exactly
    // on it. The limit itself already counts as free, so the last press sends a second request.
    for (const Press& p : {Press{500, 1}, Press{5000 - eng::Runtime::kFrameMs, 1}, Press{5000, 2}}) {
      Rig r("busy");
      r.peer.reply(c.action, {c.reply, 200, true});  // held: no reply clears the guard
      r.a.go(c.scene);
      r.a.arm();
      r.field("usernameField")->setText("abc");
      // The registration form has no password field, so the lookup gives null there and the step
      // is skipped.
      if (auto* pw = r.field("passwordField")) pw->setText("pw");
      eng::Harness& h = r.a.h();
      const eng::Bounds b = h.find("submitButton")->contentBounds();
      const double x = (b.xMin + b.xMax) / 2, y = (b.yMin + b.yMax) / 2;
      // A press is a touch down and, a frame later, its release, which submits.
      h.down(x, y);
      h.up(x, y);
      const double submitted = h.now();
      // Counting requests in flight works here because held replies keep the first request open: 1
      // means the second press was swallowed, 2 means it went out.
      auto& requests = *r.a.ctx().httpClient;
      ASSERT_EQ(requests.inFlight(), 1u) << c.scene;
      EXPECT_TRUE(r.spinner());
      // The second press itself takes two frames, one for the touch and one for the release.
      // Taking them off puts the release at afterMs: for 500 ms at 30 frames a second the clock
      // moves about 433 ms here and the press adds about 67.
      h.advance(p.afterMs - 2 * eng::Runtime::kFrameMs);
      h.down(x, y);
      h.up(x, y);
      // Checks the frame arithmetic above, since a release one frame off would test the wrong side
      // of the limit. The small tolerance absorbs floating-point rounding.
      ASSERT_NEAR(h.now() - submitted, p.afterMs, 0.01);
      EXPECT_EQ(requests.inFlight(), p.requests) << c.scene << " at " << p.afterMs << " ms";
      ASSERT_TRUE(r.sent(p.requests)) << c.scene;
      r.peer.release();
      r.settle(p.requests);
      EXPECT_EQ(r.peer.requests().size(), p.requests) << c.scene;
      EXPECT_EQ(r.message(), c.message) << c.scene;
    }
  }
}

// Holds two replies from two scenes and releases them together, so the login's success arrives
// while the reminder is showing. If the reminder took it for its own, the player would be moved on
// to another scene.
TEST(LoginScene, RepliesOfOtherVisitsAndAfterLeavingChangeNothing) {
  Rig r("login-visits");
  r.peer.reply("loginUser", {R"({"m":"b","a":1,"playerId":9,"token":"t9"})", 200, true});
  r.peer.reply("forgotPassword", {R"({"m":"c","a":1})", 200, true});
  r.submitLogin();
  ASSERT_TRUE(r.sent(1));
  // Off to the reminder while the login is under way; the reminder sends its own request.
  r.a.tapObject("forgotPasswordButton");
  ASSERT_EQ(r.a.current(), "forgotPasswordScene");
  r.a.arm();
  r.field("emailField")->setText("x@y.z");
  r.a.tapObject("submitButton");
  ASSERT_TRUE(r.sent(2));
  r.peer.release();
  r.settle(2);
  // The login's reply is stored by the account layer, but the reminder takes only its own.
  EXPECT_EQ(r.a.current(), "forgotPasswordScene");
  EXPECT_EQ(r.message(), r.l("CheckEmail"));
}

TEST(LoginScene, ASignOutForgetsTheRequestsUnderWay) {
  Rig r("login-signout");
  r.peer.reply("loginUser", {R"({"m":"b","a":1,"playerId":9,"token":"t9"})", 200, true});
  r.submitLogin();
  ASSERT_TRUE(r.sent(1));
  // Leaving by the home button differs from going on to the reminder: here the pending login must
  // be forgotten altogether, so its later success may not store a player or change the screen.
  r.a.tapObject("homeButton");
  ASSERT_EQ(r.a.current(), "startScreen");
  r.peer.release();
  r.settle(1);
  EXPECT_FALSE(r.a.ctx().database->getPlayerInformation()) << "nothing stored after the sign-out";
  EXPECT_FALSE(r.a.ctx().playerInfo);
  EXPECT_EQ(r.a.current(), "startScreen");
}

// ---- Password reminder ---------------------------------------------------------------------------

TEST(ForgotPasswordScene, Scenario) {
  Rig r("reminder-scenario");
  // The first reply is held so that the button can be checked while the request is under way. Its
  // "a" is 2 and it has no text, which the scene shows as ErrorTryLater.
  r.peer.reply("forgotPassword", {R"({"m":"c","a":2})", 200, true});
  r.peer.reply("forgotPassword", {R"({"m":"c","a":1,"e":"Sent"})"});
  r.a.go("loginScene");
  r.a.arm();
  r.a.tapObject("forgotPasswordButton");
  ASSERT_EQ(r.a.current(), "forgotPasswordScene");
  r.a.play(R"(250 tap 240 96
300 text  a b 
350 tap 430 290)");
  // " a b " is refused in the scene itself, so no request goes out; the first body the service
  // sees is the one from the corrected address below.
  EXPECT_EQ(r.message(), r.l("EmailTooShort"));
  EXPECT_TRUE(r.a.logged("ForgotPassword - email is too short"));
  auto submit = r.a.h().findAs<Button>("submitButton");
  EXPECT_FALSE(submit->armed());
  r.a.h().advance(100);
  EXPECT_TRUE(submit->armed()) << "re-armed 100 ms after the refusal";
  r.field("emailField")->setText(" x@y.z ");
  r.a.tapObject("submitButton");
  ASSERT_TRUE(r.sent(1));
  // 300 ms is well past the 100 ms re-arm delay of a local refusal, so a button that is still
  // inert shows that the pending request is what holds it.
  r.a.h().advance(300);
  EXPECT_FALSE(submit->armed()) << "no touches while the request is under way";
  r.peer.release();
  r.settle(1);
  // The outer spaces are trimmed, and the address travels in the parameter called username with
  // its @ encoded as %40.
  EXPECT_EQ(r.body(0), "action=forgotPassword&username=x%40y.z");
  EXPECT_EQ(r.message(), r.l("ErrorTryLater"));
  r.a.h().advance(150);
  EXPECT_TRUE(submit->armed());
  r.field("emailField")->setText("x@y.z");
  r.a.tapObject("submitButton");
  // Success clears the field and leaves the button inert, so the same visit cannot ask for a
  // second mail. The reply's own "Sent" text is not shown.
  r.settle(2);
  EXPECT_EQ(r.message(), r.l("CheckEmail")) << "replaces the reply's text";
  EXPECT_EQ(r.field("emailField")->text(), "");
  r.a.h().advance(500);
  EXPECT_FALSE(submit->armed()) << "inert for the rest of the visit";
  r.a.shot("forgotPasswordScene-sent");
  r.a.tapObject("backButton");
  EXPECT_EQ(r.a.current(), "loginScene");
  EXPECT_FALSE(r.a.scenes().exists("forgotPasswordScene"));
  EXPECT_EQ(r.field("usernameField")->text(), "") << "a fresh login scene";
}

// ---- Device sync ---------------------------------------------------------------------------------

TEST(SyncDevicesScene, SavesAndReturnsToSettings) {
  Rig r("sync-save");
  // The two presses below get these in turn, a refusal and then a success; the scene must still
  // finish on the success.
  r.peer.reply("addUserInformation", {R"({"m":"a","a":0,"e":"EmailTaken"})"});
  r.peer.reply("addUserInformation", {R"({"m":"b","a":1,"playerId":42,"token":"tok2"})"});
  r.signIn();
  // Starts from 1 so that the 2 expected at the end can only come from the save.
  r.a.ctx().database->setDeviceSyncState(1);
  r.a.go("settings");
  r.a.go("syncDevicesScene");
  r.a.arm();
  r.field("emailField")->setText("ada@example.com ");
  r.field("passwordField")->setText("p&w=1");
  r.a.tapObject("submitButton");
  r.a.tapObject("submitButton");  // no busy guard: two presses, two requests
  r.settle(2);
  // Unlike the reminder, this form keeps the trailing space of the email, sent as %20. The & and =
  // in the password are encoded as %26 and %3D, without which they would split the body into extra
  // parameters.
  EXPECT_EQ(r.body(0), "action=addUserInformation&playerId=42&token=tok&email=ada%40example.com%20&password=p%26w%3D1");
  EXPECT_EQ(r.a.current(), "settings");
  EXPECT_EQ(r.a.ctx().database->getDeviceSyncState(), 2);
  EXPECT_FALSE(r.a.scenes().exists("syncDevicesScene"));
}

TEST(SyncDevicesScene, SocialPushesWhileWaitingChangeNothing) {
  twtest::SocialServer social(twtest::loopbackAddress(18, 2));
  // Has to be the address the social server above was opened on, or the link would not reach it.
  Rig r("sync-push", {.socialAddress = twtest::loopbackAddress(18, 2)});
  r.peer.reply("addUserInformation", {R"({"m":"a","a":1,"playerId":42,"token":"tok"})", 200, true});
  r.signIn();
  ASSERT_TRUE(r.a.ctx().comm->startSocialTCP([](const CommReply&) {}));
  r.a.h().advance(50);
  ASSERT_TRUE(social.waitForLines(0, 1));
  social.sendLine(0, {{"m", "l"}, {"a", 1}});
  // The link reads one line a second, so 1100 ms lets it take in the line just sent before the
  // scene is opened.
  r.a.h().advance(1100);
  r.a.go("settings");
  r.a.go("syncDevicesScene");
  r.a.arm();
  r.field("emailField")->setText("ada@example.com");
  r.field("passwordField")->setText("pw");
  r.a.tapObject("submitButton");
  ASSERT_TRUE(r.sent(1));
  social.sendLine(0, {{"m", "f"}, {"u", "bob"}, {"i", 3}});
  // This push has the same "m":"b", "a":1 shape as a successful account reply. The scene must not
  // take it for the answer to its own request, so it stays put with the spinner turning.
  social.sendLine(0, {{"a", 1}, {"m", "b"}});
  for (int i = 0; i < 4; ++i) r.a.h().advance(1000);  // the link reads one line a second
  EXPECT_EQ(r.a.current(), "syncDevicesScene");
  EXPECT_TRUE(r.spinner());
  EXPECT_EQ(r.message(), "");
  // A resume re-opens the link with a do-nothing callback; the scene's handler comes back.
  r.a.h().suspend();
  r.a.h().resume();
  r.a.h().frames(2);
  // The account reply is let go only after the resume, so reaching settings shows that the scene's
  // handler was in place again.
  r.peer.release();
  r.settle(1);
  EXPECT_EQ(r.a.current(), "settings");
}

// ---- Social-network login -------------------------------------------------------------------------

namespace {
// The name has a dot and an underscore on purpose: "john.doe_9" is offered to the player as
// "johndoe9".
const char* kMe = R"({"id":"123","username":"john.doe_9"})";
}

TEST(FacebookScene, NewPlayerAsksForANameAndCreatesTheAccount) {
  Rig r("facebook-new");
  // An "m" of "g" means the id has no account yet, so the scene asks for a name instead of signing
  // in.
  r.peer.reply("loginFacebookUser", {R"({"m":"g","a":1})"});
  // Here "a" is the string "1" and not the number; both must count as success.
  r.peer.reply("createFacebookUser",
               {R"({"m":"d","a":"1","username":"johndoe9","playerId":5,"token":"x","facebookId":"123"})"});
  // Login and graph answers are scripted before the button is tapped, because the scene runs
  // login, graph request and account request on its own once it opens.
  r.a.sdk().scriptLogin(Outcome::Success, "TK");
  r.a.sdk().scriptGraphReply("me", eng::SocialReply::raw(kMe));
  r.a.arm();
  r.a.tapObject("facebookButton");
  ASSERT_EQ(r.a.current(), "facebookScene");
  EXPECT_TRUE(r.a.showsText(r.l("ConnectingToFaceBook")));
  r.a.shot("facebookScene-connecting");
  r.settle(1);
  EXPECT_EQ(r.body(0), "action=loginFacebookUser&facebookId=123&facebookToken=TK");
  const auto& calls = r.a.sdk().calls();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[1].path, "me");
  EXPECT_EQ(calls[1].params, (eng::SocialParams{{"fields", "username,id"}}));
  EXPECT_EQ(r.a.h().findAs<eng::Text>("title")->text(), r.l("EnterUsername"));
  EXPECT_EQ(r.field("usernameField")->text(), "johndoe9");
  EXPECT_TRUE(r.field("usernameField")->isVisible);
  EXPECT_TRUE(r.a.h().find("backButton")->isVisible) << "shown at the first reply";
  EXPECT_TRUE(r.a.logged("facebook scene - new user"));
  r.a.shot("facebookScene-username");
  r.a.tapObject("submitButton");
  r.settle(2);
  // The id and token from the first step are kept by the scene and sent again with the chosen
  // name.
  EXPECT_EQ(r.body(1), "action=createFacebookUser&username=johndoe9&facebookId=123&facebookToken=TK&platform=0");
  EXPECT_EQ(r.a.current(), "loadingScene");
  EXPECT_EQ(r.a.ctx().database->getFacebookId(), "123");
  EXPECT_EQ(r.a.ctx().database->getPlayerInformation(), (PlayerInformation{5, "johndoe9", "x"}));
  EXPECT_TRUE(r.a.logged("facebook scene - create/login user"));
}

TEST(FacebookScene, ConnectsASignedInAccountFromSettings) {
  Rig r("facebook-connect");
  r.peer.reply("addFacebookInformation", {R"({"m":"e","a":1,"facebookId":"123"})"});
  // Being signed in is what changes the request: the scene links the id to the existing account
  // with addFacebookInformation, adding that player's token and id, and does not try to log in.
  r.signIn("ada", 42, "tok");
  r.a.sdk().scriptLogin(Outcome::Success, "TK");
  r.a.sdk().scriptGraphReply("me", eng::SocialReply::raw(kMe));
  r.a.go("settings");
  r.a.go("facebookScene");
  r.settle(1);
  EXPECT_EQ(r.body(0), "action=addFacebookInformation&facebookId=123&facebookToken=TK&token=tok&playerId=42");
  EXPECT_EQ(r.a.current(), "mainMenu");
  EXPECT_EQ(r.a.ctx().database->getFacebookId(), "123");
  EXPECT_EQ(r.a.h().alertTitle(), r.l("Connected with Facebook"));
  EXPECT_EQ(r.a.h().alertMessage(), r.l("FacebookCanLogIn"));
  EXPECT_TRUE(r.a.logged("facebook scene - add to old user"));
}

TEST(FacebookScene, FailedLoginAlertRetriesOrLeaves) {
  Rig r("facebook-alert");
  r.a.sdk().scriptLogin(Outcome::Cancel);
  r.a.go("facebookScene");
  r.a.h().frames(3);
  EXPECT_EQ(r.a.h().alertTitle(), r.l("Error"));
  EXPECT_EQ(r.a.h().alertMessage(), r.l("FacebookCouldNotLogin"));
  EXPECT_FALSE(r.spinner());
  r.a.shot("facebookScene-failed");
  // "Ok" starts over; a graph error brings the alert again, now for the missing information.
  r.a.sdk().scriptLogin(Outcome::Success, "TK");
  r.a.sdk().scriptGraphReply("me", eng::SocialReply::failure("offline"));
  ASSERT_TRUE(r.a.h().pressAlert(2));
  r.a.h().frames(4);
  EXPECT_EQ(r.a.h().alertMessage(), r.l("FacebookNoInformation"));
  ASSERT_TRUE(r.a.h().pressAlert(1));  // "Cancel"
  r.a.h().frames(1);
  EXPECT_EQ(r.a.current(), "startScreen");
  EXPECT_FALSE(r.a.scenes().exists("facebookScene"));
  // Both failures came before there was an id to send, so the account service was not contacted.
  EXPECT_TRUE(r.peer.requests().empty());
}

TEST(FacebookScene, SocialEventsAfterTheVisitAreDropped) {
  Rig r("facebook-late");
  // With a delay of 1000 ms the login's answer is still pending when the scene is left; the 1500
  // ms below carry the clock past it.
  r.a.sdk().setLatencyMs(1000);
  r.a.sdk().scriptLogin(Outcome::Cancel);
  r.a.go("facebookScene");
  r.a.arm();
  r.a.h().key("back");
  r.a.h().frames(2);
  ASSERT_EQ(r.a.current(), "startScreen");
  r.a.h().advance(1500);
  EXPECT_FALSE(r.a.h().topAlert()) << "no failure alert over another screen";
}

// The clock runs in steps: 11900 ms is short of 12 seconds and the button is hidden, 12100 shows
// it, and 14100 is past the login's 13000 ms delay. The last 13000 ms reach 27100, beyond 26000,
// when a graph request started at 13000 with the same delay is due.
TEST(FacebookScene, BackButtonAfter12sAndShortIdsAtSubmit) {
  Rig r("facebook-short");
  r.peer.reply("loginFacebookUser", {R"({"m":"g","a":1})"});
  r.a.sdk().scriptLogin(Outcome::Success, "TK");
  r.a.sdk().scriptGraphReply("me", eng::SocialReply::raw(R"({"id":"1","username":"a.very.long_name.of.twenty"})"));
  r.a.sdk().setLatencyMs(13000);
  r.a.go("facebookScene");
  r.a.h().advance(11900);
  EXPECT_FALSE(r.a.h().find("backButton")->isVisible);
  r.a.h().advance(200);
  EXPECT_TRUE(r.a.h().find("backButton")->isVisible);
  r.a.h().advance(2000);  // the login answers
  r.a.sdk().setLatencyMs(0);
  r.a.h().advance(13000);  // the graph answers
  r.settle(1);
  // The offered name stays whole past 15 characters until edited.
  EXPECT_EQ(r.field("usernameField")->text(), "averylongnameoftwenty");
  // The one-character id passes the first login request and is refused only here, so the count at
  // the end stays at 1.
  r.a.tapObject("submitButton");
  EXPECT_FALSE(r.spinner());
  EXPECT_EQ(r.a.h().alertMessage(), r.l("FacebookNoInformation")) << "a one-character id sends nothing";
  r.a.settle(100);
  EXPECT_EQ(r.peer.requests().size(), 1u);
}

TEST(FacebookScene, ReplyLadderShowsServerTextsAsTheyCome) {
  struct Case {
    std::string body;
    std::string message;
  };
  const Case cases[] = {
      {"<html>", "ErrorServerBusy"},
      {R"({"m":"x"})", "ErrorServerIsDown"},
      {R"({"m":"f","a":0,"e":"ErrorTryLater"})", "=ErrorTryLater"},  // untranslated
      {R"({"m":"f","a":1})", "ErrorServerBusy"},                       // a success that stored nothing
  };
  for (const Case& c : cases) {
    Rig r("facebook-ladder");
    r.peer.reply("loginFacebookUser", {c.body});
    r.a.sdk().scriptLogin(Outcome::Success, "TK");
    r.a.sdk().scriptGraphReply("me", eng::SocialReply::raw(kMe));
    r.a.go("facebookScene");
    r.settle(1);
    // "=ErrorTryLater" becomes "ErrorTryLater" and is compared as it is; the other entries are
    // keys and are looked up.
    const std::string expected = c.message[0] == '=' ? c.message.substr(1) : r.l(c.message);
    EXPECT_EQ(r.message(), expected) << c.body;
    EXPECT_EQ(r.a.current(), "facebookScene");
    EXPECT_TRUE(r.a.h().find("message")->isVisible);
  }
}

TEST(FacebookScene, ResumePutsTheHandlerBack) {
  Rig r("facebook-resume");
  // Held so that the suspend and resume happen between request and answer; the scene has to
  // receive the reply afterwards to reach the main menu.
  r.peer.reply("addFacebookInformation", {R"({"m":"e","a":1,"facebookId":"123"})", 200, true});
  r.signIn();
  r.a.sdk().scriptLogin(Outcome::Success, "TK");
  r.a.sdk().scriptGraphReply("me", eng::SocialReply::raw(kMe));
  r.a.go("settings");
  r.a.go("facebookScene");
  ASSERT_TRUE(r.sent(1));
  r.a.h().suspend();
  r.a.h().resume();
  r.a.h().frames(2);
  r.peer.release();
  r.settle(1);
  EXPECT_EQ(r.a.current(), "mainMenu");
}

TEST(FacebookScene, SimulatorAsksTheGraphPeer) {
  // Built before the rig because its address goes into the rig's options, and so also destroyed
  // after it.
  twtest::HttpPeer graph;
  graph.reply("/me", {200, kMe, "application/json"});
  Rig r("facebook-simulator", {.settings = {{"graphBaseUrl", graph.url("")}}, .simulator = true});
  // An "m" of "f" with full player data is a known account, so the scene goes straight on to
  // loading without asking for a name.
  r.peer.reply("loginFacebookUser", {R"({"m":"f","a":1,"username":"john","playerId":5,"token":"x","facebookId":"123"})"});
  ASSERT_TRUE(r.a.ctx().facebook->isSimulator());
  // No SDK login is scripted here: in simulator mode the token is taken from this field, and it
  // appears both in the graph query and in the account request.
  r.a.ctx().facebook->FB_Access_Token = "SIMTOKEN";
  r.a.go("facebookScene");
  r.settle(1);
  ASSERT_EQ(graph.requests().size(), 1u);
  EXPECT_EQ(graph.requests()[0].target, "/me?access_token=SIMTOKEN&fields=username%2Cid");
  EXPECT_EQ(r.body(0), "action=loginFacebookUser&facebookId=123&facebookToken=SIMTOKEN");
  EXPECT_EQ(r.a.current(), "loadingScene");
}

// ---- The ladder in every form scene ----------------------------------------------------------------

TEST(AccountScenes, ReplyLadderPerScene) {
  // Describes how to reach and fill one form. `path` lists the scenes to open in order, since the
  // reminder is entered from login and device sync from settings; `fill` puts in values the form
  // accepts, so that submit really sends.
  struct Scene {
    const char* name;
    const char* action;
    std::vector<const char*> path;
    std::function<void(Rig&)> fill;
  };
  const Scene scenes[] = {
      {"registerScene", "createUser", {"registerScene"}, [](Rig& r) { r.field("usernameField")->setText("abcd"); }},
      {"forgotPasswordScene", "forgotPassword", {"loginScene", "forgotPasswordScene"},
       [](Rig& r) { r.field("emailField")->setText("x@y.z"); }},
      {"syncDevicesScene", "addUserInformation", {"settings", "syncDevicesScene"},
       [](Rig& r) {
         r.field("emailField")->setText("x@y.z");
         r.field("passwordField")->setText("pw");
       }},
  };
  struct Reply {
    const char* what;
    std::string body;
    bool unreachable;
    std::string message;  // "" with an empty reply: nothing changes
  };
  const Reply replies[] = {
      {"none", "{nope", false, "ErrorServerBusy"},
      {"down", R"({"m":"x","e":"ignored"})", false, "ErrorServerIsDown"},
      {"text key", R"({"m":"a","a":0,"e":"ErrorTryLater"})", false, "ErrorTryLater"},
      {"transport", "", true, "Could not connect to server"},
      {"empty", "", false, ""},
  };
  for (const Scene& s : scenes) {
    for (const Reply& rep : replies) {
      twtest::EntryOptions o;
      if (rep.unreachable) o.settings["httpClient"] = "https://127.0.0.1:1/userAPI.php";
      Rig r("ladder", o);
      // The device sync request carries the player's id and token, so a player must be signed in
      // before its scene opens.
      r.signIn();
      r.peer.reply(s.action, {rep.body});
      for (const char* p : s.path) r.a.go(p);
      r.a.scenes().discard("loginScene");  // its controls would be found first
      r.a.arm();
      s.fill(r);
      r.a.tapObject("submitButton");
      // Waits on the client alone, without a request count, because the unreachable case does not
      // reach the peer; the same wait then serves the five replies.
      ASSERT_TRUE(r.a.framesUntil([&] { return r.a.ctx().httpClient->inFlight() == 0; }));
      r.a.settle(rep.unreachable ? 20 : 60);
      r.a.h().frames(2);
      EXPECT_EQ(r.message(), rep.message.empty() ? "" : r.l(rep.message)) << s.name << " " << rep.what;
      EXPECT_EQ(r.spinner(), rep.message.empty()) << s.name << " " << rep.what;
      EXPECT_EQ(r.a.current(), s.name) << s.name << " " << rep.what;
      // The names are C strings, so one side is made a std::string to compare the text and not the
      // pointers.
      if (std::string(s.name) == "forgotPasswordScene" && rep.what == std::string("down")) {
        r.a.shot("forgotPasswordScene-serverDown");
      }
    }
  }
}

TEST(FacebookScene, ANameWithoutLettersOrDigitsLeavesTheFieldEmpty) {
  Rig r("facebook-noname");
  r.peer.reply("loginFacebookUser", {R"({"m":"g","a":1})"});
  r.a.sdk().scriptLogin(Outcome::Success, "TK");
  r.a.sdk().scriptGraphReply("me", eng::SocialReply::raw(R"({"id":"123","username":"._\u00e9_."})"));
  r.a.go("facebookScene");
  r.settle(1);
  EXPECT_EQ(r.field("usernameField")->text(), "");
  r.a.arm();
  r.a.tapObject("submitButton");
  EXPECT_EQ(r.message(), r.l("EnterUsername"));
  EXPECT_TRUE(r.a.logged("facebookScene - no username"));
  // A typed name is refused, not cleaned: "a-b" is logged as invalid and not sent as "ab", unlike
  // the offered name, which is stripped before it is shown.
  r.field("usernameField")->setText("a-b");
  r.a.tapObject("submitButton");
  EXPECT_TRUE(r.a.logged("facebookScene - username !a-z0-9"));
  r.a.settle(50);
  EXPECT_EQ(r.peer.requests().size(), 1u);
}

TEST(AccountScenes, NothingSecretIsPrinted) {
  Rig r("secrets");
  r.peer.reply("loginUser", {R"({"m":"b","a":1,"playerId":9,"token":"TOKSECRET99"})"});
  r.peer.reply("addFacebookInformation", {R"({"m":"e","a":1,"facebookId":"777000111"})"});
  r.peer.reply("addUserInformation", {R"({"m":"b","a":1,"playerId":9,"token":"TOKSECRET99"})"});
  r.a.sdk().scriptLogin(Outcome::Success, "FBSECRETTOKEN");
  r.a.sdk().scriptGraphReply("me", eng::SocialReply::raw(R"({"id":"777000111","username":"bob"})"));
  // Capture starts before the first scene opens, so what the three flows print, from login to
  // device sync, is searched in one go.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  r.a.go("loginScene");
  r.a.arm();
  r.field("usernameField")->setText("abc");
  r.field("passwordField")->setText("PWSECRET77");
  r.a.tapObject("submitButton");
  r.settle(1);
  r.a.go("settings");
  r.a.go("facebookScene");
  r.settle(2);
  ASSERT_TRUE(r.a.h().pressAlert(1));  // "Connected with Facebook"
  r.a.go("settings");
  r.a.go("syncDevicesScene");
  r.a.arm();
  r.field("emailField")->setText("ada@secret.example");
  r.field("passwordField")->setText("PWSECRET77");
  r.a.tapObject("submitButton");
  r.settle(3);
  const std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  // The list covers the account token, password, social token, social id, email and part of the
  // service's path. Each value is distinctive, so a match cannot come from ordinary log text.
  for (const char* secret : {"TOKSECRET99", "PWSECRET77", "FBSECRETTOKEN", "777000111", "ada@secret", "userAPI"})
    EXPECT_EQ(out.find(secret), std::string::npos) << secret << " in:\n" << out;
  // These two checks show that the flows really ran to their end; otherwise the search could pass
  // just because little had happened.
  EXPECT_EQ(r.a.current(), "settings");
  EXPECT_EQ(r.a.ctx().database->getFacebookId(), "777000111");
}
