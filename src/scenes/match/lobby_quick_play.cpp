/*
 * Runs a visit to the quick-play lobby around a LobbyLink core that calls back into the scene
 * through hooks. Entering prepares the join request, then asks the social server for an address;
 * the first reply hands both to the core, whose first lobby update swaps the searching text for
 * the lobby itself. Later updates refresh the offered maps and the vote counts. Taps count only
 * while armed_ is set, from 200 ms after entry until the back key or the exit clears it.
 */
#include "scenes/match/lobby_quick_play.h"

#include <nlohmann/json.hpp>

#include "net/comm.h"
#include "net/message_fields.h"
#include "net/tcp_client.h"
#include "net/tcp_social.h"
#include "race/map.h"
#include "race/map_info.h"
#include "scenes/entry/menu_kit.h"
#include "ui/back_key.h"
#include "ui/gui.h"

namespace game {

namespace {

constexpr double kIconX = 60;
// Each height serves a map icon and its vote counter. An icon is 80 wide around x 60, so it ends
// at 100, left of the counter placed at 125.
constexpr std::array<double, 2> kIconY = {84, 194};
constexpr double kCounterX = 125;
const LobbySlotLayout kSlots{{{{235, 92}, {375, 92}, {235, 222}, {375, 222}}}, 60, 15};

}  // namespace

LobbyQuickPlay::LobbyQuickPlay(AppContext& app)
    : app_(app), visit_(app.engine), backKey_(std::make_unique<BackKey>(app.engine)) {}

LobbyQuickPlay::~LobbyQuickPlay() = default;

void LobbyQuickPlay::createScene(eng::Group& view) {
  view_ = &view;
  auto& stage = app_.engine.stage();
  const Localized& l = *app_.localized;
  const std::string& font = app_.gameDataTable.font;
  addBackground(app_, view, "images/gui/background/login.png");
  lobbyBackground_ = stage.newImage(&view, "images/gui/background/quickPlay.png", 480, 320);
  lobbyBackground_->x = 240;
  lobbyBackground_->y = 160;
  lobbyBackground_->name = "lobbyBackground";
  lobbyBackground_->isVisible = false;

  cover_ = stage.newText(&view, l.get("SearchingForGame"), 240, 160, font, l.getFontSize() + 4);
  cover_->color = eng::Color::rgb(20, 20, 20);
  cover_->name = "cover";
  voteLabel_ = stage.newText(&view, l.get("Vote"), 60, 24, font, l.getFontSize());
  voteLabel_->color = eng::Color::rgb(20, 20, 20);
  voteLabel_->name = "voteLabel";
  voteLabel_->isVisible = false;
  countdown_ = stage.newText(&view, l.get("WaitingForPlayers"), 305, 24, font, l.getFontSize());
  countdown_->color = eng::Color::rgb(20, 20, 20);
  countdown_->name = "countdown";
  countdown_->isVisible = false;
  for (int i = 0; i < 2; ++i) {
    counters_[i] = stage.newText(&view, "0", kCounterX, kIconY[i], font, l.getFontSize() + 6);
    counters_[i]->color = eng::Color::rgb(20, 20, 20);
    counters_[i]->name = "voteCount" + std::to_string(i + 1);
    counters_[i]->isVisible = false;
  }

  LobbyHooks hooks;
  hooks.countdown = [this](int64_t t) { onCountdown(t); };
  hooks.reveal = [this] { onReveal(); };
  hooks.lobbyUpdate = [this](const LobbyUpdateInfo& info) { onLobbyUpdate(info); };
  hooks.startMap = [this](int64_t mI) { return startMap(mI); };
  // The hooks capture this scene, so the core must not outlive it. It is made here because
  // buildSlots needs the view and enterScene already uses the core.
  core_ = std::make_unique<LobbyLink>(app_, quickPlayColumn(), std::move(hooks));
  slots_ = stage.newGroup(&view);
  slots_->name = "slots";
  slots_->isVisible = false;
  core_->buildSlots(*slots_, kSlots);

  const BackButton& back = app_.gameDataTable.backButton;
  home_ = makeMenuButton(app_, view, {"home", back.width, back.height, back.x, back.y, {}, "homeButton"}, [this] {
    if (armed_) core_->leaveFor("mainMenu");
  });
  home_->isVisible = false;
}

void LobbyQuickPlay::enterScene() {
  visitToken_ = std::make_shared<int>(0);
  offered_ = {0, 0};
  hasOffered_ = iconsMade_ = addressTaken_ = armed_ = false;
  core_->enter(true);
  // 1. The join request, with the avatar stored now.
  request_ = core_->joinRequest();
  // 2. The address request, answered through this visit's callback.
  std::weak_ptr<int> token = visitToken_;
  // The token is held weakly: exitScene drops it, so a reply still on its way cannot join a game
  // for a lobby that has been left.
  app_.comm->setCallback([this, token](const CommReply& record) {
    if (!token.expired()) onSocialReply(record);
  });
  app_.comm->getGameServerAddress();
  // 3. The back key is taken from entry on; Home and the key work from 200 ms on.
  backKey_->install([this] { return armed_; }, [this] {
    arm(false);
    core_->leaveFor("playMenu");
  });
  visit_.after(200, [this] {
    if (app_.engine.scenes().current() == "lobbyQuickPlay") arm(true);
  });
}

void LobbyQuickPlay::onSocialReply(const CommReply& record) {
  if (!record.social() || fields::text(record.body, "m") != "a") return;
  // Only the first reply to the request counts: a late or repeated one never restarts a game.
  if (addressTaken_) return;
  // Set before the address is read, so a reply of the right type that carries no address still
  // counts as the first.
  addressTaken_ = true;
  if (auto address = fields::text(record.body, "a")) core_->join(*address, request_);
  app_.tcpSocial->setReceiveInterval();
}

void LobbyQuickPlay::onCountdown(int64_t t) {
  const Localized& l = *app_.localized;
  // 99 stands for waiting; another number is appended to the text, so 5 shows the GameStarting
  // text followed by 5.
  countdown_->setText(t == 99 ? l.get("WaitingForPlayers") : l.get("GameStarting") + std::to_string(t));
}

void LobbyQuickPlay::onReveal() {
  cover_->isVisible = false;
  lobbyBackground_->isVisible = true;
  voteLabel_->isVisible = true;
  countdown_->isVisible = true;
  for (auto& c : counters_) c->isVisible = true;
  slots_->isVisible = true;
  home_->isVisible = true;
}

void LobbyQuickPlay::onLobbyUpdate(const LobbyUpdateInfo& info) {
  // Without two whole-number maps the maps offered before stay.
  if (info.maps) {
    offered_ = *info.maps;
    hasOffered_ = true;
    if (!iconsMade_) makeIcons();
  }
  int first = 0, second = 0;
  for (const auto& p : info.slots) {
    const int64_t v = p ? p->vote : 0;
    // With maps 7 and 12 offered, votes of 7, 12, 7 and -1 give counts of 2 and 1: a vote that
    // matches neither map is left out.
    if (v == offered_[0]) ++first;
    else if (v == offered_[1]) ++second;
  }
  counters_[0]->setText(std::to_string(first));
  counters_[1]->setText(std::to_string(second));
}

// With maps 7 and 12 offered, 7 starts map 7 and any other value starts map 12, so the race only
// opens on an offered map.
std::optional<int64_t> LobbyQuickPlay::startMap(int64_t mI) const {
  if (!hasOffered_) return std::nullopt;
  return mI == offered_[0] ? offered_[0] : offered_[1];
}

void LobbyQuickPlay::makeIcons() {
  iconsMade_ = true;
  MapInfo& maps = mapInfoOf(app_);
  for (int i = 0; i < 2; ++i) {
    const std::string path = "images/map/" + maps.getMapIcon(static_cast<int>(offered_[i])) + ".png";
    ButtonOptions o;
    o.image = path;
    o.over = path;
    o.width = 80;
    o.height = 104;
    o.x = kIconX;
    o.y = kIconY[i];
    o.displayGroup = view_;
    o.onRelease = [this, i](const ButtonEvent&) {
      vote(i);
      return true;
    };
    icons_[i] = app_.gui->newButton(o);
    icons_[i]->name = "mapIcon" + std::to_string(i + 1);
    // An update can arrive before or after the 200 ms arming. Icons made earlier get their
    // listener from arm(), later ones here.
    if (armed_) icons_[i]->addListener();
  }
  // The counters stay above the icons.
  for (auto& c : counters_) c->toFront();
}

void LobbyQuickPlay::vote(int which) {
  if (!armed_) return;
  // Sends the map's id, not its position. The counters are not touched here; they change with the
  // next lobby update.
  app_.tcpClient->sendPacketLobby({{"m", "e"}, {"v", offered_[which]}});
}

void LobbyQuickPlay::arm(bool on) {
  armed_ = on;
  for (auto* b : {home_.get(), icons_[0].get(), icons_[1].get()}) {
    // The icons are null until an update has brought two maps, and the scene can be armed or left
    // before that.
    if (!b) continue;
    if (on) b->addListener();
    else b->removeListener();
  }
}

void LobbyQuickPlay::exitScene() {
  arm(false);
  // Without this a pending 200 ms timer would outlast the visit. The token and the social callback
  // go next, before the core applies its exit rules.
  visit_.cancelAll();
  visitToken_.reset();
  backKey_->remove();
  app_.comm->setCallback([](const CommReply&) {});
  core_->exit();
}

void LobbyQuickPlay::destroyScene() {
  core_.reset();
  icons_ = {};
  home_.reset();
}

}  // namespace game
