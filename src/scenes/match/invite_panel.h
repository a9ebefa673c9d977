#pragma once
// The host lobby's friends column: the host's friends, those online first, each online friend
// with a check box that invites him into the game (through the social server), and an
// "AddFriend" row on top that opens the add-friend scene. The lobby feeds it every online-friends
// reply; it rebuilds its list only when the online list or the friends cache changed.
//
// The panel's state (rows, invited ids, the throttle's times, the last lists, the scroll position)
// lives as long as the lobby, across its side trips; the list itself is made on every entry and
// removed whenever the lobby is left. The throttle counts wall-clock seconds, not game time: a
// friend is invited again only 3 whole seconds after the last invitation let through.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/records.h"
#include "engine/display/stage.h"

namespace game {

struct AppContext;
class ListView;

struct InviteRow {
  FriendEntry entry;
  bool offline = false;
  bool addFriend = false;
  bool invited = false;
  bool canInvitePlayer() const { return !offline && !addFriend; }
};

class InvitePanel {
 public:
  static constexpr double kListTop = 40;
  static constexpr double kListX = 300;
  static constexpr size_t kNameChars = 20;

  // What a tap on a row asks of the lobby.
  struct Actions {
    std::function<void(int64_t playerId)> invite;  // send the invitation (the throttle allowed it)
    std::function<bool()> canSend;                 // the lobby knows its game id
    std::function<void()> addFriend;               // the "AddFriend" row
    std::function<void()> raise;                   // the header (and cover) back on top
  };

  InvitePanel(AppContext& app, Actions actions);
  ~InvitePanel();

  // True when rows built from these lists would differ from the last ones: both last lists empty,
  // another length, or another player id at any position (in the order received).
  static bool changed(const std::vector<FriendEntry>& lastOnline, const std::vector<FriendEntry>& lastFriends,
                      const std::vector<FriendEntry>& online, const std::vector<FriendEntry>& friends);
  // The rows: "AddFriend" first, the online friends by lower-cased name, then the other friends
  // the same way, flagged offline. Invited ids keep their tick.
  std::vector<InviteRow> makeRows(const std::vector<FriendEntry>& online, const std::vector<FriendEntry>& friends) const;
  // A row's name as shown: its first 20 characters, then ".." when longer.
  static std::string shownName(const std::string& name);

  // One online-friends reply: rebuilds (rows and list) when changed. Returns whether it did.
  bool update(const std::vector<FriendEntry>& online, const std::vector<FriendEntry>& friends);
  // The throttle for a tap on an online friend at wall-clock second `second`.
  bool allowInvite(int64_t playerId, int64_t second);

  // Makes the list anew from the rows last built (on entry, after a map choice, on Friends).
  void rebuild();
  // Removes the list (the lobby is left); the scroll position stays.
  void removeList();
  // The group the list is made in.
  void place(eng::Group& parent) { parent_ = &parent; }

  const std::vector<InviteRow>& rows() const { return rows_; }
  const std::vector<int64_t>& invitedIds() const { return invited_; }
  ListView* list() const { return list_.get(); }
  int rebuilds() const { return rebuilds_; }

 private:
  AppContext& app_;
  Actions actions_;
  eng::Group* parent_ = nullptr;
  std::vector<InviteRow> rows_;
  std::vector<int64_t> invited_;
  std::map<int64_t, int64_t> inviteTimes_;
  std::vector<FriendEntry> lastOnline_, lastFriends_;
  double scrollY_ = kListTop;
  std::shared_ptr<ListView> list_;
  int rebuilds_ = 0;

  std::shared_ptr<eng::Group> drawRow(size_t index);
  void tap(size_t index);
  bool isInvited(int64_t id) const;
};

}  // namespace game
