// The stand-ins of the platform services: social-network SDK, interstitial-ad and rewarded-video
// packages. All run on the simulated loop; nothing reaches a listener inside the call that caused it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/runtime.h"
#include "engine/services/interstitial_ads.h"
#include "engine/services/rewarded_video.h"
#include "engine/services/social_sdk.h"
#include "support/temp_dir.h"

using namespace eng;
using Outcome = LocalSocialSdk::LoginOutcome;

// ---- Social-network SDK ------------------------------------------------------------------------

namespace {

// The runtime is declared before the SDK that is built on it, so it is destroyed after it. The SDK
// sits in a unique_ptr so a test can destroy it while events are still queued on the runtime,
// which lives on.
struct SocialFixture {
  Runtime rt;
  std::unique_ptr<LocalSocialSdk> sdk = std::make_unique<LocalSocialSdk>(rt);
  std::vector<SocialSdkEvent> events;
  SocialSdkListener listener() {
    return [this](const SocialSdkEvent& e) { events.push_back(e); };
  }
  // Brings the SDK to an open session in one step and then drops the login event, so a test's own
  // events start at index 0. The login still counts in calls().
  void loginOk(std::string token = "tok-1") {
    sdk->scriptLogin(Outcome::Success, std::move(token));
    sdk->login("app-7", listener(), {});
    rt.step();
    events.clear();
  }
};

}  // namespace

TEST(SocialSdk, LoginOutcomesArriveOnTheLoopWithTheirFields) {
  struct Case {
    Outcome outcome;
    std::string token, errorText;
    std::string phase;
    bool isError;
    std::string response;
    bool sessionOpen;
  };
  const Case cases[] = {
      {Outcome::Success, "tok-abc", "", "login", false, "", true},
      {Outcome::Cancel, "", "", "loginCancelled", false, "", false},
      {Outcome::Error, "", "Network down", "loginFailed", true, "Network down", false},
      {Outcome::Error, "", "", "loginFailed", true, "", false},  // the SDK may give no text
  };
  for (const Case& c : cases) {
    SocialFixture f;
    // With a latency of 200, nothing may arrive at 150 and the event must be there at 250.
    f.sdk->setLatencyMs(200);
    f.sdk->scriptLogin(c.outcome, c.token, c.errorText);
    f.sdk->login("app-7", f.listener(), {"email"});
    EXPECT_TRUE(f.events.empty()) << "never inside the call";
    f.rt.advance(150);
    EXPECT_TRUE(f.events.empty()) << "not before its latency";
    f.rt.advance(100);
    ASSERT_EQ(f.events.size(), 1u) << c.phase;
    const SocialSdkEvent& e = f.events[0];
    EXPECT_EQ(e.name, kSocialSdkEventName);
    EXPECT_EQ(toString(e.type), "session");
    EXPECT_EQ(e.phase, c.phase);
    EXPECT_EQ(e.token, c.token);
    EXPECT_EQ(e.isError, c.isError);
    EXPECT_EQ(e.response, c.response);
    EXPECT_EQ(f.sdk->sessionOpen(), c.sessionOpen) << c.phase;
    ASSERT_EQ(f.sdk->calls().size(), 1u);
    EXPECT_EQ(f.sdk->calls()[0].kind, SocialSdkCall::Login);
    EXPECT_EQ(f.sdk->calls()[0].appId, "app-7");
    EXPECT_EQ(f.sdk->calls()[0].permissions, std::vector<std::string>{"email"});
  }
}

TEST(SocialSdk, UnscriptedLoginWaitsForThePlayerAndScriptsAnswerInOrder) {
  SocialFixture f;
  f.sdk->login("app-7", f.listener(), {});
  f.rt.advance(1000);
  EXPECT_TRUE(f.events.empty());
  EXPECT_TRUE(f.sdk->loginWaiting());
  // A script that arrives while a login waits is its answer, but it is still delivered on the next
  // step and not inside scriptLogin.
  f.sdk->scriptLogin(Outcome::Cancel);  // the player backs out of the waiting login
  EXPECT_TRUE(f.events.empty());
  f.rt.step();
  ASSERT_EQ(f.events.size(), 1u);
  EXPECT_EQ(f.events[0].phase, "loginCancelled");

  // Answers are taken first in, first out: the first of the two logins gets the error, the second
  // gets tok-2. The cancelled event from above is still at index 0.
  f.sdk->scriptLogin(Outcome::Error, {}, "x");
  f.sdk->scriptLogin(Outcome::Success, "tok-2");
  f.sdk->login("app-7", f.listener(), {});
  f.sdk->login("app-7", f.listener(), {});
  f.rt.step();
  ASSERT_EQ(f.events.size(), 3u);
  EXPECT_EQ(f.events[1].phase, "loginFailed");
  EXPECT_EQ(f.events[2].phase, "login");
  EXPECT_EQ(f.events[2].token, "tok-2");
}

