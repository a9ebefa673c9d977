/*
 * Builds the game's services in one fixed pass, joins them through the app context and opens the
 * first scene. The order matters because constructors take references to objects made earlier,
 * while lambdas look up in the context what may be made or changed later. Video and interstitial
 * networks are set up in two helpers, and scenes are registered last, just before the first one is
 * entered. The destructor clears the scenes first, then the console clock, the system events and
 * the sounds.
 */
#include "app/app.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "data/console.h"
#include "ads/impact_module.h"
#include "ads/video_module.h"
#include "ads/vungle_module.h"
#include "ads/ad_module.h"
#include "ads/chartboost_module.h"
#include "ads/revmob_module.h"
#include "race/game_play.h"
#include "avatar/accessories.h"
#include "avatar/create_sprite.h"
#include "net/comm.h"
#include "net/http_client.h"
#include "net/http_reserve_client.h"
#include "net/network_status.h"
#include "net/tcp_client.h"
#include "net/tcp_social.h"
#include "scenes/social/earn_coins.h"
#include "scenes/social/marketplace.h"
#include "scenes/social/add_friend.h"
#include "scenes/social/friends.h"
#include "scenes/social/ranking.h"
#include "scenes/match/post_lobby.h"
#include "scenes/match/post_lobby_single.h"
#include "scenes/entry/entry_scenes.h"
#include "scenes/entry/lib_facebook.h"
#include "scenes/match/chat_data.h"
#include "scenes/match/lobby_scenes.h"
#include "scenes/entry/menu_scenes.h"
#include "ui/gui.h"
#include "ui/table_view.h"
#include "ui/table_view_horizontal.h"

