#pragma once
// The messaging layer's two banners, drawn at the top centre of the overlay above every scene and
// owned by no scene: an invitation banner for a friend's game (a tap takes the player to the guest
// lobby) and a completed-challenge banner (coins and title). Every banner's timers and tweens end
// with this module.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/owner.h"
#include "net/comm.h"

namespace game {

class Banners {
 public:
  static constexpr const char* kInviteImage = "images/gui/button/notificationBar.png";
  static constexpr const char* kChallengeImage = "images/gui/button/dropDownDC.png";
  static constexpr const char* kCoinImage = "images/gui/extra/coin.png";
  static constexpr int kSlideMs = 200;
  static constexpr int kInviteStayMs = 4200;  // from appearing to the start of the slide back
  static constexpr int kTapGuardMs = 2000;
  static constexpr int kToLobbyMs = 400;
  static constexpr int kFadeInMs = 100;
  static constexpr int kChallengeStayMs = 3000;
  static constexpr double kChallengeGap = 4;  // the title keeps this far from the coin and the edge
  // Both banners' pictures are light: their words are dark.
  static constexpr eng::Color kTextColor{40 / 255.0, 30 / 255.0, 20 / 255.0, 1};
  static constexpr int kFadeOutMs = 150;

  Banners(CommServices& services, CommState& state, eng::SoundId buttonSound, int fontSize);
  ~Banners();
  Banners(const Banners&) = delete;
  Banners& operator=(const Banners&) = delete;

  // For an invitation already stored in `gameInvites`; shows nothing where a banner would lead
  // nowhere or into the game the player is already in.
  void showInvite(const GameInvite& invite);
  // For `ChallengeCompleted` {c, h}; the caller has checked that no challenge banner and no
  // interstitial is on screen.
  void showChallenge(const nlohmann::json& message);

  // "Join" + the name, cut to 10 code points followed by "..".
  static std::string inviteLabel(const std::string& join, const std::string& username);

 private:
  struct Invite;
  CommServices& services_;
  CommState& state_;
  eng::Owner owner_;
  eng::SoundId buttonSound_;
  int fontSize_;
  double lastTap_ = 0;  // clock of the last accepted tap; 0 at start
  std::vector<std::shared_ptr<Invite>> invites_;
  std::shared_ptr<eng::Group> layer_;  // at the bottom of the overlay, so alerts stay above
  std::shared_ptr<eng::Group> challenge_;
  eng::TimerId toLobby_;

  eng::Group& layer();
  bool tapped(const std::shared_ptr<Invite>& banner);
  void remove(const std::shared_ptr<Invite>& banner);
  void playSound(eng::SoundId sound);
};

}  // namespace game
