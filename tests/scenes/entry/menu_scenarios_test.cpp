// Whole ways through the loading scene and the menus, played as scripts in the --script format
// through the harness against the stand-in social server, the account-service stand-in and the
// SDK stand-in.
#include <gtest/gtest.h>

#include "avatar/create_sprite.h"
#include "engine/native/text_field.h"
#include "net/http_client.h"
#include "scenes/entry/lib_facebook.h"
#include "scenes/entry/menu_fixture.h"
#include "scenes/entry/tutorial.h"
#include "support/peers/account_peer.h"

using namespace game;
using twtest::AccountPeer;
using twtest::MenuApp;
using Outcome = eng::LocalSocialSdk::LoginOutcome;

namespace {

// n counts every request since the peer was created, so a second exchange in the same test passes
// 2. Both conditions are needed: the peer records a request before the client has finished with
// the reply, and inFlight() reaches zero only afterwards.
bool accountSettled(MenuApp& m, AccountPeer& peer, size_t n) {
  return m.a().framesUntil([&] { return peer.requests().size() >= n && m.ctx().httpClient->inFlight() == 0; });
}

}  // namespace

TEST(MenuScenario, RegistrationLoadsAndPlayStartsTheTutorialRace) {
  // Declared before the app, so it is destroyed after it and the pointer handed over in the
  // options stays valid for the app's whole life.
  AccountPeer peer;
  peer.reply("createUser", {R"({"m":"a","a":1,"playerId":7,"token":"tok"})"});
  MenuApp m("scenario-register", 50, {.account = &peer});
  ASSERT_EQ(m.current(), "startScreen");
  // Each script line starts with its time in milliseconds from this play() call, followed by the
  // action. The first waits 250 ms so that the start screen's buttons are armed.
  m.a().play(R"(250 tap 240 290
500 tap 255 60
550 text abcd
700 tap 430 290)");
  ASSERT_TRUE(accountSettled(m, peer, 1));
  m.a().framesUntil([&] { return m.current() == "loadingScene"; });
  ASSERT_EQ(m.current(), "loadingScene");
  // Registration switches the tutorial on. That flag is why Play below leads to the tutorial race
  // and not to the play menu.
  EXPECT_TRUE(m.ctx().config->tutorial);
  m.h().advance(1400);
  ASSERT_EQ(m.current(), "mainMenu");
  m.a().play("250 tap 240 180");
  // Play waits 100 ms before it starts the race, so the scene is checked only after that delay.
  m.h().advance(100);
  twtest::expectTutorialRace(m, "abcd");
}

TEST(MenuScenario, AFailedSocialReLoginSignsOutAndTheStartScreenStays) {
  MenuApp m("scenario-relogin", 51);
  m.storeAccount();
  m.ctx().database->setFacebookId("123");
  m.a().sdk().setLatencyMs(500);
  // Latency and outcome are set before loading begins, because the re-login starts by itself
  // during the loading run. Its answer is due at 267 + 500 = 767 ms, inside the 900 ms advanced
  // below.
  m.a().sdk().scriptLogin(Outcome::Error, {}, "no network");
  m.enterLoading();
  m.h().advance(900);  // stage 1 at 267 ms, its answer 500 ms later
  ASSERT_TRUE(m.alertIs("Error", "Could not login with Facebook."));
  EXPECT_EQ(m.h().engine().alerts().buttons(m.h().topAlert()), std::vector<std::string>{"Ok"});
  ASSERT_TRUE(m.h().pressAlert(1));
  m.h().frames(1);
  EXPECT_EQ(m.current(), "startScreen");
  EXPECT_TRUE(m.a().scenes().exists("startScreen"));
  EXPECT_TRUE(m.server().waitForClientClose(0));
  EXPECT_FALSE(m.ctx().database->getPlayerInformation());
  EXPECT_FALSE(m.ctx().database->getFacebookId());
  // Longer than what was left of the loading run, so a run that was still going would have reached
  // the main menu by now.
  m.h().advance(2000);
  EXPECT_EQ(m.current(), "startScreen");
  EXPECT_FALSE(m.a().scenes().exists("mainMenu"));
  // The sign-out does not cost the race its resources: the sets and sounds are loaded although
  // this run never reached the main menu.
  twtest::expectPowerUpSets(m);
  twtest::expectRaceSounds(m);
}

