/*
 * Asks the server for the daily challenges and rebuilds a list from each reply. enterScene sets
 * the reply callback, sends the request and starts a one-second timer; onSocialReply keeps the
 * rows twice, as shown and as received, and either builds the list at once or lets offerVideo
 * decide about the video row. The checks, the fallback and the video events may add or drop that
 * row later, rebuilding the list as they do. Timers hang on the visit's owner and end at exit,
 * while callbacks held elsewhere test the shared alive flag before they touch the scene.
 */
#include "scenes/social/earn_coins.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ads/video_module.h"
#include "ads/impact_module.h"
#include "ads/vungle_module.h"
#include "data/console.h"
#include "net/comm.h"
#include "net/message_fields.h"
#include "net/tcp_social.h"
#include "data/plain_text.h"
#include "ui/gui.h"
#include "ui/table_view.h"

namespace game {

namespace {

const eng::Color kYellow = eng::Color::rgb(233, 197, 55);
const eng::Color kGreen = eng::Color::rgb(145, 221, 74);
const eng::Color kTitleColour = eng::Color::rgb(70, 45, 25);
const eng::Color kTextColour = eng::Color::rgb(110, 85, 60);
constexpr double kBoxWidth = 58, kBoxHeight = 16;

// A number as the screen shows it: whole numbers in full digits, others with up to 14 digits.
std::string numberText(double v) {
  // The range test guards the cast, since converting a double outside int64_t is undefined. 250.0
  // gives "250" and 2.5 gives "2.5".
  if (std::floor(v) == v && std::fabs(v) < 9.2e18) return std::to_string(static_cast<int64_t>(v));
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.14g", v);
  return buf;
}

std::optional<std::string> numberField(const nlohmann::json& row, const char* key) {
  // The integer is tried first because a double would lose digits above 2^53.
  if (auto i = fields::integer(row, key)) return std::to_string(*i);
  if (auto d = fields::number(row, key)) return numberText(*d);
  return std::nullopt;
}

// When no integer can be read from "i" the comparison is false, so the row counts as an ordinary
// challenge.
bool isVideoRow(const nlohmann::json& row) { return fields::integer(row, "i") == 1; }

// A video row whose progress has reached its goal (absent values: not yet done).
bool videoDone(const nlohmann::json& row) {
  auto p = fields::number(row, "p");
  auto g = fields::number(row, "g");
  return p && g && *p >= *g;
}

}  // namespace

EarnCoins::EarnCoins(AppContext& app)
    : app_(app), sceneOwner_(app.engine), visitOwner_(app.engine), backKey_(app.engine) {}

// Callbacks that lock the flag also read its value, so false stops them even while another holder
// keeps the flag itself alive.
EarnCoins::~EarnCoins() { *alive_ = false; }

std::string EarnCoins::countdownText(int64_t minutes) {
  // 124 minutes: 124 / 60 = 2 and 124 % 60 = 4, shown as "2h 4m"; the minutes are not padded.
  return std::to_string(minutes / 60) + "h " + std::to_string(minutes % 60) + "m";
}

void EarnCoins::createScene(eng::Group& view) {
  view_ = &view;
  eng::Stage& stage = app_.engine.stage();
  const std::string& font = app_.gameDataTable.font;
  const double size = app_.localized->getFontSize();

  cream_ = stage.newRect(&view, 240, 160, 480, 320);
  cream_->fill = eng::Color::rgb(243, 229, 205);
  background_ = stage.newImage(&view, "images/gui/background/earnCoins.png", 480, 60);
  background_->x = 240;
  background_->y = 30;
  background_->name = "earnCoinsBackground";
  title_ = stage.newText(&view, app_.localized->get("Challenges"), 290, 22, font, size + 4);
  title_->name = "challengesTitle";
  loading_ = stage.newText(&view, app_.localized->get("Loading"), 290, 90, font, size);
  loading_->name = "challengesLoading";
  loading_->color = kTitleColour;  // on the cream: white would not read
  coinIcon_ = stage.newImage(&view, "images/gui/extra/coin.png", 24, 24);
  coinIcon_->x = 20;
  coinIcon_->y = 22;
  coinText_ = stage.newText(&view, "", 36, 22, font, size);
  coinText_->anchorX = 0;
  coinText_->name = "challengesCoins";
  newChallenges_ = stage.newText(&view, app_.localized->get("NewChallenges"), 50, 110, font, size - 4, 90);
  newChallenges_->color = kTitleColour;
  newChallenges_->name = "newChallenges";
  timeText_ = stage.newText(&view, "", 50, 150, font, size);
  timeText_->color = kTitleColour;
  timeText_->name = "challengesTime";

  std::weak_ptr<bool> alive = alive_;
  ButtonOptions home = bottomLeftButton(app_, view, "images/gui/button/home.png", "images/gui/button/homeOver.png");
  home.onRelease = [this, alive](const ButtonEvent&) {
    if (!alive.expired()) leave();
    return true;
  };
  home_ = app_.gui->newButton(home);
  home_->name = "homeButton";

  // The chooser is made at the first load outside the simulator and lives for the run.
  if (!app_.globals.isSimulator && !app_.videoModule && app_.vungleModule && app_.impactModule)
    app_.videoModule =
        std::make_shared<VideoModule>(app_.engine, *app_.vungleModule, *app_.impactModule, app_.videoLoaded);
}

void EarnCoins::enterScene() {
  leaving_ = false;
  // The step limit of the previous visit must not hold back the first step after this visit's
  // reply.
  lastStep_ = 0;
  app_.tcpSocial->setReceiveInterval(50);
  std::weak_ptr<bool> alive = alive_;
  // Set before the request goes out, so the reply has a receiver. The weak flag keeps a reply from
  // reaching a scene that is gone.
  app_.comm->setCallback([this, alive](const CommReply& reply) {
    if (auto a = alive.lock(); a && *a) onSocialReply(reply);
  });
  app_.comm->getDaliyChallanges();
  countdown_ = visitOwner_.after(kCountdownMs, [this] {
    // The timer cancels itself once another scene is current; otherwise it ticks each second, and
    // countdownStep decides whether a minute has passed.
    if (app_.engine.scenes().current() != "earnCoins") {
      visitOwner_.cancel(countdown_);
      return;
    }
    countdownStep();
  }, 0);
  backKey_.install([this] { leave(); });
  // Home and the back key become active together, 200 ms after entry, and not at all if the scene
  // has changed by then.
  visitOwner_.after(200, [this] {
    if (app_.engine.scenes().current() != "earnCoins") return;
    home_->addListener();
    backKey_.arm();
  });
}

void EarnCoins::exitScene() {
  app_.engine.alerts().cancel(alert_);
  app_.tcpSocial->setReceiveInterval();
  disarmList();
  if (list_) list_->cleanUp();
  visitOwner_.cancelAll();
  home_->removeListener();
  backKey_.remove();
  // The empty callback replaces the one that captured this scene, so replies after the exit are
  // dropped.
  app_.comm->setCallback([](const CommReply&) {});
}

void EarnCoins::destroyScene() {
  *alive_ = false;
  // The video module is held by the app and outlives this scene, so its callback has to be cleared
  // here.
  if (!app_.globals.isSimulator && app_.videoModule) app_.videoModule->setCallback({});
  list_.reset();
  videoButtons_.clear();
  sceneOwner_.cancelAll();
}

void EarnCoins::onSocialReply(const CommReply& reply) {
  if (!reply.social() || fields::text(reply.body, "m") != "r") return;
  consoleLine("got data from network");
  coinText_->setText(std::to_string(app_.database->getMoney()));
  shown_.clear();
  if (const auto* l = fields::list(reply.body, "l"))
    for (const auto& row : *l) shown_.push_back(row.is_object() ? row : nlohmann::json::object());
  // shown_ may lose its video row below; full_ keeps the reply as it came, so availabilityCheck
  // can put the row back in its place.
  full_ = shown_;
  bool hasT = false;
  if (auto t = fields::number(reply.body, "t")) {
    // A time that is not whole counts by its whole minutes.
    minutesLeft_ = static_cast<int64_t>(std::clamp(std::trunc(*t), -9.2e18, 9.2e18));
    hasT = true;
  }
  builtSinceReply_ = false;
  // Timers of an earlier reply would act on the new rows, so both are stopped before the new rows
  // are handled.
  visitOwner_.cancel(checks_);
  visitOwner_.cancel(fallback_);
  // The simulator shows all rows, no Wi-Fi drops the video row, a video row on Wi-Fi waits for
  // offerVideo, and a reply without one is built at once.
  if (app_.globals.isSimulator) {
    buildList();
  } else if (!app_.wifiOn) {
    dropVideoRow();
  } else if (holdsVideoRow()) {
    offerVideo();
  } else {
    buildList();
  }
  if (hasT) countdownStep();
}

bool EarnCoins::holdsVideoRow() const { return std::any_of(shown_.begin(), shown_.end(), isVideoRow); }

void EarnCoins::offerVideo() {
  VideoModule* videos = app_.videoModule.get();
  std::weak_ptr<bool> alive = alive_;
  if (videos)
    videos->setCallback([this, alive](const std::string& event) {
      if (auto a = alive.lock(); a && *a) onVideoEvent(event);
    });
  // The checks come 1, 2 and 3 seconds after the reply. They find nothing to do while the row is
  // still in shown_, so they matter once the fallback or an event has dropped it.
  checks_ = visitOwner_.after(kCheckMs, [this] { availabilityCheck(); }, kChecks);
  auto video = std::find_if(shown_.begin(), shown_.end(), isVideoRow);
  if (video != shown_.end() && videoDone(*video)) {
    shown_.erase(video);
    // The checks restore all of full_, which would bring a finished video back, so they end with
    // its row.
    visitOwner_.cancel(checks_);
  }
  // Until a build happens the list waits. If no video is ready now, this timer builds it without
  // the video row after one second, so the player isn't left with the loading text.
  fallback_ = visitOwner_.after(kFallbackMs, [this] { onFallback(); });
  if (videos && videos->isVideoAvailable()) {
    consoleLine("updateTableWithVideo");
    buildList();
  }
}

void EarnCoins::availabilityCheck() {
  if (holdsVideoRow()) return;
  consoleLine("delayed check for video");
  if (app_.videoModule && app_.videoModule->isVideoAvailable()) {
    consoleLine("update table with video");
    // Restores the whole reply instead of inserting one row, so the video returns at its original
    // position.
    shown_ = full_;
    buildList();
  }
}

void EarnCoins::onFallback() {
  // A list built since the reply has settled the question already, and a build after leaving the
  // scene would be wasted.
  if (builtSinceReply_ || app_.engine.scenes().current() != "earnCoins") return;
  consoleLine("drop video from timeout");
  dropVideoRow();
}

void EarnCoins::dropVideoRow() {
  auto video = std::find_if(shown_.begin(), shown_.end(), isVideoRow);
  if (video != shown_.end()) shown_.erase(video);
  // Builds even when there was no video row to erase; onFallback relies on this after a finished
  // video was taken out.
  buildList();
}

void EarnCoins::onVideoEvent(const std::string& event) {
  if (event == "abortedVideo") showAlert("MustWatchWholeVideo");
  else if (event == "noVideo") dropVideoRow();
}

void EarnCoins::onVideoTap() {
  if (app_.videoLoaded && app_.videoModule) {
    consoleLine("clicked show video");
    // The argument is true when the sound setting is 0.
    app_.videoModule->showVideo(app_.database->getSound() == 0);
    return;
  }
  // The offer has lapsed since the row was drawn, so the row goes and the player is told why. A
  // later check may still bring it back.
  dropVideoRow();
  showAlert("NoVideoAvailable");
}

void EarnCoins::showAlert(const std::string& key) {
  eng::Alerts& alerts = app_.engine.alerts();
  // Cancelling the previous alert first keeps this scene to one alert at a time.
  alerts.cancel(alert_);
  const Localized& l = *app_.localized;
  alert_ = alerts.show(l.get("SponsoredVideo"), l.get(key), {l.get("Ok")});
}

void EarnCoins::disarmList() {
  // drawRow gave these buttons their listeners itself, so they are taken off here before the list
  // and its rows go.
  for (const auto& b : videoButtons_) b->removeListener();
  videoButtons_.clear();
}

void EarnCoins::buildList() {
  if (list_) {
    disarmList();
    list_->cleanUp();
    list_->removeSelf();
  }
  // The loading text goes at the first build; later builds find the pointer empty and skip this.
  if (loading_) {
    loading_->removeSelf();
    loading_.reset();
  }
  ListOptions o;
  o.data = shown_;
  o.defaultImage = "images/gui/tableView/cell.png";
  o.width = 380;
  o.height = 70;
  o.top = 70;
  o.bottom = 0;
  std::weak_ptr<bool> alive = alive_;
  o.callback = [this, alive](const nlohmann::json& row) {
    return alive.expired() ? app_.engine.stage().newGroup() : drawRow(row);
  };
  // Rows do nothing on release; the video row reacts through its own button.
  o.onRelease = [](const ListEvent&) { return false; };
  list_ = app_.tableView->newList(std::move(o));
  list_->name = "challengeList";
  list_->x = 100;
  view_->insert(list_);
  // The header stays above the list.
  background_->toFront();
  title_->toFront();
  newChallenges_->toFront();
  timeText_->toFront();
  coinIcon_->toFront();
  coinText_->toFront();
  home_->updateDisplay(*view_);
  builtSinceReply_ = true;
}

std::shared_ptr<eng::Group> EarnCoins::drawRow(const nlohmann::json& row) {
  eng::Stage& stage = app_.engine.stage();
  auto g = stage.newGroup();
  const auto h = fields::shownText(row, "h");
  const auto b = fields::shownText(row, "b");
  const auto c = numberField(row, "c");
  if (!h || !b || !c) return g;  // an incomplete row is an empty cell
  const std::string& font = app_.gameDataTable.font;
  const double size = app_.localized->getFontSize();
  const bool video = isVideoRow(row);
  const auto kind = fields::integer(row, "i");

  auto title = stage.newText(g.get(), plainText(app_.localized->get(*h)), 10, 6, font, size);
  title->anchorX = 0;
  title->color = kTitleColour;
  title->name = "challengeTitle";
  auto text = stage.newText(g.get(), plainText(app_.localized->get(*b)), 10, 34, font, size - 5, 280);
  text->anchorX = 0;
  text->setAlign(-1);
  text->color = kTextColour;
  text->name = "challengeText";
  // The video row has no progress box, so its reward sits at the middle of the row; other rows
  // keep it level with the title.
  const double rewardY = video ? 25 : 6;
  auto coin = stage.newImage(g.get(), "images/gui/extra/coin.png", 18, 18);
  coin->x = 318;
  coin->y = rewardY;
  auto reward = stage.newText(g.get(), *c, 330, rewardY, font, size - 2);
  reward->anchorX = 0;
  reward->color = kTitleColour;
  reward->name = "challengeReward";

  if (kind == 2 && fields::member(row, "g")) {
    // A goal of 0 or less counts as reached; a missing progress counts 0.
    const double goal = fields::number(row, "g").value_or(0);
    const double progress = std::min(fields::number(row, "p").value_or(0), goal);
    const bool complete = goal <= 0 || progress >= goal;
    // The complete case is taken first, so a goal of 0 is never divided by. Progress 4 of 10 gives
    // 0.4, 12 of 10 is capped to 10 and gives 1, and a negative progress gives 0 and no fill.
    const double share = complete ? 1 : std::max(0.0, progress / goal);
    constexpr double boxX = 340, boxY = 38;
    if (share > 0) {
      // Placed by its left edge, at 340 - 29 = 311, so it grows rightwards inside the box: a share
      // of 0.4 is 58 * 0.4 = 23.2 wide.
      auto fill = stage.newRect(g.get(), boxX - kBoxWidth / 2, boxY, kBoxWidth * share, kBoxHeight);
      fill->anchorX = 0;
      fill->fill = complete ? kGreen : kYellow;
      fill->name = "challengeFill";
    }
    auto box = stage.newRect(g.get(), boxX, boxY, kBoxWidth, kBoxHeight);
    box->fill = eng::Color{0, 0, 0, 0};
    box->stroke = eng::Color{0, 0, 0, 1};
    box->strokeWidth = 2;
    box->name = "challengeBox";
    // A finished challenge shows a check mark, an open one its progress such as "4 / 10".
    const std::string label = complete ? "\u2713"
                                       : numberText(progress) + " / " + numberField(row, "g").value_or("0");
    auto progressText = stage.newText(g.get(), label, boxX, boxY, font, size - 6);
    progressText->color = eng::Color{0, 0, 0, 1};
    progressText->name = "challengeProgress";
  }
  if (video) {
    std::weak_ptr<bool> alive = alive_;
    ButtonOptions o;
    o.image = "images/transparent.png";
    o.over = "images/gui/tableView/tableViewBackgroundOver.png";
    o.width = 380;
    o.height = 70;
    o.x = 190;
    o.y = 25;
    o.displayGroup = g.get();
    o.onRelease = [this, alive](const ButtonEvent&) {
      if (!alive.expired()) onVideoTap();
      return true;
    };
    auto button = app_.gui->newButton(o);
    button->name = "videoRowButton";
    // The clear normal image stays on top, so it takes the row's touches before the row's drag;
    // the pressed image lies beneath the texts.
    if (auto over = button->getOver()) over->toBack();
    button->addListener();
    // Kept so that disarmList can remove the listener before the row is thrown away.
    videoButtons_.push_back(button);
  }
  return g;
}

void EarnCoins::countdownStep() {
  if (!minutesLeft_ || !timeText_) return;
  const double now = app_.engine.runtime().wallSeconds();
  // At most one step per 60 seconds, so the one-second timer and onSocialReply can both call this
  // without counting a minute twice.
  if (now - lastStep_ < 60) return;
  lastStep_ = now;
  --*minutesLeft_;
  // With 1 minute left the next step shows "0h 0m"; the one after goes below zero and asks for new
  // challenges. Until a reply brings a new time, each further step asks again.
  if (*minutesLeft_ < 0) {
    timeText_->setText("0h 0m");
    app_.comm->getDaliyChallanges();
    return;
  }
  timeText_->setText(countdownText(*minutesLeft_));
}

void EarnCoins::leave() {
  // Home and the back key both end here, and a second call during the change of scene must not
  // start another.
  if (leaving_) return;
  leaving_ = true;
  app_.engine.scenes().goTo("mainMenu");
  app_.engine.scenes().discard("earnCoins");
}

}  // namespace game
