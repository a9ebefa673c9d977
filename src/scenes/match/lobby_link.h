#pragma once
// The lobby core: the rules the three online lobbies share (quick play, the custom game this
// player hosts, a friend's custom game joined as a guest). It is not a scene: each lobby scene
// holds one, gives it its column of the rules (`LobbyColumn`, pure data) and the hooks for its own
// steps, and calls enter/exit from its scene handlers.
//
// What it does: builds the join request and starts the game link with its receiver; arms the
// 5000 ms connect time-out and the 4000 ms watchdog (more than 12000 ms of silence after a first
// message is a lost connection); reads every game-server message in its column's order; applies
// each lobby update to `playerListNames` and the four player slots; fills the chat line store
// and keeps the unread count and badge; raises the three alerts (and the guest's refusals) under
// the column's alert rules; hands the open link to the race on the start message; and leaves the
// link as the exit table says for where the lobby goes.
//
// Lifetime: the core lives as long as its lobby scene. Its watchdog and alerts end with it (a
// discarded lobby cancels its open alerts); timers of the visit end at exit(). The game-link
// receiver it hands out holds only a weak token, so a message that arrives after the core has
// gone does nothing. Once the lobby has begun to leave (an alert's button, the start) a second
// way out does nothing.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/owner.h"
#include "engine/display/stage.h"
#include "net/game_messages.h"

namespace game {

struct AppContext;
class AvatarSprite;

enum class LobbyKind { QuickPlay, Host, Guest };

// One rule of the order in which a lobby reads a message; the first that matches is taken
// (Countdown never ends the chain).
enum class LobbyStep { Countdown, GameCreated, Start, TooOld, JoinRefused, LobbyUpdate, ChatHistory, ChatLine, ServerChatLine };

// Where the lobby is going when it is left; the exit table keys on it.
enum class LobbyLeaving { Elsewhere, Chat, AddFriend, Race };

enum class LobbyAlert { NetworkError, Disconnected, OldVersion, JoinRefused };

// A lobby's column of the shared tables.
struct LobbyColumn {
  LobbyKind kind;
  const char* sceneName;         // "lobbyQuickPlay", "customplay", "lobbyCustomPlay"
  const char* requestType;       // "a", "b", "c"
  std::vector<LobbyStep> steps;  // message order
  const char* emptySlotText;     // looked up with `get` of `localized`
  double slotScale;              // body, hat and boots
  double placeholderSize;        // "images/gui/lobby/noUser.png", square
  const char* disconnectedText;  // the Disconnected alert's text
  const char* okButton;          // the button of Disconnected and OldVersion
  const char* leadsTo;           // where an alert's button goes
  bool sharedLastMessage;        // the last-message time is `lastUpdateFormServer` of the app
  bool oneAlertPerVisit;         // a single alert-raised flag instead of the alert record
  bool suspendHoldsEveryAlert;   // `suspendAlert` holds back every alert, not only two
  bool alertButtonInertWhileSuspended;
  bool watchdogIdleOnceStarted;  // quick play: no lost-connection check once started
  bool freesSheetsOnExit;        // sheet slots 1 to 4 freed when leaving for anywhere else
  bool cancelsWatchdogForRace;   // custom games cancel it explicitly on the way to the race
};

const LobbyColumn& quickPlayColumn();
const LobbyColumn& hostColumn();
const LobbyColumn& guestColumn();

// One listed player of a lobby update, read as the lobby uses it.
struct LobbySlotPlayer {
  std::string name;                // plain text
  int64_t vote = -1;               // `v`; -1 when not a whole number
  std::array<int64_t, 4> avatar{};  // item ids: animal, hat, item, boots
};

// A lobby update after the shared steps, for the lobby's own handling.
struct LobbyUpdateInfo {
  // Slot i (0-based) holds the i-th listed player; an entry that is not {text n, a of four whole
  // numbers} is an empty slot, as is every slot past the list.
  std::array<std::optional<LobbySlotPlayer>, 4> slots;
  int players = 0;                             // occupied slots
  std::optional<std::array<int64_t, 2>> maps;  // when the update carries two whole numbers
  bool firstOfVisit = false;
};

// What a lobby does for the steps that are its own.
struct LobbyHooks {
  std::function<void(int64_t t)> countdown;                      // quick play: any message with t
  std::function<void(const gamemsg::GameCreated&)> gameCreated;  // host
  std::function<void(int64_t a)> joinRefused;                    // guest
  std::function<void()> reveal;                                  // the first update of the view
  std::function<void(const LobbyUpdateInfo&)> lobbyUpdate;       // after the shared steps
  // The map the race starts on for this `mI`; none when there is no map to start on (quick play
  // before any offered maps: the link is stopped and NetworkError shown). Absent hook: `mI` itself.
  std::function<std::optional<int64_t>(int64_t mI)> startMap;
};

// Where the four player slots sit in the lobby's view: the centre of each avatar (slots 1 and 2
// above, 3 and 4 below, left to right) and the name text's offset below it.
struct LobbySlotLayout {
  std::array<eng::Vec2, 4> centres;
  double nameOffsetY = 62;
  double nameSize = 16;
};

class LobbyLink {
 public:
  static constexpr int kConnectTimeoutMs = 5000;
  static constexpr int kWatchdogMs = 4000;
  static constexpr double kSilenceMs = 12000;
  static constexpr int kMaxUnread = 99;

