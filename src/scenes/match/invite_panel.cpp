/*
 * Turns each pair of online and friends lists into rows, shows them in a scrolling table and turns
 * taps into invitations. update compares the incoming lists with the ones it kept, and on a
 * difference makes the rows again and calls rebuild, which replaces the whole table. place must
 * have named a parent group before that, or the rows change without a table being made. Each table
 * cell carries just a row index, so drawRow and tap look the row up in rows_, and invited ids are
 * kept apart from the rows so that ticks outlast a rebuild.
 */
#include "scenes/match/invite_panel.h"

#include <algorithm>
#include <cctype>

#include <nlohmann/json.hpp>

#include "context/app_context.h"
#include "data/localized.h"
#include "data/plain_text.h"
#include "ui/table_view.h"

namespace game {

namespace {

constexpr double kRowWidth = 180;
constexpr double kRowHeight = 50;
constexpr double kRowCentreY = 25;

std::string lower(const std::string& s) {
  std::string out = s;
  // std::tolower is undefined for negative values, which the bytes of a non-ASCII name can be
  // where char is signed; hence the cast first.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

void sortByName(std::vector<FriendEntry>& list) {
  // The stable sort keeps names that differ only in case, such as "Bob" and "bob", in the order
  // received.
  std::stable_sort(list.begin(), list.end(),
                   [](const FriendEntry& a, const FriendEntry& b) { return lower(a.username) < lower(b.username); });
}

bool sameIds(const std::vector<FriendEntry>& a, const std::vector<FriendEntry>& b) {
  if (a.size() != b.size()) return false;
  // Only ids are compared, place by place: {7, 9} against {9, 7} counts as different, while a new
  // name under the same id does not.
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].playerId != b[i].playerId) return false;
  return true;
}

}  // namespace

InvitePanel::InvitePanel(AppContext& app, Actions actions) : app_(app), actions_(std::move(actions)) {}

InvitePanel::~InvitePanel() { removeList(); }

bool InvitePanel::changed(const std::vector<FriendEntry>& lastOnline, const std::vector<FriendEntry>& lastFriends,
                          const std::vector<FriendEntry>& online, const std::vector<FriendEntry>& friends) {
  // Makes the first reply build the rows even when it is empty, since the "AddFriend" row is
  // needed without any friends too.
  if (lastOnline.empty() && lastFriends.empty()) return true;
  return !sameIds(lastOnline, online) || !sameIds(lastFriends, friends);
}

std::string InvitePanel::shownName(const std::string& name) {
  const std::string plain = plainText(name);
  const std::string cut = cutCodePoints(plain, kNameChars);
  return cut.size() < plain.size() ? cut + ".." : plain;
}

bool InvitePanel::isInvited(int64_t id) const { return std::find(invited_.begin(), invited_.end(), id) != invited_.end(); }

std::vector<InviteRow> InvitePanel::makeRows(const std::vector<FriendEntry>& online,
                                             const std::vector<FriendEntry>& friends) const {
  std::vector<InviteRow> rows;
  rows.push_back(InviteRow{FriendEntry{0, app_.localized->get("AddFriend")}, false, true, false});
  std::vector<FriendEntry> on = online;
  sortByName(on);
  for (const auto& f : on) rows.push_back(InviteRow{f, false, false, isInvited(f.playerId)});
  std::vector<FriendEntry> off;
  // A friend in both lists gets one row, the online one: online {7} with friends {7, 9} leaves
  // only 9 for the offline part.
  for (const auto& f : friends)
    if (std::none_of(online.begin(), online.end(), [&](const FriendEntry& o) { return o.playerId == f.playerId; }))
      off.push_back(f);
  sortByName(off);
  // Offline rows carry no tick, but the id stays in invited_, so the tick returns once the friend
  // is online again.
  for (const auto& f : off) rows.push_back(InviteRow{f, true, false, false});
  return rows;
}

bool InvitePanel::update(const std::vector<FriendEntry>& online, const std::vector<FriendEntry>& friends) {
  if (!changed(lastOnline_, lastFriends_, online, friends)) return false;
  // Kept in the order received; makeRows sorts copies, so the next comparison is not upset by the
  // sorting.
  lastOnline_ = online;
  lastFriends_ = friends;
  rows_ = makeRows(online, friends);
  rebuild();
  return true;
}

