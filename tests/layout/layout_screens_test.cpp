// The layout check over every screen in every language: each scene, the two banners, an alert and
// the interstitial, in the states the scene tests reach, walked for texts off the screen or off
// their plate, overlapping or covered texts, labels that take no touch and light text on light
// pixels. Findings go to test-output/layout-report.txt; any that is neither mended nor listed in
// the accepted cases below fails the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ads/ad_module.h"
#include "app/app.h"
#include "avatar/create_sprite.h"
#include "avatar/power_up_sets.h"
#include "data/localized.h"
#include "engine/testing/harness.h"
#include "layout/layout_check.h"
#include "net/comm.h"
#include "net/tcp_social.h"
#include "race/game_play.h"
#include "race/player.h"
#include "race/tutorial_module.h"
#include "support/social_server.h"
#include "support/peers/loopback.h"

using layouttest::Accepted;
using layouttest::Finding;
using layouttest::Rule;
using nlohmann::json;

namespace {

const std::vector<std::string> kLanguages = {"en", "ja", "zh-Hans", "ar", "ko", "es", "fr", "de"};

// Cases kept as they are, each with the rule that forces it.
const std::vector<Accepted> kAccepted = {
    // The credits roll behind the banner and the buttons, and its rows pass the screen's edges:
    // the list rolls by in full under the banner, which lies over the rows.
    {Rule::Covered, "settings", "images/gui/background/settings.png", "", "the credits roll behind the banner"},
    {Rule::Overlap, "settings", "creditsList", "", "the credits roll behind the banner and its texts"},
    {Rule::OffScreen, "settings", "creditsList", "", "the credits roll in and out past the screen's top and bottom",
     "up or down"},
    // The credits' title row is 28 at three quarters, centred on its row: the German word is wider
    // than the row's part on the screen.
    {Rule::OffScreen, "settings", "creditsList", "de", "the credits' title at 28", "across"},
    // The race: white names on the sky, and the kill feed as its rule lays it out.
    {Rule::Covered, "gamePlay", "killFeed", "", "the kill feed's lines are 16 px apart by rule, its 21 px names "
     "reach under the icon of the line above"},
    {Rule::Overlap, "gamePlay", "killFeed", "", "the kill feed's lines are 16 px apart by rule, less than a line of "
     "the taller CJK glyphs"},
    {Rule::Overlap, "gamePlay", "placeLabel", "", "a long feed line, right-aligned at 99 % of the width, reaches the "
     "place label at (240, 20)"},
    // The host's lobby lies under its cover, buttons and all, until its game server answers.
    {Rule::Covered, "customplay", "cover", "", "the cover over everything until the lobby is ready"},
    // A racer who left: one line per place at the screen's size 25, the disconnect text after the
    // name, wider than the screen in every language.
    {Rule::OffScreen, "postLobby", "4. TwelveChars..", "", "one line per place, at 25"},
    // The settings' button words have their sizes per language.
    {Rule::OffPlate, "settings", "", "", "the settings' labels have fixed sizes per language"},
    // The main menu's badges sit on the corners of their buttons.
    {Rule::Overlap, "", "socialBadge", "", "the friends badge on its button's corner"},
    {Rule::Overlap, "", "shopBadge", "", "the shop badge on its button's corner"},
    // The play menu's button words have their sizes per language.
    {Rule::OffPlate, "playMenu", "", "", "the play menu's labels have fixed sizes per language"},
    // Register is drawn in the language's base size.
    {Rule::OffPlate, "startScreen", "Registrieren", "de", "\"Register\" in the language's base size"},
    // The friends scene's texts have fixed sizes that don't follow the language.
    {Rule::OffScreen, "friends", "Spieleinladungen", "de", "the tab's label is at its fixed size 12"},
    {Rule::Covered, "friends", "Spieleinladungen", "de", "the tab's label at its fixed size 12 reaches the screen's edge"},
};

std::filesystem::path outputDir() { return std::filesystem::path(TW_TEST_OUTPUT); }

json rankingEntry(const std::string& name, int rating) {
  return {{"u", name}, {"r", rating}, {"s", json::array({2, 3, 10, 4, 1})}, {"a", json::array({101, 201, 318, 402})}};
}

// The app in one language, signed in to the stand-in social server with two friends and a
// request, on the test's own loopback address.
class LayoutApp {
 public:
  LayoutApp(const std::string& language, int index, const std::string& part)
      : language_(language),
        dir_(outputDir() / "layout" / (language + "-" + part)),
        server_(twtest::loopbackAddress(41, 10 + index)),
        h_(options(dir_, language)) {
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    game::LaunchOptions launch;
    launch.settingsFile = (dir_ / "settings.json").string();
    const std::string address = twtest::loopbackAddress(41, 10 + index);
    std::ofstream(launch.settingsFile)
        << json{{"tcpSocial", address}, {"httpReserveClient", "http://" + address + ":1/status.html"}}.dump();
    app_ = std::make_unique<game::App>(h_.engine(), launch);
    app_->start();
    ctx().database->setPlayerInformation("ada", 42, "s3cret-token");
    ctx().playerInfo = game::PlayerInformation{42, "ada", "s3cret-token"};
  }
  static eng::HarnessOptions options(const std::filesystem::path& dir, const std::string& language) {
    eng::HarnessOptions o;
    o.system.dataDir = dir / "data";
    o.system.language = language;
    o.system.platform = "desktop";
    return o;
  }
  game::AppContext& ctx() { return app_->context(); }
  eng::Harness& h() { return h_; }
  eng::Scenes& scenes() { return h_.engine().scenes(); }
  twtest::SocialServer& server() { return server_; }

