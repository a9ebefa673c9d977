#pragma once
// `lobbyQuickPlay`: finds a quick-play match. It asks the social server for a game server's
// address, joins that server's quick-play lobby through the lobby core, shows the up to four
// players found so far, lets the player vote for one of the two maps the server offers, shows the
// server's countdown and, on the start message, enters the race with the game link still open.
// Every way out discards it; a Retry from the results screen builds a new visit.
#include <array>
#include <cstdint>
#include <memory>

#include "context/app_context.h"
#include "engine/core/owner.h"
#include "net/game_messages.h"
#include "scenes/match/lobby_link.h"

namespace game {

class Button;
class BackKey;
struct CommReply;

class LobbyQuickPlay final : public eng::Scene {
 public:
  explicit LobbyQuickPlay(AppContext& app);
  ~LobbyQuickPlay() override;
  void createScene(eng::Group& view) override;
  void enterScene() override;
  void exitScene() override;
  void destroyScene() override;

  // For tests: the maps offered now and the vote counts shown.
  const std::array<int64_t, 2>& offeredMaps() const { return offered_; }

 private:
  AppContext& app_;
  eng::Owner visit_;
  std::unique_ptr<LobbyLink> core_;
  eng::Group* view_ = nullptr;
  std::shared_ptr<eng::Image> lobbyBackground_;
  std::shared_ptr<eng::Text> cover_, voteLabel_, countdown_;
  std::array<std::shared_ptr<eng::Text>, 2> counters_;
  std::array<std::shared_ptr<Button>, 2> icons_;
  std::shared_ptr<eng::Group> slots_;
  std::shared_ptr<Button> home_;
  std::shared_ptr<int> visitToken_;
  std::unique_ptr<BackKey> backKey_;
  JoinRequest request_;
  std::array<int64_t, 2> offered_{0, 0};
  bool hasOffered_ = false;   // an update has brought two maps this visit
  bool iconsMade_ = false;
  bool addressTaken_ = false;  // the first address reply of the visit has been used
  bool armed_ = false;

  void onSocialReply(const CommReply& record);
  void onCountdown(int64_t t);
  void onReveal();
  void onLobbyUpdate(const LobbyUpdateInfo& info);
  std::optional<int64_t> startMap(int64_t mI) const;
  void makeIcons();
  void vote(int which);
  void arm(bool on);
};

}  // namespace game
