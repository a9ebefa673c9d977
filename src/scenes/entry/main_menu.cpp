#include "scenes/entry/main_menu.h"

#include <algorithm>

#include "avatar/create_sprite.h"
#include "data/plain_text.h"
#include "net/comm.h"
#include "net/tcp_social.h"
#include "scenes/entry/menu_kit.h"

namespace game {

namespace {
constexpr double kBadgeSize = 26;
constexpr size_t kBadgeCap = 99;
}  // namespace

MainMenu::MainMenu(AppContext& app) : app_(app), visit_(app.engine) {}

std::function<void(const CommReply&)> MainMenu::loginWatch() const {
  std::weak_ptr<bool> seen = loginSeen_;
  return [seen](const CommReply& r) {
    auto flag = seen.lock();
    if (!flag || !r.social() || !r.body.is_object()) return;
    auto m = r.body.find("m");
    if (m != r.body.end() && m->is_string() && m->get_ref<const std::string&>() == "l") *flag = true;
  };
}

void MainMenu::createScene(eng::Group& view) {
  view_ = &view;
  loginSeen_ = std::make_shared<bool>(false);
  // 1, 2: the stored account, then the social link with the login watch as the receiver.
  app_.playerInfo = app_.database->getPlayerInformation();
  if (app_.comm) app_.comm->startSocialTCP(loginWatch());
  // 3: background and buttons.
  auto& stage = app_.engine.stage();
  addBackground(app_, view, "images/gui/background/background_mainMenu.png");
  const double row = app_.gameDataTable.backButton.y;
  play_ = makeMenuButton(app_, view, {"play", 120, 60, 240, 180, std::nullopt, "playButton"}, [this] { onPlay(); });
  settings_ = makeMenuButton(app_, view, {"settings", 50, 50, 50, row, std::nullopt, "settingsButton"}, [this] {
    app_.engine.scenes().goTo("settings");
    app_.analytics->logEvent("mainMenu - goto settings");
  });
  rankings_ = makeMenuButton(app_, view, {"ranking", 50, 50, 110, row, std::nullopt, "rankingButton"},
                             [this] { guarded(app_.errorTable.ranking, "ranking", "mainMenu - goto ranking"); });
  friends_ = makeMenuButton(app_, view, {"social", 50, 50, 170, row, std::nullopt, "friendsButton"},
                            [this] { guarded(app_.errorTable.friends, "friends", "mainMenu - goto friends"); });
  challenges_ = makeMenuButton(app_, view, {"earnCoins", 50, 50, 370, row, std::nullopt, "earnCoinsButton"},
                               [this] { guarded(app_.errorTable.earnCoins, "earnCoins", "mainMenu - goto earnCoins"); });
  shop_ = makeMenuButton(app_, view, {"market", 80, 50, 440, row, std::nullopt, "marketButton"},
                         [this] { guarded(app_.errorTable.market, "marketplace", "mainMenu - goto market"); });
  buttons_ = {play_, settings_, rankings_, friends_, challenges_, shop_};
  // 4: the own avatar's sheets match the stored selection.
  if (auto avatar = app_.database->getAvatarData(); avatar && avatar->size() == 4) app_.createSprite->updateAvatar(*avatar);
  else app_.createSprite->updateAvatar({1, 1, 1, 1});
  // 5: the tutorial overlay, transparent until Play.
  if (app_.config->tutorial) {
    overlay_ = stage.newGroup(&view);
    overlay_->name = "tutorialOverlay";
    overlay_->alpha = 0;
    auto img = stage.newImage(overlay_.get(), "images/gui/background/login.png", 480, 320);
    img->x = 240;
    img->y = 160;
    auto text = stage.newText(overlay_.get(), app_.localized->get("LoadingGame"), 240, 160, app_.gameDataTable.font,
                              app_.localized->getFontSize());
    text->color = eng::Color{1, 1, 1, 1};
  }
}

void MainMenu::enterScene() {
  visitToken_ = std::make_shared<int>(0);
  alertShown_ = false;
  starting_ = false;
  // 1, 2: the badges.
  redrawSocialBadge();
  const auto notification = app_.database->getMarketNotification();
  drawBadge(shopBadge_, notification ? static_cast<size_t>(std::max<int64_t>(0, notification->number)) : 0, *shop_, 34,
            "shopBadge");
  // 3: arming.
  visit_.after(kArmMs, [this] {
    if (app_.engine.scenes().current() == "mainMenu" && !starting_) arm(true);
  });
  // 4: the social receiver: the badge follows every reply with a code, then the login watch.
  if (app_.comm) {
    std::weak_ptr<int> token = visitToken_;
    auto watch = loginWatch();
    app_.comm->setCallback([this, token, watch](const CommReply& r) {
      if (token.expired() || !r.social()) return;
      if (r.body.is_object() && r.body.contains("m")) redrawSocialBadge();
      watch(r);
    });
  }
  // 5: the 6000 ms check: only an analytics line.
  visit_.after(kCheckMs, [this] {
    if (!*loginSeen_ && !alertShown_) app_.analytics->logEvent("mainMenu - no connection, reconnecting");
  });
  // 6: the default poll.
  if (app_.tcpSocial) app_.tcpSocial->setReceiveInterval();
  // 7, 8: the main menu's half of the update redirect.
  if (app_.oldVersion) {
    app_.gotoUpdateScene = true;
    app_.engine.scenes().goTo("updateScene", 200);
  }
  app_.enterMainMenu = true;
  // 9: the server's general text, once per run.
  if (app_.errorTable.server && app_.errorTable.showServerError) {
    app_.errorTable.showServerError = false;
    showAlert("Server message", plainText(*app_.errorTable.server, Breaks::AsBlanks));
  }
}

void MainMenu::drawBadge(std::shared_ptr<eng::Group>& badge, size_t count, const Button& corner, double dx,
                         const char* name) {
  if (badge) {
    badge->removeSelf();
    badge.reset();
  }
  if (count == 0 || !view_) return;
  auto& stage = app_.engine.stage();
  badge = stage.newGroup(view_);
  badge->name = name;
  badge->x = corner.x + dx;
  badge->y = corner.y - 20;
  auto img = stage.newImage(badge.get(), "images/gui/mainMenu/alert.png", kBadgeSize, kBadgeSize);
  img->x = 0;
  img->y = 0;
  auto text = stage.newText(badge.get(), std::to_string(std::min(count, kBadgeCap)), 0, 0, app_.gameDataTable.font, 12);
  text->color = eng::Color{1, 1, 1, 1};
  text->name = std::string(name) + "Count";
}

void MainMenu::redrawSocialBadge() {
  drawBadge(socialBadge_, app_.comm ? app_.comm->getNumberOfNotifications() : 0, *friends_, 23, "socialBadge");
}

void MainMenu::showAlert(const std::string& title, const std::string& text, const std::string& button) {
  visit_.close(alert_);
  alert_ = visit_.alert(title, text, {button});
  alertShown_ = true;
}

void MainMenu::guarded(const std::optional<std::string>& blockText, const char* scene, const char* event) {
  if (blockText) {
    showAlert("Server message", plainText(*blockText, Breaks::AsBlanks));
    return;
  }
  if (app_.tcpSocial && app_.tcpSocial->isConnected()) {
    const std::string target = scene;
    if (target == "friends") app_.tcpSocial->sendPacket(nlohmann::ordered_json{{"m", "m"}});
    app_.engine.scenes().goTo(target);
    app_.analytics->logEvent(event);
    if (target == "marketplace") app_.database->resetMarketNotification();
    return;
  }
  const Localized& l = *app_.localized;
  showAlert(l.get("No connection"), l.get("Trying to reconnect"), l.get("Ok"));
}

void MainMenu::onPlay() {
  if (app_.config->tutorial) {
    startTutorial();
    return;
  }
  app_.engine.scenes().goTo("playMenu");
  app_.analytics->logEvent("mainMenu - goto playMenu");
}

void MainMenu::startTutorial() {
  if (starting_) return;
  starting_ = true;
  // From here on the menu takes no more presses; the overlay, when there is one, takes the touches.
  arm(false);
  if (overlay_) {
    overlay_->toFront();
    overlay_->alpha = 1;
    overlay_->isHitTestable = true;
    overlay_->onTouch = [](const eng::TouchEvent&) { return true; };
  }
  visit_.after(kTutorialStartMs, [this] {
    auto avatar = app_.database->getAvatarData();
    PlayerListEntry me{app_.playerInfo ? app_.playerInfo->username : std::string(),
                       avatar ? *avatar : AvatarSelection{1, 1, 1, 1}};
    // The tutorial race is the local player's alone, whatever an earlier race left in the list.
    app_.gameDataTable.playerListNames = {me};
    app_.gameType = GameType::Practice;
    app_.gameDataTable.mapSelected = kTutorialMap;
    app_.engine.scenes().goTo("gamePlay");
  });
}

void MainMenu::arm(bool on) { armButtons(buttons_, on); }

void MainMenu::exitScene() {
  arm(false);
  if (socialBadge_) socialBadge_->removeSelf();
  if (shopBadge_) shopBadge_->removeSelf();
  socialBadge_.reset();
  shopBadge_.reset();
  visit_.cancelAll();
  alert_ = {};
  if (overlay_) {
    overlay_->removeSelf();
    overlay_.reset();
  }
  visitToken_.reset();
  if (app_.comm) app_.comm->setCallback([](const CommReply&) {});
}

void MainMenu::destroyScene() {
  visit_.cancelAll();
  loginSeen_.reset();  // the login watch is dropped
  buttons_.clear();
  play_ = settings_ = rankings_ = friends_ = challenges_ = shop_ = nullptr;
  view_ = nullptr;
}

}  // namespace game