  void signIn(const json& reply) {
    ASSERT_TRUE(ctx().comm->startSocialTCP([](const game::CommReply&) {}));
    h_.advance(20);
    ASSERT_TRUE(server_.waitForLines(0, 1));
    server_.sendLine(0, reply);
    h_.advance(1000);
    ctx().tcpSocial->setReceiveInterval(50);
  }
  void push(const json& line) {
    server_.sendLine(0, line);
    h_.advance(4 * eng::Runtime::kFrameMs);
  }
  // Goes to `scene` and waits out its arming.
  void go(const std::string& scene) {
    scenes().goTo(scene);
    h_.advance(300);
  }
  void check(const std::string& screen) {
    auto found = layouttest::checkScreen(h_, screen, language_, dir_ / "frames");
    findings.insert(findings.end(), found.begin(), found.end());
    // The screen as the check saw it, beside the report.
    h_.screenshot((dir_ / (screen + ".png")).string());
  }
  std::vector<Finding> findings;

 private:
  std::string language_;
  std::filesystem::path dir_;
  twtest::SocialServer server_;
  eng::Harness h_;
  std::unique_ptr<game::App> app_;
};

// Writes one test's findings as its part, then the whole report from every part written so far
// (the tests run in parallel processes: each writes the whole file anew and renames it in place).
void writeReport(const std::string& part, const std::vector<Finding>& findings) {
  const auto parts = outputDir() / "layout" / "report-parts";
  std::filesystem::create_directories(parts);
  {
    std::ofstream out(parts / (part + ".txt"));
    for (const Finding& f : findings)
      out << layouttest::describe(f) << (layouttest::accepted(f, kAccepted) ? " | accepted" : "") << "\n";
  }
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(parts)) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  std::string all = "# screen | language | rule | text and box | other | in | value (unmended findings have no"
                    " \"accepted\")\n";
  for (const auto& file : files) {
    std::ifstream in(file);
    all.append(std::istreambuf_iterator<char>(in), {});
  }
  const auto tmp = outputDir() / ("layout-report.txt." + part);
  std::ofstream(tmp) << all;
  std::filesystem::rename(tmp, outputDir() / "layout-report.txt");
}

// Reports and fails on what is neither mended nor accepted.
void finish(const std::string& part, const std::vector<Finding>& findings) {
  writeReport(part, findings);
  std::string open;
  for (const Finding& f : findings)
    if (!layouttest::accepted(f, kAccepted)) open += "\n  " + layouttest::describe(f);
  EXPECT_TRUE(open.empty()) << "findings neither mended nor accepted:" << open;
}

int languageIndex(const std::string& language) {
  return static_cast<int>(std::find(kLanguages.begin(), kLanguages.end(), language) - kLanguages.begin());
}

class LayoutCheck : public ::testing::TestWithParam<std::string> {};

