// The invitation and challenge banners in the running app, fed by the stand-in social server.
#include <gtest/gtest.h>

#include "engine/audio/audio.h"
#include "net/app_link.h"
#include "net/banners.h"
#include "support/peers/loopback.h"
#include "support/scene_fixture.h"
#include "support/peers/loopback.h"

using nlohmann::json;
using twtest::AppLink;

namespace {
// One frame of the game clock in ms. The last test counts 30 frames in 1000 ms, so it is about
// 33.3. Waits below add a frame or two to get past a deadline, because the stage changes only when
// a frame runs.
constexpr double kFrame = eng::Runtime::kFrameMs;

// The login reply the tests share. Its friend list makes ids 21 and 22 known senders; the teardown
// test relies on 99 not being among them.
const json kLogin = {{"m", "l"},
                     {"a", 1},
                     {"f", {{"21", "Florentine_Baker"}, {"22", "bo"}}}};

// The game id is passed as json because it may come as a number or as text: the tests send 5,
// "g-5" and "9".
json invite(int from, const json& game) { return {{"m", "b"}, {"i", from}, {"g", game}, {"a", twtest::loopbackAddress(16, 90)}}; }

// Sends a line and steps frames until `name` is on the stage (or 10 frames have passed).
eng::DisplayObject* pushUntilShown(AppLink& f, const json& line, const std::string& name) {
  // The line is read in a later frame, so nothing is on the stage yet. The loop is bounded so that
  // a banner that never comes gives null instead of a hang. An object of that name already on the
  // stage is returned without running a frame.
  f.server.sendLine(0, line);
  for (int i = 0; i < 10 && !f.h.find(name); ++i) f.h.frames(1);
  return f.h.find(name);
}

// Shows the banner for `line`, lets it slide in and taps it; false when no banner came.
bool showAndTap(AppLink& f, const json& line) {
  // True says only that a banner was shown and tapped, not that the tap was accepted; the 2 s
  // guard test depends on this difference.
  if (!pushUntilShown(f, line, "inviteBanner")) return false;
  // The slide in takes 200 ms, so the banner rests at the top edge when the tap lands at y 10.
  f.h.advance(200);
  f.h.tap(240, 10);
  f.h.frames(1);
  return true;
}

std::string outputPng(const std::string& name) {
  const auto dir = std::filesystem::path(TW_TEST_OUTPUT) / "scenes";
  std::filesystem::create_directories(dir);
  return (dir / name).string();
}
}  // namespace

TEST(Banners, TheInvitationBannerSlidesInStaysAndSlidesOut) {
  AppLink f("banner-slide", twtest::loopbackAddress(16, 60));
  f.scenes().goTo("mainMenu");
  f.signIn(kLogin);
  auto* banner = pushUntilShown(f, invite(21, 5), "inviteBanner");
  ASSERT_NE(banner, nullptr);
  // The banner's times count from this frame. advance() takes a duration, so later steps subtract
  // now() from the wanted time and rounding to frames does not add up.
  const double shown = f.h.now();
  // The banner's parent is a group lying directly in the overlay, not in a scene's view, so a
  // scene change does not take the banner with it.
  EXPECT_EQ(banner->parent()->parent(), &f.h.stage().overlay());
  EXPECT_LT(banner->y, 20);
  auto* text = f.h.findAs<eng::Text>("inviteBannerText");
  ASSERT_NE(text, nullptr);
  // "Florentine" is exactly ten characters, so the rest of "Florentine_Baker" becomes two dots.
  EXPECT_EQ(text->text(), f.ctx().localized->get("Join") + "Florentine..");
  f.h.advance(200 + kFrame);
  EXPECT_DOUBLE_EQ(banner->y, 20);  // fully visible at the top edge
  EXPECT_TRUE(f.h.screenshot(outputPng("banner-invite.png")));
  twtest::expectNoMissingImages(f.h);
  // Halfway through the slide out, 4300 ms after it came, y is near 0, between the resting 20 and
  // the hidden -20.
  f.h.advance(shown + 4200 + 100 - f.h.now());
  EXPECT_LT(banner->y, 20);
  EXPECT_GT(banner->y, -20);
  f.h.advance(shown + 4400 + kFrame - f.h.now());
  // Looked up by name again: the earlier pointer must not be used once the banner has been
  // removed.
  EXPECT_EQ(f.h.find("inviteBanner"), nullptr);
  EXPECT_EQ(f.ctx().gameInvites.count(21), 1u);  // the invitation stays until it is taken
}