namespace game {

App::App(eng::Engine& engine, LaunchOptions options) : engine_(engine), options_(std::move(options)) {}

App::~App() {
  // Scenes hold the app context: they go first, while everything they use is still there.
  engine_.scenes().clear();
  // The clock lambda captures this App, so the console must let go of it before the App is gone.
  // An App that was never started has set no clock and leaves the console's alone.
  if (started_) setConsoleClock(nullptr);
  // SystemEvents was built on the context, so it goes before the context does.
  systemEvents_.reset();
  if (app_) {
    // The handles belong to the engine's audio, which outlives the context, so they are given back
    // while the table still lists them. app_ is null when start() never ran.
    for (auto& [name, sound] : app_->gameDataTable.sounds) engine_.audio().release(sound);
    app_->gameDataTable.sounds.clear();
  }
}

void App::start() {
  auto& system = engine_.system();
  // Console lines repeated in a row are counted on the game clock.
  setConsoleClock([this] { return engine_.runtime().now(); });
  started_ = true;
  // 1. The screen neither dims nor locks, and no status bar.
  system.setStatusBarHidden(true);
  system.setIdleTimer(false);
  // 2, 3. Platform flags and collision filters.
  app_ = std::make_unique<AppContext>(engine_);
  // The lambdas below capture this reference. It stays valid because the context lives on the heap
  // and app_ is not replaced during start-up.
  AppContext& app = *app_;
  app.globals.isAndroid = system.isAndroid();
  app.globals.isSimulator = system.isSimulator();
  app.globals.filters = CollisionFilters{};
  // 4. The display font.
  std::string font = kFontName;
  // "Tarnwick Sans" becomes "TarnwickSans" on Android. The result goes into the game data table,
  // from which the panels, Comm and the interface take it.
  if (app.globals.isAndroid) font.erase(std::remove(font.begin(), font.end(), ' '), font.end());
  // 5. Our sounds mix with other apps' sound.
  engine_.audio().setMixWithOthers(true);
  // 6. The settings record (build-time values, then the desktop settings file).
  app.config = std::make_unique<Config>(makeConfig());
  // The file is applied before the database, the analytics and the network clients are built from
  // the settings, so they are built with its values.
  if (!options_.settingsFile.empty()) loadOverrideFile(*app.config, options_.settingsFile);
  // 7. Localization.
  std::optional<std::string> uiLanguage;
  if (!system.uiLanguage().empty()) uiLanguage = system.uiLanguage();
  // A table that cannot be found or read is reported in one line; every key then shows as itself.
  if (auto table = engine_.assets().resolve("localization.json")) {
    app.localized = std::make_unique<Localized>(*table, uiLanguage);
  } else {
    consoleLine("localization: localization.json not found; texts show as their keys");
    app.localized = std::make_unique<Localized>(Localized::Table{}, uiLanguage);
  }
  // This only prints a message. The language was already chosen from the system's interface
  // language above, and the --lang text is used here just for the wording.
  if (!options_.lang.empty() && !app.localized->knowsUiLanguage())
    consoleLine("--lang " + printableText(options_.lang) + ": not one of the game's languages; showing \"" +
                app.localized->language() + "\"");
  engine_.renderer().setLanguage(app.localized->language());
  // 8. The local store (its in-memory part lives in the context).
  const auto& documents = system.documentsDirectory();
  DatabaseHooks hooks;
  hooks.wallClock = [this] { return engine_.runtime().wallSeconds(); };
  // The count is read from the context at each call, so invites that arrive later are included.
  hooks.gameInviteCount = [&app] { return app.gameInvites.size(); };
  app.database = std::make_unique<Database>(app.store, *app.config, documents, hooks);
  // 9. Analytics.
  app.analytics = std::make_unique<eng::LocalAnalytics>(documents.empty() ? documents
                                                                          : documents / "analytics.log");
  app.analytics->init("flurry", app.globals.isAndroid ? app.config->flurryAndroid : app.config->flurryiOS);
  // 10. System events (and on Android, unhandled errors).
  systemEvents_ = std::make_unique<SystemEvents>(app);
  systemEvents_->install();
  // 11. The store's tables.
  app.database->setupTables();
  // 12. The initial state.
  GameDataTable& g = app.gameDataTable;
  g.version = app.config->version;
  g.serverVersion = app.config->serverVersion;
  g.playerListNames.clear();
  g.sounds["buttonSound"] = engine_.audio().load("sound/sfx_button_press.wav");
  // This must exist before CreateSprite is built further down, because that call dereferences it.
  g.animations = std::make_shared<Animations>();  // the four empty sheet-cache maps
  g.messageOfTheDay = "";
  g.font = font;
  g.backButton = BackButton{};
  app.adsTable() = AdsTable{};
  app.errorTable = ErrorTable{};
  app.suspendAlert = false;
  // NetworkStatus is given this field when it is built below, so it needs its starting value
  // first.
  app.wifiOn = true;
  // An empty function rather than none: calling an unset std::function throws, while calling this
  // one does nothing.
  app.facebookCallback = [] {};
  app.videoViewedTime = 0;
  app.showingDailyChallange = false;
  app.onlineFriends.clear();
  app.gameType = GameType::None;
  app.gameInvites.clear();
  // 13. The services, each reading what it keeps from the context now.
  eng::HttpClient* accountHttp = &engine_.net().http();
  if (!app.config->httpCaFile.empty()) {
    // Only these certificates are trusted for the account service and the status page; the
    // engine's client (the social network's pages) keeps the system's store.
    std::error_code ec;
    // The error_code form does not throw; a failed lookup just counts as no regular file. The
    // separate client is still made with that path, with no falling back to the engine's own
    // client.
    if (!std::filesystem::is_regular_file(app.config->httpCaFile, ec))
      consoleLine("settings: httpCaFile names no readable file; the account service can't be reached");
    // This is a copy, so setting caFile leaves the engine's client as it was while the other
    // options carry over.
    eng::HttpOptions http = engine_.net().http().options();
    http.caFile = app.config->httpCaFile;
    accountHttp_ = std::make_unique<eng::HttpClient>(engine_.runtime(), std::move(http));
    accountHttp = accountHttp_.get();
  }
  app.httpClient = std::make_shared<AccountClient>(engine_.runtime(), *accountHttp,
                                                  engine_.system().platformName(), app.config->httpClient);
  TcpClient::Services gameLink;
  // The level is read when the link asks for it, so a server version changed after start-up is
  // used from then on.
  gameLink.protocolLevel = [&app] { return app.gameDataTable.serverVersion; };
  // app.accessories is still null here and is made a few steps later. The lambda may therefore be
  // stored now but must not be called before that.
  gameLink.itemId = [&app](int category, int index) { return app.accessories->getItemId(category, index); };
  app.tcpClient = std::make_shared<TcpClient>(engine_, *app.config, std::move(gameLink));
  app.networkStatus = std::make_shared<NetworkStatus>(engine_.net(), app.wifiOn);
  app.httpReserveClient =
      std::make_shared<HttpReserveClient>(*accountHttp, app.config->httpReserveClient, app.errorTable);
  TcpSocial::Session session;
  // Without a player there is no login to offer. Otherwise name, id, token and version are
  // gathered afresh at each call, so a change of account needs no rebuilding of the link.
  session.login = [&app]() -> std::optional<SocialLogin> {
    if (!app.playerInfo) return std::nullopt;
    return SocialLogin{app.playerInfo->username, app.playerInfo->playerId, app.playerInfo->token,
                       app.gameDataTable.version};
  };
  session.serverDown = [&app] { return app.errorTable.server.has_value(); };
  app.tcpSocial = std::make_shared<TcpSocial>(engine_, app.config->tcpSocial, std::move(session),
                                              *app.httpReserveClient, *app.networkStatus);
  // The modules every screen builds on; none of them draws anything yet.
  app.accessories = std::make_shared<Accessories>();
  app.createSprite = std::make_shared<CreateSprite>(engine_, *app.accessories, *g.animations);
  makeVideoNetworks();
  makeAds();
  CommAdNetworks ads;
  ads.initVideo = [&app](const std::string& network, const nlohmann::json& chance) {
    // The value comes from JSON, and get<double>() throws on a string or an object. A chance sent
    // as "0.5" in quotes therefore counts as 0. A network name that matches neither line is
    // ignored.
    const double value = chance.is_number() ? chance.get<double>() : 0;
    if (network == "vungle") app.vungleModule->init(value);
    if (network == "impact") app.impactModule->init(value);
  };
  ads.initInterstitial = [&app](const std::string& network, const nlohmann::json& chance) {
    double value = chance.is_number() ? chance.get<double>() : 0;
    if (network == "revmob") {
      // The order is needed: preloadAds returns at once while the module is not started, and
      // initAds is what starts it.
      app.revmobModule->initAds(value);
      app.revmobModule->preloadAds();
    } else if (network == "chartboost") {
      app.chartboostModule->initAds(value);
      app.chartboostModule->preloadAds();
    }
  };
  // The services passed here are dereferenced on the spot, so the links, the database, the texts,
  // the accessories and the sprites must all exist by now.
  app.comm = std::make_shared<Comm>(
      CommServices{engine_, *app.tcpSocial, *app.tcpClient, *app.database, *app.localized, *app.accessories,
                   *app.createSprite, g.font, std::move(ads), app.httpClient.get()},
      CommState{app.playerInfo, g.sounds, g.messageOfTheDay, g.serverVersion, app.errorTable, app.adsTable(),
                app.onlineFriends, app.gameInvites, app.gameInviteData, app.gameType, app.oldVersion,
                app.gotoUpdateScene, app.enterMainMenu, app.wifiOn, app.videoViewedTime,
                app.showingDailyChallange});
  auto socialSdk = std::make_shared<eng::LocalSocialSdk>(engine_.runtime());
  app.socialSdk = socialSdk;
  if (options_.standInPanels) {
    // The player answers the stand-in's sign-in; the same social-network player comes back.
    socialSdk->usePlayerPanel(documents.empty() ? documents : documents / "social_network.json");
    app.socialSdkView = std::make_shared<eng::SocialSdkView>(engine_, *socialSdk, g.font);
  }
  app.facebook = std::make_shared<Facebook>(engine_, *app.socialSdk, app.globals.isSimulator, app.config->graphBaseUrl);
  app.facebook->FB_App_ID = app.config->facebook;
  UiServices ui;
  // Only a stored value of 1 turns sound on; any other value counts as off.
  ui.soundOn = [&app] { return app.database->getSound() == 1; };
  ui.playButtonSound = [this, &app] {
    // find is used because operator[] would add an empty entry for a missing name. If the sound is
    // not in the table, the button stays silent.
    auto it = app.gameDataTable.sounds.find("buttonSound");
    if (it != app.gameDataTable.sounds.end()) engine_.audio().play(it->second);
  };
  ui.font = g.font;
  ui.fontSize = [&app] { return app.localized->getFontSize(); };
  ui.language = [&app] { return app.localized->language(); };
  app.gui = std::make_shared<Gui>(engine_, std::move(ui));
  app.tableView = std::make_shared<TableView>(engine_);
  app.tableViewHorizontal = std::make_shared<TableViewHorizontal>(engine_);
  app.chatData = std::make_shared<ChatData>();
  // 14. The first scene.
  registerScenes();
  // The scenes are registered first, because goTo names one of them. A stored player leads to
  // loadingScene, none to startScreen.
  engine_.scenes().goTo(app.database->getPlayerInformation() ? "loadingScene" : "startScreen");
}

void App::makeVideoNetworks() {
  AppContext& app = *app_;
  // The wrappers hold only references to their packages; storing both in the context keeps them
  // alive for as long as it lasts.
  auto a = std::make_shared<eng::LocalVideoNetworkA>(engine_.runtime());
  auto b = std::make_shared<eng::LocalVideoNetworkB>(engine_.runtime());
  app.videoNetworkA = a;
  app.videoNetworkB = b;
  VideoServices services{engine_, *app.config, app.globals.isAndroid, app.globals.isSimulator,
                         [&app] { app.comm->viewedWholeVideo(); }};
  app.vungleModule = std::make_shared<VungleModule>(services, *a, app.vungleLoaded);
  app.impactModule = std::make_shared<ImpactModule>(services, *b, app.impactLoaded);
}

void App::makeAds() {
  AppContext& app = *app_;
  // The platform names match the keys that RevmobModule passes to start, where each key carries
  // that platform's id.
  app.interstitialA = std::make_shared<eng::LocalInterstitialNetworkA>(
      engine_.runtime(), app.globals.isAndroid ? "Android" : "iPhone OS");
  app.interstitialB = std::make_shared<eng::LocalInterstitialNetworkB>(engine_.runtime());
  app.interstitialView =
      std::make_shared<eng::InterstitialView>(engine_, *app.interstitialA, *app.interstitialB, app.gameDataTable.font);
  AdNetworkState state{app.adsTable(), *app.database, *app.config, app.globals.isAndroid};
  app.revmobModule = std::make_shared<RevmobModule>(*app.interstitialA, state);
  app.chartboostModule = std::make_shared<ChartboostModule>(*app.interstitialB, state);
  app.adModule = std::make_shared<AdModule>(
      *app.revmobModule, *app.chartboostModule, app.adsTable(), *app.database, app.gameType,
      [this] { return static_cast<int64_t>(engine_.runtime().wallSeconds()); },
      [this] { return engine_.runtime().cosmetic().uniform(); });  // not a gameplay draw
}

void App::registerScenes() {
  // Each factory makes a new scene on the context, so app_ must be set before a scene can be
  // entered.
  engine_.scenes().add("marketplace", [this] { return std::make_unique<Marketplace>(*app_); });
  engine_.scenes().add("earnCoins", [this] { return std::make_unique<EarnCoins>(*app_); });
  engine_.scenes().add("friends", [this] { return std::make_unique<Friends>(*app_); });
  engine_.scenes().add("addFriend", [this] { return std::make_unique<AddFriend>(*app_); });
  engine_.scenes().add("ranking", [this] { return std::make_unique<Ranking>(*app_); });
  engine_.scenes().add("postLobby", [this] { return std::make_unique<PostLobby>(*app_); });
  engine_.scenes().add("postLobbySingle", [this] { return std::make_unique<PostLobbySingle>(*app_); });
  registerEntryScenes(*app_, engine_.scenes());
  registerLobbyScenes(*app_, engine_.scenes());
  registerMenuScenes(*app_, engine_.scenes());
  engine_.scenes().add("gamePlay", [this] { return std::make_unique<GamePlay>(*app_); });
}

}  // namespace game
