/*
 * Runs a lobby's side of the game server connection: it joins, keeps four player slots, the chat
 * and the unread badge current, watches for silence and ends the visit. A LobbyColumn holds what
 * differs between quick play, host and guest, and the scene takes part through LobbyHooks. A visit
 * begins with enter and ends with exit, which reads leaving_ to decide what keeps running.
 * Messages go from receiver through onLobbyMessage to step, which tries the column's steps in
 * order until one takes the message. leavingOut_ blocks a second departure in the same visit.
 */
#include "scenes/match/lobby_link.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "context/app_context.h"
#include "avatar/create_sprite.h"
#include "data/plain_text.h"
#include "net/message_fields.h"
#include "net/scene_exit.h"
#include "net/tcp_client.h"
#include "scenes/match/chat_data.h"

namespace game {

using json = nlohmann::json;

// The steps are listed in the order they are tried on a message. Countdown comes first and never
// takes the message, so one that carries both "t" and "players" updates the countdown and the
// slots.
const LobbyColumn& quickPlayColumn() {
  static const LobbyColumn c{
      LobbyKind::QuickPlay, "lobbyQuickPlay", "a",
      {LobbyStep::Countdown, LobbyStep::Start, LobbyStep::TooOld, LobbyStep::LobbyUpdate},
      "Searching", 0.5, 100,
      "You have lost the connection. Press the ok button to return to the menu.", "Ok", "playMenu",
      /*sharedLastMessage*/ false, /*oneAlertPerVisit*/ false, /*suspendHoldsEveryAlert*/ false,
      /*alertButtonInertWhileSuspended*/ false, /*watchdogIdleOnceStarted*/ true,
      /*freesSheetsOnExit*/ false, /*cancelsWatchdogForRace*/ true};
  return c;
}

// The closing flags are given by position, in the order named in quickPlayColumn. For the host the
// shared message time, the inert alert button, the freed sheets and the watchdog cancelled for the
// race are on.
const LobbyColumn& hostColumn() {
  static const LobbyColumn c{
      LobbyKind::Host, "customplay", "b",
      {LobbyStep::GameCreated, LobbyStep::Start, LobbyStep::TooOld, LobbyStep::LobbyUpdate, LobbyStep::ChatHistory,
       LobbyStep::ChatLine, LobbyStep::ServerChatLine},
      "NotConnected", 0.45, 75, "LostConnection", "Ok", "playMenu",
      true, false, false, true, false, true, true};
  return c;
}

// Differs from the host above all in its alerts: one per visit, all of them held back while alerts
// are suspended, and the button leads to mainMenu.
const LobbyColumn& guestColumn() {
  static const LobbyColumn c{
      LobbyKind::Guest, "lobbyCustomPlay", "c",
      {LobbyStep::Start, LobbyStep::TooOld, LobbyStep::JoinRefused, LobbyStep::LobbyUpdate, LobbyStep::ChatHistory,
       LobbyStep::ChatLine, LobbyStep::ServerChatLine},
      "NotConnected", 0.5, 100, "LostConnection", "OK", "mainMenu",
      true, true, true, true, false, true, true};
  return c;
}

// Two owners with different spans: visit_ holds the connect timer, which ends at every exit, while
// life_ holds the watchdog and the alerts, which must run on while the chat is open.
LobbyLink::LobbyLink(AppContext& app, const LobbyColumn& column, LobbyHooks hooks)
    : app_(app), column_(column), hooks_(std::move(hooks)), life_(app.engine), visit_(app.engine) {}

LobbyLink::~LobbyLink() {
  // The watchdog, the connect timer and every open alert end with the owners; the receiver the
  // game link may still hold finds the token gone.
  token_.reset();
}

// ---- The view --------------------------------------------------------------------------------

void LobbyLink::buildSlots(eng::Group& parent, const LobbySlotLayout& layout) {
  auto& stage = app_.engine.stage();
  const std::string empty = app_.localized->get(column_.emptySlotText);
  for (int i = 0; i < 4; ++i) {
    Slot& s = slots_[i];
    s.group = stage.newGroup(&parent);
    s.group->x = layout.centres[i].x;
    s.group->y = layout.centres[i].y;
    s.group->name = "slot" + std::to_string(i + 1);
    s.placeholder = stage.newImage(s.group.get(), "images/gui/lobby/noUser.png", column_.placeholderSize,
                                   column_.placeholderSize);
    s.placeholder->name = "slotPlaceholder" + std::to_string(i + 1);
    // The name is a child of parent, not of the slot's group, so it needs the centre's coordinates
    // added in.
    s.name = stage.newText(&parent, empty, layout.centres[i].x, layout.centres[i].y + layout.nameOffsetY,
                           app_.gameDataTable.font, layout.nameSize);
    s.name->color = eng::Color::rgb(20, 20, 20);
    s.name->name = "slotName" + std::to_string(i + 1);
    // shown is the name now drawn in the slot. None means empty, so the first update that names a
    // player here draws him.
    s.shown.reset();
  }
}

eng::Group* LobbyLink::slotGroup(int slot) const {
  // Callers count slots from 1, the array from 0; any number outside 1 to 4 gives null.
  return slot >= 1 && slot <= 4 ? slots_[slot - 1].group.get() : nullptr;
}

eng::Text* LobbyLink::slotName(int slot) const {
  return slot >= 1 && slot <= 4 ? slots_[slot - 1].name.get() : nullptr;
}

void LobbyLink::placeBadge(eng::Group& parent, double chatX, double chatY) {
  auto& stage = app_.engine.stage();
  badge_ = stage.newImage(&parent, "images/gui/mainMenu/alert.png", 20, 20);
  badge_->x = chatX + 33;
  badge_->y = chatY - 18;
  badge_->name = "unreadBadge";
  badgeCount_ = stage.newText(&parent, "", badge_->x, badge_->y, app_.gameDataTable.font, 12);
  badgeCount_->color = eng::Color::rgb(255, 255, 255);
  badgeCount_->name = "unreadCount";
  drawBadge();
}

void LobbyLink::drawBadge() {
  // A lobby that never calls placeBadge has no badge, yet enter still comes through here. The
  // count is made together with the badge, so one test covers both.
  if (!badge_) return;
  badge_->isVisible = unread_ > 0;
  badgeCount_->isVisible = unread_ > 0;
  badgeCount_->setText(unread_ > 0 ? std::to_string(unread_) : "");
}

// ---- A visit ---------------------------------------------------------------------------------

void LobbyLink::enter(bool armConnectTimer) {
  visit_.cancelAll();
  gotMessage_ = started_ = leavingOut_ = alertRaised_ = false;
  firstUpdateSeen_ = false;
  shownAlerts_ = {};
  // The default for a visit that ends without anyone setting a reason: exit then stops the client
  // and the watchdog and closes the alerts.
  leaving_ = LobbyLeaving::Elsewhere;
  unread_ = 0;
  drawBadge();
  // The -1 is never measured against, since watchdogTick waits for gotMessage_ and onLobbyMessage
  // stores a real time before setting that.
  setLastMessage(column_.sharedLastMessage ? app_.engine.runtime().now() : -1);
  if (armConnectTimer) visit_.after(kConnectTimeoutMs, [this] { connectTimeout(); });
  // After the chat the watchdog of the earlier entry is still running, and without this two would
  // tick side by side.
  stopWatchdog();
  watchdog_ = life_.after(kWatchdogMs, [this] { watchdogTick(); }, 0);
}

void LobbyLink::exit() {
  visit_.cancelAll();
  auto& link = *app_.tcpClient;
  auto nothing = [](const json&) {};
  const bool quick = column_.kind == LobbyKind::QuickPlay;
  switch (leaving_) {
    case LobbyLeaving::Chat:
      break;  // link, receiver and watchdog run on under the chat
    case LobbyLeaving::AddFriend:
      // The connection stays open, but messages are dropped until reattach puts the lobby's
      // receiver back.
      link.changeReceiveInfo(nothing);
      stopWatchdog();
      break;
    case LobbyLeaving::Race:
      // The client is not stopped here: the connection outlives the lobby, which merely ceases to
      // read it.
      link.changeReceiveInfo(nothing);
      if (column_.cancelsWatchdogForRace) stopWatchdog();
      closeAlerts();
      break;
    case LobbyLeaving::Elsewhere:
      if (quick) link.changeReceiveInfo(nothing);
      link.stopTCPClient();
      stopWatchdog();
      closeAlerts();
      if (column_.freesSheetsOnExit) freeSheets();
      break;
  }
  // In quick play the watchdog ends at every exit, whatever leaving_ says.
  if (quick) stopWatchdog();
}

void LobbyLink::freeSheets() {
  for (Slot& s : slots_) {
    for (auto* part : {&s.body, &s.hat, &s.boots})
      if (*part) {
        (*part)->removeSelf();
        part->reset();
      }
    // Without this, an update with the same name would match shown and leave the slot without its
    // sprites.
    s.shown.reset();
  }
  app_.createSprite->cleanSuperfluousSprites();
}

JoinRequest LobbyLink::joinRequest(GameId gameId) const {
  JoinRequest r;
  if (app_.playerInfo) {
    r.username = app_.playerInfo->username;
    r.playerId = app_.playerInfo->playerId;
  }
  // An avatar that is absent or does not have exactly four parts is left out, and the request
  // keeps its default one.
  if (auto avatar = app_.database->getAvatarData(); avatar && avatar->size() == 4)
    for (int k = 0; k < 4; ++k) r.avatar[k] = (*avatar)[k];
  r.version = app_.gameDataTable.version;
  r.requestType = column_.requestType;
  r.gameId = std::move(gameId);
  return r;
}

bool LobbyLink::join(const std::string& address, JoinRequest request) {
  // False means the address was not accepted and no connection was started; the caller gets no
  // alert from here.
  if (!app_.tcpClient->setGameServerAddress(address)) return false;
  app_.tcpClient->startTCPClient(std::move(request), receiver());
  return true;
}

// Swaps the receiver on the running client without joining again, the counterpart to the empty
// receiver that exit installs.
void LobbyLink::reattach() { app_.tcpClient->changeReceiveInfo(receiver()); }

std::function<void(const json&)> LobbyLink::receiver() {
  // The callback holds this as a plain pointer, so it asks the token before touching anything. The
  // reference is weak so that a callback kept by the client does not keep the token alive.
  std::weak_ptr<int> token = token_;
  return [this, token](const json& message) {
    if (!token.expired()) onLobbyMessage(message);
  };
}

// False while the chat lies over the lobby, although messages still arrive then; chatLine and
// leaveFor depend on that difference.
bool LobbyLink::lobbyOnScreen() const { return app_.engine.scenes().current() == column_.sceneName; }

double LobbyLink::lastMessageTime() const {
  return column_.sharedLastMessage ? app_.lastUpdateFormServer : lastMessage_;
}

void LobbyLink::setLastMessage(double t) {
  if (column_.sharedLastMessage) app_.lastUpdateFormServer = t;
  else lastMessage_ = t;
}

// ---- Messages --------------------------------------------------------------------------------

void LobbyLink::onLobbyMessage(const json& message) {
  // Any message counts as a sign of life, even one that no step takes: it restarts the silence
  // count and settles the connect timeout.
  setLastMessage(app_.engine.runtime().now());
  gotMessage_ = true;
  for (LobbyStep s : column_.steps)
    if (step(s, message)) return;
}

bool LobbyLink::step(LobbyStep s, const json& message) {
  const auto code = fields::text(message, "m");
  // Apart from Countdown, a step that takes a message returns true even when a field cannot be
  // read or no hook is set, so that later steps do not mistake it for theirs.
  switch (s) {
    case LobbyStep::Countdown:
      if (auto t = fields::integer(message, "t"); t && hooks_.countdown) hooks_.countdown(*t);
      return false;  // the chain goes on
    case LobbyStep::GameCreated:
      if (code != "b") return false;
      if (auto created = gamemsg::readGameCreated(message); created && hooks_.gameCreated) hooks_.gameCreated(*created);
      return true;
    case LobbyStep::Start:
      // The mere presence of mI marks a start. One that is no integer ends the visit for host and
      // guest, while quick play ignores it.
      if (!fields::member(message, "mI")) return false;
      if (auto mI = fields::integer(message, "mI")) start(*mI);
      else if (column_.kind != LobbyKind::QuickPlay) startFailed();  // no map to start on
      return true;
    case LobbyStep::TooOld:
      if (!fields::member(message, "serverVersion")) return false;
      tooOld();
      return true;
    case LobbyStep::JoinRefused:
      if (code != "c") return false;
      if (auto a = fields::integer(message, "a"); a && hooks_.joinRefused) hooks_.joinRefused(*a);
      return true;
    case LobbyStep::LobbyUpdate:
      // Once started, updates are no longer taken, which keeps playerListNames as it stood at the
      // start.
      if (!fields::member(message, "players") || started_) return false;
      lobbyUpdate(message);
      return true;
    case LobbyStep::ChatHistory:
      if (code != "n") return false;
      chatHistory(message);
      return true;
    case LobbyStep::ChatLine:
      if (code != "o") return false;
      chatLine(message, false);
      return true;
    case LobbyStep::ServerChatLine:
      if (code != "p") return false;
      chatLine(message, true);
      return true;
  }
  return false;
}

namespace {

std::optional<LobbySlotPlayer> readPlayer(const json& entry) {
  auto n = fields::name(entry, "n");
  const json* a = fields::list(entry, "a");
  // A player counts only with a name and exactly four integer avatar parts; a single bad part
  // makes the whole slot empty. A missing vote is milder and becomes -1.
  if (!n || !a || a->size() != 4) return std::nullopt;
  LobbySlotPlayer p;
  for (size_t k = 0; k < 4; ++k) {
    auto id = fields::integer((*a)[k]);
    if (!id) return std::nullopt;
    p.avatar[k] = *id;
  }
  p.name = plainText(*n);
  p.vote = fields::integer(entry, "v").value_or(-1);
  return p;
}

}  // namespace

void LobbyLink::lobbyUpdate(const json& message) {
  LobbyUpdateInfo info;
  info.firstOfVisit = !firstUpdateSeen_;
  firstUpdateSeen_ = true;
  // enter does not reset revealed_, so reveal runs once in the object's life, while firstOfVisit
  // is true again on each visit. It runs before the slots are redrawn and before the lobbyUpdate
  // hook.
  if (!revealed_) {
    revealed_ = true;
    if (hooks_.reveal) hooks_.reveal();
  }
  // The place in the list is the slot, so an unreadable entry leaves a gap instead of moving the
  // others up. Entries after the fourth are ignored.
  if (const json* list = fields::list(message, "players"))
    for (size_t i = 0; i < list->size() && i < 4; ++i) info.slots[i] = readPlayer((*list)[i]);
  // Both maps or none: if either of the first two entries is no integer, info.maps stays unset.
  if (const json* maps = fields::list(message, "maps"); maps && maps->size() >= 2) {
    auto m1 = fields::integer((*maps)[0]), m2 = fields::integer((*maps)[1]);
    if (m1 && m2) info.maps = std::array<int64_t, 2>{*m1, *m2};
  }
  auto& names = app_.gameDataTable.playerListNames;
  // Made anew from the filled slots without gaps: players in slots 1 and 3 end up at positions 0
  // and 1, so a position here is not a slot number.
  names = {};
  for (int i = 0; i < 4; ++i) {
    const auto& p = info.slots[i];
    if (!p) continue;
    ++info.players;
    names.push_back(PlayerListEntry{p->name, AvatarSelection(p->avatar.begin(), p->avatar.end())});
  }
  for (int i = 0; i < 4; ++i) {
    const auto& p = info.slots[i];
    std::optional<std::string> wanted;
    if (p) wanted = p->name;
    // Comparing names spares the sprites when an update brings only new votes. An empty slot has
    // no name on either side and is left alone too.
    if (wanted != slots_[i].shown || !slots_[i].group) redraw(i, p);
  }
  if (hooks_.lobbyUpdate) hooks_.lobbyUpdate(info);
}

void LobbyLink::redraw(int i, const std::optional<LobbySlotPlayer>& player) {
  Slot& s = slots_[i];
  if (!s.group) return;  // no view built
  for (auto* part : {&s.body, &s.hat, &s.boots})
    if (*part) {
      (*part)->removeSelf();
      part->reset();
    }
  s.shown.reset();
  if (!player) {
    s.placeholder->isVisible = true;
    s.name->setText(app_.localized->get(column_.emptySlotText));
    return;
  }
  s.shown = player->name;
  s.name->setText(player->name);
  s.placeholder->isVisible = false;
  CreateSprite& cs = *app_.createSprite;
  const int sheetSlot = i + 1;
  // The ids come from the server as 64-bit values, so they are clamped before the cast to int:
  // 5,000,000,000 becomes 1,000,000 and -7 becomes -1.
  auto narrow = [](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, -1, 1'000'000)); };
  // The body first: it chooses the animal that the hat and the boots dress.
  s.body = cs.changeSpriteAvatar(narrow(player->avatar[0]), s.group.get(), sheetSlot);
  s.hat = cs.changeSpriteHat(narrow(player->avatar[1]), s.group.get(), sheetSlot);
  // Boots are the fourth avatar part; the third has no sprite in a slot.
  s.boots = cs.changeSpriteBoots(narrow(player->avatar[3]), s.group.get(), sheetSlot);
  if (s.boots) s.boots->setFrame(4);
  for (auto* part : {&s.body, &s.hat, &s.boots})
    if (*part) (*part)->xScale = (*part)->yScale = column_.slotScale;
  if (s.hat) s.hat->y -= 12;
  for (auto* part : {&s.body, &s.hat, &s.boots})
    if (*part) (*part)->name = "slotSprite" + std::to_string(sheetSlot);
}