bool InvitePanel::allowInvite(int64_t playerId, int64_t second) {
  auto it = inviteTimes_.find(playerId);
  // After an invitation let through at second 100, taps at 101 and 102 are refused and 103 passes.
  // A refused tap does not move the stored time.
  if (it != inviteTimes_.end() && second <= it->second + 2) return false;
  inviteTimes_[playerId] = second;
  return true;
}

void InvitePanel::removeList() {
  if (!list_) return;
  list_->cleanUp();
  list_->removeSelf();
  list_.reset();
}

void InvitePanel::rebuild() {
  if (!parent_) return;
  // Read before removeList drops the table. The cap at kListTop keeps a table pulled down past its
  // top from coming back with a gap above it.
  if (list_) scrollY_ = std::min(list_->y, kListTop);
  removeList();
  ++rebuilds_;
  std::vector<nlohmann::json> data;
  for (size_t i = 0; i < rows_.size(); ++i) data.push_back({{"index", i}});
  ListOptions o;
  o.data = std::move(data);
  o.defaultImage = "images/gui/tableView/cell.png";
  o.width = kRowWidth;
  o.height = kRowHeight;
  o.top = kListTop;
  o.bottom = 0;
  o.backgroundColor = std::array<int, 3>{241, 224, 189};
  o.callback = [this](const nlohmann::json& entry) { return drawRow(entry.value("index", size_t{0})); };
  o.onRelease = [this](const ListEvent& e) {
    if (e.target) tap(e.target->data.value("index", size_t{0}));
    return true;
  };
  list_ = app_.tableView->newList(std::move(o));
  list_->x = kListX;
  list_->name = "inviteList";
  parent_->insert(list_);
  if (actions_.raise) actions_.raise();
  list_->scrollTo(scrollY_, 0);
}

std::shared_ptr<eng::Group> InvitePanel::drawRow(size_t index) {
  auto& stage = app_.engine.stage();
  auto row = stage.newGroup();
  if (index >= rows_.size()) return row;
  const InviteRow& r = rows_[index];
  auto name = stage.newText(row.get(), shownName(r.entry.username), 12, kRowCentreY, app_.gameDataTable.font, 16);
  name->anchorX = 0;
  name->color = r.offline ? eng::Color::rgb(100, 100, 100) : eng::Color::rgb(0, 0, 0);
  name->name = "inviteName";
  if (r.canInvitePlayer()) {
    auto box = stage.newImage(row.get(),
                              r.invited ? "images/gui/button/checkboxChecked.png" : "images/gui/button/checkbox.png", 24, 24);
    // 180 - 22 puts the box at x 158. tap places its ticked box by the same sums, so the two must
    // change together.
    box->x = kRowWidth - 22;
    box->y = kRowCentreY;
    box->name = r.invited ? "inviteChecked" : "inviteCheckbox";
  }
  return row;
}

void InvitePanel::tap(size_t index) {
  if (index >= rows_.size()) return;
  InviteRow& r = rows_[index];
  if (r.addFriend) {
    if (actions_.addFriend) actions_.addFriend();
    return;
  }
  if (r.offline) return;
  const auto second = static_cast<int64_t>(app_.engine.runtime().wallSeconds());
  if (!allowInvite(r.entry.playerId, second)) return;
  if (!actions_.canSend || !actions_.canSend()) return;
  if (actions_.invite) actions_.invite(r.entry.playerId);
  // invitedPlayer: the ticked box, the flag and the id, kept across rebuilds.
  r.invited = true;
  // A friend can be invited again after the throttle's wait, so the test keeps each id in the list
  // once.
  if (!isInvited(r.entry.playerId)) invited_.push_back(r.entry.playerId);
  if (list_)
    for (const auto& cell : list_->getCells())
      if (cell->data.value("index", size_t{0}) == index && cell->t) {
        // The row is not drawn again after a tap, so its box is swapped in place; at the next
        // rebuild drawRow ticks it from the invited flag.
        for (const auto& child : cell->t->children())
          if (child->name == "inviteCheckbox") child->isVisible = false;
        auto box = app_.engine.stage().newImage(cell->t.get(), "images/gui/button/checkboxChecked.png", 24, 24);
        box->x = kRowWidth - 22;
        box->y = kRowCentreY;
        box->name = "inviteChecked";
      }
}

}  // namespace game