TEST(MenuScenario, AUserNameOnlyAccountSyncsConnectsAndLogsOut) {
  AccountPeer peer;
  peer.reply("addUserInformation", {R"({"m":"b","a":1,"playerId":42,"token":"tok2"})"});
  peer.reply("addFacebookInformation", {R"({"m":"e","a":1,"facebookId":"55"})"});
  MenuApp m("scenario-halfuser", 52, {.account = &peer});
  // Set to off here so that the end of the test can show the setting surviving the log-out, which
  // does clear the account.
  m.ctx().database->setSound(0);
  // State 1 makes the last settings button read "Password" and lead to device sync. Once the sync
  // has succeeded, the same button reads "LogOut".
  m.ctx().database->setDeviceSyncState(1);
  m.storeAccount();
  m.loadToMainMenu();
  m.a().play("0 tap 50 290");  // settings
  ASSERT_EQ(m.current(), "settings");
  EXPECT_EQ(m.h().findAs<eng::Text>("lastButtonLabel")->text(), m.l("Password"));
  EXPECT_EQ(m.h().find("connectButton")->x, 240);
  EXPECT_TRUE(m.h().find("connectButton")->isVisible);
  m.a().play("250 tap 336 290");  // Password: device sync
  ASSERT_EQ(m.current(), "syncDevicesScene");
  m.h().advance(250);
  m.h().findAs<eng::TextField>("emailField")->setText("ada@example.com");
  m.h().findAs<eng::TextField>("passwordField")->setText("pw");
  m.a().tapObject("submitButton");
  ASSERT_TRUE(accountSettled(m, peer, 1));
  m.h().frames(2);
  ASSERT_EQ(m.current(), "settings");
  EXPECT_EQ(m.h().findAs<eng::Text>("lastButtonLabel")->text(), m.l("LogOut"));
  // Connect: the social-network login, then the account service links the account.
  m.a().sdk().scriptLogin(Outcome::Success, "TK");
  m.a().sdk().scriptGraphReply("me", eng::SocialReply::raw(R"({"id":"55","username":"ada"})"));
  m.a().play("250 tap 240 290");
  // Two in total: the device sync made the first request and the account link makes the second.
  ASSERT_TRUE(accountSettled(m, peer, 2));
  m.h().frames(2);
  EXPECT_EQ(m.current(), "mainMenu");
  EXPECT_EQ(m.h().alertTitle(), m.l("Connected with Facebook"));
  m.h().pressAlert(1);
  EXPECT_EQ(m.ctx().database->getFacebookId(), "55");
  m.a().play("250 tap 50 290");
  ASSERT_EQ(m.current(), "settings");
  EXPECT_FALSE(m.h().find("connectButton")->isVisible);
  // With Connect hidden, the two remaining buttons move inwards, from 96 to 64.8 either side of
  // the centre at 240: 240 - 64.8 = 175.2 and 240 + 64.8 = 304.8. The log-out tap below has to use
  // the new place.
  EXPECT_DOUBLE_EQ(m.h().find("helpButton")->x, 175.2);
  EXPECT_DOUBLE_EQ(m.h().find("lastButton")->x, 304.8);
  // Log-out: the wrapper is logged in and answers.
  ASSERT_TRUE(m.ctx().facebook->isLoggedIn());
  m.a().play("250 tap 304.8 290");
  m.h().frames(3);
  EXPECT_EQ(m.current(), "startScreen");
  EXPECT_TRUE(m.a().logged("settings - goto startScene"));
  EXPECT_EQ(m.ctx().database->getSound(), 0);
  EXPECT_FALSE(m.ctx().facebook->isLoggedIn());
}

