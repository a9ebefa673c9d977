#pragma once
// `appContext`: the one run-wide record of shared state and service handles. The app builds it at
// start-up and hands it to every scene and service by reference; nothing reaches it through a
// static. Its services are single instances within one context.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/config.h"
#include "data/database.h"
#include "data/localized.h"
#include "data/records.h"
#include "engine/audio/audio.h"
#include "engine/engine.h"
#include "engine/services/analytics.h"
#include "engine/services/interstitial_ads.h"
#include "engine/services/interstitial_view.h"

namespace eng {
class IVideoNetworkA;
class IVideoNetworkB;
}  // namespace eng
#include "engine/services/social_sdk.h"
#include "engine/services/social_sdk_view.h"

namespace game {

class Comm;
class TcpSocial;
class TcpClient;
class AccountClient;
class HttpReserveClient;
class NetworkStatus;
class Facebook;
struct Animations;
class Accessories;
class CreateSprite;
class Gui;
class TableView;
class TableViewHorizontal;
class RevmobModule;
class ChartboostModule;
class AdModule;
class ChatData;
class MapInfo;
class Maps;
class MapElementsController;
class MapBackgrounds;
class Map;
class VungleModule;
class ImpactModule;
class VideoModule;

// The engine's filter: a fixture's own category bit and the categories it may touch.
using CollisionFilter = eng::CollisionFilter;

struct CollisionFilters {
  CollisionFilter localPlayerCollisionFilter{1, 10};
  CollisionFilter remotePlayerCollisionFilter{16, 2};
  CollisionFilter obstacleFilter{2, 21};
  CollisionFilter powerUpFilter{4, 2};
  CollisionFilter sensorFilter{8, 1};
};

// The process-wide flags and filters, set first at start-up.
struct Globals {
  bool isAndroid = false;
  bool isSimulator = false;
  CollisionFilters filters;
};

struct PlayerListEntry {
  std::string username;
  AvatarSelection avatar;  // indices (own entry, bots) or item ids (from the game server)
};

struct RaceResult {
  std::string username;
  int64_t goalTime = -1;  // -1 racing; 9999999999 for a racer who left
  int index = 0;
};

struct GameHostData {
  std::string gameId;
  std::string serverAddress;
};

struct PowerUpPosition {
  double x = 0, y = 0;
  std::array<int, 4> pickUps{};  // announced pick-ups at this box for racer indices 1 to 4
};

struct BackButton {
  double width = 80, height = 50, x = 50, y = 290;
};

struct GameDataTable {
  std::string version;
  int serverVersion = 0;
  std::vector<PlayerListEntry> playerListNames;
  std::optional<int> mapSelected;
  std::vector<RaceResult> quickPlayerRankingTable;
  nlohmann::json gameStats = nlohmann::json::object();
  std::shared_ptr<Animations> animations;  // the sheet cache and the power-up sets
  std::map<std::string, eng::SoundId> sounds;
  std::string messageOfTheDay;
  std::string font;
  BackButton backButton;
  std::optional<int> selectedPracticeWall;
};

struct AppContext {
  explicit AppContext(eng::Engine& e) : engine(e) {}
  AppContext(const AppContext&) = delete;
  AppContext& operator=(const AppContext&) = delete;

  eng::Engine& engine;
  Globals globals;

  std::unique_ptr<Config> config;
  std::unique_ptr<Localized> localized;
  StoreState store;  // databaseData, soundState, deviceSyncState, adsTable
  std::unique_ptr<Database> database;
  std::unique_ptr<eng::IAnalytics> analytics;

  GameDataTable gameDataTable;
  std::optional<PlayerInformation> playerInfo;
  GameType gameType = GameType::None;
  ErrorTable errorTable;
  std::vector<FriendEntry> onlineFriends;
  std::map<int64_t, GameInvite> gameInvites;
  std::optional<GameInvite> gameInviteData;
  std::optional<GameHostData> gameHostData;
  std::vector<PowerUpPosition> powerUpPositions;
  double lastUpdateFormServer = 0;
  bool suspendAlert = false;
  bool wifiOn = true;
  double videoViewedTime = 0;
  bool showingDailyChallange = false;
  bool oldVersion = false, gotoUpdateScene = false, enterMainMenu = false;
  std::function<void()> facebookCallback = [] {};
  std::function<void()> syncDevicesCallback = [] {};  // the same for `syncDevicesScene`
  bool videoLoaded = false;
  bool vungleLoaded = false, impactLoaded = false;  // the rewarded-video packages have started

  std::shared_ptr<HttpReserveClient> httpReserveClient;  // the status page
  std::shared_ptr<NetworkStatus> networkStatus;          // the Wi-Fi flag
  std::shared_ptr<AccountClient> httpClient;
  std::shared_ptr<TcpClient> tcpClient;
  std::shared_ptr<TcpSocial> tcpSocial;
  std::shared_ptr<Comm> comm;
  std::shared_ptr<Facebook> facebook;
  std::shared_ptr<eng::ISocialSdk> socialSdk;  // the platform's SDK under `facebook`
  std::shared_ptr<eng::SocialSdkView> socialSdkView;  // the stand-in's sign-in panel (player's mode only)

  // Game modules shared by every screen: the catalogue, avatar composition over the sheet cache,
  // and the UI kit's modules (the button module reads the press sound and the font when made).
  std::shared_ptr<Accessories> accessories;
  std::shared_ptr<CreateSprite> createSprite;
  std::shared_ptr<Gui> gui;
  std::shared_ptr<TableView> tableView;
  std::shared_ptr<TableViewHorizontal> tableViewHorizontal;
  // The lobby chat's line store, filled by the custom-game lobbies and read by the chat.
  std::shared_ptr<ChatData> chatData;
  // The track modules, each made at its first use (race/map.h: mapInfoOf, mapOf, ...).
  std::shared_ptr<MapInfo> mapInfo;
  std::shared_ptr<Maps> maps;
  std::shared_ptr<MapElementsController> mapElementsController;
  std::shared_ptr<MapBackgrounds> mapBackgrounds;
  std::shared_ptr<Map> map;

  // Rewarded videos: the platform's two packages, their wrappers, and the chooser, which the
  // challenges screen makes on its first load outside the simulator.
  std::shared_ptr<eng::IVideoNetworkA> videoNetworkA;
  std::shared_ptr<eng::IVideoNetworkB> videoNetworkB;
  std::shared_ptr<VungleModule> vungleModule;
  std::shared_ptr<ImpactModule> impactModule;
  std::shared_ptr<VideoModule> videoModule;
  // The two interstitial packages (local stand-ins on the desktop), their wrappers and the chooser.
  std::shared_ptr<eng::LocalInterstitialNetworkA> interstitialA;
  std::shared_ptr<eng::LocalInterstitialNetworkB> interstitialB;
  std::shared_ptr<eng::InterstitialView> interstitialView;
  std::shared_ptr<RevmobModule> revmobModule;
  std::shared_ptr<ChartboostModule> chartboostModule;
  std::shared_ptr<AdModule> adModule;

  AdsTable& adsTable() { return store.adsTable; }
  DatabaseData& databaseData() { return store.databaseData; }
};

}  // namespace game
