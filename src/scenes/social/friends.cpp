/*
 * Shows friends with pending friend requests on one tab and game invitations on the other, each as
 * a list built from data held in the app. enterScene loads the data, picks a tab after a short
 * delay and arms the input later. A tap on a row only sends a request through comm; the row
 * changes when onSocialReply receives the answer. friendsData_ keeps the positions the list was
 * built with, while workingCopy_ loses removed entries at once, and showFriendsTab brings the two
 * together when it rebuilds. leaving_ stops taps and replies once a change of scene has begun.
 */
#include "scenes/social/friends.h"

#include <algorithm>
#include <cctype>

#include "data/console.h"
#include "data/database.h"
#include "data/localized.h"
#include "engine/services/analytics.h"
#include "net/comm.h"
#include "net/message_fields.h"
#include "net/tcp_social.h"
#include "data/plain_text.h"
#include "ui/gui.h"
#include "ui/table_view.h"

namespace game {

using nlohmann::json;

namespace {
constexpr const char* kCell = "images/gui/tableView/cell.png";
constexpr const char* kAccept = "images/gui/friends/accept.png";
constexpr const char* kDecline = "images/gui/friends/remove.png";
constexpr const char* kTrash = "images/gui/friends/trash.png";
constexpr double kRowCentreY = 25;  // the list draws its cell image centred at this y

std::string lower(std::string s) {
  // The cast matters because tolower is undefined for negative char values. It works byte by byte,
  // so in the C locale letters outside ASCII keep their case.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// User names compared in lower case; equal names by player id, so the order is the same on
// every load.
void sortByName(std::vector<Friends::Entry>& v) {
  std::stable_sort(v.begin(), v.end(), [](const Friends::Entry& a, const Friends::Entry& b) {
    // "Bob" with id 7 and "bob" with id 3 compare equal in lower case, so id 3 comes first.
    const std::string la = lower(a.username), lb = lower(b.username);
    return la != lb ? la < lb : a.playerId < b.playerId;
  });
}

std::shared_ptr<eng::Image> icon(eng::Stage& stage, eng::Group& row, const char* path, double x) {
  auto img = stage.newImage(&row, path, 24, 24);
  img->anchorX = 0;
  img->x = x;
  img->y = kRowCentreY;
  return img;
}
}  // namespace

// --- Rows ------------------------------------------------------------------------------------

void FriendRow::showDeleteButton() {
  // A request row has its decline icon where the trash would be, so the trash stays hidden there.
  if (!request_ && trash) trash->isVisible = true;
}

void FriendRow::hideDeleteButton() {
  if (!request_ && trash) trash->isVisible = false;
}

void FriendRow::removeRequestStatus(bool editMode) {
  // Cleared first, because showDeleteButton does nothing while the row is still a request.
  request_ = false;
  if (accept) accept->isVisible = false;
  if (decline) decline->isVisible = false;
  if (editMode) showDeleteButton();
}

// --- The scene -------------------------------------------------------------------------------

Friends::Friends(AppContext& app) : app_(app), life_(app.engine), visit_(app.engine), backKey_(app.engine) {}

Friends::~Friends() = default;

void Friends::buttonSound() {
  // Silent unless the sound setting is exactly 1, and also when the table has no such sound.
  if (app_.database->getSound() != 1) return;
  auto it = app_.gameDataTable.sounds.find("buttonSound");
  if (it != app_.gameDataTable.sounds.end()) app_.engine.audio().play(it->second);
}

void Friends::logEvent(const std::string& text) {
  if (app_.analytics) app_.analytics->logEvent(text);
}

void Friends::createScene(eng::Group& view) {
  view_ = &view;
  auto& stage = app_.engine.stage();
  const std::string& font = app_.gameDataTable.font;
  auto fill = stage.newRect(&view, 240, 160, 480, 320);
  fill->fill = eng::Color::rgb(241, 224, 189);
  frame_ = stage.newImage(&view, "images/gui/background/friends.png", 480, 320);
  frame_->x = 240;
  frame_->y = 160;
  title_ = stage.newText(&view, "", 290, 22, font, 22);
  title_->color = eng::Color::rgb(60, 40, 20);
  title_->name = "friendsTitle";

  // The invitations marker above the friends marker, at the left edge.
  invitesMarker_ = stage.newImage(&view, "images/gui/friends/marker.png", 70, 70);
  invitesMarker_->x = 50;
  invitesMarker_->y = 110;
  invitesMarker_->name = "invitesMarker";
  friendsMarker_ = stage.newImage(&view, "images/gui/friends/marker.png", 70, 70);
  friendsMarker_->x = 50;
  friendsMarker_->y = 200;
  friendsMarker_->name = "friendsMarker";
  for (auto [label, y] : {std::pair{"GameInvites", 110.0}, std::pair{"Friends", 200.0}}) {
    auto t = stage.newText(&view, app_.localized->get(label), 50, y + 42, font, 12);
    t->color = eng::Color::rgb(60, 40, 20);
  }

  loading_ = stage.newText(&view, app_.localized->get("Loading"), 290, 160, font, 18);
  loading_->color = eng::Color::rgb(60, 40, 20);
  loading_->name = "friendsLoading";

  ButtonOptions o;
  o.displayGroup = &view;
  o.width = 70;
  o.height = 30;
  o.y = 22;
  o.image = "images/gui/friends/edit.png";
  o.over = "images/gui/friends/editPressed.png";
  // Add ends a margin inside the right edge, Edit just left of it.
  const double addX = 480 - kTopButtonMargin - o.width / 2;
  // Both centres are one button width apart, so Edit's right edge meets Add's left edge.
  o.x = addX - o.width;
  o.onRelease = [this](const ButtonEvent&) {
    // On the invitations tab the button is invisible but still has its listener, so the release is
    // swallowed here. Add has the same guard.
    if (!friendsTabShown_) return true;
    setEditMode(!editMode_);
    logEvent("friends - edit");
    return true;
  };
  edit_ = app_.gui->newButton(o);
  edit_->name = "editButton";
  // The options are reused: size, height on the screen and group carry over from Edit, and the
  // images, place and handler are replaced.
  o.image = "images/gui/friends/add.png";
  o.over = "images/gui/friends/addPressed.png";
  o.x = addX;
  o.onRelease = [this](const ButtonEvent&) {
    if (!friendsTabShown_) return true;
    logEvent("friends - goto addFriend");
    leaveTo("addFriend");
    return true;
  };
  add_ = app_.gui->newButton(o);
  add_->name = "addButton";
  o = bottomLeftButton(app_, view, "images/gui/button/home.png", "images/gui/button/homeOver.png");
  o.onRelease = [this](const ButtonEvent&) {
    leaveTo("mainMenu");
    return true;
  };
  home_ = app_.gui->newButton(o);
  home_->name = "homeButton";

  // Sets the header alone; no list exists yet, and the loading text stays until the first tab is
  // built.
  setTabLook(app_.database->getNumberOfGameInvites() == 0);
}

void Friends::setTabLook(bool friendsTab) {
  friendsTabShown_ = friendsTab;
  title_->setText(app_.localized->get(friendsTab ? "Friends" : "GameInvites"));
  // The unselected marker is almost invisible but keeps its tap handler, since tapping it is how
  // the other tab is opened.
  friendsMarker_->alpha = friendsTab ? 1 : 0.01;
  invitesMarker_->alpha = friendsTab ? 0.01 : 1;
  for (auto& btn : {edit_, add_}) {
    btn->alpha = friendsTab ? 1 : 0;
    btn->getOver()->alpha = friendsTab ? 1 : 0;
  }
}

void Friends::enterScene() {
  leaving_ = false;
  armed_ = false;
  editMode_ = false;
  // Social messages are polled at this scene's own interval while it is open; exitScene goes back
  // to the default.
  app_.tcpSocial->setReceiveInterval(kPollMs);
  loadFriendsData();
  loadInvitesData();
  app_.comm->setCallback([this](const CommReply& r) { onSocialReply(r); });
  backKey_.install([this] { leaveTo("mainMenu"); });
  const bool fromAddFriend = app_.engine.scenes().previous() == "addFriend";
  // Coming back from adding a friend, the friends tab is wanted at once, whatever invitations are
  // waiting; the delayed choice below then does nothing.
  if (fromAddFriend) showFriendsTab();
  // Ends with the scene (the visit owner), and checks that this visit is still on screen.
  visit_.after(kTabDelayMs, [this, fromAddFriend] {
    if (fromAddFriend || app_.engine.scenes().current() != "friends") return;
    // The count is read when the delay ends, so an invitation that arrived since entry still
    // decides the tab.
    if (app_.database->getNumberOfGameInvites() > 0) showInvitesTab();
    else showFriendsTab();
  });
  visit_.after(kArmMs, [this] {
    if (app_.engine.scenes().current() != "friends") return;
    for (auto& marker : {friendsMarker_, invitesMarker_}) {
      // Worked out per marker and captured by value, so one handler body serves both tabs.
      const bool friendsTab = marker == friendsMarker_;
      marker->onTap = [this, friendsTab](const eng::TouchEvent&) {
        buttonSound();
        if (friendsTab) {
          showFriendsTab();
          logEvent("friends - show friends");
        } else {
          showInvitesTab();
          logEvent("friends - show invites");
        }
        return true;
      };
    }
    home_->addListener();
    add_->addListener();
    edit_->addListener();
    armed_ = true;
    backKey_.arm();
  });
}

void Friends::disarm() {
  armed_ = false;
  friendsMarker_->onTap = nullptr;
  invitesMarker_->onTap = nullptr;
  home_->removeListener();
  add_->removeListener();
  edit_->removeListener();
}

void Friends::exitScene() {
  app_.tcpSocial->setReceiveInterval();
  if (friendsList_) friendsList_->cleanUp();
  if (invitesList_) invitesList_->cleanUp();
  editMode_ = false;
  disarm();
  visit_.cancelAll();
  backKey_.remove();
  // The old callback captured this scene; replacing it keeps later replies from reaching a scene
  // that has been left.
  app_.comm->setCallback([](const CommReply&) {});
}

void Friends::destroyScene() {
  friendsList_.reset();
  invitesList_.reset();
  view_ = nullptr;
}

void Friends::leaveTo(const std::string& scene) {
  if (leaving_) return;
  // Set before goTo, so replies and row taps that arrive during the change are ignored as well as
  // a second leave.
  leaving_ = true;
  auto& scenes = app_.engine.scenes();
  scenes.goTo(scene);
  scenes.discard("friends");
}

// --- Data ------------------------------------------------------------------------------------

void Friends::loadFriendsData() {
  friendsData_.clear();
  auto add = [this](std::vector<FriendEntry> from, bool request) {
    std::vector<Entry> part;
    for (auto& f : from) part.push_back({f.playerId, std::move(f.username), request});
    sortByName(part);
    friendsData_.insert(friendsData_.end(), part.begin(), part.end());
  };
  // Requests go in before friends and each part is sorted on its own, so all requests stand at the
  // top of the list.
  add(app_.database->getFriendRequests(), true);
  add(app_.database->getFriends(), false);
  // Both lists start out equal; removals take entries from the copy, and positions in friendsData_
  // stay as they are.
  workingCopy_ = friendsData_;
}

void Friends::loadInvitesData() {
  invitesData_.clear();
  // The invitations are copied, so a change in gameInvites shows after the next load and rebuild.
  for (const auto& [id, invite] : app_.gameInvites) invitesData_.push_back(invite);
}

void Friends::removeLoading() {
  if (loading_) {
    loading_->removeSelf();
    loading_.reset();
  }
}

void Friends::raiseChrome(bool friendsTab) {
  // A newly inserted list lies above everything, so the frame is raised over it first and then the
  // parts that belong on the frame.
  frame_->toFront();
  title_->toFront();
  if (friendsTab) {
    add_->updateDisplay(*view_);
    edit_->updateDisplay(*view_);
    friendsMarker_->toFront();
  } else {
    invitesMarker_->toFront();
  }
  home_->updateDisplay(*view_);
}

std::shared_ptr<ListView> Friends::buildList(const std::vector<json>& data, bool invitations) {
  ListOptions o;
  o.data = data;
  o.defaultImage = kCell;
  o.width = 380;
  o.height = 40;
  o.top = 45;
  o.bottom = 0;
  // The flag is captured once per list and picks both how rows are drawn and who handles their
  // releases.
  o.callback = [this, invitations](const json& entry) { return invitations ? inviteRow(entry) : friendRow(entry); };
  o.onRelease = [this, invitations](const ListEvent& e) {
    // A release that hits no row counts as handled.
    if (!e.target) return true;
    return invitations ? onInviteRelease(*e.target, e.touch.x) : onFriendRelease(*e.target, e.touch.x);
  };
  auto list = app_.tableView->newList(std::move(o));
  list->x = kListX;
  view_->insert(list);
  raiseChrome(!invitations);
  return list;
}

std::shared_ptr<eng::Group> Friends::friendRow(const json& entry) {
  auto& stage = app_.engine.stage();
  const int64_t id = fields::integer(entry, "playerId").value_or(0);
  // The member is checked before it is indexed, since a const json may not be indexed by a missing
  // key, and its type before get, which throws on a mismatch. Anything but a true boolean means an
  // ordinary friend.
  const bool request = fields::member(entry, "request") && entry["request"].is_boolean() && entry["request"].get<bool>();
  auto row = std::make_shared<FriendRow>(stage, id, request);
  auto name = stage.newText(row.get(), shownName(fields::name(entry, "username").value_or("")), 12,
                            kRowCentreY, app_.gameDataTable.font, 16);
  name->anchorX = 0;
  name->color = eng::Color::rgb(0, 0, 0);
  name->name = "friendName";
  if (request) {
    row->accept = icon(stage, *row, kAccept, 240);
    row->decline = icon(stage, *row, kDecline, 340);
  }
  // Made for requests too, hidden at the place of the decline icon, so an accepted request can
  // become a friend row without being redrawn.
  row->trash = icon(stage, *row, kTrash, 340);
  row->trash->isVisible = false;
  // Rows drawn after edit mode was switched on have to pick it up here, as setEditMode reaches
  // existing cells alone.
  if (editMode_) row->showDeleteButton();
  return row;
}

std::shared_ptr<eng::Group> Friends::inviteRow(const json& entry) {
  auto& stage = app_.engine.stage();
  // The request flag is false although both icons are shown; invitations are told apart by their
  // list, and onInviteRelease doesn't read the flag.
  auto row = std::make_shared<FriendRow>(stage, fields::integer(entry, "playerId").value_or(0), false);
  auto name = stage.newText(row.get(), shownName(fields::name(entry, "username").value_or("")), 12,
                            kRowCentreY, app_.gameDataTable.font, 16);
  name->anchorX = 0;
  name->color = eng::Color::rgb(0, 0, 0);
  name->name = "inviteName";
  row->accept = icon(stage, *row, kAccept, 240);
  row->decline = icon(stage, *row, kDecline, 340);
  return row;
}

// --- Tabs ------------------------------------------------------------------------------------

void Friends::showFriendsTab() {
  if (friendsList_) {
    friendsList_->cleanUp();
    friendsList_->removeSelf();
    // Positions may change now that the old list is gone, so removed entries are dropped from the
    // data before the new list is built from it.
    friendsData_ = workingCopy_;
  }
  removeLoading();
  std::vector<json> data;
  for (const Entry& e : friendsData_)
    data.push_back({{"playerId", e.playerId}, {"username", e.username}, {"request", e.request}});
  friendsList_ = buildList(data, false);
  // The other list is hidden rather than destroyed; it is replaced when its tab is next opened.
  if (invitesList_) invitesList_->isVisible = false;
  friendsList_->isVisible = true;
  setTabLook(true);
}

void Friends::showInvitesTab() {
  if (invitesList_) {
    invitesList_->cleanUp();
    invitesList_->removeSelf();
  }
  removeLoading();
  std::vector<json> data;
  for (const GameInvite& g : invitesData_) data.push_back({{"playerId", g.playerId}, {"username", g.username}});
  invitesList_ = buildList(data, true);
  if (friendsList_) friendsList_->isVisible = false;
  setTabLook(false);
  // Editing belongs to the friends tab; this also hides the trash icons in the hidden friends
  // list.
  setEditMode(false);
}

void Friends::setEditMode(bool on) {
  editMode_ = on;
  // The mode is stored even without a list, and friendRow applies it when the rows are drawn.
  if (!friendsList_) return;
  for (const auto& cell : friendsList_->getCells())
    if (auto* row = dynamic_cast<FriendRow*>(cell->t.get())) on ? row->showDeleteButton() : row->hideDeleteButton();
}

void Friends::endEditMode() { setEditMode(false); }

// --- Releases --------------------------------------------------------------------------------

bool Friends::onFriendRelease(const ListRow& cell, double x) {
  const auto* row = dynamic_cast<const FriendRow*>(cell.t.get());
  // Rows of another kind, and taps after leaving has begun, are taken without effect.
  if (!row || leaving_) return true;
  const int64_t id = row->getPlayerId();
  if (row->isRequest()) {
    // The tap is judged by its x alone: between 300 and 400 accepts, beyond 400 declines, and
    // exactly 300 or 400 does neither.
    if (x > 300 && x < 400) {
      buttonSound();
      // The row stays a request until the reply with "f" and 1 arrives, so a failed call leaves
      // the list as it was.
      app_.comm->acceptFriendRequest(id);
    } else if (x > 400) {
      buttonSound();
      app_.comm->deleteFriendRequest(id);
    }
  } else if (editMode_ && x > 300) {
    // In edit mode the whole right part of a friend's row deletes, with no upper bound. Outside
    // edit mode a tap on a friend does nothing.
    buttonSound();
    app_.comm->deleteFriend(id);
  }
  return true;
}

bool Friends::onInviteRelease(const ListRow& cell, double x) {
  const auto* row = dynamic_cast<const FriendRow*>(cell.t.get());
  if (!row || leaving_) return true;
  const int64_t id = row->getPlayerId();
  // Joining leaves the scene from inside this call: nothing here runs after it.
  if (x > 300 && x < 400) {
    buttonSound();
    app_.comm->acceptGameInvite(id);
  } else if (x > 400) {
    buttonSound();
    app_.comm->deleteGameInvite(id);
  }
  return true;
}

// --- Replies ---------------------------------------------------------------------------------

void Friends::onSocialReply(const CommReply& reply) {
  if (!reply.social() || leaving_) return;
  const json& r = reply.body;
  const auto code = fields::text(r, "m");
  if (!code) return;
  const auto a = fields::integer(r, "a");
  const auto id = playerIdMember(r, "i");
  // For "e" and for "b" with 1 the data is reloaded in any case, but the tab is rebuilt only if it
  // is showing, since rebuilding would also switch to it.
  if (*code == "e") {
    loadFriendsData();
    if (friendsTabShown_) showFriendsTab();
  } else if (*code == "f" && a == 1 && id) {
    acceptSucceeded(*id);
  } else if (*code == "f" && a == 3 && id) {
    removeEntry(*id, true);
  } else if (*code == "j" && id) {
    removeEntry(*id, true);
  } else if (*code == "g" && id) {
    // Edit mode stays on here, so several friends can be deleted in a row; the two request
    // removals above end it.
    removeEntry(*id, false);
  } else if (*code == "b" && a == 1) {
    loadInvitesData();
    if (!friendsTabShown_) showInvitesTab();
  } else if (*code == "b" && a == 2) {
    // Set before leaving, so the lobby finds the game type in place when it opens.
    app_.gameType = GameType::CustomGuest;
    leaveTo("lobbyCustomPlay");
  }
}

void Friends::removeEntry(int64_t playerId, bool decline) {
  auto at = std::find_if(friendsData_.begin(), friendsData_.end(), [&](const Entry& e) { return e.playerId == playerId; });
  // Erasing from the copy leaves the iterator valid, because it points into friendsData_.
  std::erase_if(workingCopy_, [&](const Entry& e) { return e.playerId == playerId; });
  if (at == friendsData_.end()) {
    consoleLine("failed to find item");
  } else if (friendsList_) {
    // The list counts from 1, and friendsData_ isn't shortened. With ids 5, 8 and 9, removing 8
    // passes 2, and removing 9 afterwards still passes 3.
    friendsList_->removeItem(static_cast<int>(at - friendsData_.begin()) + 1);
  }
  if (decline) endEditMode();
}

void Friends::acceptSucceeded(int64_t playerId) {
  // The flag goes in both lists, so a rebuilt tab shows a friend and no second accept can go out.
  for (auto* list : {&friendsData_, &workingCopy_})
    for (Entry& e : *list)
      if (e.playerId == playerId) e.request = false;
  if (friendsList_) {
    // Found by player id: positions shift while a removal waits its turn.
    for (const auto& cell : friendsList_->getCells())
      if (auto* row = dynamic_cast<FriendRow*>(cell->t.get()); row && row->getPlayerId() == playerId) {
        // The row changes in place and stays among the requests; it is sorted in with the friends
        // at the next loadFriendsData.
        row->removeRequestStatus(editMode_);
        break;
      }
  }
  // Runs after the row has become a friend row, so its trash icon is hidden along with the others.
  endEditMode();
}

}  // namespace game