TEST(SocialSdk, PlayersModeKeepsOneRecordAndNeverFollowsALink) {
  twtest::TempDir box("socialRecord");
  const auto record = box.path() / "social_network.json";
  std::string firstId, firstToken;
  // A fresh fixture per pass means nothing but the record file carries over. Pass 0 creates the
  // player, pass 1 finds the player still signed in, and pass 2 signs out first.
  for (int run = 0; run < 3; ++run) {  // runs of the game on one data folder
    SocialFixture f;
    f.sdk->usePlayerPanel(record);
    if (run == 2) {
      f.sdk->logout();  // signed out: the next login asks the player again
      f.rt.step();
      f.events.clear();
    }
    f.sdk->login("app-7", f.listener(), {});
    f.rt.step();
    if (run == 1) {
      // Signed in and never out since: signed in again at once, as the network's app does.
      EXPECT_FALSE(f.sdk->awaitingPlayer());
    } else {
      EXPECT_TRUE(f.events.empty()) << "the login waits for the player";
      ASSERT_TRUE(f.sdk->awaitingPlayer());
      f.sdk->playerContinues();
      f.rt.step();
    }
    ASSERT_EQ(f.events.size(), 1u);
    EXPECT_EQ(f.events[0].phase, social_phase::kLogin);
    EXPECT_FALSE(f.events[0].token.empty());
    f.sdk->request("/me", "GET", {{"fields", "username,id"}});
    f.rt.step();
    ASSERT_EQ(f.events.size(), 2u);
    const auto me = nlohmann::json::parse(f.events[1].response);
    // value() falls back to an empty string when the key is missing, so an incomplete reply fails
    // the checks and doesn't throw.
    const std::string id = me.value("id", "");
    EXPECT_EQ(id.size(), 15u);
    EXPECT_EQ(me.value("username", "").rfind("player", 0), 0u);
    // The record must be readable and writable by its owner alone.
    EXPECT_EQ(twtest::modeOf(record), 0600u);
    if (run == 0) {
      firstId = id;
      firstToken = f.events[0].token;
    } else {
      EXPECT_EQ(id, firstId) << "the same player comes back";
      EXPECT_NE(f.events[0].token, firstToken) << "with a fresh token";
    }
  }
  // Cancel answers a cancelled login and makes nothing.
  {
    SocialFixture f;
    f.sdk->usePlayerPanel(box.path() / "other.json");
    f.sdk->login("app-7", f.listener(), {});
    f.sdk->playerCancels();
    f.rt.step();
    ASSERT_EQ(f.events.size(), 1u);
    EXPECT_EQ(f.events[0].phase, social_phase::kLoginCancelled);
    EXPECT_FALSE(std::filesystem::exists(box.path() / "other.json"));
  }
  // A link in the record's place is refused: the login fails and the link's target is untouched.
  {
    const auto target = box.write("target.txt", "keep");
    const auto link = box.path() / "linked.json";
    // The link points at a file with known content, so a write that followed the link would show
    // up as a changed target.
    std::filesystem::create_symlink(target, link);
    SocialFixture f;
    f.sdk->usePlayerPanel(link);
    f.sdk->login("app-7", f.listener(), {});
    f.sdk->playerContinues();
    f.rt.step();
    ASSERT_EQ(f.events.size(), 1u);
    EXPECT_EQ(f.events[0].phase, social_phase::kLoginFailed);
    EXPECT_TRUE(f.events[0].isError);
    std::ifstream in(target);
    std::string kept;
    in >> kept;
    EXPECT_EQ(kept, "keep");
  }
  // Outside the player's mode (the tests' mode) the player's answers do nothing.
  {
    SocialFixture f;
    // usePlayerPanel is not called here, so playerContinues finds no panel to answer and the login
    // keeps waiting for a script.
    f.sdk->login("app-7", f.listener(), {});
    f.sdk->playerContinues();
    f.rt.step();
    EXPECT_TRUE(f.events.empty());
    EXPECT_TRUE(f.sdk->loginWaiting());
  }
}

TEST(SocialSdk, LoginWithoutApplicationIdFails) {
  SocialFixture f;
  // A success is waiting in the script, so the failure has to come from the SDK's own check of the
  // login's arguments.
  f.sdk->scriptLogin(Outcome::Success, "tok");
  f.sdk->login("", f.listener(), {});
  f.rt.step();
  ASSERT_EQ(f.events.size(), 1u);
  EXPECT_EQ(f.events[0].phase, "loginFailed");
  EXPECT_TRUE(f.events[0].isError);
  EXPECT_FALSE(f.sdk->sessionOpen());
}