TEST(Banners, ANameIsCutAtTenCodePoints) {
  EXPECT_EQ(game::Banners::inviteLabel("Join ", "bo"), "Join bo");
  EXPECT_EQ(game::Banners::inviteLabel("J", "abcdefghij"), "Jabcdefghij");
  EXPECT_EQ(game::Banners::inviteLabel("J", "abcdefghijk"), "Jabcdefghij..");
  // Eleven letters but 22 bytes in UTF-8: ten letters must stay. A cut at ten bytes would leave
  // five, and an odd byte count would split a letter.
  EXPECT_EQ(game::Banners::inviteLabel("J", "ÅäöÅäöÅäöÅä"), "JÅäöÅäöÅäöÅ..");
}

TEST(Banners, ATapInTheRaceLeavesThroughThePlayMenuForTheGuestLobby) {
  AppLink f("banner-race", twtest::loopbackAddress(16, 61));
  f.scenes().goTo("gamePlay");
  f.signIn(kLogin);
  ASSERT_NE(pushUntilShown(f, invite(21, "g-5"), "inviteBanner"), nullptr);
  f.h.advance(100);  // a tap during the slide-in counts
  f.h.tap(240, 10);
  f.h.frames(1);
  // The tap acts at once on the scenes and the invitation, which moves from gameInvites to
  // gameInviteData. Only the step into the lobby is delayed.
  EXPECT_EQ(f.scenes().current(), "playMenu");
  EXPECT_FALSE(f.scenes().exists("gamePlay"));
  EXPECT_EQ(f.h.find("inviteBanner"), nullptr);
  EXPECT_EQ(f.ctx().gameType, game::GameType::CustomGuest);
  ASSERT_TRUE(f.ctx().gameInviteData.has_value());
  EXPECT_EQ(f.ctx().gameInviteData->gameId, "g-5");
  EXPECT_TRUE(f.ctx().gameInvites.empty());
  // The sound is checked only when the engine runs with the silent audio backend, which keeps a
  // list of what was played.
  if (auto* audio = dynamic_cast<eng::SilentAudio*>(&f.h.engine().audio())) {
    ASSERT_FALSE(audio->played().empty());
    EXPECT_EQ(audio->played().back().path, "sound/sfx_button_press.wav");
  }
  // With the frame already run after the tap, this ends one frame before the 400 ms hand-over; the
  // two frames below end one frame after it.
  f.h.advance(400 - 2 * kFrame);
  EXPECT_EQ(f.scenes().current(), "playMenu");
  f.h.advance(2 * kFrame);
  EXPECT_EQ(f.scenes().current(), "lobbyCustomPlay");
}