void LobbyLink::start(int64_t mI) {
  std::optional<int64_t> map = mI;
  // The hook may put another map in place or refuse with none; without a hook the server's map
  // stands. It is asked before the started_ test, so a repeated start message calls it again.
  if (hooks_.startMap) map = hooks_.startMap(mI);
  if (!map) {
    startFailed();
    return;
  }
  if (started_ || leavingOut_) return;
  started_ = true;
  app_.gameDataTable.mapSelected = static_cast<int>(*map);
  // Must be set before the scene change, since exit reads it to keep the connection open for the
  // race.
  leaving_ = LobbyLeaving::Race;
  leavingOut_ = true;
  goToDiscarding(app_.engine.scenes(), "gamePlay");
}

void LobbyLink::startFailed() {
  // Nothing to start on: the visit ends through NetworkError.
  if (started_ || leavingOut_) return;
  app_.tcpClient->stopTCPClient();
  // After a message the guest's rules take NetworkError for a connect failure; this one counts as
  // the visit's one alert.
  const LobbyAlert kind = column_.oneAlertPerVisit ? LobbyAlert::Disconnected : LobbyAlert::NetworkError;
  if (!app_.suspendAlert && !alertShown(kind)) showAlert(kind, "NetworkError", "CouldNotConnect", "Ok");
}

