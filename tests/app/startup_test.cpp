#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/app.h"
#include "engine/testing/harness.h"
#include "net/comm.h"
#include "net/http_client.h"
#include "net/http_reserve_client.h"
#include "net/tcp_client.h"
#include "net/tcp_social.h"
#include "scenes/entry/lib_facebook.h"
#include "avatar/create_sprite.h"
#include "support/game_server_stand_in.h"
#include "support/loop_steps.h"
#include "support/peers/http_peer.h"
#include "support/peers/loopback.h"
#include "support/social_server.h"

using namespace game;

namespace {
// Clears what an earlier run left and creates the parent only. The returned folder doesn't exist
// yet, so the app has to create it, and the permission checks see what the app chose.
std::filesystem::path freshDir(const std::string& name) {
  auto dir = std::filesystem::path(TW_TEST_OUTPUT) / "startup" / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir.parent_path());
  return dir;
}

// Points the social link at `address` (where a test may start its stand-in) and the status page at
// a closed loopback port, so no test reaches outside the machine.
std::string localSettings(const std::filesystem::path& dir, const std::string& address) {
  std::filesystem::create_directories(dir);
  const auto file = dir / "settings.json";
  // The stream closes at the end of the statement, so the settings are complete before the app
  // reads them.
  std::ofstream(file) << nlohmann::json{{"tcpSocial", address},
                                        {"httpReserveClient", "http://" + address + ":1/status.html"}}
                             .dump();
  return file.string();
}

// A started app with its servers and folders. The app is declared last and so destroyed first,
// while the engine it runs on and the game server still exist.
struct Fixture {
  explicit Fixture(const std::string& name, bool account = false, std::string platform = "desktop",
                   std::string address = twtest::loopbackAddress(16, 250))
      : dir(freshDir(name)), h(makeOptions(dir, platform)) {
    LaunchOptions launch;
    // The settings sit beside the data folder, not in it; writing them inside would create the
    // folder before the app does.
    launch.settingsFile = localSettings(dir.string() + "-settings", address);
    if (account) {
      // A previous run left an account behind.
      eng::Harness seed(makeOptions(dir, platform));
      // The first app and its harness end with this block, before the app under test is built, so
      // the account can only reach it through the stored data.
      App first(seed.engine(), launch);
      first.start();
      first.context().database->setPlayerInformation("ada", 42, "secret-token");
    }
    app = std::make_unique<App>(h.engine(), launch);
    app->start();
  }
  // The language is fixed to English so that texts don't depend on the machine running the tests.
  static eng::HarnessOptions makeOptions(const std::filesystem::path& dir, const std::string& platform) {
    eng::HarnessOptions o;
    o.system.dataDir = dir;
    o.system.platform = platform;
    o.system.language = "en";
    return o;
  }
  AppContext& ctx() { return app->context(); }
  eng::Scenes& scenes() { return h.engine().scenes(); }
  // Stored as well: the main menu reads the stored account when it is built.
  void signIn() {
    ctx().database->setPlayerInformation("ada", 42, "secret-token");
    // The record starts with the id, while the database call above starts with the name.
    ctx().playerInfo = PlayerInformation{42, "ada", "secret-token"};
  }
  // Opens the social link to `server` and makes it ready with a login reply.
  void openSocial(twtest::SocialServer& server) {
    // A failed ASSERT in a helper leaves only the helper; the test goes on and fails at its next
    // check.
    ASSERT_TRUE(ctx().comm->startSocialTCP([](const CommReply&) {}));
    h.advance(50);
    // The request crosses a real socket, so advancing the simulated clock isn't enough: the server
    // has to be seen receiving it before it replies.
    ASSERT_TRUE(server.waitForLines(0, 1));
    server.sendLine(0, {{"m", "l"}, {"a", 1}});
    h.advance(1000);
    ASSERT_TRUE(ctx().tcpSocial->isConnected());
  }
  // True when the link still carries requests on connection `conn`.
  bool socialOpen(twtest::SocialServer& server, size_t conn) {
    // Counting before the request makes the check independent of earlier traffic: one more line
    // than before proves the link still carries data, and a timeout means it doesn't.
    const size_t before = server.lines(conn).size();
    ctx().comm->getTopList();
    return server.waitForLines(conn, before + 1, 1000);
  }
  // Opens a game link to a stand-in game server on 127.R.15.x.
  void openGameLink(int x) {
    gameServer = std::make_unique<twtest::GameServerStandIn>(twtest::GameServerOptions{twtest::loopbackAddress(15, x)});
    ASSERT_TRUE(ctx().tcpClient->setGameServerAddress(gameServer->host()));
    ctx().tcpClient->startTCPClient(game::JoinRequest{}, [](const nlohmann::json&) {});
    h.advance(50);
    ASSERT_TRUE(gameServer->sync());
    ASSERT_EQ(gameServer->connections(), 1u);
  }
  // The game link was closed by the client (checked once everything sent has arrived).
  bool gameLinkClosed() {
    EXPECT_TRUE(gameServer->sync());
    return gameServer->tcp().clientClosed(0);
  }
  std::unique_ptr<twtest::GameServerStandIn> gameServer;
  std::filesystem::path dir;
  eng::Harness h;
  std::unique_ptr<App> app;
};
}  // namespace

