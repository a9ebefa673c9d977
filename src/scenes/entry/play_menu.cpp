#include "scenes/entry/play_menu.h"

#include <cmath>

#include "data/plain_text.h"
#include "net/tcp_client.h"
#include "net/tcp_social.h"

namespace game {

PlayMenu::PlayMenu(AppContext& app) : app_(app), visit_(app.engine), back_(app.engine) {}

std::vector<PlayerListEntry> PlayMenu::practiceEntrants(const std::string& username, const AvatarSelection& own) {
  return {{username, own}, {"BearBot", {2, 1, 1, 1}}, {"PandaBot", {3, 4, 3, 2}}, {"TurtleBot", {4, 2, 4, 3}}};
}

std::string PlayMenu::tipText(const std::string& messageOfTheDay, const std::string& tip) {
  return messageOfTheDay.size() > 1 ? plainText(messageOfTheDay, Breaks::AsBlanks) : tip;
}

void PlayMenu::createScene(eng::Group& view) {
  view_ = &view;
  auto& stage = app_.engine.stage();
  addBackground(app_, view, "images/gui/background/background_playMenu.png");
  const Localized& l = *app_.localized;
  auto label = [&](const char* key, double size, std::map<std::string, double> sizes, double dy) {
    ButtonLabel b(l.get(key));
    b.size = size;
    b.languageSizes = std::move(sizes);
    b.y = dy;
    return b;
  };
  const double rowY = 320 * 0.4;
  practice_ = makeMenuButton(app_, view,
                             {"singlePlayer", 100, 100, 480 * 0.17, rowY,
                              label("Practice", 20, {{"fr", 18}, {"es", 16}}, 30), "practiceButton"},
                             [this] { startPractice(); });
  quickPlay_ = makeMenuButton(
      app_, view,
      {"quickPlay", 150, 150, 240, rowY,
       label("QuickPlay", 30, {{"fr", 28}, {"es", 26}, {"ja", 18}, {"ko", 25}, {"de", 24}}, 40), "quickPlayButton"},
      [this] { startOnline(app_.errorTable.quickplay, GameType::QuickPlay, "lobbyQuickPlay", "playMenu - goto quickPlay"); });
  friends_ = makeMenuButton(app_, view,
                            {"host", 100, 100, 480 * 0.83, rowY, label("Friends", 20, {{"fr", 18}, {"es", 16}}, 30),
                             "hostButton"},
                            [this] { startOnline(app_.errorTable.friends, GameType::CustomHost, "customplay", "playMenu - goto customPlay"); });
  const BackButton& bb = app_.gameDataTable.backButton;
  home_ = makeMenuButton(app_, view, {"home", bb.width, bb.height, bb.x, bb.y, std::nullopt, "homeButton"},
                         [this] { goHome(); });
  buttons_ = {practice_, quickPlay_, friends_, home_};
  tip_ = stage.newText(&view, "", 480 * 0.2, 320 * 0.9, app_.gameDataTable.font, app_.localized->getFontSize() - 4, 375);
  tip_->anchorX = 0;
  tip_->color = eng::Color{1, 1, 1, 1};
  tip_->name = "tipText";
  // Built off-screen at the end of loading and again after each discard: the default poll.
  if (app_.tcpSocial) app_.tcpSocial->setReceiveInterval();
}

void PlayMenu::enterScene() {
  auto& rt = app_.engine.runtime();
  // 1: no entrant of an earlier race reaches the next lobby.
  app_.gameDataTable.playerListNames.clear();
  // 2: a tip, or the message of the day.
  const std::string tip = app_.localized->get("TD" + std::to_string(rt.random().upTo(kTipCount)));
  tip_->setText(tipText(app_.gameDataTable.messageOfTheDay, tip));
  // 3: the one seeding of the run's generator.
  rt.seed(static_cast<uint64_t>(std::floor(rt.wallSeconds())) + static_cast<uint64_t>(rt.now()));
  // 4, 5: the back key (consumed from now on) and arming.
  armed_ = false;
  back_.install([this] { return armed_; }, [this] { goHome(); });
  visit_.after(kArmMs, [this] {
    if (app_.engine.scenes().current() == "playMenu") arm(true);
  });
  // 6: no lobby or race connection survives a return here.
  if (app_.tcpClient) app_.tcpClient->stopTCPClient();
}

void PlayMenu::arm(bool on) {
  armed_ = on;
  armButtons(buttons_, on);
}

void PlayMenu::startPractice() {
  auto avatar = app_.database->getAvatarData();
  app_.gameDataTable.playerListNames =
      practiceEntrants(app_.playerInfo ? app_.playerInfo->username : std::string(),
                       avatar && avatar->size() == 4 ? *avatar : AvatarSelection{1, 1, 1, 1});
  app_.gameType = GameType::Practice;
  auto& scenes = app_.engine.scenes();
  scenes.goTo("lobbySingleplayer");
  scenes.discard("playMenu");
  app_.analytics->logEvent("playMenu - goto practice");
}

void PlayMenu::startOnline(const std::optional<std::string>& blockText, GameType type, const char* scene,
                           const char* event) {
  if (blockText) {
    const Localized& l = *app_.localized;
    visit_.close(alert_);
    alert_ = visit_.alert(l.get("ServerMessage"), plainText(*blockText, Breaks::AsBlanks), {l.get("Ok")});
    return;
  }
  if (app_.tcpSocial) app_.tcpSocial->setReceiveInterval(kOnlinePollMs);
  app_.gameType = type;
  auto& scenes = app_.engine.scenes();
  scenes.goTo(scene);
  scenes.discard("playMenu");
  app_.analytics->logEvent(event);
}

void PlayMenu::goHome() { app_.engine.scenes().goTo("mainMenu"); }

void PlayMenu::exitScene() {
  arm(false);
  if (tip_) tip_->setText("");
  visit_.cancelAll();
  alert_ = {};
  back_.remove();
}

void PlayMenu::destroyScene() {
  visit_.cancelAll();
  back_.remove();
  buttons_.clear();
  practice_ = quickPlay_ = friends_ = home_ = nullptr;
  tip_.reset();
  view_ = nullptr;
}

}  // namespace game