void LobbyLink::tooOld() {
  const char* text = "PleaseUpdateApp";
  showAlert(LobbyAlert::OldVersion, "OldVersion", text, column_.okButton);
}

void LobbyLink::connectTimeout() {
  if (app_.suspendAlert) return;
  // One message of any kind proves the connection, and from then on silence is the watchdog's
  // concern.
  if (gotMessage_) return;
  showAlert(LobbyAlert::NetworkError, "NetworkError", "CouldNotConnect", "Ok");
}

void LobbyLink::watchdogTick() {
  // Until the first message the connect timer is in charge, so a slow connection is not reported
  // as a lost one.
  if (!gotMessage_) return;
  if (column_.watchdogIdleOnceStarted && started_) return;
  if (app_.engine.runtime().now() - lastMessageTime() > kSilenceMs) disconnected();
}

void LobbyLink::disconnected() {
  // Returns before the client is stopped, so nothing is lost while alerts are suspended: a later
  // tick finds the silence still there and reports it then.
  if (app_.suspendAlert) return;
  const bool allowed = column_.oneAlertPerVisit
                           ? !alertRaised_
                           : !(alertShown(LobbyAlert::NetworkError) || alertShown(LobbyAlert::Disconnected) ||
                               alertShown(LobbyAlert::OldVersion));
  // The watchdog goes on ticking behind an open alert, and this keeps each tick from stopping the
  // client again.
  if (!allowed) return;
  app_.tcpClient->stopTCPClient();
  showAlert(LobbyAlert::Disconnected, "Disconnected", column_.disconnectedText, column_.okButton);
}

