/*
 * Runs the race screen from building its layers to tearing them down. `createScene` makes the
 * layers and controls; `enterScene` opens a visit, loads the map, makes the racers and starts the
 * timers; `cleanUp` ends the visit and `destroyScene` drops the objects. Timers made with `later`
 * and the packet receiver hold a weak token of the visit, so a late call after `cleanUp` does
 * nothing. Keys and touches meet in the touch handlers of the controls, and once a frame the
 * camera step moves the layers and updates the racers. The flags in `state_` decide which of these
 * steps still act.
 */
#include "race/game_play.h"

#include <algorithm>
#include <cmath>

#include "data/console.h"
#include "net/tcp_client.h"
#include "race/bot_module.h"
#include "race/map.h"
#include "race/power_ups.h"
#include "race/tutorial_module.h"
#include "race/view_window.h"

namespace game {

GamePlay::GamePlay(AppContext& app) : app_(app), engine_(app.engine) {}

GamePlay::~GamePlay() {
  // The key listener is registered with the engine and not with the visit, so `cancelAll` would
  // not remove it; it captures `this` and has to go first.
  if (keyListener_) engine_.keys().removeListener(keyListener_);
  if (!cleanedUp_) cleanUp();
}

void GamePlay::say(const std::string& line) {
  console_.push_back(line);
  consoleLine("gamePlay: " + line);
}

// Timers of the visit go through here. The callback runs only while the visit's token lives, and
// outside a visit no timer is made and an empty id comes back. A `repeat` of 0 runs until
// cancelled.
eng::TimerId GamePlay::later(int ms, std::function<void()> fn, int repeat) {
  if (!visit_) return {};
  std::weak_ptr<int> token = visitToken_;
  return visit_->after(
      ms,
      [token, fn = std::move(fn)] {
        if (!token.expired()) fn();
      },
      repeat);
}

std::string GamePlay::powerUpIconImage(int code) {
  static const char* const kIcons[] = {"blade", "trap", "lightning", "speed", "shield",
                                       "armor", "magnet", "bounceTrap", "ninja", "jump"};
  // Codes count from 1, the table from 0: code 4 gives "images/game/powerup/speed/icon.png". Code
  // 0 and unlisted codes end at the transparent image, so the caller gets a usable path for them
  // too.
  if (code >= 1 && code <= 10) return std::string("images/game/powerup/") + kIcons[code - 1] + "/icon.png";
  if (code == 99) return "images/game/powerup/mapIcon.png";
  return "images/transparent.png";
}

// Steps of one, two and four times 480 px: positions 100 and 1200 are 1100 apart, which is past
// 960 but under 1920, so the volume is 0.4. From 1920 on the sound is silent.
double GamePlay::volumeByDistance(double a, double b) {
  const double d = std::fabs(a - b), w = 480;
  if (d < w) return 0.9;
  if (d < 2 * w) return 0.7;
  if (d < 4 * w) return 0.4;
  return 0;
}

std::shared_ptr<eng::Image> GamePlay::hudImage(const std::string& path, double w, double h, double x, double y,
                                               const std::string& name) {
  auto image = engine_.stage().newImage(view_, path, w, h);
  image->x = x;
  image->y = y;
  image->name = name;
  return image;
}

// `size` is the size before scaling: the place label asks for 80 and is drawn at 40.
std::shared_ptr<eng::Text> GamePlay::raceText(eng::Group* parent, const std::string& text, double size) {
  // Race texts are made at twice their size and drawn at half scale.
  auto t = engine_.stage().newText(parent, text, 0, 0, app_.gameDataTable.font, size);
  t->xScale = t->yScale = 0.5;
  return t;
}

// Places outside the table are pulled to its ends: 0 reads as first and 6 as fourth.
std::string GamePlay::placeText(int place) const { return placeTexts_[std::clamp(place, 1, 4) - 1]; }

// ---- creating and entering ---------------------------------------------------------------------

void GamePlay::createScene(eng::Group& view) {
  view_ = &view;
  // Kept as a member because `cleanUp` clears the config's flag, while `leaveRace` and later steps
  // still need to know which kind of race this was.
  tutorialRace_ = app_.config && app_.config->tutorial && app_.gameType == GameType::Practice;
  app_.gameDataTable.gameStats = nlohmann::json::object();
  auto& stage = engine_.stage();
  for (auto* layer : {&skyLayer_, &cloudLayer_, &mountainLayer_, &nearLayer_, &gameLayer_, &frontLayer_})
    *layer = stage.newGroup(&view);
  skyLayer_->name = "skyLayer";
  cloudLayer_->name = "cloudLayer";
  mountainLayer_->name = "mountainLayer";
  nearLayer_->name = "nearLayer";
  gameLayer_->name = "gameLayer";
  frontLayer_->name = "frontLayer";

  selfArrow_ = hudImage("images/game/selfArrow.png", 15, 15, 150, 160, "selfArrow");
  ninjaArrow_ = hudImage("images/game/powerup/ninja/arrow.png", 15, 15, 150, 160, "ninjaArrow");
  ninjaArrow_->isVisible = false;
  homeButton_ = hudImage("images/gui/button/smallHome.png", 35, 35, 8, 8, "homeButton");
  homeButton_->anchorX = homeButton_->anchorY = 0;
  placeLabel_ = raceText(view_, "-", 80);
  placeLabel_->x = 240;
  placeLabel_->y = 20;
  placeLabel_->name = "placeLabel";
  jumpArea_ = hudImage("images/transparent.png", 150, 150, 405, 245, "jumpArea");
  jumpImage_ = hudImage("images/gui/button/btnJump.png", 64, 64, 448, 288, "jumpImage");
  powerUpArea_ = hudImage("images/transparent.png", 150, 150, 75, 245, "powerUpArea");
  powerUpImage_ = hudImage("images/gui/button/btnPowerUp.png", 64, 64, 32, 288, "powerUpImage");
  networkIcon_ = hudImage("images/game/networkAlert.png", 25, 25, 125, 20, "networkAlert");
  networkIcon_->isVisible = false;
  // The tutorial brings these back one step at a time through `showJumpButton` and
  // `showPowerUpButton`, which `enterScene` hands to it.
  if (tutorialRace_) jumpArea_->isVisible = jumpImage_->isVisible = powerUpImage_->isVisible = false;

  const char* const keys[] = {"1st", "2nd", "3rd", "4th"};
  for (int i = 0; i < 4; ++i) placeTexts_[i] = app_.localized ? app_.localized->get(keys[i]) : keys[i];

  // Channels 1 to 21 are the racers' own (five each); sounds played without a channel never take
  // them. Their volumes start from full for every race.
  engine_.audio().reserveChannels(kReservedChannels);
  for (int c = 1; c <= kReservedChannels; ++c) engine_.audio().setVolume(c, 1.0);
}

// Fills `racers_` from the entrant list and sets `local_`. Returns false, with no racer made, when
// this player is not among the first four entries; on true `local_` is set, and `enterScene` uses
// it without a further test.
bool GamePlay::makeRacers(double startY) {
  const auto& entries = app_.gameDataTable.playerListNames;
  if (entries.size() > static_cast<size_t>(kMaxRacers))
    say("more than four entrants; the race takes the first four");
  const std::string localName = app_.playerInfo ? app_.playerInfo->username : std::string();
  bool hasLocal = false;
  // A separate pass ahead of the building, so a list without this player leaves nothing half made.
  // An entry in fifth place or later does not count.
  for (size_t i = 0; i < entries.size() && i < static_cast<size_t>(kMaxRacers); ++i)
    if (!entries[i].username.empty() && entries[i].username == localName) hasLocal = true;
  if (!hasLocal) {
    say("the entrants hold no entry of this player; no race is built");
    return false;
  }
  for (size_t i = 0; i < entries.size() && i < static_cast<size_t>(kMaxRacers); ++i) {
    const auto& entry = entries[i];
    if (entry.username.empty()) continue;
    const bool isLocal = entry.username == localName;
    if (tutorialRace_ && !isLocal) continue;  // the tutorial race is the player's alone
    // The number is the entry's position in the list, not a running count: with an empty second
    // entry the racers get 1, 3 and 4 and slot 2 stays empty. That is why the loops over `racers_`
    // test for null.
    const int index = static_cast<int>(i) + 1;
    // Codes 2 and 8 are not given at the start; they turn into 1 and 6, which therefore have two
    // draws each out of ten.
    int startPowerUp = static_cast<int>(random_->between(1, 10));
    if (startPowerUp == 2) startPowerUp = 1;
    if (startPowerUp == 8) startPowerUp = 6;
    AvatarSelection avatar = entry.avatar;
    auto racer = Player::create(*services_, index, entry.username, avatar, startPowerUp, isLocal, startY);
    racers_.put(index, racer);
    ++racerCount_;
    racer->addPlaySoundFunction([this](const std::string& name, int channel) { playRaceSound(name, channel); });
    gameLayer_->insert(racer->getBodyPartsGroup());
    gameLayer_->insert(racer);
    gameLayer_->insert(racer->getGhostGroup());
    view_->insert(racer->getScreenGroup());
    // If two entries carry the local name, the first one is the racer the camera and the controls
    // follow.
    if (isLocal && !local_) local_ = racer;
  }
  if (app_.gameType == GameType::Practice) state_.online = false;
  return true;
}

// The order matters: the state is reset before `makeRacers` may set `online`, the services exist
// before the racers that use them, and the power-ups and controls come after `local_` is known.
void GamePlay::enterScene() {
  visit_ = std::make_unique<eng::Owner>(engine_);
  // A new token for each visit: callbacks of an earlier visit hold the old one, which has expired.
  visitToken_ = std::make_shared<int>(0);
  cleanedUp_ = false;
  state_ = RaceState{};
  state_.tutorial = tutorialRace_;
  auto& stage = engine_.stage();
  stage.setMultitouch(true);

  auto& physics = engine_.physics();
  physics.setIterations(2, 4);
  physics.start();
  physics.setGravityPxPerS2({0, 20 * eng::Physics::kPxPerMetre});

  app_.powerUpPositions.clear();
  Map& map = mapOf(app_);
  // The map gives back the start height that the racers are placed at, so it has to be loaded
  // before them. With no map selected, map 1 is used.
  const double startY = map.init(app_.gameDataTable.mapSelected.value_or(1), *gameLayer_, *frontLayer_, *nearLayer_,
                                 *mountainLayer_, *cloudLayer_, *skyLayer_);

  random_ = std::make_unique<StreamRandom>(engine_.runtime().random());
  services_ = std::make_unique<RaceServices>(
      RaceServices{app_, *random_, engine_.runtime().cosmetic(), racers_, {}, {}, {}});
  // Set after `services_` exists, because the maker keeps a reference to it, and before
  // `makeRacers`, because a racer asks for its driver while it is constructed.
  if (app_.gameType == GameType::Practice) services_->makeBot = BotModule::maker(*services_);
  services_->sendPickUp = [this](int x, int y, int index, int powerUp) {
    if (state_.online && app_.tcpClient) app_.tcpClient->sendPacketGotPU(x, y, index, powerUp);
  };

  if (!makeRacers(startY)) {
    // Nothing to race: the screen keeps only its way out (the home button and the back key).
    installControls();
    return;
  }

  const std::string localName = local_->getUsername();
  for (int i = 1; i <= kMaxRacers; ++i) {
    Player* r = racers_.at(i);
    if (!r) continue;
    if (r == local_.get()) {
      // The higher number starts ahead: of four racers number 4 begins in place 1 and number 1 in
      // place 4. The clamp covers gaps in the numbering: two racers in slots 1 and 4 would give -1
      // for number 4, which becomes 1.
      state_.place = std::clamp(racerCount_ - i + 1, 1, kMaxRacers);
      r->setPlayerHit([this](const RacerStatus& s, const HitReport& h) { hitReporter(s, h); });
      r->setUpdatePowerUpImageFunction([this](int code) { updatePowerUpIcon(code); });
      r->mobileUser = true;
      // Puts the layers at the local racer's start position now instead of on the first frame.
      cameraStep();
    }
    r->connected = false;
    r->setKillMessageFunction([this](int killer, int code, int victim) { killMessage(killer, code, victim); });
  }
  map.setMapName(*gameLayer_, local_->position().x);

  powerUps_ = std::make_unique<PowerUps>(app_, *random_);
  powerUps_->init();
  powerUps_->addPlaySoundFunction([this](const std::string& name, int channel) { playRaceSound(name, channel); });
  updatePowerUpIcon(local_->getPowerUp());

  // Mini-map heads, the own one on top.
  const double length = std::max(1.0, map.getLength() - 10);
  for (int i = 1; i <= kMaxRacers; ++i) {
    Player* r = racers_.at(i);
    if (!r) continue;
    auto head = r->getPlayerHead();
    if (!head) continue;
    // Maps the track onto 340 px of the screen starting at x 80: on a track of length 5010 the
    // divisor is 5000, and a racer at 2500 gets its head at 250. The divisor is kept at 1 or more,
    // so a very short map cannot divide by zero.
    head->x = r->position().x / length * 340 + 80;
    head->y = 322;
    head->isVisible = !tutorialRace_;
    view_->insert(head);
  }
  if (auto head = local_->getPlayerHead()) head->toFront();

  killFeed_ = stage.newGroup(view_);
  killFeed_->name = "killFeed";
  placeLabel_->setText(placeText(state_.place));

  tickTimer_ = later(kTickMs, [this] { raceTick(); }, 0);
  if (state_.online) {
    state_.lastHeard = engine_.runtime().now();
    if (app_.tcpClient) {
      std::weak_ptr<int> token = visitToken_;
      // The client belongs to the app and can outlive this visit while it still holds the
      // receiver, so the receiver checks the token before it touches the scene.
      app_.tcpClient->changeReceiveInfo([this, token](const nlohmann::json& message) {
        if (!token.expired()) onRacePacket(message);
      });
    }
    statusTimer_ = later(kStatusMs, [this] { sendStatus(std::nullopt); }, 0);
    silentTimer_ = later(kSilentRacerMs, [this] { silentRacerCheck(); });
  } else {
    countdownTimer_ = later(kCountdownMs, [this] { countdownTick(); }, 7);
  }

  if (tutorialRace_) {
    std::weak_ptr<int> token = visitToken_;
    tutorial_ = std::make_unique<TutorialModule>(engine_, [this, token] {
      // `left` is shared with `leaveRace`, so the scene is left once, whichever way out comes
      // first.
      if (token.expired() || state_.left) return;
      state_.left = true;
      engine_.scenes().goTo("playMenu");
      engine_.scenes().discard("gamePlay");
    });
    tutorial_->init(*view_, physics);
    tutorial_->setFunctions([this] { showJumpButton(); }, [this] { showPowerUpButton(); });
  }

  // Racer groups, mini-map heads and the kill feed joined the view after the controls were made,
  // so the controls are raised above them again. The list order counts: the power-up icon comes
  // last and ends above its button.
  for (eng::DisplayObject* o : std::initializer_list<eng::DisplayObject*>{
           homeButton_.get(), placeLabel_.get(), killFeed_.get(), jumpArea_.get(), jumpImage_.get(),
           powerUpImage_.get(), powerUpIcon_.get()})
    if (o) o->toFront();

  cameraStep_ = visit_->addFrameListener([this](double) { cameraStep(); });
  installControls();
  if (app_.analytics) app_.analytics->logEvent("Enter Game");
}

// Also used when no race could be built, so nothing in here may rely on `local_` or `powerUps_`.
void GamePlay::installControls() {
  later(kArmMs, [this] { arm(); });
  keyListener_ = engine_.keys().addListener([this](const eng::KeyEvent& e) {
    if (e.keyName == eng::key_name::kJump || e.keyName == eng::key_name::kPowerUp) {
      // A key press is a touch on its control: the same rules, and nothing before it is armed.
      if (e.phase == eng::KeyPhase::Down) pressControl(e.keyName == eng::key_name::kJump ? jumpArea_ : powerUpArea_);
      return true;
    }
    if (e.keyName != "back") return false;
    // The key step only leaves a mark, and the frame step below opens the dialog. Several presses
    // within one frame therefore ask for one dialog, and a press before arming is swallowed.
    if (e.phase == eng::KeyPhase::Up && state_.armed) state_.backPending = true;
    return true;
  });
  backStep_ = visit_->addFrameListener([this](double) {
    if (!state_.backPending) return;
    state_.backPending = false;
    showQuitDialog();
  });
}

// ---- camera and controls ---------------------------------------------------------------------

void GamePlay::cameraStep() {
  // Runs once a frame and once directly from `enterScene`. After a stop the layers stay where they
  // are.
  if (state_.stopped || !local_) return;
  if (tutorial_) {
    tutorial_->update(*local_);
    // Past the end of the tutorial track the camera stands still and the racer moves on out of the
    // picture.
    if (local_->position().x > TutorialModule::kEndX) {
      selfArrow_->isVisible = false;
      return;
    }
  }
  const eng::Vec2 p = local_->position();
  // Moves the world against the racer, who stays at (150, 204) on the screen: at x 1000 the layer
  // sits at -850, and 1000 - 850 is 150.
  gameLayer_->x = frontLayer_->x = 150 - p.x;
  gameLayer_->y = frontLayer_->y = 204 - p.y;
  // The farther layers move less: 100 px of running shifts the near layer by 80, the mountains by
  // 20 and the clouds by 5, while the sky stays still.
  nearLayer_->x = -0.8 * p.x;
  nearLayer_->y = -0.8 * p.y;
  mountainLayer_->x = -0.2 * p.x;
  mountainLayer_->y = -0.2 * p.y;
  cloudLayer_->x = -0.05 * p.x;
  cloudLayer_->y = -0.05 * p.y;
  if (!state_.started) return;
  for (int i = 1; i <= kMaxRacers; ++i) {
    Player* r = racers_.at(i);
    if (!r) continue;
    // Racers in the window around the local one get interpolation and rotation each frame; the
    // others are only forced to their position. Before the start neither is done.
    if (inViewWindow(r->position().x, p.x)) {
      r->interpolation();
      r->calculateRotation();
    } else {
      r->forcePlayer();
    }
  }
}

void GamePlay::arm() {
  // The arming timer can fire while another scene is already current or this one is being left;
  // the controls then stay without handlers, which also keeps the keys without effect.
  if (engine_.scenes().current() != "gamePlay" || state_.left) return;
  state_.armed = true;
  jumpArea_->onTouch = [this](const eng::TouchEvent& e) { return onJumpTouch(e); };
  powerUpArea_->onTouch = [this](const eng::TouchEvent& e) { return onPowerUpTouch(e); };
  homeButton_->onTouch = [this](const eng::TouchEvent& e) {
    if (e.phase == eng::TouchPhase::Began) showQuitDialog();
    return true;
  };
}

// Hands the control's own listener a Began touch at the middle of its bounds, so keys and fingers
// go through the same checks in `onJumpTouch` and `onPowerUpTouch`.
void GamePlay::pressControl(const std::shared_ptr<eng::DisplayObject>& control) {
  // Hidden (the first race's hints show them later) or not armed: a touch would not reach it.
  if (!control || !control->onTouch || !control->visibleOnStage()) return;
  const eng::Bounds b = control->contentBounds();
  eng::TouchEvent e;
  e.id = -1;  // no finger of the touch screen
  e.phase = eng::TouchPhase::Began;
  e.x = e.xStart = (b.xMin + b.xMax) / 2;
  e.y = e.yStart = (b.yMin + b.yMax) / 2;
  e.time = engine_.runtime().now();
  eng::TouchListener listener = control->onTouch;  // a copy: the handler may clear it
  listener(e);
}

bool GamePlay::onJumpTouch(const eng::TouchEvent& e) {
  if (e.phase != eng::TouchPhase::Began || !state_.started || state_.stopped || !local_) return true;
  // Asked before `canJump`, so the tutorial hears of the tap even when the racer could not jump; a
  // tap it was waiting for makes the racer jump regardless.
  const bool hintTap = tutorial_ && tutorial_->jumpButtonClicked();
  if (local_->canJump() || hintTap) {
    local_->jump();
    playRaceSound("jump");
    later(kStatusAfterJumpMs, [this] { sendStatus(std::nullopt); });
    local_->onGround = false;
  }
  return true;
}

bool GamePlay::onPowerUpTouch(const eng::TouchEvent& e) {
  if (e.phase != eng::TouchPhase::Began || !state_.started || state_.stopped || !local_) return true;
  const bool hintTap = tutorial_ && tutorial_->puButtonClicked();
  // Kept in a local ahead of `usedPowerUp`, because the steps below still need to know which
  // power-up was held. A tap the tutorial waited for comes through even with code 0; then nothing
  // is used or sent and only the icon goes.
  const int code = local_->getPowerUp();
  if ((code > 0 && state_.iconShown) || hintTap) {
    local_->usedPowerUp();
    if (code > 0) {
      const eng::Vec2 at = powerUps_->usePowerUp(code, local_->id, local_->getUsername(), local_.get(), 0, 0,
                                                 gameLayer_.get(), view_, &racers_);
      sendStatus(PowerUpUse{code, at.x, at.y});
      // A code above 50 is a wind-up: 54 is used and sent at once, and the real power-up 4 follows
      // after `kWindUpMs`.
      if (code > 50) usePowerUpLater(code - 50);
    }
    removePowerUpIcon();
  }
  return true;
}

void GamePlay::usePowerUpLater(int code) {
  later(kWindUpMs, [this, code] {
    // The race can stop during the wind-up, so the state is tested again and the power-up is then
    // dropped. Its position is the one found when the delay ends, not that of the tap.
    if (state_.stopped || !local_ || !powerUps_) return;
    const eng::Vec2 at = powerUps_->usePowerUp(code, local_->id, local_->getUsername(), local_.get(), 0, 0,
                                               gameLayer_.get(), view_, &racers_);
    sendStatus(PowerUpUse{code, floorToHundredths(at.x), floorToHundredths(at.y)});
  });
}

void GamePlay::updatePowerUpIcon(int code) {
  removePowerUpIcon();
  if (!view_) return;
  // A wind-up shows the icon of the power-up it leads to: 54 shows that of 4.
  if (code > 50) code -= 50;
  powerUpIcon_ = hudImage(powerUpIconImage(code), 60, 60, 28, 290, "powerUpIcon");
  // Set for code 0 as well, whose icon is transparent; this is why `onPowerUpTouch` tests the code
  // in addition to this flag.
  state_.iconShown = true;
}

void GamePlay::removePowerUpIcon() {
  if (powerUpIcon_) powerUpIcon_->removeSelf();
  powerUpIcon_.reset();
  state_.iconShown = false;
}

void GamePlay::showJumpButton() {
  jumpArea_->isVisible = true;
  jumpImage_->isVisible = true;
}

void GamePlay::showPowerUpButton() { powerUpImage_->isVisible = true; }

void GamePlay::playRaceSound(const std::string& name, int channel) {
  // Without a database the sound plays; with one, only the setting 1 lets it through. A name
  // missing from the sound table is skipped silently.
  if (app_.database && app_.database->getSound() != 1) return;
  auto it = app_.gameDataTable.sounds.find(name);
  if (it == app_.gameDataTable.sounds.end()) return;
  engine_.audio().play(it->second, channel);
}

// ---- quitting, stopping, leaving -------------------------------------------------------------

void GamePlay::showQuitDialog() {
  if (!visit_ || state_.left) return;
  auto get = [this](const char* key) { return app_.localized ? app_.localized->get(key) : std::string(key); };
  // Online, the warning text is used until the local racer has a goal time above 0; after the
  // finish, and in practice, the plain question is asked.
  const bool warn = state_.online && !(local_ && local_->getPlayerGoalTime() > 0);
  const bool android = engine_.system().isAndroid();
  std::vector<std::string> buttons = android ? std::vector<std::string>{get("Yes"), get("No")}
                                             : std::vector<std::string>{get("No"), get("Yes")};
  // Button numbers count from 1 and the order differs by platform: Yes is the first button on
  // Android and the second elsewhere. This has to change together with the list above.
  const int yes = android ? 1 : 2;
  std::weak_ptr<int> token = visitToken_;
  quitDialog_ = visit_->alert(get("Quit"), get(warn ? "QuitGameWithWarning" : "QuitGame"), buttons,
                              [this, token, yes](const eng::AlertResult& r) {
                                // The answer may come after the visit has ended or the race has
                                // been stopped another way; it is then ignored, so the stop and
                                // the delayed leaving are not started twice.
                                if (token.expired() || r.cancelled || r.index != yes || state_.stopped) return;
                                stopGame();
                                later(kLeaveDelayMs, [this] { leaveRace(); });
                                if (app_.analytics) app_.analytics->logEvent("gamePlay - quit game");
                              });
}

// Freezes the race but keeps the scene: physics and sprites pause and an online link is closed.
// Timers of the visit go on, which the delayed `leaveRace` depends on.
void GamePlay::stopGame() {
  if (state_.stopped) return;
  state_.stopped = true;
  engine_.physics().pause();
  for (int i = 1; i <= kMaxRacers; ++i)
    if (Player* r = racers_.at(i)) r->pauseSprite();
  // A goal time below 0 means the local racer has not finished; only then are the two controls
  // disconnected here. Otherwise `cleanUp` does it.
  if (local_ && local_->getPlayerGoalTime() < 0) jumpArea_->onTouch = powerUpArea_->onTouch = nullptr;
  if (state_.online && app_.tcpClient) app_.tcpClient->stopTCPClient();
}

void GamePlay::leaveRace() {
  if (state_.left) return;
  state_.left = true;
  engine_.scenes().goTo(tutorialRace_ ? "playMenu" : "mainMenu");
  engine_.scenes().discard("gamePlay");
}

void GamePlay::exitScene() {
  if (keyListener_) engine_.keys().removeListener(keyListener_);
  // Emptied so that the destructor does not remove the same listener a second time.
  keyListener_ = {};
  if (homeButton_) homeButton_->onTouch = nullptr;
  cleanUp();
}

// Ends the visit once, from `exitScene` or the destructor, and copes with a scene that was only
// partly built. The screen objects stay until `destroyScene`.
void GamePlay::cleanUp() {
  if (cleanedUp_) return;
  cleanedUp_ = true;
  state_.stopped = true;
  state_.armed = false;
  engine_.stage().setMultitouch(false);
  // Expires the token before anything is taken apart, so a callback that still arrives during the
  // steps below finds it gone and returns.
  visitToken_.reset();
  // The alerts, the timers, the frame steps and the tweens of the visit.
  if (visit_) visit_->cancelAll();
  disconnectAlert_ = quitDialog_ = {};
  tickTimer_ = statusTimer_ = countdownTimer_ = silentTimer_ = idleTimer_ = {};
  cameraStep_ = backStep_ = {};
  if (jumpArea_) jumpArea_->onTouch = nullptr;
  if (powerUpArea_) powerUpArea_->onTouch = nullptr;
  if (tutorial_) tutorial_->clean();
  if (powerUps_) powerUps_->clean();
  for (int i = 1; i <= kMaxRacers; ++i)
    if (Player* r = racers_.at(i)) r->clean();
  // Released only after each racer was cleaned. Physics stops later still, when the racers, the
  // power-ups and the map have been cleaned.
  local_.reset();
  racers_.clear();
  if (app_.map) app_.map->clean();
  if (countdownImage_) countdownImage_->removeSelf();
  countdownImage_.reset();
  if (engine_.physicsOrNull()) engine_.physics().stop();
  // The tutorial flag holds for one race: the next `createScene` builds an ordinary one unless the
  // flag is set again.
  if (app_.config) app_.config->tutorial = false;
}

// Expects `cleanUp` to have run: bot drivers keep a reference to `services_`, so the racers that
// own them must have been released before it goes.
void GamePlay::destroyScene() {
  tutorial_.reset();
  powerUps_.reset();
  services_.reset();
  visit_.reset();
  skyLayer_ = cloudLayer_ = mountainLayer_ = nearLayer_ = gameLayer_ = frontLayer_ = nullptr;
  selfArrow_ = ninjaArrow_ = homeButton_ = jumpArea_ = jumpImage_ = powerUpArea_ = powerUpImage_ = networkIcon_ =
      powerUpIcon_ = nullptr;
  placeLabel_.reset();
  killFeed_.reset();
  view_ = nullptr;
}

}  // namespace game