TEST(SocialSdk, GraphRequestsAnsweredFailedOrRefused) {
  SocialFixture f;
  // A leading slash makes no difference to matching: "me" is scripted and "/me" requested below,
  // and "/broken" is answered when asked for as "broken".
  f.sdk->scriptGraphReply("me", SocialReply::json({{"username", "ann"}, {"id", "1234567890123"}}));
  f.sdk->scriptGraphReply("/broken", SocialReply::failure("Timed out"));
  f.sdk->scriptGraphReply("plain", SocialReply::raw("true"));

  // Without a session (the login was cancelled) the request fails.
  f.sdk->scriptLogin(Outcome::Cancel);
  f.sdk->login("app-7", f.listener(), {});
  // Asked for before the cancelled login was delivered. Both answers arrive in the same step, in
  // call order, with the login's at index 0.
  f.sdk->request("me", "GET", {{"fields", "username,id"}});
  f.rt.step();
  ASSERT_EQ(f.events.size(), 2u);
  EXPECT_TRUE(f.events[1].isError);
  EXPECT_EQ(toString(f.events[1].type), "request");
  f.events.clear();

  f.loginOk();
  f.sdk->request("/me", "GET", {{"fields", "username,id"}});
  f.sdk->request("broken", "POST", {});
  f.sdk->request("plain", "GET", {});
  f.sdk->request("nowhere", "GET", {});
  EXPECT_TRUE(f.events.empty());
  f.rt.step();
  ASSERT_EQ(f.events.size(), 4u);  // in call order
  EXPECT_FALSE(f.events[0].isError);
  EXPECT_EQ(nlohmann::json::parse(f.events[0].response),
            (nlohmann::json{{"username", "ann"}, {"id", "1234567890123"}}));
  EXPECT_TRUE(f.events[1].isError);
  EXPECT_EQ(f.events[1].response, "Timed out");
  EXPECT_EQ(f.events[2].response, "true");
  // An unknown path is answered, with an error object in the body.
  EXPECT_FALSE(f.events[3].isError);
  EXPECT_TRUE(nlohmann::json::parse(f.events[3].response).contains("error"));
  for (const auto& e : f.events) EXPECT_EQ(toString(e.type), "request");

  // loginOk cleared the events but not the call record, so the indexes count from the start of the
  // test. The path is kept as it was passed, slash included.
  const SocialSdkCall& call = f.sdk->calls()[3];  // login, request, login, request
  EXPECT_EQ(call.kind, SocialSdkCall::Request);
  EXPECT_EQ(call.path, "/me");
  EXPECT_EQ(call.method, "GET");
  EXPECT_EQ(call.params, (SocialParams{{"fields", "username,id"}}));
}

TEST(SocialSdk, DialogAnswered) {
  SocialFixture f;
  f.loginOk();
  f.sdk->scriptDialogReply(SocialReply::raw("done"));
  f.sdk->showDialog("invite", {{"message", "hi"}});
  f.rt.step();
  ASSERT_EQ(f.events.size(), 1u);
  EXPECT_EQ(toString(f.events[0].type), "dialog");
  EXPECT_EQ(f.events[0].response, "done");
  EXPECT_EQ(f.sdk->calls().back().path, "invite");
}

TEST(SocialSdk, LogoutEndsTheSessionEvenAfterALateLoginAnswer) {
  SocialFixture f;
  f.sdk->setLatencyMs(100);
  f.sdk->scriptLogin(Outcome::Success, "tok");
  f.sdk->login("app-7", f.listener(), {});
  // Both calls queue behind the login, so the listener hears login, logout and then the failed
  // request. The logout must win in the end even though the login succeeds in between.
  f.sdk->logout();  // before the login's answer came
  f.sdk->request("me", "GET", {});
  f.rt.advance(200);
  ASSERT_EQ(f.events.size(), 3u);
  EXPECT_EQ(f.events[0].phase, "login");
  EXPECT_EQ(f.events[1].phase, "logout");
  EXPECT_EQ(toString(f.events[1].type), "session");
  EXPECT_FALSE(f.events[1].isError);
  EXPECT_TRUE(f.events[2].isError) << "the request came after the logout";
  EXPECT_FALSE(f.sdk->sessionOpen());
}

TEST(SocialSdk, ListenerMayLogInAgainOrDestroyTheSdk) {
  SocialFixture f;
  std::vector<std::string> second;
  // The cancel goes to the outer login and the success to the one made inside its listener.
  f.sdk->scriptLogin(Outcome::Cancel);
  f.sdk->scriptLogin(Outcome::Success, "tok");
  f.sdk->login("app-7", [&](const SocialSdkEvent& e) {
    // Replaces the listener that is running.
    f.sdk->login("app-7", [&](const SocialSdkEvent& e2) { second.push_back(e2.phase); }, {});
    f.events.push_back(e);
  }, {});
  f.rt.advance(100);
  ASSERT_EQ(f.events.size(), 1u);
  EXPECT_EQ(second, std::vector<std::string>{"login"});

  // A listener that destroys the SDK: the events still queued behind it never arrive.
  int calls = 0;
  f.sdk->scriptLogin(Outcome::Success, "tok");
  f.sdk->login("app-7", [&](const SocialSdkEvent&) {
    ++calls;
    // Destroys the SDK from inside its own delivery, so the delivering code must not touch the
    // SDK's members after the listener returns. The logout is queued behind this login, and its
    // event would raise calls to 2.
    f.sdk.reset();
  }, {});
  f.sdk->logout();
  f.rt.advance(100);
  EXPECT_EQ(calls, 1);
}

