/*
 * Runs the host's side of a custom game lobby. Entering from the play menu asks the social server
 * for an address; the reply makes core_ join, the game server's answer yields the game id, and the
 * first lobby update lifts the cover. Other entries reattach to the game kept in
 * app_.gameHostData, if there is one. lobbyView_ slides between friends at x 0 and maps at 180,
 * with friendsPanelShown_ telling which side is in use. Timers and callbacks of a visit end in
 * exitScene, while core_, panel_ and the slides last until destroyScene, so the lobby survives a
 * trip to the chat.
 */
#include "scenes/match/customplay.h"

#include <variant>

#include "data/localized.h"
#include "net/comm.h"
#include "net/message_fields.h"
#include "net/tcp_client.h"
#include "net/tcp_social.h"
#include "race/map.h"
#include "race/map_info.h"
#include "ui/gui.h"
#include "ui/table_view.h"

namespace game {

using json = nlohmann::json;

namespace {

const LobbySlotLayout kSlots{{{{85, 95}, {215, 95}, {85, 200}, {215, 200}}}, 45, 14};
constexpr double kMapX = 30, kMapY = 30;
constexpr double kFriendsX = 270, kFriendsY = 30;
constexpr double kChatX = 150, kStartX = 240, kBottomY = 290;
const eng::Color kGrey = eng::Color::rgb(100, 100, 100);
const eng::Color kBeige = eng::Color::rgb(201, 180, 140);
const eng::Color kBlack = eng::Color::rgb(0, 0, 0);

ButtonLabel plateLabel(const std::string& text) {
  ButtonLabel l(text);
  l.size = 25;
  l.languageSizes = {{"fr", 20}, {"es", 19}, {"ja", 17}, {"ko", 18}};
  return l;
}

// A variant holding neither a number nor text becomes null, which the rest of the scene reads as
// no game yet.
json toJson(const GameId& id) {
  if (auto* n = std::get_if<int64_t>(&id)) return *n;
  if (auto* s = std::get_if<std::string>(&id)) return *s;
  return nullptr;
}

}  // namespace

Customplay::Customplay(AppContext& app) : app_(app), life_(app.engine), visit_(app.engine), backKey_(app.engine) {}

Customplay::~Customplay() = default;

void Customplay::createScene(eng::Group& view) {
  auto& stage = app_.engine.stage();
  const Localized& l = *app_.localized;
  const std::string& font = app_.gameDataTable.font;

  lobbyView_ = stage.newGroup(&view);
  lobbyView_->name = "lobbyView";
  auto bg = stage.newImage(lobbyView_.get(), "images/gui/background/customPlay.png", 300, 320);
  bg->x = 150;
  bg->y = 160;
  bg->name = "lobbyBackground";

  LobbyHooks hooks;
  hooks.gameCreated = [this](const gamemsg::GameCreated& c) { onGameCreated(c); };
  hooks.lobbyUpdate = [this](const LobbyUpdateInfo& info) { onLobbyUpdate(info); };
  // The race is not built without the local entry: a start with nobody listed ends the visit.
  hooks.startMap = [this](int64_t mI) -> std::optional<int64_t> {
    if (app_.gameDataTable.playerListNames.empty()) return std::nullopt;
    return mI;
  };
  core_ = std::make_unique<LobbyLink>(app_, hostColumn(), std::move(hooks));
  slots_ = stage.newGroup(lobbyView_.get());
  slots_->name = "slots";
  core_->buildSlots(*slots_, kSlots);

  // The friends column on the right.
  friendsColumn_ = stage.newGroup(lobbyView_.get());
  friendsColumn_->name = "friendsColumn";
  auto under = stage.newRect(friendsColumn_.get(), 390, 160, 180, 320);
  under->fill = eng::Color::rgb(241, 224, 189);
  friendsArt_ = stage.newImage(friendsColumn_.get(), "images/gui/customplay/customplayfriends.png", 180, 320);
  friendsArt_->x = 390;
  friendsArt_->y = 160;
  friendsArt_->name = "friendsArt";
  friendsTitle_ = stage.newText(friendsColumn_.get(), l.get("InviteFriends"), 390, 20, font, l.getFontSize());
  friendsTitle_->color = eng::Color::rgb(255, 255, 255);
  friendsTitle_->name = "friendsTitle";
  InvitePanel::Actions actions;
  actions.canSend = [this] { return !gameId_.is_null(); };
  actions.invite = [this](int64_t id) {
    buttonSound();
    app_.comm->sendGameInvite(id, address_, gameId_);
  };
  actions.addFriend = [this] { goAddFriend(); };
  actions.raise = [this] { raiseChrome(); };
  panel_ = std::make_unique<InvitePanel>(app_, std::move(actions));
  panel_->place(*lobbyView_);

  // The map column, just left of the screen.
  mapColumn_ = stage.newGroup(lobbyView_.get());
  mapColumn_->name = "mapColumn";
  // Centred on -90 and 180 wide, it spans -180 to 0, so moving lobbyView_ right by kSlide brings
  // exactly this column in and pushes the friends column, 300 to 480, out.
  auto column = stage.newRect(mapColumn_.get(), -90, 160, 180, 320);
  column->fill = eng::Color::rgb(170, 103, 60);
  mapHeader_ = stage.newImage(mapColumn_.get(), "images/gui/customplay/topCustomMap.png", 180, 76);
  mapHeader_->x = -90;
  mapHeader_->y = 38;
  mapTitle_ = stage.newText(mapColumn_.get(), l.get("Maps"), -90, 38, font, l.getFontSize());
  mapTitle_->color = eng::Color::rgb(255, 255, 255);
  mapTitle_->name = "mapTitle";

  const BackButton& back = app_.gameDataTable.backButton;
  auto button = [&](const std::string& image, const std::string& over, double w, double h, double x, double y,
                    std::optional<ButtonLabel> label, const char* name, std::function<void()> act) {
    ButtonOptions o;
    o.image = image;
    o.over = over;
    o.width = w;
    o.height = h;
    o.x = x;
    o.y = y;
    o.displayGroup = lobbyView_.get();
    o.text = std::move(label);
    // Each release passes the armed_ check here, so the actions given to this helper need not
    // repeat it.
    o.onRelease = [this, act = std::move(act)](const ButtonEvent&) {
      if (armed_) act();
      return true;
    };
    auto b = app_.gui->newButton(o);
    b->name = name;
    return b;
  };
  home_ = button("images/gui/button/home.png", "images/gui/button/homeOver.png", back.width, back.height, back.x,
                 back.y, std::nullopt, "homeButton", [this] {
                   if (ready_) core_->leaveFor("mainMenu");
                 });
  map_ = button("images/gui/button/map.png", "images/gui/button/mapOver.png", 50, 50, kMapX, kMapY, std::nullopt,
                "mapButton", [this] { openMaps(); });
  friends_ = button("images/gui/button/social.png", "images/gui/button/socialOver.png", 50, 50, kFriendsX, kFriendsY,
                    std::nullopt, "friendsButton", [this] {
                      if (ready_ && friends_->isVisible) showFriends();
                    });
  // The friends column is showing at first, so its button stays hidden until a slide to the maps
  // ends.
  friends_->isVisible = false;
  chat_ = button("images/gui/button/blank.png", "images/gui/button/blankOver.png", 80, 50, kChatX, kBottomY,
                 plateLabel(l.get("Chat")), "chatButton", [this] { onChat(); });
  // The plain plate under Start keeps the label in place while the button is hidden.
  auto plate = stage.newImage(lobbyView_.get(), "images/gui/button/blank.png", 80, 50);
  plate->x = kStartX;
  plate->y = kBottomY;
  plate->name = "startPlate";
  start_ = button("images/gui/button/blank.png", "images/gui/button/blankOver.png", 80, 50, kStartX, kBottomY,
                  std::nullopt, "startButton", [this] { onStart(); });
  start_->isVisible = false;
  // The Start text is drawn apart from its button, so its size per language is looked up here: 20
  // for French, 25 where the table has no entry.
  const ButtonLabel startText = plateLabel(l.get("Start"));
  double startSize = *startText.size;
  if (auto it = startText.languageSizes.find(l.language()); it != startText.languageSizes.end()) startSize = it->second;
  startLabel_ = stage.newText(lobbyView_.get(), startText.string, kStartX, kBottomY, font, startSize);
  startLabel_->color = kGrey;
  startLabel_->name = "startLabel";
  core_->placeBadge(*lobbyView_, kChatX, kBottomY);

  // Until ready: the cover over everything, buttons included.
  cover_ = stage.newImage(&view, "images/gui/background/login.png", 480, 320);
  cover_->x = 240;
  cover_->y = 160;
  cover_->name = "cover";
  coverText_ = stage.newText(&view, l.get("CreatingGame"), 240, 160, font, l.getFontSize() + 4);
  coverText_->color = eng::Color::rgb(20, 20, 20);
  coverText_->name = "coverText";
}

// Puts the friends heading and button back in front; the invite panel calls this through its raise
// action. Before the first lobby update the cover must be raised last, or these would show on top
// of it.
void Customplay::raiseChrome() {
  friendsArt_->toFront();
  friendsTitle_->toFront();
  friends_->updateDisplay(*lobbyView_);
  if (!ready_) {
    cover_->toFront();
    coverText_->toFront();
  }
}

void Customplay::enterScene() {
  visitToken_ = std::make_shared<int>(0);
  armed_ = false;
  // 1. The per-visit resets; the connect timer is armed on every entry.
  core_->enter(true);
  // 2. The join request, the friends list from the rows last built, the social callback.
  request_ = core_->joinRequest();
  panel_->rebuild();
  std::weak_ptr<int> token = visitToken_;
  app_.comm->setCallback([this, token](const CommReply& record) {
    if (!token.expired()) onSocialReply(record);
  });
  // 3. A new game from the play menu; else the game this player hosts, when known.
  const std::string previous = app_.engine.scenes().previous();
  addressAsked_ = false;
  if (previous == "playMenu") {
    // Set before the request, so a reply that came inside the call would still be accepted.
    addressAsked_ = true;
    app_.comm->getGameServerAddress();
  } else if (app_.gameHostData && !app_.gameHostData->serverAddress.empty() && !app_.gameHostData->gameId.empty()) {
    // Coming back from the chat or add-friend, or after a race: the game already exists, so the
    // link is reattached without asking for an address or joining.
    address_ = app_.gameHostData->serverAddress;
    // gameHostData keeps the id as text. A known id of 17 dumps to "17" and matches, so gameId_
    // keeps its number type for invites; it is replaced when null or different.
    if (gameId_.is_null() || (gameId_.is_string() ? gameId_.get<std::string>() : gameId_.dump()) != app_.gameHostData->gameId)
      gameId_ = app_.gameHostData->gameId;
    core_->reattach();
  }
  // 4. The online friends now and every 5000 ms while on screen.
  app_.comm->getOnlineFriends();
  visit_.after(5000, [this] { app_.comm->getOnlineFriends(); }, 0);
  // 5. The back key from entry on; the buttons and the key from 200 ms on.
  backKey_.install([this] { return armed_; }, [this] {
    arm(false);
    core_->leaveFor("playMenu");
  });
  visit_.after(200, [this] {
    if (app_.engine.scenes().current() == "customplay") arm(true);
  });
}

void Customplay::onSocialReply(const CommReply& record) {
  if (!record.social()) return;
  const auto m = fields::text(record.body, "m");
  if (m == "a") {
    // Only the first reply after the request starts the link.
    if (!addressAsked_) return;
    addressAsked_ = false;
    auto address = fields::text(record.body, "a");
    if (!address) return;
    // Kept before joining, because onGameCreated stores this address beside the game id.
    address_ = *address;
    core_->join(*address, request_);
  } else if (m == "d") {
    // The friends come from app_.onlineFriends, not from this record. While the maps show, the
    // update is skipped; showFriends and chooseMap rebuild the panel on return.
    if (friendsPanelShown_) panel_->update(app_.onlineFriends, app_.database->getFriends());
  }
}

void Customplay::onGameCreated(const gamemsg::GameCreated& created) {
  gameId_ = toJson(created.g);
  if (gameId_.is_null()) return;
  // Text is stored bare and a number as its digits, 17 as "17"; dumping a text id would add quotes
  // and break the comparison in enterScene.
  app_.gameHostData = GameHostData{gameId_.is_string() ? gameId_.get<std::string>() : gameId_.dump(), address_};
}

void Customplay::onLobbyUpdate(const LobbyUpdateInfo& info) {
  // The button needs two players. Hiding it leaves the plate and startLabel_ in view, so the
  // label's colour shows the state: grey before the first update, beige below two players, black
  // from two.
  const bool two = info.players >= 2;
  start_->isVisible = two;
  startLabel_->color = two ? kBlack : kBeige;
  // A vote of 0 leaves the current choice alone; with several votes the last slot's wins.
  for (const auto& p : info.slots)
    if (p && p->vote > 0) mapChoice_ = p->vote;
  if (!ready_) {
    ready_ = true;
    cover_->isVisible = false;
    coverText_->isVisible = false;
  }
}

void Customplay::slideTo(double x, Button* showAtEnd) {
  // A slide still running is dropped first, so two tweens cannot pull lobbyView_ to different
  // places. life_ owns it rather than visit_, because onChat can start a slide and leave the scene
  // at once.
  life_.cancel(slide_);
  eng::TweenSpec spec;
  spec.x = x;
  spec.timeMs = kSlideMs;
  spec.onComplete = [this, showAtEnd] {
    if (showAtEnd) showAtEnd->isVisible = true;
  };
  slide_ = life_.tween(*lobbyView_, std::move(spec));
}

void Customplay::openMaps() {
  logEvent("customLobby - show maps");
  // map_ is hidden from the moment the maps open until the slide back ends, so a second opening
  // cannot begin in between.
  if (!ready_ || !map_->isVisible) return;
  if (mapList_) {
    mapList_->cleanUp();
    mapList_->removeSelf();
  }
  MapInfo& maps = mapInfoOf(app_);
  std::vector<json> data;
  for (const std::string& key : maps.getAllMapImageNames(app_.gameDataTable.serverVersion))
    data.push_back({{"key", key}, {"id", maps.getMapId(key)}});
  ListOptions o;
  o.data = std::move(data);
  o.defaultImage = "images/gui/tableView/cellMap.png";
  o.width = 180;
  o.height = 124;
  o.top = 76;
  o.bottom = 0;
  o.callback = [this](const json& entry) {
    auto& stage = app_.engine.stage();
    auto row = stage.newGroup();
    auto icon = stage.newImage(row.get(), "images/map/" + entry.value("key", std::string()) + ".png", 80, 104);
    icon->x = 90;
    icon->y = 62;
    icon->name = "mapIcon";
    auto marker = stage.newImage(row.get(), "images/gui/customplay/mapMarker.png", 80, 104);
    marker->x = 90;
    marker->y = 62;
    marker->name = "mapMarker";
    // A row without an id reads as -1 and so is not marked while mapChoice_ is still 0.
    marker->isVisible = entry.value("id", -1) == mapChoice_;
    return row;
  };
  o.onRelease = [this](const ListEvent& e) {
    if (e.target && armed_) chooseMap(e.target->data.value("id", int64_t{0}));
    return true;
  };
  mapList_ = app_.tableView->newList(std::move(o));
  mapList_->x = -kSlide;
  mapList_->name = "mapList";
  mapColumn_->insert(mapList_);
  mapHeader_->toFront();
  mapTitle_->toFront();
  slideTo(kSlide, friends_.get());
  map_->isVisible = false;
  friendsPanelShown_ = false;
}

void Customplay::chooseMap(int64_t mapId) {
  buttonSound();
  mapChoice_ = mapId;
  // Moves the marker on rows already built. A cell with no row is passed over; the list callback
  // reads mapChoice_ when it makes one.
  if (mapList_)
    for (const auto& cell : mapList_->getCells())
      if (cell->t)
        for (const auto& child : cell->t->children())
          if (child->name == "mapMarker") child->isVisible = cell->data.value("id", int64_t{-1}) == mapId;
  panel_->rebuild();
  friendsPanelShown_ = true;
  friends_->isVisible = false;
  // Sent after the marker has moved, so the host's pick shows without waiting for the server; a
  // later lobby update with a vote can still overrule it.
  app_.tcpClient->sendPacketLobby({{"m", "e"}, {"v", mapId}});
  slideTo(0, map_.get());
}

void Customplay::showFriends() {
  panel_->rebuild();
  slideTo(0, map_.get());
  friends_->isVisible = false;
  friendsPanelShown_ = true;
}

void Customplay::onStart() {
  if (!ready_) return;
  // Both listeners go before the packet is sent, so a second tap cannot send another start and the
  // chat cannot be opened over a starting race. The race itself begins through the startMap hook.
  start_->removeListener();
  chat_->removeListener();
  app_.tcpClient->sendPacketLobby({{"m", "f"}});
  logEvent("customLobby - start");
}

void Customplay::onChat() {
  logEvent("customLobby - chat");
  // Leaving with the maps out would come back to a column without its list, since exitScene
  // removes it.
  if (!friendsPanelShown_ && ready_) showFriends();
  // The reason is given before goTo, so that it is in place when exitScene calls core_->exit.
  core_->setLeaving(LobbyLeaving::Chat);
  app_.engine.scenes().goTo("chatScene");
}

void Customplay::goAddFriend() {
  buttonSound();
  core_->setLeaving(LobbyLeaving::AddFriend);
  app_.engine.scenes().goTo("addFriend");
  logEvent("customLobby - goto addFriend");
}

void Customplay::buttonSound() {
  if (app_.database->getSound() != 1) return;
  auto it = app_.gameDataTable.sounds.find("buttonSound");
  if (it != app_.gameDataTable.sounds.end()) app_.engine.audio().play(it->second);
}

void Customplay::logEvent(const std::string& text) {
  if (app_.analytics) app_.analytics->logEvent(text);
}

void Customplay::arm(bool on) {
  armed_ = on;
  for (auto* b : {home_.get(), map_.get(), friends_.get(), chat_.get(), start_.get()}) {
    if (on) b->addListener();
    else b->removeListener();
  }
}

void Customplay::exitScene() {
  arm(false);
  visit_.cancelAll();
  visitToken_.reset();
  backKey_.remove();
  app_.tcpSocial->setReceiveInterval();
  panel_->removeList();
  if (mapList_) {
    mapList_->cleanUp();
    mapList_->removeSelf();
    mapList_.reset();
  }
  // An empty function replaces the callback, so replies arriving after the visit do nothing here.
  app_.comm->setCallback([](const CommReply&) {});
  core_->exit();
}

void Customplay::destroyScene() {
  // Discarded from over the chat or add-friend for anywhere but the race: the sheets go too.
  if (core_ && !core_->started()) core_->freeSheets();
  // Slides hold raw button pointers for their completion, so they are cancelled before the buttons
  // are released.
  life_.cancelAll();
  panel_.reset();
  core_.reset();
  home_.reset();
  map_.reset();
  friends_.reset();
  chat_.reset();
  start_.reset();
}

}  // namespace game
