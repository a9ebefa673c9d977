#pragma once
// `comm` (the messaging layer): the layer every scene talks to for the social server and the
// account service. It owns the one reply callback slot, offers one request operation per social
// request, keeps the pending game invitations, and dispatches every line the social link hands it:
// the server's data goes into the caches and the shared state first, then the current callback
// gets a reduced record. It draws the invitation and challenge banners, signs the device out on a
// refused login and sends the player to the update scene once when the client is too old.
//
// Every record the callback gets carries its source, so an account scene never takes a social
// push for its own reply. The layer reaches nothing through the app context: the services it
// calls and the shared state it reads and writes are handed to it when it is made.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/records.h"
#include "engine/engine.h"
#include "engine/audio/audio.h"
#include "engine/core/owner.h"

namespace game {

class TcpSocial;
class TcpClient;
class Database;
class Localized;
class Accessories;
class CreateSprite;
class Banners;
class AccountClient;
struct AccountResult;

// Where a record handed to the callback comes from.
enum class ReplySource { Social, Account };

// One record for the current callback. `body` is a JSON object; an account reply that could not
// be read reaches the callback with a null body ("no reply").
struct CommReply {
  ReplySource source = ReplySource::Social;
  nlohmann::json body;
  uint64_t request = 0;  // account replies: the number the account operation returned
  bool social() const { return source == ReplySource::Social; }
  bool account() const { return source == ReplySource::Account; }
};

// The ad networks the login reply starts. Empty operations start nothing (the networks' own
// modules fill them in).
struct CommAdNetworks {
  // "revmob" or "chartboost" with its chance value: initAds, then preloadAds without argument.
  std::function<void(const std::string& network, const nlohmann::json& chance)> initInterstitial;
  // "vungle" or "impact" with its chance value: init.
  std::function<void(const std::string& network, const nlohmann::json& chance)> initVideo;
};

// The services the layer calls. All outlive it.
struct CommServices {
  eng::Engine& engine;  // scenes, alerts, the banners' overlay, tweens, timers, audio
  TcpSocial& tcpSocial;
  TcpClient& tcpClient;
  Database& database;
  const Localized& localized;
  const Accessories& accessories;
  CreateSprite& createSprite;
  std::string font;  // the game's display font
  CommAdNetworks ads;
  AccountClient* httpClient = nullptr;  // the account service; without it account operations send nothing
};

// The shared state the layer reads and writes: fields of the app context, by reference.
struct CommState {
  std::optional<PlayerInformation>& playerInfo;  // the account replies that carry a token write it
  const std::map<std::string, eng::SoundId>& sounds;  // `buttonSound`, `challangeCompleted`
  std::string& messageOfTheDay;
  int& serverVersion;
  ErrorTable& errorTable;
  AdsTable& adsTable;
  std::vector<FriendEntry>& onlineFriends;
  std::map<int64_t, GameInvite>& gameInvites;
  std::optional<GameInvite>& gameInviteData;
  GameType& gameType;
  bool& oldVersion;
  const bool& gotoUpdateScene;
  const bool& enterMainMenu;
  const bool& wifiOn;
  double& videoViewedTime;
  bool& showingDailyChallange;
};

class Comm {
 public:
  using Callback = std::function<void(const CommReply&)>;
  static constexpr int kChallengeRetryMs = 4000;

  // Reads the button sound and the language's base text size now.
  Comm(CommServices services, CommState state);
  ~Comm();
  Comm(const Comm&) = delete;
  Comm& operator=(const Comm&) = delete;

  // --- The slot and the link ---
  void setCallback(Callback callback) { callback_ = std::move(callback); }
  bool hasCallback() const { return static_cast<bool>(callback_); }
  // With an account signed in: makes `callback` current, opens the social link with the reply
  // dispatcher as its receiver (an open link stays as it is) and gives true. Without: false.
  bool startSocialTCP(Callback callback);
  // Empties the slot and closes the social link.
  void stopTCPSocial();