TEST(SocialSdk, DestroyedWithPendingEventsNeverCallsBack) {
  SocialFixture f;
  f.loginOk();
  f.sdk->request("me", "GET", {});
  f.sdk->logout();
  // The login event has already been delivered by loginOk, which leaves the request and the
  // logout.
  EXPECT_EQ(f.sdk->pendingEvents(), 2u);
  // The runtime keeps running without the SDK, so work it still holds must not reach back into the
  // destroyed object.
  f.sdk.reset();
  f.rt.advance(500);
  EXPECT_TRUE(f.events.empty());
}

// ---- Interstitial network A --------------------------------------------------------------------

namespace {

// Keyed by platform name. A load fails when the map has no entry for the running platform, as
// LoadFailures shows with an iPhone-only map.
const std::map<std::string, std::string> kMediaIds{{"Android", "media-a"}, {"iPhone OS", "media-i"}};

struct AdAFixture {
  Runtime rt;
  std::unique_ptr<LocalInterstitialNetworkA> net = std::make_unique<LocalInterstitialNetworkA>(rt);
  std::vector<FullscreenAdEvent> events;
  FullscreenAdListener listener() {
    return [this](FullscreenAdEvent e) { events.push_back(e); };
  }
};

}  // namespace

TEST(InterstitialNetworkA, LoadShowHideAndClose) {
  AdAFixture f;
  f.net->setLatencyMs(500);
  f.net->start(kMediaIds);
  f.net->start({});  // a second start changes nothing
  EXPECT_TRUE(f.net->started());
  EXPECT_EQ(f.net->mediaIds(), kMediaIds);

  FullscreenAdId ad = f.net->createFullscreen(f.listener());
  ASSERT_TRUE(ad);
  f.net->show(ad);  // not received yet: not shown
  // At 400 of the 500 ms latency nothing has come; 200 more makes 600, which is past it. The early
  // show was dropped, not remembered, so the ad doesn't appear when it is received.
  f.rt.advance(400);
  EXPECT_TRUE(f.events.empty());
  EXPECT_FALSE(f.net->isReceived(ad));
  f.rt.advance(200);
  EXPECT_EQ(f.events, std::vector<FullscreenAdEvent>{FullscreenAdEvent::Received});
  EXPECT_TRUE(f.net->isReceived(ad));
  EXPECT_FALSE(f.net->onScreen());

  // The ad is on screen as soon as show returns, while the Shown event waits for the next step.
  // The second call neither counts nor reports.
  f.net->show(ad);
  f.net->show(ad);  // already on screen
  EXPECT_EQ(f.net->onScreen(), ad);
  f.rt.step();
  EXPECT_EQ(f.net->shownCount(), 1);
  EXPECT_EQ(f.events.back(), FullscreenAdEvent::Shown);

  f.net->hide(ad);  // the game takes it away: no event
  EXPECT_FALSE(f.net->onScreen());
  f.net->show(ad);  // a shown ad is spent
  f.rt.advance(100);
  // Received and Shown are still the only two events: neither the hide nor the show of a spent ad
  // added one.
  EXPECT_EQ(f.events.size(), 2u);
  EXPECT_EQ(f.net->shownCount(), 1);

  FullscreenAdId next = f.net->createFullscreen(f.listener());
  f.rt.advance(600);
  f.net->show(next);
  // Closes the ad before Shown was delivered. Both events then arrive in one step and must keep
  // their order.
  f.net->playerCloses();
  f.rt.step();
  EXPECT_EQ(f.events, (std::vector<FullscreenAdEvent>{FullscreenAdEvent::Received, FullscreenAdEvent::Shown,
                                                      FullscreenAdEvent::Received, FullscreenAdEvent::Shown,
                                                      FullscreenAdEvent::Closed}));
  // The record includes calls that had no effect, such as the second start and the shows of an
  // unready, visible or spent ad. The player's close isn't a call of the game and is absent.
  EXPECT_EQ(f.net->calls(), (std::vector<std::string>{"start", "start", "load", "show", "show", "show", "hide",
                                                      "show", "load", "show"}));
}