TEST(Banners, ATapWhereItLeadsDiscardsTheRightScenes) {
  struct Case {
    std::vector<std::string> path;  // scenes visited, the last on screen
    // Scenes that must not be left behind, hidden, after the tap.
    std::vector<std::string> gone;
    std::string after400;
  };
  const Case cases[] = {
      {{"mainMenu"}, {"mainMenu"}, "lobbyCustomPlay"},
      {{"mainMenu", "playMenu"}, {"playMenu"}, "lobbyCustomPlay"},
      {{"playMenu", "lobbyCustomPlay", "chatScene"}, {"chatScene", "lobbyCustomPlay"}, "lobbyCustomPlay"},
      {{"playMenu", "customplay", "addFriend"}, {"addFriend", "customplay"}, "lobbyCustomPlay"},
  };
  for (const Case& c : cases) {
    AppLink f("banner-where", twtest::loopbackAddress(16, 62));
    for (const auto& s : c.path) f.scenes().goTo(s);
    f.signIn(kLogin);
    ASSERT_TRUE(showAndTap(f, invite(22, 9))) << c.path.back();
    // Fails only for a scene that exists without being on screen. The lobby in the chat case may
    // be current again by now, and that is allowed.
    for (const auto& s : c.gone) EXPECT_FALSE(f.scenes().exists(s) && f.scenes().current() != s) << c.path.back() << " " << s;
    // Long enough for the path through the play menu, as from the main menu. A tap in the play
    // menu itself reaches the lobby without this wait.
    f.h.advance(400 + kFrame);
    EXPECT_EQ(f.scenes().current(), c.after400) << c.path.back();
  }
}

TEST(Banners, TheDelayedHandOverChecksThePlayMenuAndTheGameType) {
  for (bool moveOn : {true, false}) {
    AppLink f("banner-handover", twtest::loopbackAddress(16, 63));
    f.scenes().goTo("mainMenu");
    f.signIn(kLogin);
    ASSERT_TRUE(showAndTap(f, invite(22, 9)));
    ASSERT_EQ(f.scenes().current(), "playMenu");
    // Each round breaks one condition of the hand-over and keeps the other: first the scene
    // changes while the type stays CustomGuest, then the type changes while the play menu stays.
    if (moveOn) f.scenes().goTo("settings");   // the player left the play menu meanwhile
    else f.ctx().gameType = game::GameType::QuickPlay;  // the play menu started another game
    f.h.advance(400 + kFrame);
    EXPECT_EQ(f.scenes().current(), moveOn ? "settings" : "playMenu");
  }
}

TEST(Banners, TwoTapsWithin2sOnlyTheFirstActsAndTheSecondGoesToTheSceneBelow) {
  AppLink f("banner-guard", twtest::loopbackAddress(16, 64));
  f.scenes().goTo("playMenu");
  f.signIn(kLogin);
  ASSERT_TRUE(showAndTap(f, invite(21, 1)));
  ASSERT_EQ(f.scenes().current(), "lobbyCustomPlay");
  EXPECT_FALSE(f.scenes().exists("playMenu"));
  int belowTaps = 0;
  // Centred on y 20 and 40 high, the rectangle covers the tap point (240, 10) under the banner.
  // Its handler counts the tap and returns true.
  auto below = f.h.stage().newRect(f.scenes().view("lobbyCustomPlay"), 240, 20, 480, 40);
  below->onTap = [&](const eng::TouchEvent&) { return ++belowTaps > 0; };
  // This tap comes little more than 200 ms after the accepted one, well inside the 2000 ms guard.
  ASSERT_TRUE(showAndTap(f, invite(22, 2)));
  EXPECT_EQ(belowTaps, 1);
  EXPECT_NE(f.h.find("inviteBanner"), nullptr);  // stays until its timing removes it
  EXPECT_EQ(f.ctx().gameInvites.count(22), 1u);
  EXPECT_EQ(f.ctx().gameInviteData->gameId, 1);
}