TEST_P(LayoutCheck, EveryScreenKeepsItsTextsReadableAndTappable) {
  const std::string language = GetParam();
  LayoutApp a(language, languageIndex(language), "screens");
  auto& ctx = a.ctx();
  a.signIn({{"m", "l"},
            {"a", 1},
            {"r", {{"44", "bob"}}},
            {"f", {{"5", "carl"}, {"9", "Beatrice"}}},
            {"c", {{"rm", 1}}}});

  a.go("mainMenu");
  a.check("mainMenu");
  a.go("playMenu");
  a.check("playMenu");
  a.go("lobbySingleplayer");
  a.check("lobbySingleplayer");
  a.go("settings");
  a.check("settings");
  a.h().advance(26000);  // the credits rolled to their end
  a.check("settings-creditsEnd");
  a.go("tutorial");
  for (int page = 1; page <= 4; ++page) {
    if (page > 1) {
      auto* next = a.h().find("nextButton");
      ASSERT_NE(next, nullptr);
      auto b = next->contentBounds();
      a.h().tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
      a.h().advance(400);
    }
    a.check("tutorial-page" + std::to_string(page));
  }
  a.go("friends");
  a.check("friends");
  a.go("addFriend");
  a.check("addFriend");
  a.go("ranking");
  a.push({{"m", "u"},
          {"l", {rankingEntry("player1", 4999), rankingEntry("averylongname12345", 4998), rankingEntry("carl", 4000)}},
          {"t", 4000},
          {"a", json::array({{{"t", 1}}, {{"t", 2}, {"v", 500}}, {{"t", 9}}})},
          {"s", rankingEntry("ada", 1234)}});
  a.h().advance(2000);
  a.check("ranking-weekly");
  a.go("marketplace");
  a.push({{"m", "n"}, {"p", {{101}, {205}, json::array(), json::array()}}, {"c", 5000}});
  a.h().advance(300);
  a.check("marketplace");
  a.h().tap(50, 105);  // the hats
  a.h().advance(100);
  a.h().tap(250 + 80 + 40, 184 + 34);  // the next hat onto the anchor: one to buy
  a.h().advance(500);
  a.check("marketplace-hats");
  a.go("mainMenu");
  a.go("earnCoins");
  a.push({{"m", "r"},
          {"c", 750},
          {"l", json::array({{{"i", 1}, {"h", "WatchVideo"}, {"b", "WatchVideoText"}, {"c", 50}, {"p", 0}, {"g", 1}},
                             {{"i", 2}, {"h", "WinRaces"}, {"b", "WinRacesText"}, {"c", 100}, {"p", 3}, {"g", 5}},
                             {{"i", 2}, {"h", "PlayRaces"}, {"b", "PlayRacesText"}, {"c", 200}, {"p", 7}, {"g", 5}}})},
          {"t", 125}});
  a.h().advance(500);
  a.check("earnCoins");

  // The results: practice against the bots, then an online race with stats.
  auto& g = ctx.gameDataTable;
  g.playerListNames = {{"ada", {1, 1, 1, 1}}, {"BearBot", {2, 1, 1, 1}}, {"PandaBot", {3, 4, 3, 2}},
                       {"TurtleBot", {4, 2, 4, 3}}};
  g.quickPlayerRankingTable = {{"ada", 45678, 1}, {"BearBot", 47682, 2}, {"PandaBot", 49000, 3},
                               {"TurtleBot", 51234, 4}};
  g.mapSelected = 27;
  ctx.gameType = game::GameType::Practice;
  a.go("postLobbySingle");
  ctx.adModule->hideAds();  // the interstitial due on entry is checked on its own below
  a.h().frames(2);
  a.check("postLobbySingle");
  g.playerListNames = {{"ada", {101, 201, 301, 402}}, {"carl", {102, 201, 301, 402}}, {"zed", {103, 201, 301, 402}},
                       {"TwelveChars1", {104, 201, 301, 402}}};
  g.quickPlayerRankingTable = {{"ada", 45678, 1}, {"carl", 47682, 2}, {"zed", 49000, 3},
                               {"TwelveChars1", 9999999999, 4}};
  g.gameStats = json{{"m", "l"}, {"r", 1234}, {"dr", 12}, {"c", 500}, {"dc", 10}};
  ctx.gameType = game::GameType::CustomHost;
  a.go("postLobby");
  ctx.adModule->hideAds();
  a.h().advance(2000);
  a.check("postLobby");
  auto* toggle = a.h().find("friendToggle");
  if (toggle) {
    a.h().tap(30, 30);
    a.check("postLobby-friendButtons");
  }

  // The lobbies as they open.
  ctx.gameInviteData = game::GameInvite{"carl", 5, 8, twtest::loopbackAddress(41, 99)};  // a game server that is not there
  for (const char* s : {"lobbyQuickPlay", "chatScene", "lobbyCustomPlay", "customplay"}) {
    a.go("mainMenu");
    a.go(s);
    a.check(s);
  }

  // The banners over the main menu, an alert, and the interstitial.
  a.go("mainMenu");
  a.push({{"m", "s"}, {"c", 25}, {"h", "Win 3 quick play races in a row"}});
  for (int i = 0; i < 100 && !a.h().find("challengeBanner"); ++i) a.h().frames(1);
  EXPECT_NE(a.h().find("challengeBanner"), nullptr);
  a.h().advance(200);
  a.check("challengeBanner");
  a.h().advance(4000);
  a.push({{"m", "b"}, {"i", 5}, {"g", 8}, {"a", twtest::loopbackAddress(41, 99)}});  // from carl, a friend
  for (int i = 0; i < 100 && !a.h().find("inviteBanner"); ++i) a.h().frames(1);
  EXPECT_NE(a.h().find("inviteBanner"), nullptr);
  a.h().advance(300);
  a.check("inviteBanner");
  a.h().advance(6000);
  a.h().engine().alerts().show(ctx.localized->get("Error"), ctx.localized->get("CouldNotGetTop50"),
                               {ctx.localized->get("Ok")});
  a.h().frames(2);
  a.check("alert");
  a.h().pressAlert(1);
  ctx.gameType = game::GameType::QuickPlay;
  ctx.adModule->showAds();
  a.h().frames(2);
  a.check("interstitial");
  ctx.adModule->hideAds();
  a.h().frames(2);

  // The loading scene as it starts, then the way in, signed out.
  a.scenes().goTo("loadingScene");
  a.h().frames(2);
  a.check("loadingScene");
  a.h().advance(2000);
  for (const char* s : {"updateScene", "syncDevicesScene", "facebookScene", "forgotPasswordScene", "registerScene",
                        "loginScene", "startScreen"}) {
    a.go(s);
    a.check(s);
  }

  finish(language + "-screens", a.findings);
}