TEST(InterstitialNetworkA, LoadFailures) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> ids;
    bool failNext, fill;
  };
  const Case cases[] = {
      {"not started", {}, false, true},
      {"no id for this platform", {{"iPhone OS", "media-i"}}, false, true},
      {"failNextLoad", kMediaIds, true, true},
      {"no fill", kMediaIds, false, false},
  };
  for (const Case& c : cases) {
    AdAFixture f;
    if (!c.ids.empty()) f.net->start(c.ids);
    if (c.failNext) f.net->failNextLoad();
    f.net->setFill(c.fill);
    FullscreenAdId ad = f.net->createFullscreen(f.listener());
    f.rt.step();
    EXPECT_EQ(f.events, std::vector<FullscreenAdEvent>{FullscreenAdEvent::NotReceived}) << c.what;
    f.net->show(ad);
    EXPECT_FALSE(f.net->onScreen()) << c.what;
  }
  // failNextLoad fails one load only.
  AdAFixture f;
  f.net->start(kMediaIds);
  f.net->failNextLoad();
  f.net->createFullscreen(f.listener());
  f.net->createFullscreen(f.listener());
  f.rt.step();
  EXPECT_EQ(f.events, (std::vector<FullscreenAdEvent>{FullscreenAdEvent::NotReceived, FullscreenAdEvent::Received}));
}

TEST(InterstitialNetworkA, DestructionWithPendingEventsAndFromAListener) {
  AdAFixture f;
  f.net->start(kMediaIds);
  f.net->createFullscreen(f.listener());
  f.net.reset();
  f.rt.advance(100);
  EXPECT_TRUE(f.events.empty());

  f.net = std::make_unique<LocalInterstitialNetworkA>(f.rt);
  f.net->start(kMediaIds);
  int calls = 0;
  // The first ad's listener destroys the network while the second ad's event is due, so calls
  // stays at 1.
  f.net->createFullscreen([&](FullscreenAdEvent) { ++calls; f.net.reset(); });
  f.net->createFullscreen([&](FullscreenAdEvent) { ++calls; });
  f.rt.advance(100);
  EXPECT_EQ(calls, 1);
}

// ---- Interstitial network B --------------------------------------------------------------------

namespace {

// Answers the network's questions and notes its reports in order. answer governs both the request
// and the display of an interstitial, so a test that wants a load accepted but the display refused
// must change it between the two.
struct RecordingDelegate : IInterstitialBDelegate {
  std::vector<std::string> notes;
  bool answer = true, firstSessionAnswer = true;
  bool shouldRequestInterstitial() override { return answer; }
  bool shouldDisplayInterstitial() override { return answer; }
  bool shouldRequestInterstitialsInFirstSession() override { return firstSessionAnswer; }
  bool shouldRequestMoreApps() override { return true; }
  bool shouldDisplayMoreApps() override { return true; }
  bool shouldDisplayLoadingViewForMoreApps() override { return true; }
  bool shouldRequestMoreAppsInFirstSession() override { return true; }
  void didCacheInterstitial() override { notes.push_back("cached"); }
  void didFailToLoadInterstitial() override { notes.push_back("failed"); }
  void didShowInterstitial() override { notes.push_back("shown"); }
  void didClickInterstitial() override { notes.push_back("clicked"); }
  void didCloseInterstitial() override { notes.push_back("closed"); }
  void didDismissInterstitial() override { notes.push_back("dismissed"); }
};

struct AdBFixture {
  Runtime rt;
  std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
  std::unique_ptr<LocalInterstitialNetworkB> net = std::make_unique<LocalInterstitialNetworkB>(rt);
  // configure comes first, as it hands over the identifiers and the delegate that the started
  // network works with.
  void start() {
    net->configure("app-b", "sig-b", delegate, "org.example.game");
    net->start();
  }
  using Notes = std::vector<std::string>;
};

}  // namespace

TEST(InterstitialNetworkB, CacheShowAndPlayerClose) {
  AdBFixture f;
  f.net->setLatencyMs(300);
  f.start();
  EXPECT_TRUE(f.net->started());
  EXPECT_EQ(f.net->appId(), "app-b");
  EXPECT_EQ(f.net->appSignature(), "sig-b");
  EXPECT_EQ(f.net->packageId(), "org.example.game");

  f.net->cacheInterstitial();
  f.net->cacheInterstitial();  // one load at a time
  EXPECT_FALSE(f.net->hasCachedInterstitial());
  f.net->showInterstitial();  // nothing cached: nothing shown
  // Past the latency of 300. Two cache calls were made, but a single "cached" note arrives.
  f.rt.advance(400);
  EXPECT_EQ(f.delegate->notes, AdBFixture::Notes{"cached"});
  EXPECT_TRUE(f.net->hasCachedInterstitial());

  f.net->showInterstitial();
  EXPECT_TRUE(f.net->onScreen());
  EXPECT_FALSE(f.net->hasCachedInterstitial()) << "the cached one is used up";
  f.net->playerCloses();
  f.rt.step();
  // A close by the player is reported as dismissed and then closed. A click, tested below, gives
  // dismissed and then clicked, with no closed.
  EXPECT_EQ(f.delegate->notes, (AdBFixture::Notes{"cached", "shown", "dismissed", "closed"}));
  EXPECT_FALSE(f.net->onScreen());
  EXPECT_EQ(f.net->shownCount(), 1);

  f.net->setReady(true);  // cached on its own
  f.net->showInterstitial();
  f.net->playerClicks();
  f.rt.step();
  EXPECT_EQ(f.delegate->notes, (AdBFixture::Notes{"cached", "shown", "dismissed", "closed", "shown", "dismissed",
                                                  "clicked"}));
}