TEST(Banners, NoBannerWhereItWouldLeadNowhereOrIntoTheSameGame) {
  struct Case {
    std::string scene;
    bool sameGame;
    bool banner;
  };
  // The same game suppresses the banner only in the lobby and its chat; in the friends scene it is
  // still shown. The loading and update scenes suppress it for a different game too.
  for (const Case& c : {Case{"loadingScene", false, false}, Case{"updateScene", false, false},
                        Case{"lobbyCustomPlay", true, false}, Case{"chatScene", true, false},
                        Case{"lobbyCustomPlay", false, true}, Case{"friends", true, true}}) {
    AppLink f("banner-none", twtest::loopbackAddress(16, 65));
    f.scenes().goTo(c.scene);
    // Puts the player in game 9 or game 8 before the invitation to game 9 arrives. It is a number
    // here and text in the message, so the comparison must bridge the two types.
    f.ctx().gameInviteData = game::GameInvite{"bo", 22, c.sameGame ? json(9) : json(8), twtest::loopbackAddress(16, 90)};
    f.signIn(kLogin);
    // Drops the records from signing in, so that the count below covers the invitation alone.
    f.records.clear();
    f.push(invite(22, "9"));  // the same game whether the id comes as text or number
    f.h.frames(2);
    EXPECT_EQ(f.h.find("inviteBanner") != nullptr, c.banner) << c.scene << " same=" << c.sameGame;
    EXPECT_EQ(f.ctx().gameInvites.count(22), 1u) << c.scene;  // stored and counted all the same
    EXPECT_EQ(f.comm().getNumberOfNotifications(), 1u);
    // The loading scene builds the main menu, whose login watch then holds the callback slot.
    if (c.scene != "loadingScene") { ASSERT_EQ(f.records.size(), 1u); }
  }
}

TEST(Banners, AChallengeBannerFadesInAndOutAndTheNextWaitsItsTurn) {
  AppLink f("banner-challenge", twtest::loopbackAddress(16, 66));
  f.scenes().goTo("mainMenu");
  f.signIn(kLogin);
  f.records.clear();
  const json done = {{"m", "s"}, {"c", 25}, {"h", "Win 3 races"}};
  // Both lines go out in one send, so the second is read while the first banner is still up.
  f.server.send(0, done.dump() + "\n" + done.dump() + "\n");
  for (int i = 0; i < 10 && !f.h.find("challengeBanner"); ++i) f.h.frames(1);
  auto* banner = f.h.find("challengeBanner");
  ASSERT_NE(banner, nullptr);
  const double shown = f.h.now();
  // The flag is true while the banner is up and is cleared when it goes, as checked below.
  EXPECT_TRUE(f.ctx().showingDailyChallange);
  EXPECT_EQ(f.h.findAs<eng::Text>("challengeBannerText")->text(), "25 " + f.ctx().localized->get("Win 3 races"));
  f.h.advance(100 + kFrame);
  EXPECT_DOUBLE_EQ(banner->alpha, 1);
  EXPECT_TRUE(f.h.screenshot(outputPng("banner-challenge.png")));
  twtest::expectNoMissingImages(f.h);
  f.h.tap(240, 20);  // no reaction to touches
  EXPECT_EQ(f.scenes().current(), "mainMenu");
  f.h.advance(shown + 3000 + 150 + kFrame - f.h.now());
  EXPECT_EQ(f.h.find("challengeBanner"), nullptr);
  EXPECT_FALSE(f.ctx().showingDailyChallange);
  // The second came while the first was up: it is shown 4000 ms after it arrived.
  f.h.advance(shown + 4000 + 50 + 2 * kFrame - f.h.now());
  EXPECT_NE(f.h.find("challengeBanner"), nullptr);
  EXPECT_TRUE(f.records.empty());  // no callback for a completed challenge
}

TEST(Banners, AChallengeWaitsWhileAnInterstitialIsOnScreen) {
  AppLink f("banner-ads", twtest::loopbackAddress(16, 67));
  f.signIn(kLogin);
  f.ctx().adsTable().active = true;
  f.push({{"m", "s"}, {"c", 5}, {"h", "x"}});
  // Two full waits of 4000 ms: the challenge must keep waiting, neither giving up nor showing
  // itself after the first one.
  f.h.advance(8000);
  EXPECT_EQ(f.h.find("challengeBanner"), nullptr);
  f.ctx().adsTable().active = false;
  // The next try may be almost a full wait away when the advertisement ends, hence 4000 ms and one
  // frame.
  f.h.advance(4000 + kFrame);
  EXPECT_NE(f.h.find("challengeBanner"), nullptr);
}