bool LobbyLink::alertShown(LobbyAlert kind) const { return shownAlerts_[static_cast<int>(kind)]; }

bool LobbyLink::showAlert(LobbyAlert kind, const std::string& title, const std::string& text,
                          const std::string& button) {
  if (leavingOut_) return false;
  // The guest's column holds back every alert while suspended. The others hold back only the two
  // about the connection, so OldVersion still gets through.
  const bool held = column_.suspendHoldsEveryAlert
                        ? app_.suspendAlert
                        : app_.suspendAlert && (kind == LobbyAlert::NetworkError || kind == LobbyAlert::Disconnected);
  if (held) return false;
  // NetworkError does not use up the guest's one alert: if it appears on a timeout and a late
  // refusal then arrives, JoinRefused is still shown. After that alertRaised_ blocks all others,
  // and once a message has come NetworkError is refused as well.
  if (column_.oneAlertPerVisit) {
    if (alertRaised_) return false;
    if (kind == LobbyAlert::NetworkError && gotMessage_) return false;
    if (kind != LobbyAlert::NetworkError) alertRaised_ = true;
  } else {
    if (alertShown(kind)) return false;
    // Without the one-alert rule each kind may appear once per visit, but OldVersion is not added
    // after Disconnected.
    if (kind == LobbyAlert::OldVersion && alertShown(LobbyAlert::Disconnected)) return false;
  }
  shownAlerts_[static_cast<int>(kind)] = true;
  const Localized& l = *app_.localized;
  std::weak_ptr<int> token = token_;
  alerts_.push_back(life_.alert(l.get(title), l.get(text), {l.get(button)}, [this, token](const eng::AlertResult& r) {
    // A cancelled alert was not answered by its button, so it must not send the player to another
    // scene.
    if (token.expired() || r.cancelled) return;
    if (column_.alertButtonInertWhileSuspended && app_.suspendAlert) return;
    leaveFor(column_.leadsTo);
  }));
  return true;
}

