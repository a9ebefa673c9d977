#pragma once
// `lobbyCustomPlay`: a friend's custom game, joined as a guest from an accepted invitation
// (`gameInviteData`). Shows the players and the map the host has chosen, offers the lobby chat
// with its unread count and waits for the host's start. It stays alive while the chat is open
// over it; coming back from the chat is an entry without a join.
#include <cstdint>
#include <memory>
#include <optional>

#include "context/app_context.h"
#include "engine/core/owner.h"
#include "scenes/entry/menu_kit.h"
#include "net/game_messages.h"
#include "scenes/match/lobby_link.h"

namespace game {

class Button;

class LobbyCustomPlay final : public eng::Scene {
 public:
  explicit LobbyCustomPlay(AppContext& app);
  ~LobbyCustomPlay() override;
  void createScene(eng::Group& view) override;
  void enterScene() override;
  void exitScene() override;
  void destroyScene() override;

  // For tests: the map whose icon is on screen, none before the host has chosen.
  std::optional<int64_t> mapShown() const { return mapShown_; }
  int iconDraws() const { return iconDraws_; }
  const LobbyLink& core() const { return *core_; }

 private:
  AppContext& app_;
  eng::Owner visit_;
  std::unique_ptr<LobbyLink> core_;
  eng::Group* view_ = nullptr;
  std::shared_ptr<eng::Image> lobbyBackground_, icon_;
  std::shared_ptr<eng::Text> cover_;
  std::shared_ptr<eng::Group> slots_;
  std::shared_ptr<Button> home_, chat_;
  std::shared_ptr<int> visitToken_;
  BackKey backKey_;
  std::optional<int64_t> mapShown_;
  int iconDraws_ = 0;
  bool armed_ = false;

  void onJoinRefused(int64_t a);
  void onReveal();
  void onLobbyUpdate(const LobbyUpdateInfo& info);
  void onChat();
  void arm(bool on);
};

}  // namespace game