TEST(Banners, TheAppGoesWithBannersAnAlertAndARetryPendingAndNothingFiresAfterwards) {
  AppLink f("banner-teardown", twtest::loopbackAddress(16, 68));
  f.scenes().goTo("mainMenu");
  f.signIn(kLogin);
  ASSERT_NE(pushUntilShown(f, invite(21, 1), "inviteBanner"), nullptr);
  const json done = {{"m", "s"}, {"c", 1}, {"h", "x"}};
  f.server.send(0, done.dump() + "\n" + done.dump() + "\n");  // the second waits 4000 ms
  f.push({{"m", "b"}, {"i", 99}, {"g", 1}, {"a", twtest::loopbackAddress(16, 90)}});  // not a friend: an alert
  f.h.frames(3);
  // Makes sure that the banner and the alert are really up; otherwise the teardown below would
  // prove nothing.
  ASSERT_NE(f.h.find("challengeBanner"), nullptr);
  ASSERT_TRUE(f.h.topAlert());
  // Destroys the app alone. The harness with its clock and stage lives on, so a timer or listener
  // left behind would still run into the destroyed objects.
  f.app.reset();
  f.h.advance(10000);  // timers, tweens and the alert's listener would all be due by now
  EXPECT_EQ(f.h.find("inviteBanner"), nullptr);
  EXPECT_EQ(f.h.find("challengeBanner"), nullptr);
}

TEST(Banners, ABannerThatComesWhileAnAlertIsOpenStaysBelowTheAlert) {
  AppLink f("banner-alert", twtest::loopbackAddress(16, 69));
  f.scenes().goTo("mainMenu");
  f.signIn(kLogin);
  bool answered = false;
  f.h.engine().alerts().show("Server message", "Hello", {"Ok"}, [&](const eng::AlertResult&) { answered = true; });
  ASSERT_NE(pushUntilShown(f, invite(21, 1), "inviteBanner"), nullptr);
  f.h.advance(200);
  // Without the alert, this tap would take the invitation and leave the main menu.
  f.h.tap(240, 10);  // the alert takes every touch
  f.h.frames(1);
  EXPECT_EQ(f.scenes().current(), "mainMenu");
  EXPECT_EQ(f.ctx().gameInvites.count(21), 1u);
  const auto& overlay = f.h.stage().overlay().children();
  ASSERT_GE(overlay.size(), 2u);
  // Children are drawn in order, so the first one lies lowest, although this banner came after the
  // alert.
  EXPECT_EQ(overlay.front()->name, "banners");
  EXPECT_FALSE(answered);
}

// A completed challenge whose title and coin text are 100,000 characters: both are cut to 300
// as they are read, so the banner is laid out at once and the frames go on.
TEST(Banners, AChallengeBannersHugeTextsAreCutWhenRead) {
  AppLink f("banner-challenge-huge", twtest::loopbackAddress(29, 52));
  f.scenes().goTo("mainMenu");
  f.signIn(kLogin);
  f.push({{"m", "s"}, {"c", std::string(100000, '9')}, {"h", std::string(100000, 'W')}});
  for (int i = 0; i < 10 && !f.h.find("challengeBanner"); ++i) f.h.frames(1);
  auto* text = f.h.findAs<eng::Text>("challengeBannerText");
  ASSERT_NE(text, nullptr);
  // 300 nines, a space and 300 letters: 601 characters instead of 200,001. Each part is cut by
  // itself, so a long coin text does not push out the title.
  EXPECT_EQ(text->text(), std::string(300, '9') + " " + std::string(300, 'W'));
  const int64_t before = f.h.runtime().frameCount();
  f.h.advance(1000);
  // 1000 ms on the clock must give the full 30 frames with the long text on the stage.
  EXPECT_EQ(f.h.runtime().frameCount() - before, 30);
}