void LobbyLink::leaveFor(const std::string& scene) {
  if (leavingOut_) return;
  leavingOut_ = true;
  // The chat on screen: the lobby's own exit ran when it was opened, so the link ends here.
  if (!lobbyOnScreen()) app_.tcpClient->stopTCPClient();
  goToDiscarding(app_.engine.scenes(), scene);
}

void LobbyLink::closeAlerts() {
  for (auto& id : alerts_) life_.close(id);
  alerts_.clear();
}

void LobbyLink::stopWatchdog() { life_.cancel(watchdog_); }

// ---- Chat ------------------------------------------------------------------------------------

void LobbyLink::chatHistory(const json& message) {
  const json* list = fields::list(message, "l");
  // A message without a list leaves the chat as it was, whereas an empty list is passed on.
  // Entries lacking a name or a text are skipped one by one.
  if (!list) return;
  ChatLines lines;
  for (const json& entry : *list) {
    auto n = fields::name(entry, "n");
    auto t = fields::text(entry, "t");
    if (!n || !t) continue;
    lines.push_back(std::make_shared<const ChatLine>(
        ChatLine{plainText(*n), plainTextLines(*t), fields::text(entry, "m") == "p"}));
  }
  app_.chatData->setNewChatData(std::move(lines));
}

void LobbyLink::chatLine(const json& message, bool fromServer) {
  auto n = fields::name(message, "n");
  auto t = fields::text(message, "t");
  if (!n || !t) return;
  app_.chatData->addNewChatData({std::make_shared<const ChatLine>(ChatLine{plainText(*n), plainTextLines(*t), fromServer})});
  // The line is stored by now, so the chat has it in any case. Only a player's line that arrives
  // with the lobby on screen counts as unread and makes a sound.
  if (fromServer || !lobbyOnScreen()) return;
  // The count stops at kMaxUnread, but the sound still plays for lines beyond it.
  if (unread_ < kMaxUnread) ++unread_;
  drawBadge();
  if (app_.database->getSound() == 1) {
    auto it = app_.gameDataTable.sounds.find("message_received");
    if (it != app_.gameDataTable.sounds.end()) app_.engine.audio().play(it->second);
  }
}

}  // namespace game
