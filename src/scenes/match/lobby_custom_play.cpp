/*
 * Builds the guest's lobby view once, then on each entry joins the invited game or carries on
 * after the chat. Messages, slots and alerts are the work of the LobbyLink in core_, which
 * createScene makes and the later scene calls need. It calls back through hooks: reveal swaps the
 * loading text for the lobby, lobbyUpdate draws the map icon and startMap can refuse a start.
 * armed_ holds back Home, Chat and the back key until 200 ms after entry and again from exit on.
 */
#include "scenes/match/lobby_custom_play.h"

#include <nlohmann/json.hpp>

#include "data/localized.h"
#include "race/map.h"
#include "scenes/social/social_kit.h"
#include "race/map_info.h"
#include "ui/gui.h"

namespace game {

namespace {

const LobbySlotLayout kSlots{{{{300, 95}, {420, 95}, {300, 215}, {420, 215}}}, 60, 15};
constexpr double kIconX = 80, kIconY = 160;

// The id keeps the kind it came in: 42 stays a number and "42" stays text. Anything else, a
// fraction included, gives a default GameId.
GameId gameIdOf(const nlohmann::json& id) {
  if (id.is_number_integer()) return id.get<int64_t>();
  if (id.is_string()) return id.get<std::string>();
  return {};
}

}  // namespace

LobbyCustomPlay::LobbyCustomPlay(AppContext& app) : app_(app), visit_(app.engine), backKey_(app.engine) {}

LobbyCustomPlay::~LobbyCustomPlay() = default;

void LobbyCustomPlay::createScene(eng::Group& view) {
  view_ = &view;
  auto& stage = app_.engine.stage();
  const Localized& l = *app_.localized;
  const std::string& font = app_.gameDataTable.font;
  auto bg = stage.newImage(&view, "images/gui/background/login.png", 480, 320);
  bg->x = 240;
  bg->y = 160;
  bg->name = "background";
  lobbyBackground_ = stage.newImage(&view, "images/gui/background/lobbyCustomPlay.png", 480, 320);
  lobbyBackground_->x = 240;
  lobbyBackground_->y = 160;
  lobbyBackground_->name = "lobbyBackground";
  // The lobby's own parts start hidden under the loading text, and onReveal shows them together at
  // the first player update.
  lobbyBackground_->isVisible = false;
  cover_ = stage.newText(&view, l.get("LoadingGame"), 240, 160, font, l.getFontSize() + 4);
  cover_->color = eng::Color::rgb(20, 20, 20);
  cover_->name = "cover";

  LobbyHooks hooks;
  hooks.joinRefused = [this](int64_t a) { onJoinRefused(a); };
  hooks.reveal = [this] { onReveal(); };
  hooks.lobbyUpdate = [this](const LobbyUpdateInfo& info) { onLobbyUpdate(info); };
  // The race is not built without the local entry: a start with nobody listed ends the visit.
  hooks.startMap = [this](int64_t mI) -> std::optional<int64_t> {
    // LobbyLink::lobbyUpdate refills this list from each update it takes. Returning nothing makes
    // LobbyLink::start call startFailed instead of going to the race.
    if (app_.gameDataTable.playerListNames.empty()) return std::nullopt;
    return mI;
  };
  core_ = std::make_unique<LobbyLink>(app_, guestColumn(), std::move(hooks));
  slots_ = stage.newGroup(&view);
  slots_->name = "slots";
  slots_->isVisible = false;
  core_->buildSlots(*slots_, kSlots);

  const BackButton& back = app_.gameDataTable.backButton;
  ButtonOptions o = bottomLeftButton(app_, view, "images/gui/button/home.png", "images/gui/button/homeOver.png");
  o.onRelease = [this](const ButtonEvent&) {
    if (armed_ && !core_->started()) core_->leaveFor("mainMenu");
    return true;
  };
  home_ = app_.gui->newButton(o);
  home_->name = "homeButton";
  home_->isVisible = false;

  ButtonLabel chat(l.get("Chat"));
  chat.size = 25;
  chat.languageSizes = {{"fr", 20}, {"es", 19}, {"ja", 17}, {"ko", 18}};
  // The options made for Home are reused for Chat, so whatever is not set again here carries over.
  o.image = "images/gui/button/blank.png";
  o.over = "images/gui/button/blankOver.png";
  o.y = 320 - back.y;
  o.text = chat;
  o.onRelease = [this](const ButtonEvent&) {
    if (armed_ && !core_->started() && !core_->leaving()) onChat();
    return true;
  };
  chat_ = app_.gui->newButton(o);
  chat_->name = "chatButton";
  chat_->isVisible = false;
  // The label has a visible flag of its own, so it is hidden and shown together with its button.
  if (chat_->text) chat_->text->isVisible = false;
  slots_->toFront();
  core_->placeBadge(view, back.x, 320 - back.y);
}

void LobbyCustomPlay::enterScene() {
  visitToken_ = std::make_shared<int>(0);
  armed_ = false;
  const bool fromChat = app_.engine.scenes().previous() == "chatScene";
  // 1. The per-visit resets; a visit that joins arms the connect timer.
  core_->enter(!fromChat);
  // 2. The join, when there is an invitation with an address; without one the timer reports.
  if (!fromChat && app_.gameInviteData && !app_.gameInviteData->serverAddress.empty())
    core_->join(app_.gameInviteData->serverAddress, core_->joinRequest(gameIdOf(app_.gameInviteData->gameId)));
  // 3. The back key from entry on; Home, Chat and the key from 200 ms on.
  backKey_.install([this] { return armed_; }, [this] {
    // Disarming first keeps another key press, or a tap on Home or Chat, from acting while the
    // scene is being left.
    arm(false);
    core_->leaveFor("mainMenu");
  });
  visit_.after(200, [this] {
    // exitScene cancels this timer through visit_; the test also keeps the buttons off if another
    // scene is current by then.
    if (app_.engine.scenes().current() == "lobbyCustomPlay") arm(true);
  });
}

void LobbyCustomPlay::onJoinRefused(int64_t a) {
  // Both branches raise the guest's one alert of the visit, so a later loss of the connection adds
  // no second one. Other values of a show nothing.
  if (a == 1) core_->showAlert(LobbyAlert::JoinRefused, "CouldNotJoin", "GameNotAvailable", "Ok");
  else if (a == 2 || a == 3) core_->showAlert(LobbyAlert::JoinRefused, "GameClosed", "HostLeft", "Ok");
}

void LobbyCustomPlay::onReveal() {
  cover_->isVisible = false;
  lobbyBackground_->isVisible = true;
  slots_->isVisible = true;
  home_->isVisible = true;
  chat_->isVisible = true;
  if (chat_->text) chat_->text->isVisible = true;
}

void LobbyCustomPlay::onLobbyUpdate(const LobbyUpdateInfo& info) {
  if (!info.slots[0]) return;
  const int64_t v = info.slots[0]->vote;
  // The first slot's vote is the map to show, and readPlayer gives -1 when there is none. Votes of
  // -1, 5, 5 and 7 in turn draw two icons, for 5 and for 7.
  if (v < 0 || (mapShown_ && *mapShown_ == v)) return;
  mapShown_ = v;
  ++iconDraws_;
  if (icon_) icon_->removeSelf();
  const std::string key = mapInfoOf(app_).getMapIcon(static_cast<int>(v));
  icon_ = app_.engine.stage().newImage(view_, "images/map/" + key + ".png", 80, 104);
  icon_->x = kIconX;
  icon_->y = kIconY;
  icon_->name = "mapIcon";
}

void LobbyCustomPlay::onChat() {
  // Set before the scene change, because LobbyLink::exit reads it to leave the connection running;
  // with the default, Elsewhere, it would stop the client.
  core_->setLeaving(LobbyLeaving::Chat);
  app_.engine.scenes().goTo("chatScene");
}

void LobbyCustomPlay::arm(bool on) {
  armed_ = on;
  for (auto* b : {home_.get(), chat_.get()}) {
    if (on) b->addListener();
    else b->removeListener();
  }
}

void LobbyCustomPlay::exitScene() {
  arm(false);
  // Drops a 200 ms timer still waiting, which could otherwise arm the buttons after the exit.
  visit_.cancelAll();
  visitToken_.reset();
  backKey_.remove();
  core_->exit();
}

void LobbyCustomPlay::destroyScene() {
  // Discarded from under the chat for anywhere but the race: the sheets go too.
  if (core_ && !core_->started()) core_->freeSheets();
  core_.reset();
  home_.reset();
  chat_.reset();
  icon_.reset();
}

}  // namespace game