TEST(Startup, FirstLaunchCreatesTheStoreAndShowsTheStartScreen) {
  Fixture f("first");
  EXPECT_EQ(f.scenes().current(), "startScreen");
  struct stat st{};
  ASSERT_EQ(::stat((f.dir / "data.sqlite3").c_str(), &st), 0);
  // The store is readable and writable by its owner alone, and its folder below is closed to
  // others as well.
  EXPECT_EQ(st.st_mode & 0777, 0600);
  ASSERT_EQ(::stat(f.dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700);
  auto& ctx = f.ctx();
  EXPECT_EQ(ctx.gameDataTable.version, "2.3");
  EXPECT_EQ(ctx.gameDataTable.serverVersion, 33);
  EXPECT_TRUE(ctx.gameDataTable.sounds.count("buttonSound"));
  EXPECT_EQ(ctx.gameDataTable.font, "Tarnwick Sans");
  ASSERT_TRUE(ctx.gameDataTable.animations);
  const game::Animations& cache = *ctx.gameDataTable.animations;
  // The animation record exists from the start, but its caches begin empty.
  EXPECT_TRUE(cache.avatar.empty() && cache.hat.empty() && cache.item.empty() && cache.boots.empty());
  EXPECT_FALSE(cache.trapSet);  // the loading scene builds the power-up sets
  EXPECT_TRUE(ctx.gui && ctx.createSprite && ctx.tableView && ctx.tableViewHorizontal);
  EXPECT_EQ(ctx.adsTable().showTime, 4000);
  EXPECT_EQ(ctx.adsTable().refreshRate, 72000);
  EXPECT_TRUE(ctx.errorTable.showServerError);
  EXPECT_EQ(ctx.facebook->FB_App_ID, ctx.config->facebook);
  EXPECT_EQ(ctx.globals.filters.obstacleFilter.maskBits, 21);
  EXPECT_FALSE(ctx.playerInfo.has_value());
  EXPECT_TRUE(f.h.engine().system().statusBarHidden());
  EXPECT_FALSE(f.h.engine().system().idleTimer());
}

TEST(Startup, AStoredAccountOpensTheLoadingSceneAndAndroidDropsTheFontBlanks) {
  // The account is left by an earlier app on the same folder, which is what sends this start to
  // the loading scene instead of the start screen.
  Fixture f("account", true, "android");
  EXPECT_EQ(f.scenes().current(), "loadingScene");
  EXPECT_EQ(f.ctx().gameDataTable.font, "TarnwickSans");
  EXPECT_TRUE(f.ctx().globals.isAndroid);
}

TEST(Startup, AMissingTranslationTableIsReportedOnceAndKeysShowAsThemselves) {
  const auto dir = freshDir("no-table");
  const auto assets = freshDir("no-table-assets");
  std::filesystem::create_directories(assets);
  eng::HarnessOptions o = Fixture::makeOptions(dir, "desktop");
  o.system.language = "fr";
  // The only asset root is an empty folder, so the translation table can't be found, and neither
  // can the images, which is why those are allowed to be absent.
  o.assetRoots = {assets};
  o.allowMissingImages = true;
  eng::Harness h(o);
  App app(h.engine(), {});
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  app.start();
  // Both streams are joined, so the count holds whichever one the report goes to.
  const std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  size_t lines = 0;
  std::istringstream in(out);
  // The comparison adds 1 for a line that mentions the table and 0 otherwise.
  for (std::string line; std::getline(in, line);) lines += line.find("localization") != std::string::npos;
  EXPECT_EQ(lines, 1u) << out;
  EXPECT_EQ(app.context().localized->language(), "en");  // no `test` row to offer French
  // A key without a text comes back as itself, so a screen shows something rather than nothing.
  EXPECT_EQ(app.context().localized->get("YouSuspended"), "YouSuspended");
  EXPECT_EQ(h.engine().scenes().current(), "startScreen");
}

// The certificate file a deployment names is what the account service and the status page are
// checked against; without it a private server's certificate is refused, and a file that isn't
// there is said at start-up.
TEST(Startup, TheAccountServiceAndTheStatusPageTrustTheSettingsCertificateFile) {
  // The peer presents a certificate that no system store knows, so a client can accept it only
  // through the file named in the settings.
  twtest::HttpPeer peer(twtest::HttpPeer::Transport::Tls);
  peer.reply("/userAPI.php", {200, R"({"m":"o"})", "application/json"});
  peer.reply("/status.html", {200, R"({"m":"a","t":"Down for a test"})", "application/json"});
  const auto pem = std::filesystem::path(TW_TEST_OUTPUT) / "startup" / "ca-file-peer.pem";
  std::filesystem::create_directories(pem.parent_path());
  ASSERT_TRUE(peer.writeCertificate(pem.string()));
  struct Case {
    const char* name;
    std::string caFile;  // empty: not in the settings
    bool reached;
    const char* says;    // a start-up line, or ""
  };
  const Case cases[] = {
      {"ca-file", pem.string(), true, ""},
      {"no-ca-file", "", false, ""},
      {"missing-ca-file", (pem.parent_path() / "no-such.pem").string(), false, "httpCaFile names no readable file"},
  };
  // The peer lives through all the cases and its request list keeps growing, so this is a running
  // total: 2 after the first case and still 2 after the others.
  size_t served = 0;
  for (const Case& k : cases) {
    const auto dir = freshDir(k.name);
    std::filesystem::create_directories(dir.string() + "-settings");
    nlohmann::json settings{{"tcpSocial", twtest::loopbackAddress(16, 250)},
                            {"httpClient", peer.url("/userAPI.php")},
                            {"httpReserveClient", peer.url("/status.html")}};
    if (!k.caFile.empty()) settings["httpCaFile"] = k.caFile;
    const std::string file = dir.string() + "-settings/settings.json";
    std::ofstream(file) << settings.dump();
    eng::Harness h(Fixture::makeOptions(dir, "desktop"));
    LaunchOptions launch;
    launch.settingsFile = file;
    App app(h.engine(), launch);
    // The capture covers start alone, because an unreadable certificate file has to be reported
    // there and not at the first request.
    testing::internal::CaptureStdout();
    app.start();
    const std::string out = testing::internal::GetCapturedStdout();
    if (*k.says) EXPECT_NE(out.find(k.says), std::string::npos) << k.name << ": " << out;
    else EXPECT_EQ(out.find("httpCaFile"), std::string::npos) << k.name << ": " << out;

    AppContext& ctx = app.context();
    std::vector<AccountResult> got;
    ctx.httpClient->initWithReceiveFunction([&](const AccountResult& r) { got.push_back(r); });
    ctx.httpClient->loginUser("ada", "pw", {});
    ctx.httpReserveClient->checkServerStatus();
    ASSERT_TRUE(twtest::stepLoopUntil(h.runtime(), [&] { return !got.empty(); })) << k.name;
    // A failed connection also arrives as a reply, one carrying an error code, so the caller gets
    // an answer in all three cases.
    ASSERT_TRUE(got[0].reply) << k.name;
    if (k.reached) {
      EXPECT_EQ(*got[0].reply, nlohmann::json({{"m", "o"}})) << k.name;
      // The account reply and the status reply arrive independently, so the second is waited for
      // separately.
      ASSERT_TRUE(twtest::stepLoopUntil(h.runtime(), [&] { return ctx.errorTable.server.has_value(); })) << k.name;
      EXPECT_EQ(*ctx.errorTable.server, "Down for a test");
      served += 2;
    } else {
      EXPECT_EQ(*got[0].reply, nlohmann::json({{"e", AccountClient::kConnectError}})) << k.name;
      // A refused status check gives no sign to wait for, so the loop runs a while to let a wrong
      // result show up.
      twtest::stepLoopFor(h.runtime(), 200);
      EXPECT_FALSE(ctx.errorTable.server) << k.name;
    }
    // Only a trusted connection ever gets as far as a request.
    EXPECT_EQ(peer.requests().size(), served) << k.name;
  }
}

TEST(SystemEvents, SuspendAndResumeByScene) {
  struct Case {
    std::string scene;
    bool socialClosed, gameClosed, reopened, alert;
  };
  // A match keeps its game link through a suspend while the social link closes. The coin scene
  // touches neither link. The alert belongs to the lobby and the chat, where the player has lost a
  // place by leaving.
  const Case cases[] = {
      {"mainMenu", true, true, true, false},      {"gamePlay", true, false, true, false},
      {"earnCoins", false, false, false, false},  {"lobbyQuickPlay", true, true, true, true},
      {"chatScene", true, true, true, true},
  };
  for (const Case& c : cases) {
    // Built before the fixture, so it is already listening when the app connects. Each pass has a
    // new server, and the fixture wipes the folder, so no case sees the one before.
    twtest::SocialServer server(twtest::loopbackAddress(16, 2));
    Fixture f("matrix", false, "desktop", twtest::loopbackAddress(16, 2));
    // Needed for the links to react at all: without an account suspend and resume leave them
    // alone.
    f.signIn();
    f.openSocial(server);
    f.openGameLink(250);
    f.scenes().goTo(c.scene);
    f.h.suspend();
    if (c.socialClosed) EXPECT_TRUE(server.waitForClientClose(0)) << c.scene;
    else EXPECT_TRUE(f.socialOpen(server, 0)) << c.scene;
    // Compared in both directions, so a link that should survive is checked as strictly as one
    // that should close.
    EXPECT_EQ(f.gameLinkClosed(), c.gameClosed) << c.scene;
    f.h.resume();
    f.h.advance(50);
    if (c.reopened) {
      ASSERT_TRUE(server.waitForLines(1, 1)) << c.scene;  // a new connection, signed in again
      // The first line on the new connection is the login message, so the reopened link signs in
      // by itself.
      EXPECT_EQ(server.lines(1)[0].substr(0, 8), R"({"m":"l")") << c.scene;
    } else {
      // Still the original connection: nothing was closed, so resume has nothing to reopen.
      EXPECT_EQ(server.connectionCount(), 1u) << c.scene;
    }
    EXPECT_EQ(static_cast<bool>(f.h.topAlert()), c.alert) << c.scene;
  }
}

TEST(SystemEvents, WithoutAnAccountNothingConnectsAndTheLobbiesStillRaiseTheResumeAlert) {
  for (const std::string scene : {"mainMenu", "gamePlay", "customplay"}) {
    twtest::SocialServer server(twtest::loopbackAddress(16, 3));
    Fixture f("matrix-signed-out", false, "desktop", twtest::loopbackAddress(16, 3));
    f.openGameLink(252);
    f.scenes().goTo(scene);
    f.h.suspend();
    EXPECT_FALSE(f.gameLinkClosed()) << scene;  // no account: the links are not touched
    f.h.resume();
    f.h.advance(100);
    // The social link was never opened in this test, so a count above zero could only come from
    // resume.
    EXPECT_EQ(server.connectionCount(), 0u) << scene;
    // The alert depends on the scene and not on the account: the custom lobby raises it although
    // nobody is signed in.
    EXPECT_EQ(static_cast<bool>(f.h.topAlert()), scene == "customplay") << scene;
  }
}

TEST(SystemEvents, ResumeInTheChatOverACustomLobbyDiscardsBothAndShowsOneAlert) {
  Fixture f("chat");
  f.signIn();
  f.scenes().goTo("customplay");
  // The lobby stays alive underneath the chat, so there are two scenes for the alert to discard.
  f.scenes().goTo("chatScene");
  f.h.suspend();
  f.h.resume();
  // A second resume while the alert is open must not stack another one on it.
  f.h.resume();
  EXPECT_EQ(f.h.engine().alerts().openCount(), 1u);
  const Localized& l = *f.ctx().localized;
  EXPECT_EQ(f.h.alertTitle(), l.get("Disconnected"));
  EXPECT_EQ(f.h.alertMessage(), l.get("YouSuspended"));
  EXPECT_NE(f.h.alertMessage(), "YouSuspended");  // a text of the table, not the key
  EXPECT_EQ(f.h.engine().alerts().buttons(f.h.topAlert()), std::vector<std::string>{l.get("Ok")});
  // The context keeps hold of the open alert, and answering it below clears it again; a later
  // resume can then raise a new one.
  EXPECT_TRUE(f.ctx().suspendAlert);
  ASSERT_TRUE(f.h.pressAlert(1));
  EXPECT_EQ(f.scenes().current(), "playMenu");
  EXPECT_FALSE(f.scenes().exists("chatScene"));
  EXPECT_FALSE(f.scenes().exists("customplay"));
  EXPECT_FALSE(f.ctx().suspendAlert);
}

TEST(SystemEvents, ResumeAlertNeverDiscardsWhereItWentAndACancelActsAsItsButton) {
  Fixture f("alert-cancel");
  f.signIn();
  f.scenes().goTo("mainMenu");
  f.scenes().goTo("lobbyQuickPlay");
  // The alert is raised for the lobby that is on screen now, and that is the scene its answer will
  // deal with.
  f.h.resume();
  // The lobby moved on by itself before the player answered.
  f.scenes().goTo("playMenu");
  // Closing the alert without a button has to lead to the same place as pressing it. The
  // destination is already on screen here, so it must survive the clean-up.
  f.h.engine().alerts().cancel(f.h.topAlert());
  EXPECT_EQ(f.scenes().current(), "playMenu");
  EXPECT_TRUE(f.scenes().exists("playMenu"));
  EXPECT_TRUE(f.scenes().exists("lobbyQuickPlay"));  // not the scene on screen when answered
  EXPECT_FALSE(f.ctx().suspendAlert);
}

TEST(SystemEvents, ResumeInTheSocialLoginSceneReinstallsItsCallback) {
  twtest::SocialServer server(twtest::loopbackAddress(16, 5));
  Fixture f("facebook", false, "desktop", twtest::loopbackAddress(16, 5));
  f.signIn();
  f.scenes().goTo("facebookScene");
  int marker = 0;
  // Stands for what the scene installs itself: running it puts the scene's own handler on the
  // link. The marker tells a social reply (7) from any other kind (1).
  f.ctx().facebookCallback = [&] {
    f.ctx().comm->setCallback([&](const CommReply& r) { marker = r.social() ? 7 : 1; });
  };
  f.h.resume();
  f.h.advance(50);
  // No link was open before, so the resume both connected and signed in, and it must have run the
  // callback for the reply below to be seen.
  ASSERT_TRUE(server.waitForLines(0, 1));
  server.sendLine(0, {{"m", "d"}});  // any reply reaches the scene's callback
  f.h.advance(1000);
  EXPECT_EQ(marker, 7);
}

TEST(SystemEvents, ExitRecordsTheSceneClosesLinksReleasesSoundsAndRemovesItself) {
  twtest::SocialServer server(twtest::loopbackAddress(16, 4));
  Fixture f("exit", false, "desktop", twtest::loopbackAddress(16, 4));
  f.signIn();
  f.openSocial(server);
  f.openGameLink(251);
  f.scenes().goTo("mainMenu");
  f.h.exitApp();
  // The context holds the analytics through its interface; the cast reaches the recorded lines of
  // the local one.
  auto* analytics = dynamic_cast<eng::LocalAnalytics*>(f.ctx().analytics.get());
  ASSERT_NE(analytics, nullptr);
  // The exit line is the last one recorded, so nothing may be logged after it.
  EXPECT_EQ(analytics->lines().back(), "Exit application with scene - mainMenu");
  EXPECT_TRUE(server.waitForClientClose(0));
  EXPECT_TRUE(f.gameLinkClosed());
  EXPECT_TRUE(f.ctx().gameDataTable.sounds.empty());
  // The handler takes itself off at exit, so a further system event no longer reaches it.
  EXPECT_FALSE(f.app->systemEvents().installed());
  std::ifstream log(f.dir / "analytics.log");
  std::string all((std::istreambuf_iterator<char>(log)), {});
  // The sign-in token must not end up in the log file.
  EXPECT_EQ(all.find("secret-token"), std::string::npos);
}

TEST(SystemEvents, ExitWithoutACurrentSceneRecordsNothing) {
  eng::Harness h;
  AppContext ctx(h.engine());
  auto analytics = std::make_unique<eng::LocalAnalytics>("");
  // Taken before ownership moves into the context; it stays valid as long as the context keeps
  // that object.
  auto* lines = analytics.get();
  ctx.analytics = std::move(analytics);
  SystemEvents events(ctx);
  events.install();
  h.exitApp();
  EXPECT_TRUE(lines->lines().empty());
  EXPECT_FALSE(events.installed());
}

namespace {
// Counts by moving on one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
size_t occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}
}  // namespace