TEST(InterstitialNetworkB, LoadFailuresAndDelegateRefusals) {
  {
    AdBFixture f;  // never started
    f.net->cacheInterstitial();
    f.rt.step();
    EXPECT_EQ(f.delegate->notes, AdBFixture::Notes{});  // no delegate was given yet
  }
  {
    AdBFixture f;  // configured without a signature: does not start
    f.net->configure("app-b", "", f.delegate, "org.example.game");
    f.net->start();
    EXPECT_FALSE(f.net->started());
    // configure already passed the delegate on, so this failure is heard, unlike in the block
    // above.
    f.net->cacheInterstitial();
    f.rt.step();
    EXPECT_EQ(f.delegate->notes, AdBFixture::Notes{"failed"});
  }
  {
    AdBFixture f;
    f.start();
    f.net->failNextLoad();
    f.net->cacheInterstitial();
    f.rt.step();
    f.net->cacheInterstitial();  // the failure cleared the load: a new request goes out
    f.rt.step();
    EXPECT_EQ(f.delegate->notes, (AdBFixture::Notes{"failed", "cached"}));
  }
  {
    AdBFixture f;
    f.start();
    // In a first session the delegate has a further say before a load. It refuses here, which
    // leaves the cache empty; once it agrees, the same call works.
    f.net->setFirstSession(true);
    f.delegate->firstSessionAnswer = false;
    f.net->cacheInterstitial();
    f.rt.step();
    EXPECT_FALSE(f.net->hasCachedInterstitial()) << "refused on the first start";
    f.delegate->firstSessionAnswer = true;
    f.net->cacheInterstitial();
    f.rt.step();
    EXPECT_TRUE(f.net->hasCachedInterstitial());
    // The flag is flipped after the load, so it affects the display. A refused display leaves the
    // cached ad in place for later.
    f.delegate->answer = false;
    f.net->showInterstitial();
    EXPECT_FALSE(f.net->onScreen()) << "the delegate may refuse the display";
    EXPECT_TRUE(f.net->hasCachedInterstitial());
  }
}

TEST(InterstitialNetworkB, DroppedDelegateAndDestroyedPackageHearNothing) {
  AdBFixture f;
  int heard = 0;
  // Counts through a pointer to the test's own variable, so the count can be read after the
  // delegate itself is gone.
  struct Counting final : RecordingDelegate {
    int* heard;
    explicit Counting(int* h) : heard(h) {}
    void didCacheInterstitial() override { ++*heard; }
  };
  auto counting = std::make_shared<Counting>(&heard);
  f.net->configure("app-b", "sig-b", counting, "org.example.game");
  f.net->start();
  f.net->cacheInterstitial();
  // This was the test's sole reference. If the network kept a shared one, the delegate would
  // survive and heard would become 1.
  counting.reset();  // the wrapper went away before the package answered
  f.rt.step();
  EXPECT_EQ(heard, 0);
  EXPECT_TRUE(f.net->hasCachedInterstitial());

  // The reverse case: the delegate lives on and the network is destroyed with its answer pending.
  AdBFixture g;
  g.start();
  g.net->cacheInterstitial();
  g.net.reset();
  g.rt.advance(200);
  EXPECT_TRUE(g.delegate->notes.empty());
}

// ---- Rewarded video network A ------------------------------------------------------------------

namespace {

struct VideoAFixture {
  Runtime rt;
  std::unique_ptr<LocalVideoNetworkA> net = std::make_unique<LocalVideoNetworkA>(rt);
  std::vector<VideoAStatus> seen;
  VideoAHandler handler() {
    return [this](VideoAStatus s) { seen.push_back(s); };
  }
  using S = VideoAStatus;
};

}  // namespace