TEST(MenuScenario, BlocksNoConnectionThenFriendsAndTheUpdateRedirect) {
  MenuApp m("scenario-guards", 53);
  m.storeAccount();
  // Both blocks hold at the first tap, the text and the missing link. The server text wins, and
  // the connection alert appears only once the text has been reset.
  m.ctx().errorTable.friends = "Off";
  m.loadToMainMenu();  // no login reply yet: the link is not connected
  m.a().play("0 tap 170 290");
  EXPECT_TRUE(m.alertIs("Server message", "Off"));
  m.h().pressAlert(1);
  m.ctx().errorTable.friends.reset();
  m.a().play("0 tap 170 290");
  EXPECT_TRUE(m.alertIs(m.l("No connection"), m.l("Trying to reconnect")));
  m.h().pressAlert(1);
  // Past the 6000 ms check, counted from the menu's entry.
  m.h().advance(6500);
  EXPECT_FALSE(m.a().logged("mainMenu - no connection, reconnecting")) << "an alert was shown this visit";
  // Unanswered, the link has reconnected meanwhile: the newest connection carries the login.
  ASSERT_TRUE(m.server().waitForConnections(2));
  // Connections are numbered from zero, so the reconnected link is 1. push() always writes to
  // connection 0, which is why the lines below are sent with sendLine directly.
  const size_t conn = 1;
  m.answerLogin({{"m", "l"}, {"a", 1}}, conn);
  ASSERT_TRUE(m.ctx().tcpSocial->isConnected());
  const size_t lines = m.server().lines(conn).size();
  m.a().play("0 tap 170 290");
  EXPECT_EQ(m.current(), "friends");
  ASSERT_TRUE(m.server().waitForLines(conn, lines + 1));
  EXPECT_EQ(m.server().lines(conn).back(), R"({"m":"m"})");
  m.a().go("mainMenu");
  // Here the refusal arrives while the menu is on screen, so the redirect has to happen at once
  // and not at the next entry.
  m.server().sendLine(conn, {{"m", "l"}, {"a", 3}});  // the client is too old
  m.h().advance(1100);
  EXPECT_EQ(m.current(), "updateScene");
  m.a().go("settings");
  m.a().go("mainMenu");
  EXPECT_EQ(m.current(), "updateScene") << "every later entry";
}

TEST(MenuScenario, HelpPagesFromSettingsAndBack) {
  MenuApp m("scenario-help", 54);
  m.storeAccount();
  m.loadToMainMenu();
  m.a().play(R"(0 tap 50 290
300 tap 144 290)");
  ASSERT_EQ(m.current(), "tutorial");
  // Looks the scene up on each call and keeps no pointer, since the tutorial is discarded when it
  // is left. It may be called only while the tutorial exists, as the cast result is not checked.
  auto page = [&] { return dynamic_cast<Tutorial*>(m.a().scenes().get("tutorial"))->page(); };
  m.a().play(R"(250 tap 430 290
316 tap 430 290)");  // two Nexts 66 ms apart
  m.h().advance(300);
  EXPECT_EQ(page(), 2);
  EXPECT_EQ(m.h().find("pages")->x, -480);
  eng::Scene* settingsBefore = m.a().scenes().get("settings");
  EXPECT_EQ(settingsBefore, nullptr) << "settings was discarded on the way";
  m.a().play("0 key back");
  m.h().frames(2);  // the release, then the next frame
  EXPECT_EQ(m.current(), "settings");
  // Opens the help again, then presses Next four times at 400 ms intervals. Going on past the end
  // leads back to settings, as the back key does, and discards the tutorial.
  m.a().play(R"(250 tap 144 290
600 tap 430 290
1000 tap 430 290
1400 tap 430 290
1800 tap 430 290)");
  EXPECT_EQ(m.current(), "settings");
  EXPECT_FALSE(m.a().scenes().exists("tutorial"));
}
