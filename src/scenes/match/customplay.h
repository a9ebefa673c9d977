#pragma once
// `customplay`: the lobby of a custom game this player hosts. From the play menu it asks the
// social server for a game server's address and joins it as host; the server's `GameCreated`
// names the game, kept in `gameHostData` so that the game outlives the scene (a Retry after the
// race re-attaches to it without a join). The host invites online friends from the friends
// column, picks the map in the map column (slid in from the left), chats, and starts the race
// once two players are in. It stays alive while the chat or the add-friend scene is open over it
// and comes back through a new entry.
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "context/app_context.h"
#include "engine/core/owner.h"
#include "scenes/entry/menu_kit.h"
#include "net/game_messages.h"
#include "scenes/match/invite_panel.h"
#include "scenes/match/lobby_link.h"

namespace game {

class Button;
class ListView;
struct CommReply;

class Customplay final : public eng::Scene {
 public:
  static constexpr double kSlide = 180;
  static constexpr int kSlideMs = 500;

  explicit Customplay(AppContext& app);
  ~Customplay() override;
  void createScene(eng::Group& view) override;
  void enterScene() override;
  void exitScene() override;
  void destroyScene() override;

  // For tests.
  bool ready() const { return ready_; }
  int64_t mapChoice() const { return mapChoice_; }
  bool friendsPanelShown() const { return friendsPanelShown_; }
  const InvitePanel& panel() const { return *panel_; }
  const LobbyLink& core() const { return *core_; }
  ListView* mapList() const { return mapList_.get(); }

 private:
  AppContext& app_;
  eng::Owner life_;   // the slides
  eng::Owner visit_;  // the arming timer, the online-friends timer, the back key's frame
  std::unique_ptr<LobbyLink> core_;
  std::unique_ptr<InvitePanel> panel_;
  std::shared_ptr<eng::Group> lobbyView_, slots_, friendsColumn_, mapColumn_;
  std::shared_ptr<eng::Image> cover_, friendsArt_, mapHeader_;
  std::shared_ptr<eng::Text> coverText_, friendsTitle_, mapTitle_, startLabel_;
  std::shared_ptr<Button> home_, map_, friends_, chat_, start_;
  std::shared_ptr<ListView> mapList_;
  std::shared_ptr<int> visitToken_;
  BackKey backKey_;
  eng::TweenId slide_;
  JoinRequest request_;
  std::string address_;
  nlohmann::json gameId_;  // null until known
  int64_t mapChoice_ = 0;
  bool ready_ = false, friendsPanelShown_ = true;
  bool addressAsked_ = false;  // an address request of this visit awaits its first reply
  bool armed_ = false;

  void onSocialReply(const CommReply& record);
  void onGameCreated(const gamemsg::GameCreated& created);
  void onLobbyUpdate(const LobbyUpdateInfo& info);
  void openMaps();
  void chooseMap(int64_t mapId);
  void showFriends();
  void slideTo(double x, Button* showAtEnd);
  void onStart();
  void onChat();
  void goAddFriend();
  void buttonSound();
  void logEvent(const std::string& text);
  void arm(bool on);
  void raiseChrome();
};

}  // namespace game