TEST_P(LayoutCheck, TheRaceKeepsItsTextsReadable) {
  const std::string language = GetParam();
  LayoutApp a(language, 20 + languageIndex(language), "race");
  auto& ctx = a.ctx();
  auto& g = ctx.gameDataTable;
  a.signIn({{"m", "l"}, {"a", 1}});
  // The race: at its start, mid-race with a power-up held and kills in the feed, and at its finish;
  // then the first-race tutorial at its first hint.
  game::buildPowerUpSets(ctx.createSprite->loader(), *g.animations);
  for (const char* name : {"countdown", "start", "jump", "pickup", "blade_hit", "trap_hit", "lightning_hit",
                           "bounce_hit", "blood", "blade_activate", "trap_activate", "lightning_activate",
                           "speed_activate", "invul_activate", "armor_activate", "magnet_activate",
                           "bounce_activate"})
    g.sounds[name] = a.h().engine().audio().load(std::string("sound/sfx_") + name + ".wav");
  auto runFor = [&](double ms) {
    const double until = a.h().now() + ms;
    while (a.h().now() + 1e-6 < until) a.h().frames(1);
  };
  g.playerListNames = {{"ada", {1, 1, 1, 1}}, {"BearBot", {2, 1, 1, 1}}, {"PandaBot", {3, 4, 3, 2}},
                       {"TurtleBot", {4, 2, 4, 3}}};
  g.mapSelected = 7;
  ctx.gameType = game::GameType::Practice;
  a.scenes().goTo("gamePlay");
  auto* race = dynamic_cast<game::GamePlay*>(a.scenes().get("gamePlay"));
  ASSERT_NE(race, nullptr);
  runFor(600);
  a.check("gamePlay-start");
  runFor(2000);
  race->killMessage(1, 3, 2);
  race->killMessage(2, 4, 3);
  race->updatePowerUpIcon(3);
  runFor(300);
  a.check("gamePlay-mid");
  {
    eng::Random pilot(3);
    while (a.scenes().current() == "gamePlay" && race->localRacer()->getPlayerGoalTime() < 0 && a.h().now() < 400000) {
      if (static_cast<int>(a.h().now() / eng::Runtime::kFrameMs) % 6 == 0 && race->localRacer()->canJump() &&
          (race->localRacer()->velocity().x < 80 || pilot.uniform() > 0.95))
        a.h().tap(405, 245);
      a.h().frames(1);
    }
    ASSERT_GT(race->localRacer()->getPlayerGoalTime(), 0);
    runFor(300);
    a.check("gamePlay-finish");
  }
  a.scenes().goTo("mainMenu");
  a.scenes().discard("gamePlay");
  a.scenes().discard("postLobbySingle");
  ctx.config->tutorial = true;
  g.playerListNames = {{"ada", {1, 1, 1, 1}}};
  g.mapSelected = 38;
  a.scenes().goTo("gamePlay");
  race = dynamic_cast<game::GamePlay*>(a.scenes().get("gamePlay"));
  ASSERT_NE(race, nullptr);
  while (a.scenes().current() == "gamePlay" && race->tutorial() &&
         race->tutorial()->activeHint() == game::TutorialModule::kNone && a.h().now() < 600000)
    a.h().frames(1);
  runFor(300);
  a.check("gamePlay-tutorialHint");
  ctx.config->tutorial = false;

  finish(language + "-race", a.findings);
}

INSTANTIATE_TEST_SUITE_P(Languages, LayoutCheck, ::testing::ValuesIn(kLanguages),
                         [](const auto& language) {
                           std::string n = language.param;
                           n.erase(std::remove(n.begin(), n.end(), '-'), n.end());
                           return n;
                         });

}  // namespace