TEST(SystemEvents, AndroidErrorHandlerSuppressesSevenInTen) {
  Fixture f("android", false, "android");
  int survived = 0, fatal = 0;
  // Counts the errors that get past the app's handler; the suppressed ones never arrive here.
  f.h.runtime().setFatalHandler([&](const std::exception&) { ++fatal; });
  testing::internal::CaptureStdout();
  for (int i = 0; i < 200; ++i) {
    // Thrown from a timer, so the error goes through the runtime's error handling instead of
    // ending the test. One frame after each keeps the errors apart.
    f.h.runtime().after(0, [] { throw std::runtime_error("boom"); });
    f.h.frames(1);
  }
  const std::string out = testing::internal::GetCapturedStdout();
  survived = 200 - fatal;
  // At seven in ten, 140 of 200 are expected to be suppressed and 60 to pass. The limits of 110
  // and 20 lie more than four standard deviations (about 6.5) away, so chance alone hardly trips
  // them.
  EXPECT_GT(survived, 110);
  EXPECT_GT(fatal, 20);
  // Each error is printed, then the draw's verdict.
  EXPECT_EQ(occurrences(out, "boom"), 200u);
  // The suppressed count was derived by subtraction, so the printed verdicts are the independent
  // check on it. The text is matched exactly as the handler prints it.
  EXPECT_EQ(occurrences(out, "supprees error"), static_cast<size_t>(survived));
  EXPECT_EQ(occurrences(out, "show error"), static_cast<size_t>(fatal));
}

TEST(SystemEvents, OnlyAndroidInstallsTheErrorHandler) {
  Fixture f("desktop-errors");
  int fatal = 0;
  f.h.runtime().setFatalHandler([&](const std::exception&) { ++fatal; });
  testing::internal::CaptureStdout();
  for (int i = 0; i < 20; ++i) {
    f.h.runtime().after(0, [] { throw std::runtime_error("boom"); });
    f.h.frames(1);
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(fatal, 20);  // never suppressed
  // Off Android there is no draw at all, so no verdict is printed either.
  EXPECT_EQ(occurrences(out, "supprees error"), 0u);
}