TEST(VideoNetworkA, StartAvailabilityAndShowsInOrder) {
  VideoAFixture f;
  using S = VideoAFixture::S;
  f.net->setAvailable(true);
  EXPECT_FALSE(f.net->isVideoAvailable()) << "not before the package has started";
  f.net->setLatencyMs(100);
  f.net->start("vid-a", f.handler());
  EXPECT_TRUE(f.seen.empty());
  // Start and availability share the one latency: both reports are in at 100, Started first.
  f.rt.advance(100);
  EXPECT_EQ(f.seen, (std::vector<S>{S::Started, S::VideoReady}));
  EXPECT_TRUE(f.net->isVideoAvailable());
  EXPECT_EQ(f.net->appId(), "vid-a");

  f.net->setPlayMs(15000);
  // Outcomes are queued for later shows: the first plays to the end, the second in part.
  f.net->completeNextShow(true);
  f.net->completeNextShow(false);
  f.net->playVideo(true);
  // The ignored call must not use up the second outcome; the next real show still gets
  // PlayedInPart.
  f.net->playVideo(false);  // one is playing: ignored
  EXPECT_FALSE(f.net->isVideoAvailable());
  // The video runs for 15000, and its reports may take the latency of 100 on top. At 14900 nothing
  // has changed, and 200 more reaches 15100.
  f.rt.advance(14900);
  EXPECT_EQ(f.seen.size(), 2u);
  f.rt.advance(200);
  EXPECT_EQ(f.seen, (std::vector<S>{S::Started, S::VideoReady, S::PlayedToEnd, S::ViewClosed}));

  f.net->playVideo(false);
  f.rt.advance(15100);
  EXPECT_EQ(std::vector<S>(f.seen.begin() + 4, f.seen.end()), (std::vector<S>{S::PlayedInPart, S::ViewClosed}));

  f.net->setAvailable(false);
  f.rt.advance(100);
  EXPECT_EQ(f.seen.back(), S::NoVideo);
  f.net->playVideo(true);  // nothing to play
  f.rt.advance(20000);
  // Two at the start, two for each of the two shows and NoVideo make 7; the refused play adds
  // none.
  EXPECT_EQ(f.seen.size(), 7u);

  // Refused plays are recorded too, with played false: entry 1 came while a video ran, entry 3
  // when none was available.
  ASSERT_EQ(f.net->shows().size(), 4u);
  EXPECT_TRUE(f.net->shows()[0].mute);
  EXPECT_TRUE(f.net->shows()[0].played);
  EXPECT_FALSE(f.net->shows()[1].played);
  EXPECT_FALSE(f.net->shows()[2].mute);
  EXPECT_TRUE(f.net->shows()[2].played);
  EXPECT_FALSE(f.net->shows()[3].played);
}

TEST(VideoNetworkA, StartThatNeverReportsCanBeRetriedAndHeldVideoEndsOnFinish) {
  VideoAFixture f;
  using S = VideoAFixture::S;
  f.net->setStartFails(true);
  f.net->start("vid-a", f.handler());
  f.rt.advance(1000);
  EXPECT_TRUE(f.seen.empty());
  EXPECT_FALSE(f.net->started());
  f.net->setStartFails(false);
  f.net->start("vid-a", f.handler());
  f.net->start("vid-a", f.handler());  // while starting: one report
  f.rt.step();
  EXPECT_EQ(f.seen, std::vector<S>{S::Started});
  // Counts the failed start and the repeated one as well, though just one Started was reported.
  EXPECT_EQ(f.net->startCalls(), 3);

  f.net->setAvailable(true);
  // The -1 leaves the video without an end of its own: it is still playing after 120000 and stops
  // at finishShow.
  f.net->scriptNextShow({true, true, -1});
  f.net->playVideo(false);
  f.rt.advance(120000);
  EXPECT_TRUE(f.net->playing());
  f.net->finishShow(false);  // the player closes it part-way
  f.rt.step();
  EXPECT_EQ(f.seen, (std::vector<S>{S::Started, S::VideoReady, S::PlayedInPart, S::ViewClosed}));
}

TEST(VideoNetworkA, HandlerDestroyingThePackageStopsTheReports) {
  VideoAFixture f;
  using S = VideoAFixture::S;
  f.net->setAvailable(true);
  f.net->start("vid-a", [&](S s) {
    f.seen.push_back(s);
    // PlayedToEnd is followed by ViewClosed in a normal show; destroying the network between the
    // two must suppress the second.
    if (s == S::PlayedToEnd) f.net.reset();
  });
  f.rt.step();
  f.net->playVideo(false);
  f.rt.advance(31000);
  EXPECT_EQ(f.seen, (std::vector<S>{S::Started, S::VideoReady, S::PlayedToEnd}));

  VideoAFixture g;
  g.net->setAvailable(true);
  g.net->start("vid-a", g.handler());
  g.net.reset();
  g.rt.advance(100);
  EXPECT_TRUE(g.seen.empty());
}

// ---- Rewarded video network B ------------------------------------------------------------------

