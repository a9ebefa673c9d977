/*
 * Turns each social line and each account reply into stored data, then into one record for
 * whichever callback currently sits in the slot. Social lines enter through `dispatch`, which
 * picks a handler by the one-letter code in `m`; handlers write the database and shared state
 * before they call `reply`, so a callback can read fresh caches. Account operations number their
 * requests and send that number along with the pending data, and `onAccountReply` uses both to
 * decide what to store and whom to answer. Callbacks handed to the link, the account client and
 * the alerts check `alive_` before they touch the object.
 */
#include "net/comm.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "avatar/accessories.h"
#include "avatar/create_sprite.h"
#include "data/console.h"
#include "data/database.h"
#include "data/localized.h"
#include "data/plain_text.h"
#include "net/banners.h"
#include "net/message_fields.h"
#include "net/http_client.h"
#include "net/scene_exit.h"
#include "net/tcp_client.h"
#include "net/tcp_social.h"

namespace game {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {
// The record with the player id `i` as the server sent it, when it sent one.
json withId(json record, const json* i) {
  if (i) record["i"] = *i;
  return record;
}
}  // namespace

// The engine for `owner_` comes from the member `services_`, since the parameter has already been
// moved from. `services_` must therefore stay declared before `owner_`.
Comm::Comm(CommServices services, CommState state)
    : services_(std::move(services)), state_(state), owner_(services_.engine) {
  if (auto it = state_.sounds.find("buttonSound"); it != state_.sounds.end()) buttonSound_ = it->second;
  fontSize_ = services_.localized.getFontSize();
  // Made last because it takes the sound and the text size read just above. It keeps references to
  // `services_` and `state_`, so both must outlive it; their earlier place in the class ensures
  // that.
  banners_ = std::make_unique<Banners>(services_, state_, buttonSound_, fontSize_);
}

// The flag goes down first, so a link, account or alert callback that still fires during the
// teardown finds it false and returns. The timers that `owner_` holds capture `this` without such
// a check, so they have to be cancelled here.
Comm::~Comm() {
  *alive_ = false;
  owner_.cancelAll();
  for (auto id : alerts_) services_.engine.alerts().cancel(id);
}

// --- The slot and the link -------------------------------------------------------------------

bool Comm::startSocialTCP(Callback callback) {
  // Returns before the slot is touched: without an account an earlier callback stays current.
  if (!state_.playerInfo) return false;
  callback_ = std::move(callback);
  services_.tcpSocial.startTCP([this, alive = std::weak_ptr<bool>(alive_)](const json& line) {
    if (auto a = alive.lock(); a && *a) dispatch(line);
  });
  return true;
}

void Comm::stopTCPSocial() {
  // The slot is emptied before the link closes, so nothing delivered during the closing reaches
  // the old callback.
  callback_ = nullptr;
  services_.tcpSocial.closeTCP();
}

void Comm::deliver(ReplySource source, json body, uint64_t request) {
  // Calls a copy, because the callback may replace or empty the slot while it runs, and that would
  // destroy the function being executed.
  if (auto cb = callback_) cb(CommReply{source, std::move(body), request});
}

// The ordered JSON type keeps the fields in the order they were written, so `m` leads each line.
void Comm::send(ordered_json record) { services_.tcpSocial.sendPacket(record); }

// --- Requests --------------------------------------------------------------------------------

void Comm::getGameServerAddress() { send({{"m", "a"}}); }
void Comm::sendFriendRequest(const std::string& username) { send({{"m", "e"}, {"u", username}}); }
void Comm::acceptFriendRequest(int64_t playerId) { send({{"m", "f"}, {"i", playerId}}); }
void Comm::deleteFriendRequest(int64_t playerId) { send({{"m", "j"}, {"i", playerId}}); }
void Comm::getOnlineFriends() { send({{"m", "d"}}); }
void Comm::deleteFriend(int64_t playerId) { send({{"m", "g"}, {"i", playerId}}); }
void Comm::sendGameInvite(int64_t playerId, const std::string& serverAddress, const json& gameId) {
  ordered_json record;
  record["m"] = "b";
  record["i"] = playerId;
  record["g"] = ordered_json(gameId);
  record["a"] = serverAddress;
  send(std::move(record));
}
void Comm::getTopList() { send({{"m", "h"}}); }
void Comm::getFriendList() { send({{"m", "i"}}); }
void Comm::getWeeklyList() { send({{"m", "u"}}); }
void Comm::getDaliyChallanges() { send({{"m", "r"}}); }
void Comm::getMyItems() { send({{"m", "n"}}); }
void Comm::buyItem(int itemId) { send({{"m", "o"}, {"i", itemId}}); }

void Comm::viewedWholeVideo() {
  const double now = services_.engine.runtime().wallSeconds();
  // Strictly more than 14 seconds must have passed: after a view at 100, one at 114 is ignored and
  // one at 114.5 is sent. The time is stored before sending, so a line that gets lost still uses
  // up the interval.
  if (!(now > state_.videoViewedTime + 14)) return;
  state_.videoViewedTime = now;
  send({{"m", "t"}});
}

void Comm::setAvatarData(const AvatarSelection& indices) {
  ordered_json ids = ordered_json::array();
  // Positions 0 to 3 stand for categories 1 to 4, and a missing position counts as index 1. The
  // indices {3, 5} become the ids of item 3 in category 1, item 5 in category 2, and item 1 in
  // categories 3 and 4.
  for (int k = 0; k < 4; ++k)
    ids.push_back(services_.accessories.getItemId(k + 1, k < static_cast<int>(indices.size()) ? indices[k] : 1));
  send({{"m", "p"}, {"d", ids}});
}

// --- Local invitation operations ---------------------------------------------------------------

void Comm::deleteGameInvite(int64_t playerId) {
  // Erasing an unknown id changes nothing, yet the callback is still told. It gets the same record
  // as for a newly arrived invitation, so `a` 1 says only that the list may have changed; `a` 2
  // marks an accepted one.
  state_.gameInvites.erase(playerId);
  reply({{"m", "b"}, {"a", 1}});
}

void Comm::acceptGameInvite(int64_t playerId) {
  auto it = state_.gameInvites.find(playerId);
  // Without that invitation there is no game to join: nothing is accepted.
  if (it == state_.gameInvites.end()) return;
  // The copy has to come before the erase, which invalidates `it`.
  state_.gameInviteData = it->second;
  state_.gameInvites.erase(it);
  reply({{"m", "b"}, {"a", 2}});
}

size_t Comm::getNumberOfNotifications() const {
  return state_.gameInvites.size() + services_.database.getNumberOfFriendRequests();
}

// --- The reply dispatcher --------------------------------------------------------------------

void Comm::dispatch(const json& line) {
  if (!line.is_object()) return;
  // A corrupt notice counts only when the line has no `m`; otherwise the line is handled by its
  // code.
  if (const auto* c = fields::member(line, "corrupt"); c && c->is_boolean() && c->get<bool>() && !fields::member(line, "m")) {
    reply({{"corrupt", true}});
    return;
  }
  const auto code = fields::text(line, "m");
  // The code must be exactly one character, so that "ab" is not taken for "a".
  if (!code || code->size() != 1) return;
  switch ((*code)[0]) {
    case 'l': onLogin(line); break;
    case 'a':
      if (auto a = fields::member(line, "a")) reply({{"a", *a}, {"m", "a"}});
      else reply({{"e", 0}, {"m", "a"}});
      break;
    case 'e': onFriendRequest(line); break;
    case 'f': onFriendAccept(line); break;
    case 'j': onFriendDecline(line); break;
    case 'c':
      // The friend list is stored silently: the callback hears nothing of this code, nor of `p`
      // below.
      if (const auto* f = fields::object(line, "f")) services_.database.setFriends(*f);
      break;
    case 'd': onOnlineFriends(line); break;
    case 'g': onFriendRemove(line); break;
    case 'b': onGameInvite(line); break;
    case 'h':
    case 'u':
    case 'i': onRanking(*code, line); break;
    case 'n': onOwnedItems(line); break;
    case 'o': onBuyItem(line); break;
    case 'p':
      // The avatar is cached only once the server confirms it with `a` 1 and returns four ids,
      // which are turned back into indices.
      if (fields::integer(line, "a") == 1)
        if (const auto* d = fields::list(line, "d"); d && d->size() == 4) services_.database.setAvatarData(toIndices(*d));
      break;
    case 'r':
      // A balance that is not a whole number within 64 bits leaves the cached one as it was.
      if (auto c = fields::integer(line, "c")) services_.database.setMoney(*c);
      reply(line);
      break;
    case 's': onChallengeCompleted(line); break;
    default: break;
  }
}

// The way back from the item ids that `setAvatarData` sends. Order and length are kept, and an
// entry that is no whole number becomes index 1. The length is not checked here, so callers that
// need four entries test for that first.
AvatarSelection Comm::toIndices(const json& ids) const {
  AvatarSelection out;
  for (const auto& v : ids) {
    auto id = fields::integer(v);
    out.push_back(id ? services_.accessories.getItem(static_cast<int>(*id)).item : 1);
  }
  return out;
}

void Comm::onLogin(const json& m) {
  // An absent or unreadable `a` gives an empty optional, which equals none of the numbers below,
  // so such a login line has no effect.
  const auto result = fields::integer(m, "a");
  if (result == 1) {
    auto& db = services_.database;
    // Each part of the login reply is optional, and a missing one leaves its cached value alone.
    if (const auto* r = fields::object(m, "r")) db.setFriendRequests(*r);
    if (const auto* f = fields::object(m, "f")) db.setFriends(*f);
    if (auto t = fields::shownText(m, "t")) state_.messageOfTheDay = *t;
    if (auto b = fields::integer(m, "b")) state_.serverVersion = static_cast<int>(*b);
    if (const auto* d = fields::list(m, "d"); d && d->size() == 4) {
      db.setAvatarData(toIndices(*d));
      // The avatar picture is not rebuilt while the marketplace is the current scene; the new
      // selection is stored all the same.
      if (services_.engine.scenes().current() != "marketplace") services_.createSprite.updateAvatar(*db.getAvatarData());
    }
    if (const auto* c = fields::object(m, "c")) {
      state_.adsTable.use = true;
      if (auto s = fields::integer(*c, "s")) state_.adsTable.showTime = *s;
      if (auto r = fields::integer(*c, "r")) state_.adsTable.refreshRate = *r;
      auto& init = services_.ads.initInterstitial;
      if (const auto* rm = fields::member(*c, "rm"); rm && init) init("revmob", *rm);
      if (const auto* cb = fields::member(*c, "cb"); cb && init) init("chartboost", *cb);
    }
    // The video networks are started only when `wifiOn` is set, unlike the interstitial ones
    // above.
    if (const auto* v = fields::object(m, "v"); v && state_.wifiOn) {
      auto& init = services_.ads.initVideo;
      if (const auto* vv = fields::member(*v, "v"); vv && init) init("vungle", *vv);
      if (const auto* vi = fields::member(*v, "i"); vi && init) init("impact", *vi);
    }
    if (const auto* x = fields::list(m, "x")) {
      ErrorTable& e = state_.errorTable;
      // The position in `x` decides which text is set, so this order is part of the protocol. A
      // list of two texts sets `server` and `quickplay` and clears the other four.
      std::optional<std::string>* fields[] = {&e.server, &e.quickplay, &e.friends, &e.market, &e.ranking, &e.earnCoins};
      for (size_t k = 0; k < 6; ++k) {
        if (k >= x->size()) {
          fields[k]->reset();  // missing from the list: cleared
          continue;
        }
        const json& text = (*x)[k];
        // An empty text (or one that is no text) leaves an earlier one in place.
        if (text.is_string() && !text.get_ref<const std::string&>().empty()) *fields[k] = capServerText(text.get_ref<const std::string&>());
      }
    }
    reply({{"a", 1}, {"m", "l"}});
  } else if (result == 2) {
    // The callback hears of the refusal at once; the sign-out waits until the alert is answered.
    reply({{"a", 2}, {"m", "l"}});
    const auto& l = services_.localized;
    showAlert(l.get("LoggingOut"), l.get("AccountDevice"), true);
  } else if (result == 3) {
    reply({{"a", 3}, {"m", "l"}});
    // The callback is told about each such refusal, but the redirect is considered only for the
    // first. If the main menu has not been entered by then, only `oldVersion` records it.
    if (tooOldHandled_) return;
    tooOldHandled_ = true;
    state_.oldVersion = true;
    if (!state_.gotoUpdateScene && state_.enterMainMenu) services_.engine.scenes().goTo("updateScene", 200);
  } else if (result == 4) {
    const auto& l = services_.localized;
    showAlert(l.get("Error"), l.get("This user doesn't exist. Please contact us"), true);
  }
}

void Comm::onFriendRequest(const json& m) {
  // A line with `a` answers a request of this player's own and is passed on whole. One without it
  // is another player's request, which needs a name and a valid id to be stored.
  if (fields::member(m, "a")) {
    reply(m);
    return;
  }
  const auto u = fields::name(m, "u");
  const auto* i = fields::member(m, "i");
  if (!u || !i) return;
  // A request that carries the player's own name is dropped.
  if (state_.playerInfo && *u == state_.playerInfo->username) return;
  auto id = playerIdFromJson(*i);
  if (!id) return;
  services_.database.addFriendRequest(*u, *id);
  reply({{"m", "e"}});
}

void Comm::onFriendAccept(const json& m) {
  auto& db = services_.database;
  const auto* i = fields::member(m, "i");
  const auto id = playerIdMember(m, "i");
  // Without `a` the line is a push, and both name and id are needed before anything changes. The
  // friend is stored first and the pending request removed from the cache; once the callback
  // knows, a `j` line is sent for the same id.
  if (!fields::member(m, "a")) {
    const auto u = fields::name(m, "u");
    if (!u || !id) return;
    db.addFriend(*u, *id);
    db.deleteFriendRequest(*id);
    reply({{"a", 1}, {"m", "f"}});
    deleteFriendRequest(*id);
    return;
  }
  const auto a = fields::integer(m, "a");
  if (a == 1) {
    // A valid id is enough to remove the request, but the friend is added only when the name came
    // too.
    if (id) {
      db.deleteFriendRequest(*id);
      if (auto u = fields::name(m, "u")) db.addFriend(*u, *id);
    }
    reply(withId({{"a", 1}, {"m", "f"}}, i));
  } else if (a == 2) {
    reply({{"a", 2}, {"m", "f"}});
  } else if (a == 3) {
    reply(withId({{"a", 3}, {"m", "f"}}, i));
    // Only the server is asked here; the cached request stays until its `j` answer reaches
    // `onFriendDecline`.
    if (id) deleteFriendRequest(*id);
  }
}

void Comm::onFriendDecline(const json& m) {
  const auto a = fields::integer(m, "a");
  if (a != 1 && a != 2) return;
  const auto* i = fields::member(m, "i");
  if (auto id = playerIdMember(m, "i")) services_.database.deleteFriendRequest(*id);
  // Both accepted results look like success to the callback, but only `a` 1 passes the id on.
  if (a == 1) reply(withId({{"a", 1}, {"m", "j"}}, i));
  else reply({{"a", 1}, {"m", "j"}});
}

void Comm::onOnlineFriends(const json& m) {
  const auto* o = fields::list(m, "o");
  if (!o) {
    reply({{"a", 0}, {"m", "d"}});
    return;
  }
  // Ids that are not among the stored friends are skipped: [7, 9] with only 7 known gives one
  // entry. The shared list is replaced in one go before the reply, while a line without a list
  // leaves the earlier one in place.
  std::vector<FriendEntry> online;
  for (const auto& v : *o)
    if (auto id = playerIdFromJson(v))
      if (auto f = services_.database.getFriend(*id)) online.push_back(*f);
  state_.onlineFriends = std::move(online);
  reply({{"a", 1}, {"m", "d"}});
}

void Comm::onFriendRemove(const json& m) {
  const auto* i = fields::member(m, "i");
  const auto id = playerIdMember(m, "i");
  auto drop = [&] {
    if (id) services_.database.removeFriend(*id);
  };
  // A push and the results 1, 2 and 5 all remove the friend locally. They differ in what the
  // callback sees: 2 is reported as `a` 0, and only 1 carries the id.
  if (!fields::member(m, "a")) {
    drop();
    reply({{"a", 1}, {"m", "g"}});
    return;
  }
  const auto a = fields::integer(m, "a");
  if (a == 1) {
    drop();
    reply(withId({{"a", 1}, {"m", "g"}}, i));
  } else if (a == 2) {
    drop();
    reply({{"a", 0}, {"m", "g"}});
  } else if (a == 5) {
    drop();
    reply({{"a", 1}, {"m", "g"}});
  }
}

void Comm::onGameInvite(const json& m) {
  const auto* i = fields::member(m, "i");
  if (!i) return;
  const auto id = playerIdFromJson(*i);
  const auto friendEntry = id ? services_.database.getFriend(*id) : std::nullopt;
  if (!friendEntry) {
    // During a game the alert is withheld, and the invitation is dropped either way.
    if (services_.engine.scenes().current() != "gamePlay") showAlert("Error", "You are not friends", false);
    return;
  }
  GameInvite invite;
  invite.username = friendEntry->username;
  invite.playerId = friendEntry->playerId;
  if (const auto* g = fields::member(m, "g")) invite.gameId = *g;
  invite.serverAddress = fields::text(m, "a").value_or("");
  // Keyed by player, so a second invitation from the same friend replaces the first. It must be
  // stored before the banner is shown, and the banner gets the local copy, which stays valid even
  // if the callback has just removed the entry.
  state_.gameInvites[invite.playerId] = invite;
  reply({{"a", 1}, {"m", "b"}});
  banners_->showInvite(invite);
}

void Comm::onRanking(const std::string& code, const json& m) {
  const auto* l = fields::list(m, "l");
  if (!l) {
    reply({{"e", 0}, {"m", code}});
    return;
  }
  // Takes the entry by value so that the received line stays unchanged. Where `a` is a list of
  // item ids it becomes avatar indices; other entries pass through as they are.
  auto convert = [this](json entry) {
    if (const auto* a = fields::list(entry, "a")) entry["a"] = toIndices(*a);
    return entry;
  };
  json list = json::array();
  for (const auto& entry : *l) list.push_back(convert(entry));
  json record = {{"l", std::move(list)}, {"m", code}};
  // For code `i` the field `s` is forwarded untouched; for the other two it is treated as one more
  // entry and converted.
  if (const auto* s = fields::member(m, "s")) record["s"] = code == "i" ? *s : convert(*s);
  if (code == "u") {
    if (const auto* t = fields::member(m, "t")) record["t"] = *t;
    if (const auto* a = fields::member(m, "a")) record["a"] = *a;
  }
  reply(std::move(record));
}

void Comm::onOwnedItems(const json& m) {
  const auto* p = fields::list(m, "p");
  if (!p || p->size() != 4) {
    reply({{"e", 0}, {"m", "n"}});
    return;
  }
  static constexpr int kFree[4] = {100, 200, 300, 400};
  OwnedItems items{};
  for (size_t k = 0; k < 4; ++k) {
    if ((*p)[k].is_array())
      for (const auto& v : (*p)[k])
        if (auto id = fields::integer(v)) items[k].push_back(static_cast<int>(*id));
    // The category's own id from `kFree` is appended whatever the server sent, so no list is ever
    // empty: [[101], [], [], []] becomes [[101, 100], [200], [300], [400]].
    items[k].push_back(kFree[k]);
  }
  services_.database.setItems(items);
  if (auto c = fields::integer(m, "c")) services_.database.setMoney(*c);
  json lists = json::array();
  for (const auto& list : items) lists.push_back(list);
  reply({{"p", std::move(lists)}, {"m", "n"}});
}

void Comm::onBuyItem(const json& m) {
  if (!fields::member(m, "a")) return;
  if (fields::integer(m, "a") != 1) {
    reply(m);
    return;
  }
  // An item is added and charged once: a repeated reply, or one for an item the owned-items reply
  // already counted, takes only the server's balance; so does one without a whole item id.
  auto& db = services_.database;
  const auto id = fields::integer(m, "i");
  // The bounds keep the 64-bit id within `int` for the cast below and keep ids under the first
  // item id away from the lookup.
  const bool known = id && *id >= Accessories::kFirstItemId && *id <= INT32_MAX;
  json record = {{"m", "o"}, {"a", 1}};
  if (known) {
    const int itemId = static_cast<int>(*id);
    const ItemInfo info = services_.accessories.getItem(itemId);
    // Categories count from 1, the lists from 0.
    const auto& owned = db.getItems()[static_cast<size_t>(info.category - 1)];
    const bool repeat = std::find(owned.begin(), owned.end(), itemId) != owned.end();
    if (!repeat) {
      db.addItem(info.category, itemId);
      db.decreaseMoney(info.price);
    }
    record["price"] = repeat ? 0 : info.price;
    record["category"] = info.category;
    record["itemId"] = itemId;
  }
  // Comes after the local charge so that the server's balance has the last word. With 100 coins
  // and a price of 30 the charge leaves 70, and a `c` of 70 keeps it there instead of charging
  // twice.
  if (auto c = fields::integer(m, "c")) db.setMoney(*c);
  reply(std::move(record));
}

void Comm::onChallengeCompleted(const json& m) {
  if (!state_.showingDailyChallange && !state_.adsTable.active) {
    banners_->showChallenge(m);
    return;
  }
  // A banner or an interstitial is on screen: the same message comes round again later.
  owner_.after(kChallengeRetryMs, [this, m] { dispatch(m); });
}

// --- Alerts and the sign-out -------------------------------------------------------------------

void Comm::showAlert(const std::string& title, const std::string& text, bool signOutAfter) {
  const std::string ok = signOutAfter ? services_.localized.get("Ok") : "Ok";
  // The alert's handler needs its own id to take itself off `alerts_`, but the id exists only once
  // `show` returns. The shared slot is captured empty and filled afterwards.
  auto slot = std::make_shared<eng::AlertId>();
  *slot = services_.engine.alerts().show(
      title, text, {ok}, [this, slot, signOutAfter, alive = std::weak_ptr<bool>(alive_)](const eng::AlertResult&) {
        auto a = alive.lock();
        if (!a || !*a) return;
        alerts_.erase(std::remove(alerts_.begin(), alerts_.end(), *slot), alerts_.end());
        if (signOutAfter) signOut();
      });
  alerts_.push_back(*slot);
}

void Comm::signOut() {
  // The links are closed only when an account is present; the scene change happens in either case.
  if (state_.playerInfo) {
    stopTCPSocial();
    services_.tcpClient.stopTCPClient();
  }
  auto& scenes = services_.engine.scenes();
  if (scenes.current() != "mainMenu") scenes.discard("mainMenu");
  goToDiscarding(scenes, "startScreen");
}

// --- Account operations ------------------------------------------------------------------------

AccountClient* Comm::accountClient() {
  AccountClient* client = services_.httpClient;
  // Callers ask for the client before they take a request number, so without one no number is used
  // up and they return 0.
  if (!client) {
    consoleLine("comm: no account client, nothing sent");
    return nullptr;
  }
  client->initWithReceiveFunction([this, alive = std::weak_ptr<bool>(alive_)](const AccountResult& r) {
    if (auto a = alive.lock(); a && *a) onAccountReply(r);
  });
  return client;
}

uint64_t Comm::createUser(const std::string& email, const std::string& username, const std::string& password) {
  // An account counts as synced only with an e-mail of at least two characters and a password;
  // otherwise it is marked `HalfUser`. The value travels with the request and is stored when code
  // `a` reports success.
  const auto sync = email.size() > 1 && !password.empty() ? DeviceSyncState::Synced : DeviceSyncState::HalfUser;
  auto* c = accountClient();
  if (!c) return 0;
  const uint64_t n = nextRequest_++;
  c->createUser(username, email, password, {username, email, static_cast<int>(sync), n});
  return n;
}

uint64_t Comm::createFacebookUser(const std::string& username, const std::string& facebookId,
                                  const std::string& facebookToken) {
  auto* c = accountClient();
  if (!c) return 0;
  const uint64_t n = nextRequest_++;
  c->createFacebookUser(username, facebookId, facebookToken, {username, "", 0, n});
  return n;
}

uint64_t Comm::addUserInformation(const std::string& email, const std::string& password) {
  auto* c = accountClient();
  if (!c) return 0;
  const uint64_t n = nextRequest_++;
  if (!state_.playerInfo) {
    // The failure still carries a fresh request number, so the caller can match it like any other
    // reply.
    c->failLocally("addUserInformation", {"", "", 0, n});
    return n;
  }
  const PlayerInformation& p = *state_.playerInfo;
  c->addUserInformation(p.playerId, p.token, email, password,
                        {p.username, email, static_cast<int>(DeviceSyncState::Synced), n});
  return n;
}

uint64_t Comm::loginUser(const std::string& username, const std::string& password) {
  auto* c = accountClient();
  if (!c) return 0;
  const uint64_t n = nextRequest_++;
  c->loginUser(username, password, {username, "", 0, n});
  return n;
}

uint64_t Comm::addFacebookInformation(const std::string& token, int64_t playerId, const std::string& facebookId,
                                      const std::string& facebookToken) {
  auto* c = accountClient();
  if (!c) return 0;
  const uint64_t n = nextRequest_++;
  c->addFacebookInformation(facebookId, facebookToken, token, playerId, {"", "", 0, n});
  return n;
}

uint64_t Comm::loginFacebookUser(const std::string& facebookId, const std::string& facebookToken) {
  auto* c = accountClient();
  if (!c) return 0;
  const uint64_t n = nextRequest_++;
  c->loginFacebookUser(facebookId, facebookToken, {"", "", 0, n});
  return n;
}

uint64_t Comm::forgotPassword(const std::string& text) {
  auto* c = accountClient();
  if (!c) return 0;
  const uint64_t n = nextRequest_++;
  c->forgotPassword(text, {text, "", 0, n});
  return n;
}

bool Comm::accountResultIs(const json& reply, int n) {
  const json* a = fields::member(reply, "a");
  if (!a) return false;
  // Unsigned values must be tested first, because `is_number_integer` is true for them as well and
  // a huge one read as signed could turn negative. A negative `n` is refused before the cast would
  // make it a large positive number.
  if (a->is_number_unsigned()) return n >= 0 && a->get<uint64_t>() == static_cast<uint64_t>(n);
  if (a->is_number_integer()) return a->get<int64_t>() == n;
  if (a->is_number_float()) return a->get<double>() == n;
  if (!a->is_string()) return false;
  // A text that reads as the number: blanks around it allowed, nothing else.
  const std::string& t = a->get_ref<const std::string&>();
  const size_t first = t.find_first_not_of(" \t\n\v\f\r");
  if (first == std::string::npos) return false;
  const size_t last = t.find_last_not_of(" \t\n\v\f\r");
  const std::string s = t.substr(first, last - first + 1);
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  // The parse must reach the end of the trimmed text: " 1 " and "1.0" equal 1, while "1x" and "1
  // 2" stop early and fail.
  return end == s.c_str() + s.size() && std::isfinite(v) && v == n;
}

// --- The account reply dispatcher --------------------------------------------------------------

namespace {

// The social-network id as digit text, whether the service sent text or a number.
std::optional<std::string> facebookIdOf(const json& reply) {
  if (auto t = fields::text(reply, "facebookId"); t && !t->empty()) return t;
  if (const auto* v = fields::member(reply, "facebookId")) {
    // Unsigned numbers are printed directly, which keeps ids beyond the signed 64-bit range
    // intact.
    if (v->is_number_unsigned()) return std::to_string(v->get<uint64_t>());
    if (auto n = fields::integer(*v); n && *n >= 0) return std::to_string(*n);
  }
  return std::nullopt;
}

std::optional<std::string> nonEmptyText(const json& reply, const char* key) {
  auto t = fields::text(reply, key);
  return t && !t->empty() ? t : std::nullopt;
}

std::optional<int64_t> positiveId(const json& reply, const char* key) {
  const auto id = fields::integer(reply, key);
  return id && *id > 0 ? id : std::nullopt;
}

}  // namespace

void Comm::onAccountReply(const AccountResult& result) {
  // A request made before the last sign-out: forgotten.
  if (result.pending.request < firstLiveRequest_) return;
  const uint64_t request = result.pending.request;
  if (!result.reply) {
    deliver(ReplySource::Account, json(), request);  // could not be read: no reply
    return;
  }
  const json& reply = *result.reply;
  const std::string code = fields::text(reply, "m").value_or("");
  const bool success = accountResultIs(reply, 1);
  // An id of 0, -0 or below is no id.
  const std::optional<int64_t> playerId = positiveId(reply, "playerId");
  const auto token = nonEmptyText(reply, "token");
  Database& db = services_.database;
  const int synced = static_cast<int>(DeviceSyncState::Synced);
  // On success, what the code stores must all be there; otherwise nothing is stored.
  bool complete = true;
  if (success && (code == "a" || code == "b")) {
    // For these two codes the name comes from the request's pending data, not from the reply.
    // Codes `d` and `f` below take it from the reply instead.
    const std::string& name = result.pending.username;
    complete = !name.empty() && playerId && token;
    if (complete) {
      db.setPlayerInformation(name, *playerId, *token);
      db.setDeviceSyncState(code == "a" ? result.pending.deviceSync : synced);
    }
  } else if (success && (code == "d" || code == "f")) {
    const auto name = nonEmptyText(reply, "username");
    complete = name && playerId && token;
    if (complete) {
      db.setPlayerInformation(*name, *playerId, *token);
      // The social-network id is optional here, whereas for code `e` it is the very thing to store
      // and its absence makes the reply incomplete.
      if (auto id = facebookIdOf(reply)) db.setFacebookId(*id);
      db.setDeviceSyncState(synced);
    }
  } else if (success && code == "e") {
    const auto id = facebookIdOf(reply);
    complete = id.has_value();
    if (complete) {
      db.setFacebookId(*id);
      db.setDeviceSyncState(synced);
    }
  }
  if (!complete) {
    consoleLine("comm: " + result.action + " succeeded without what it stores; taken as no reply");
    deliver(ReplySource::Account, json(), request);
    return;
  }
  // Read back from the database after the storing above and before delivery, so the callback
  // already sees the new account. The mere presence of `token` triggers it, whatever the result
  // code.
  if (fields::member(reply, "token")) state_.playerInfo = db.getPlayerInformation();
  // A `c` reply with no result, error or token has nothing to tell, so the callback is not called.
  if (code == "c" && !fields::member(reply, "a") && !fields::member(reply, "e") && !fields::member(reply, "token")) return;
  deliver(ReplySource::Account, reply, request);
}

}  // namespace game