  // --- Social requests (each one line through the link; lost while the link is not ready) ---
  void getGameServerAddress();
  void sendFriendRequest(const std::string& username);
  void acceptFriendRequest(int64_t playerId);
  void deleteFriendRequest(int64_t playerId);
  void getOnlineFriends();
  void deleteFriend(int64_t playerId);
  void sendGameInvite(int64_t playerId, const std::string& serverAddress, const nlohmann::json& gameId);
  void getTopList();
  void getFriendList();
  void getWeeklyList();
  void getDaliyChallanges();
  void viewedWholeVideo();  // at most once per 14 s of wall clock
  void getMyItems();
  void buyItem(int itemId);
  void setAvatarData(const AvatarSelection& indices);  // sent as four item ids

  // --- Local invitation operations (nothing is sent) ---
  void deleteGameInvite(int64_t playerId);
  void acceptGameInvite(int64_t playerId);
  size_t getNumberOfNotifications() const;

  // --- Account operations (each posts one form; the reply reaches the slot as an Account record) ---
  // What a request was about travels with it, so each reply stores its own request's data. A
  // successful reply first stores the account row, the device-sync state and the social-network
  // id its code brings; one that lacks what its code stores stores nothing and arrives as no
  // reply. A reply carrying `token` makes `playerInfo` the stored account. Transport failure:
  // {"e":"Could not connect to server"}; service down: {"m":"x"}; an empty reply arrives nowhere.
  // Each gives the request's number, which its reply carries (0: nothing will arrive).
  uint64_t createUser(const std::string& email, const std::string& username, const std::string& password);
  uint64_t createFacebookUser(const std::string& username, const std::string& facebookId,
                              const std::string& facebookToken);
  // For the signed-in player; without one nothing is sent and the transport failure arrives.
  uint64_t addUserInformation(const std::string& email, const std::string& password);
  uint64_t loginUser(const std::string& username, const std::string& password);
  uint64_t addFacebookInformation(const std::string& token, int64_t playerId, const std::string& facebookId,
                                  const std::string& facebookToken);
  uint64_t loginFacebookUser(const std::string& facebookId, const std::string& facebookToken);
  uint64_t forgotPassword(const std::string& text);  // the text the player typed (an e-mail address)
  // The sign-out: the replies of every account request made so far store nothing and reach no one.
  void forgetAccountRequests() { firstLiveRequest_ = nextRequest_; }
  // The one success test of account replies: `a` is the number n or a text that reads as it.
  static bool accountResultIs(const nlohmann::json& reply, int n);

  // The social link's receiver: one decoded line (or a corrupt notice).
  void dispatch(const nlohmann::json& line);
  // The account client's receiver: one decoded account reply (or none when it was not JSON).
  void onAccountReply(const AccountResult& result);

 private:
  CommServices services_;
  CommState state_;
  eng::Owner owner_;
  Callback callback_;
  uint64_t nextRequest_ = 1, firstLiveRequest_ = 1;  // account request numbers
  std::unique_ptr<Banners> banners_;
  eng::SoundId buttonSound_;
  int fontSize_ = 18;
  bool tooOldHandled_ = false;  // the update-scene redirect runs once a run
  std::vector<eng::AlertId> alerts_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  // Hands one record to the current callback, tagged with its source; dropped while none is set.
  void deliver(ReplySource source, nlohmann::json body, uint64_t request = 0);
  void reply(nlohmann::json body) { deliver(ReplySource::Social, std::move(body)); }
  void send(nlohmann::ordered_json record);

  void onLogin(const nlohmann::json& m);
  void onFriendRequest(const nlohmann::json& m);
  void onFriendAccept(const nlohmann::json& m);
  void onFriendDecline(const nlohmann::json& m);
  void onOnlineFriends(const nlohmann::json& m);
  void onFriendRemove(const nlohmann::json& m);
  void onGameInvite(const nlohmann::json& m);
  void onRanking(const std::string& code, const nlohmann::json& m);
  void onOwnedItems(const nlohmann::json& m);
  void onBuyItem(const nlohmann::json& m);
  void onChallengeCompleted(const nlohmann::json& m);
  AccountClient* accountClient();  // the client with the account reply dispatcher installed

  AvatarSelection toIndices(const nlohmann::json& ids) const;
  void showAlert(const std::string& title, const std::string& text, bool signOutAfter);
  void signOut();
};

}  // namespace game
