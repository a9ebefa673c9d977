#pragma once
// `friends`: the player's social page, with two tabs. The friends tab lists the incoming friend
// requests (sorted by name, accept or decline each) above the friends (sorted by name, removable
// in edit mode) and leads to `addFriend`; the invitations tab lists the game invitations held
// from friends (join one in the guest lobby, or throw it away). Everything listed comes from the
// caches the messaging layer keeps; the friend actions go out through `comm` and change the
// screen only when the answer comes back.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "context/app_context.h"
#include "engine/core/owner.h"
#include "engine/scene/scene.h"
#include "scenes/social/social_kit.h"
#include "ui/back_key.h"

namespace game {

class Button;
class ListView;
class ListRow;
struct CommReply;

// One row's content on the friends list: the name, the accept and decline icons of a request and
// the trash icon of a friend.
class FriendRow final : public eng::Group {
 public:
  FriendRow(eng::Stage& stage, int64_t playerId, bool request) : eng::Group(stage), playerId_(playerId), request_(request) {}
  bool isRequest() const { return request_; }
  int64_t getPlayerId() const { return playerId_; }
  void showDeleteButton();
  void hideDeleteButton();
  // The row becomes a friend's: no accept or decline icon, the trash icon while edit mode is on.
  void removeRequestStatus(bool editMode);

  std::shared_ptr<eng::Image> accept, decline, trash;

 private:
  int64_t playerId_;
  bool request_;
};

class Friends final : public eng::Scene {
 public:
  struct Entry {
    int64_t playerId = 0;
    std::string username;
    bool request = false;
  };
  static constexpr double kListX = 100;
  static constexpr double kTopButtonMargin = 4;  // between Add and the screen's right edge
  static constexpr int kArmMs = 200, kTabDelayMs = 10, kPollMs = 50;

  explicit Friends(AppContext& app);
  ~Friends() override;
  void createScene(eng::Group& view) override;
  void enterScene() override;
  void exitScene() override;
  void destroyScene() override;

  // Read by tests.
  const std::vector<Entry>& friendsData() const { return friendsData_; }
  const std::vector<Entry>& workingCopy() const { return workingCopy_; }
  bool friendsTabShown() const { return friendsTabShown_; }
  bool editMode() const { return editMode_; }
  bool armed() const { return armed_; }
  std::shared_ptr<ListView> friendsList() const { return friendsList_; }
  std::shared_ptr<ListView> invitationsList() const { return invitesList_; }

 private:
  AppContext& app_;
  eng::Owner life_;   // the scene's whole life
  eng::Owner visit_;  // one visit, ended on exit
  eng::Group* view_ = nullptr;

  std::shared_ptr<eng::Image> frame_, friendsMarker_, invitesMarker_;
  std::shared_ptr<eng::Text> title_, loading_;
  std::shared_ptr<Button> edit_, add_, home_;
  std::shared_ptr<ListView> friendsList_, invitesList_;

  std::vector<Entry> friendsData_, workingCopy_;
  std::vector<GameInvite> invitesData_;
  bool friendsTabShown_ = true;
  bool editMode_ = false;
  bool armed_ = false;
  bool leaving_ = false;
  BackKey backKey_;

  void buttonSound();
  void logEvent(const std::string& text);
  void loadFriendsData();
  void loadInvitesData();
  void showFriendsTab();
  void showInvitesTab();
  void setTabLook(bool friendsTab);
  void raiseChrome(bool friendsTab);
  void removeLoading();
  std::shared_ptr<ListView> buildList(const std::vector<nlohmann::json>& data, bool invitations);
  std::shared_ptr<eng::Group> friendRow(const nlohmann::json& entry);
  std::shared_ptr<eng::Group> inviteRow(const nlohmann::json& entry);
  bool onFriendRelease(const ListRow& row, double x);
  bool onInviteRelease(const ListRow& row, double x);
  void onSocialReply(const CommReply& reply);
  void removeEntry(int64_t playerId, bool decline);
  void acceptSucceeded(int64_t playerId);
  void endEditMode();
  void setEditMode(bool on);
  void leaveTo(const std::string& scene);
  void disarm();
};

}  // namespace game
