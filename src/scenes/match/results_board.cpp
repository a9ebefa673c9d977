/*
 * Turns the race's ranking table into a screen of placings and guards the ways out of it. Creation
 * stores the hooks, builds the inert buttons, sorts the table and draws racers and lines; entry
 * then starts the arming timer and installs the back key. The buttons and the key test one shared
 * armed flag before they run a hook. Creation has to come before entry, because the arming timer
 * uses both buttons.
 */
#include "scenes/match/results_board.h"

#include <algorithm>
#include <map>

#include "ads/ad_module.h"
#include "avatar/create_sprite.h"
#include "data/plain_text.h"
#include "race/map_info.h"
#include "ui/gui.h"

namespace game {

ResultsBoard::ResultsBoard(AppContext& app, std::string sceneName)
    : app_(app), sceneName_(std::move(sceneName)), backKey_(app.engine) {}

// exit() can run twice, from the scene and from here, so it has to work on a board that is already
// disarmed.
ResultsBoard::~ResultsBoard() { exit(); }

// Integer division cuts and doesn't round: 61239 ms gives 61 and 23, so "61.23", while 5078 ms
// needs the added zero for "5.07". A negative time counts as 0.
std::string ResultsBoard::seconds(int64_t ms) {
  if (ms < 0) ms = 0;
  int64_t hundredths = (ms % 1000) / 10;
  return std::to_string(ms / 1000) + "." + (hundredths < 10 ? "0" : "") + std::to_string(hundredths);
}

// Lengths are compared in bytes, which is enough to tell that something was cut off; a name of
// exactly 11 code points gets no dots.
std::string ResultsBoard::shownName(const std::string& username) {
  std::string plain = plainText(username);
  std::string cut = cutCodePoints(plain, kNameCodePoints);
  return cut.size() < plain.size() ? cut + ".." : plain;
}

// Place 1 shows its own time, later places the gap to it: 62500 ms behind a winner at 61230 ms
// ends in "+ 1.27 s". From 1000000000 ms on, a later place shows the disconnected text instead,
// which covers kLeftTime with its 9999999 whole seconds.
std::string ResultsBoard::resultLine(int place, const std::string& username, int64_t ms, int64_t winnerMs,
                                     const std::string& disconnected) {
  std::string head = std::to_string(place) + ". " + shownName(username);
  if (place == 1) return head + " " + seconds(ms) + " s";
  if (ms / 1000 > 999999) return head + disconnected;
  return head + " + " + seconds(ms - winnerMs) + " s";
}

bool ResultsBoard::create(eng::Group& view, Hooks hooks) {
  hooks_ = std::move(hooks);
  auto& stage = app_.engine.stage();
  const Localized& text = *app_.localized;
  GameDataTable& g = app_.gameDataTable;
  MapInfo maps;
  auto bg = stage.newImage(&view, "images/gui/background/" + maps.getPostLobbyImage(g.mapSelected.value_or(0)) + ".png",
                           480, 320);
  bg->x = 240;
  bg->y = 160;
  bg->name = "resultsBackground";
  const BackButton& back = g.backButton;
  ButtonOptions home{"images/gui/button/home.png", "images/gui/button/homeOver.png", back.width, back.height,
                     back.x, back.y, &view, {}, [this](const auto&) {
                       if (armed_ && hooks_.home) hooks_.home();
                       return true;
                     }};
  home_ = app_.gui->newButton(home);
  home_->name = "homeButton";
  ButtonOptions retry{"images/gui/button/retry.png", "images/gui/button/retryOver.png", kRetryWidth, 50, kRetryX, 320 - 30,
                      &view, {}, [this](const auto&) {
                        if (armed_ && hooks_.retry) hooks_.retry();
                        return true;
                      }};
  retry_ = app_.gui->newButton(retry);
  retry_->name = "retryButton";

  auto& table = g.quickPlayerRankingTable;
  std::string font = g.font;
  // Home and Retry exist by now, so the error screen can still be left. The limit of 4 also keeps
  // the index into kSpots in range below.
  if (table.empty() || table.size() > 4) {
    auto error = stage.newText(&view, text.get("ErrorNoPlayers"), 240, 80, font, 25);
    error->name = "resultsError";
    return false;
  }
  std::map<std::string, AvatarSelection> avatars;
  // emplace keeps the first entry when a user name occurs twice.
  for (const PlayerListEntry& e : g.playerListNames) avatars.emplace(e.username, e.avatar);
  // This reorders the shared game data itself, not a copy. Equal times keep their earlier order,
  // and the winner's time is read after the sort, so no gap is negative.
  std::stable_sort(table.begin(), table.end(),
                   [](const RaceResult& a, const RaceResult& b) { return a.goalTime < b.goalTime; });
  auto title = stage.newText(&view, text.get("Results"), 360, 30, font, 25);
  title->name = "resultsTitle";
  auto rule = stage.newLine(&view, {300, 46}, {420, 46});
  rule->strokeWidth = 2;
  int64_t winner = table.front().goalTime;
  std::string disconnected = text.get("PlayerDisconnected");
  for (size_t i = 0; i < table.size(); ++i) {
    const RaceResult& r = table[i];
    // Stored before the avatar check, so a racer without an avatar still has a name in the list
    // and later racers keep the spot of their place.
    placeNames_.push_back(r.username);
    auto found = avatars.find(r.username);
    if (found == avatars.end()) continue;  // no avatar to draw
    AvatarSelection a = found->second.size() == 4 ? found->second : AvatarSelection{1, 1, 1, 1};
    auto group = stage.newGroup(&view);
    group->x = kSpots[i].x;
    group->y = kSpots[i].y;
    group->name = "podium" + std::to_string(i + 1);
    int slot = std::clamp(r.index, 1, 4);
    CreateSprite& cs = *app_.createSprite;
    auto body = cs.changeSpriteAvatar(a[0], group.get(), slot);
    auto hat = cs.changeSpriteHat(a[1], group.get(), slot);
    auto boots = cs.changeSpriteBoots(a[3], group.get(), slot);
    for (const auto& s : {body, hat, boots}) {
      if (!s) continue;
      s->xScale = s->yScale = 0.5;
    }
    if (hat) hat->y = -12;
    if (boots) boots->setFrame(4);
    avatars_.push_back(group);
  }
  // The lines after the podium, so that they stay readable where a racer stands behind them.
  for (size_t i = 0; i < table.size(); ++i) {
    const RaceResult& r = table[i];
    auto line = stage.newText(&view, resultLine(static_cast<int>(i) + 1, r.username, r.goalTime, winner, disconnected),
                              kLinesLeft, 70 + 30 * static_cast<double>(i), font, kLineSize);
    line->anchorX = 0;
    line->name = "resultLine" + std::to_string(i + 1);
  }
  return true;
}

void ResultsBoard::enter(eng::Owner& visit, bool skipAd, std::function<void()> armed) {
  armed_ = false;
  AdModule& ads = *app_.adModule;
  if (!skipAd && ads.shouldShowAds()) {
    ads.showAds();
    // The hide timer belongs to no scene: it runs out after the screen has gone too.
    std::weak_ptr<AdModule> weak = app_.adModule;
    app_.engine.runtime().after(static_cast<int>(app_.adsTable().showTime), [weak] {
      if (auto m = weak.lock()) m->hideAds();
    });
  }
  visit.after(kArmMs, [this, armed = std::move(armed)] {
    // Another scene may have taken over within the 200 ms; then the buttons stay inert and `armed`
    // isn't called.
    if (app_.engine.scenes().current() != sceneName_) return;
    home_->addListener();
    retry_->addListener();
    armed_ = true;
    if (armed) armed();
  });
  // While an interstitial shows, the key only closes it and the board stays armed.
  backKey_.install([this] { return armed_; }, [this] {
    if (!armed_) return;
    if (app_.adsTable().active) {
      app_.adModule->hideAds();
      return;
    }
    // Cleared before the hook runs, so a second press during the scene change does nothing.
    armed_ = false;
    if (hooks_.backOut) hooks_.backOut();
  });
}

// The null checks allow a call before create() has made the buttons.
void ResultsBoard::disarm() {
  armed_ = false;
  if (home_) home_->removeListener();
  if (retry_) retry_->removeListener();
}

void ResultsBoard::exit() {
  disarm();
  backKey_.remove();
}

}  // namespace game