namespace {

struct VideoBFixture {
  Runtime rt;
  std::unique_ptr<LocalVideoNetworkB> net = std::make_unique<LocalVideoNetworkB>(rt);
  std::vector<VideoBStatus> seen;
  VideoBHandler handler() {
    return [this](VideoBStatus s) { seen.push_back(s); };
  }
  using S = VideoBStatus;
};

}  // namespace

TEST(VideoNetworkB, StartReportsAvailabilityAndShowsRunInOrder) {
  VideoBFixture f;
  using S = VideoBFixture::S;
  // Nothing is available yet, so the start reports FetchFailed. The package stays usable: setting
  // availability later brings CampaignsAvailable on the next step.
  f.net->start("game-b", {}, f.handler());
  f.rt.step();
  EXPECT_EQ(f.seen, std::vector<S>{S::FetchFailed});
  EXPECT_FALSE(f.net->options().debugMode);
  EXPECT_FALSE(f.net->options().testMode);
  EXPECT_TRUE(f.net->options().allowWebViews);
  f.net->show(false, false);  // nothing fetched: starts nothing
  f.rt.advance(40000);
  EXPECT_EQ(f.seen.size(), 1u);
  EXPECT_FALSE(f.net->shows()[0].played);

  f.net->setAvailable(true);
  f.rt.step();
  EXPECT_EQ(f.seen.back(), S::CampaignsAvailable);

  f.net->setLatencyMs(500);
  f.net->setPlayMs(10000);
  f.net->completeNextShow(true);
  f.net->completeNextShow(false);
  f.net->show(true, false);
  // The start is reported after the latency of 500. By 10600 the play length of 10000 has passed
  // as well, so completion and close are both in.
  f.rt.advance(600);
  EXPECT_EQ(f.seen.back(), S::VideoStarted);
  f.rt.advance(10000);
  EXPECT_EQ(std::vector<S>(f.seen.begin() + 2, f.seen.end()),
            (std::vector<S>{S::VideoStarted, S::VideoCompleted, S::Closed}));
  f.net->show(false, false);
  f.rt.advance(11000);
  EXPECT_EQ(std::vector<S>(f.seen.begin() + 5, f.seen.end()),
            (std::vector<S>{S::VideoStarted, S::VideoSkipped, S::Closed}));
  // Entry 0 is the show refused at the top, so the two real ones are entries 1 and 2.
  EXPECT_TRUE(f.net->shows()[1].mute);
  EXPECT_FALSE(f.net->shows()[2].mute);
}

TEST(VideoNetworkB, HideClosesAPlayingVideoWithoutCompletion) {
  VideoBFixture f;
  using S = VideoBFixture::S;
  f.net->setAvailable(true);
  f.net->start("game-b", {}, f.handler());
  f.rt.step();
  f.net->hide();  // nothing playing
  f.rt.step();
  EXPECT_EQ(f.seen, std::vector<S>{S::CampaignsAvailable});

  f.net->scriptNextShow({true, true, -1});
  f.net->show(false, false);
  f.rt.advance(70000);
  EXPECT_EQ(f.seen.back(), S::VideoStarted);
  // Two hides close the video once. hideCalls still counts both, and the one made with nothing
  // playing, which gives 3.
  f.net->hide();
  f.net->hide();
  f.rt.advance(100);
  EXPECT_EQ(f.seen, (std::vector<S>{S::CampaignsAvailable, S::VideoStarted, S::Closed}));
  EXPECT_EQ(f.net->hideCalls(), 3);

  // Hidden before it began: only the close.
  f.net->setLatencyMs(1000);
  // The hide comes within the latency of 1000. The long advance then proves that the cancelled
  // start isn't reported late.
  f.net->show(false, false);
  f.net->hide();
  f.rt.advance(40000);
  EXPECT_EQ(f.seen.back(), S::Closed);
  EXPECT_EQ(f.seen.size(), 4u);
}

TEST(VideoNetworkB, DestructionWithPendingEventsAndFromTheHandler) {
  VideoBFixture f;
  using S = VideoBFixture::S;
  f.net->setAvailable(true);
  f.net->start("game-b", {}, [&](S s) {
    f.seen.push_back(s);
    // The Closed that follows a completed video is lost with the network, so the list ends at
    // VideoCompleted.
    if (s == S::VideoCompleted) f.net.reset();
  });
  f.rt.step();
  f.net->show(false, false);
  f.rt.advance(31000);
  EXPECT_EQ(f.seen, (std::vector<S>{S::CampaignsAvailable, S::VideoStarted, S::VideoCompleted}));

  VideoBFixture g;
  g.net->setAvailable(true);
  g.net->start("game-b", {}, g.handler());
  g.rt.step();
  // The network is destroyed while the start of the video is still pending, so VideoStarted never
  // arrives.
  g.net->show(false, false);
  g.net.reset();
  g.rt.advance(40000);
  EXPECT_EQ(g.seen, std::vector<S>{S::CampaignsAvailable});
}