  LobbyLink(AppContext& app, const LobbyColumn& column, LobbyHooks hooks);
  ~LobbyLink();
  LobbyLink(const LobbyLink&) = delete;
  LobbyLink& operator=(const LobbyLink&) = delete;

  // --- The view (built with the scene, kept across side trips) ---
  // The four slots, each a group with its placeholder and its name text showing the empty-slot
  // text. `parent` usually starts hidden and is shown by the lobby's reveal hook.
  void buildSlots(eng::Group& parent, const LobbySlotLayout& layout);
  eng::Group* slotGroup(int slot) const;  // 1 to 4
  eng::Text* slotName(int slot) const;
  // The unread badge, at the Chat button's upper right (its centre given in `parent`).
  void placeBadge(eng::Group& parent, double chatX, double chatY);

  // --- A visit ---
  // The per-visit resets: got-message, started and leaving flags, the alert record, the unread
  // count and badge; the last-message time (-1, or the clock in `lastUpdateFormServer`). Then the
  // connect timer when asked, and the watchdog (a running one is restarted).
  void enter(bool armConnectTimer);
  // Where the coming exit goes; set by the lobby's own ways out (chat, add friend). The start
  // sets Race itself; anything else counts as Elsewhere.
  void setLeaving(LobbyLeaving where) { leaving_ = where; }
  // The exit table for the column and where the lobby is going; cancels the connect timer.
  void exit();

  // The join request of this lobby: own name and id, the stored avatar, the client version, the
  // column's request type and (guest) the game id.
  JoinRequest joinRequest(GameId gameId = {}) const;
  // setGameServerAddress, then startTCPClient with `request` and this lobby's receiver. False
  // (and nothing started) when the game link refuses the address.
  bool join(const std::string& address, JoinRequest request);
  // Installs this lobby's receiver on the open game link again (a returning host).
  void reattach();
  // The receiver: hands one decoded message to onLobbyMessage while the core lives.
  std::function<void(const nlohmann::json&)> receiver();
  void onLobbyMessage(const nlohmann::json& message);

  // Shows one of the lobby's alerts under the column's rules; its button leads out. False when
  // the rules hold it back. (The guest's refusals come through here with LobbyAlert::JoinRefused.)
  bool showAlert(LobbyAlert kind, const std::string& title, const std::string& text, const std::string& button);
  // Leaves for `scene` and discards the lobby (and the chat over it, when that is on screen),
  // once: a second call does nothing. The link is stopped here when the chat was on screen.
  void leaveFor(const std::string& scene);
  // Frees sheet slots 1 to 4, the slots' sprites first (a custom-game lobby discarded from under
  // the chat or add-friend, for anywhere but the race).
  void freeSheets();

  // --- State (for the lobbies and tests) ---
  const LobbyColumn& column() const { return column_; }
  bool gotMessage() const { return gotMessage_; }
  bool started() const { return started_; }
  bool revealed() const { return revealed_; }
  bool leaving() const { return leavingOut_; }
  bool alertShown(LobbyAlert kind) const;
  int unread() const { return unread_; }
  double lastMessageTime() const;
  bool lobbyOnScreen() const;

 private:
  struct Slot {
    std::shared_ptr<eng::Group> group;
    std::shared_ptr<eng::Image> placeholder;
    std::shared_ptr<eng::Text> name;
    std::optional<std::string> shown;  // the player drawn, or none for an empty slot
    std::shared_ptr<AvatarSprite> body, hat, boots;
  };
  AppContext& app_;
  const LobbyColumn& column_;
  LobbyHooks hooks_;
  eng::Owner life_;   // the watchdog and the alerts: they end with the lobby
  eng::Owner visit_;  // the connect timer
  std::shared_ptr<int> token_ = std::make_shared<int>(0);
  std::array<Slot, 4> slots_;
  std::shared_ptr<eng::Image> badge_;
  std::shared_ptr<eng::Text> badgeCount_;
  eng::TimerId watchdog_;
  std::vector<eng::AlertId> alerts_;
  LobbyLeaving leaving_ = LobbyLeaving::Elsewhere;
  double lastMessage_ = -1;
  bool gotMessage_ = false, started_ = false, revealed_ = false, firstUpdateSeen_ = false;
  bool leavingOut_ = false, alertRaised_ = false;
  std::array<bool, 4> shownAlerts_{};
  int unread_ = 0;

  bool step(LobbyStep s, const nlohmann::json& message);
  void lobbyUpdate(const nlohmann::json& message);
  void redraw(int index, const std::optional<LobbySlotPlayer>& player);
  void start(int64_t mI);
  void startFailed();
  void tooOld();
  void connectTimeout();
  void watchdogTick();
  void disconnected();
  void chatHistory(const nlohmann::json& message);
  void chatLine(const nlohmann::json& message, bool fromServer);
  void drawBadge();
  void stopWatchdog();
  void closeAlerts();
  void setLastMessage(double t);
};

}  // namespace game
