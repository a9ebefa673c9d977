/*
 * Shows the results after a race, counts the coin and rating changes up or down to their new
 * values, and offers friend requests to the other players. The ResultsBoard draws the places and
 * the ways out, which all end in leave(). Stats come from gameDataTable or from a later message,
 * and both go through drawStats, which replaces the rows. The counters run on visit_, which exists
 * only between enterScene and exitScene, so rows drawn at creation stand still until entry draws
 * them again.
 */
#include "scenes/match/post_lobby.h"

#include <algorithm>
#include <cmath>

#include "ads/ad_module.h"
#include "avatar/create_sprite.h"
#include "net/comm.h"
#include "net/message_fields.h"
#include "net/tcp_client.h"
#include "ui/gui.h"

namespace game {

PostLobby::PostLobby(AppContext& app) : app_(app), board_(app, "postLobby") {}

PostLobby::~PostLobby() { cancelCounters(); }

void PostLobby::createScene(eng::Group& view) {
  view_ = &view;
  auto& stage = app_.engine.stage();
  // The result decides whether there is anything to add: without results no stats or friend
  // buttons are made here, and the toggle stays hidden.
  bool results = board_.create(view, {[this] { leave("home"); }, [this] { leave("retry"); },
                                      [this] { leave("back"); }});
  // Over the background the board has just made: the toggle must be seen.
  ButtonOptions toggle{"images/gui/extra/addFriend.png", "images/gui/extra/addFriendOver.png", 50, 50, 30, 30, &view,
                       {}, [this](const auto&) {
                         if (!board_.armed()) return true;
                         toggle_->removeListener();  // first: disarming mid-press shows the image again
                         toggle_->isVisible = false;
                         for (auto& b : friendButtons_) b->isVisible = true;
                         return true;
                       }};
  toggle_ = app_.gui->newButton(toggle);
  toggle_->name = "friendToggle";
  toggle_->isVisible = false;

  coinBlock_ = stage.newGroup(&view);
  coinBlock_->name = "coinBlock";
  ratingBlock_ = stage.newGroup(&view);
  ratingBlock_->name = "ratingBlock";
  results_ = results;
  if (!results) return;
  drawStats(app_.gameDataTable.gameStats);

  std::vector<FriendEntry> friends = app_.database->getFriends();
  std::string own = app_.playerInfo ? app_.playerInfo->username : std::string();
  const auto& names = board_.placeNames();
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    bool isFriend = std::any_of(friends.begin(), friends.end(), [&](const FriendEntry& f) { return f.username == name; });
    if (name == own || isFriend) continue;
    auto spot = ResultsBoard::kSpots[i];
    // k counts the buttons made and i the places. If places 1 and 2 are this player and a friend,
    // place 3 gets button 0 but keeps its own spot and the name friendButton3.
    size_t k = friendButtons_.size();
    ButtonOptions plus{"images/gui/extra/addFriendPlus.png", "images/gui/extra/addFriendPlusOver.png", 30, 30, spot.x,
                       spot.y + 30, &view, {}, [this, k, name](const auto&) {
                         if (!board_.armed() || k >= friendButtons_.size()) return true;
                         Button& b = *friendButtons_[k];
                         // The button is hidden before the request is sent, so a second press on
                         // it sends nothing.
                         if (!b.isVisible) return true;
                         b.removeListener();
                         b.isVisible = false;
                         app_.comm->sendFriendRequest(name);
                         return true;
                       }};
    auto button = app_.gui->newButton(plus);
    button->name = "friendButton" + std::to_string(i + 1);
    button->isVisible = false;
    friendButtons_.push_back(button);
    // The toggle appears only when there is at least one player to add.
    toggle_->isVisible = true;
  }
}

void PostLobby::enterScene() {
  // Must come first: the board is given this owner, and drawStats starts its counters only when
  // there is one.
  visit_ = std::make_unique<eng::Owner>(app_.engine);
  board_.enter(*visit_, app_.showingDailyChallange, [this] {
    toggle_->addListener();
    for (auto& b : friendButtons_) b->addListener();
  });
  // Stats known at creation start counting now that the visit can own the counters.
  if (results_) drawStats(app_.gameDataTable.gameStats);
  // The receiver stays with the game link, so it checks life_ through a weak pointer before
  // touching the scene.
  std::weak_ptr<int> life = life_;
  app_.tcpClient->changeReceiveInfo([this, life](const nlohmann::json& m) {
    if (!life.expired()) onStatsMessage(m);
  });
  app_.comm->setCallback([](const CommReply&) {});
  app_.analytics->logEvent("Enter postLobby");
}

void PostLobby::onStatsMessage(const nlohmann::json& message) {
  if (!message.is_object() || fields::text(message, "m") != std::optional<std::string>("l")) return;
  // Kept even when no visit is running, so that a later drawStats at creation or entry finds the
  // newest stats.
  app_.gameDataTable.gameStats = message;
  if (visit_) drawStats(message);
}

void PostLobby::drawStats(const nlohmann::json& stats) {
  if (!stats.is_object() || !coinBlock_) return;
  // A later message replaces the blocks: the old rows and their counters go first.
  cancelCounters();
  coinBlock_->removeAll();
  ratingBlock_->removeAll();
  auto& stage = app_.engine.stage();
  const std::string& font = app_.gameDataTable.font;
  // Each pair is drawn only when both its numbers are present, so a message may fill one block and
  // leave the other empty.
  auto c = fields::integer(stats, "c"), dc = fields::integer(stats, "dc");
  auto r = fields::integer(stats, "r"), dr = fields::integer(stats, "dr");
  eng::Owner* owner = visit_.get();
  if (c && dc) {
    auto up = stage.newText(coinBlock_.get(), " + " + std::to_string(*dc), 170, 278, font, 25);
    up->name = "coinChange";
    // c is the balance after the change, so counting starts from c - dc: 110 with a change of 10
    // starts at 100.
    auto shown = std::make_shared<int64_t>(*c - *dc);
    auto balance = stage.newText(coinBlock_.get(), std::to_string(*shown), 162, 302, font, 25);
    balance->name = "coinBalance";
    auto icon = stage.newImage(coinBlock_.get(), "images/gui/extra/coin.png", 16, 16);
    // Places the coin beyond the text's right half: a balance 50 wide puts it at 162 + 25 + 12 =
    // 199.
    icon->x = 162 + balance->width() / 2 + 12;
    icon->y = 302;
    if (owner) {
      // Weak, so the timer does not keep a removed text alive.
      std::weak_ptr<eng::Text> text = balance;
      int64_t target = *c, change = *dc;
      coinStart_ = owner->after(kCountStartMs, [this, owner, text, shown, target, change] {
        auto steps = std::make_shared<int>(0);
        // Each step adds a third of the change, rounded down: with a change of 10, 100 becomes 103
        // and then 106. The last step writes the target itself, so rounding never shows in the
        // final balance.
        coinSteps_ = owner->after(kCoinStepMs, [text, shown, target, change, steps] {
          *shown = ++*steps == kCoinSteps ? target
                                         : static_cast<int64_t>(std::floor(static_cast<double>(*shown) + change / 3.0));
          if (auto t = text.lock()) t->setText(std::to_string(*shown));
        }, kCoinSteps);
      });
    }
  }
  if (r && dr) {
    const std::string lang = app_.localized->language();
    bool small = lang == "ja" || lang == "es" || lang == "fr";
    double size = small ? 20 : 25, lower = small ? 4 : 0;
    // The sign is written apart from the number: -12 gives "- 12" and 0 gives "+ 0".
    std::string change = *dr > -1 ? "+ " + std::to_string(*dr) : "- " + std::to_string(-*dr);
    auto up = stage.newText(ratingBlock_.get(), change, 340, 278 + lower, font, size);
    up->name = "ratingChange";
    auto shown = std::make_shared<int64_t>(*r - *dr);
    std::string label = app_.localized->get("Rating");
    auto rating = stage.newText(ratingBlock_.get(), label + std::to_string(*shown), 340, 302 + lower, font, size);
    rating->name = "ratingValue";
    // Both rows end left of Retry: the block moves left as far as its longer row needs.
    const double right = ResultsBoard::kRetryX - ResultsBoard::kRetryWidth / 2 - kRetryGap;
    rating->setText(label + std::to_string(*r));  // the widest it gets is the counted-up value
    const double half = std::max(up->width(), rating->width()) / 2;
    rating->setText(label + std::to_string(*shown));
    // If right were 400 and the longer row 140 wide, the centre would move from 340 to 330.
    double x = std::min(340.0, right - half);
    // And right of the coin block, where both fit; else half way between the two.
    const eng::Bounds coins = coinBlock_->contentBounds();
    // This needs the coin block already drawn. Suppose the coins end at 300, the gap is 10 and
    // half is 80. With right at 500 the row moves from 340 to 390, which still fits; with right at
    // 400 it cannot fit, so it is centred at 350.
    if (!coins.empty() && x - half < coins.xMax + kRetryGap)
      x = coins.xMax + kRetryGap + half <= right - half ? coins.xMax + kRetryGap + half : (coins.xMax + right) / 2;
    up->x = rating->x = x;
    if (owner) {
      std::weak_ptr<eng::Text> text = rating;
      int64_t target = *r, delta = *dr;
      ratingStart_ = owner->after(kCountStartMs, [this, owner, text, shown, target, delta, label] {
        auto steps = std::make_shared<int>(0);
        // Works like the coin count but in fifths, and floor also rounds a loss downwards: with a
        // change of -12, 1502 becomes 1499. The last step writes the exact target.
        ratingSteps_ = owner->after(kRatingStepMs, [text, shown, target, delta, steps, label] {
          *shown = ++*steps == kRatingSteps
                       ? target
                       : static_cast<int64_t>(std::floor(static_cast<double>(*shown) + delta / 5.0));
          if (auto t = text.lock()) t->setText(label + std::to_string(*shown));
        }, kRatingSteps);
      });
    }
  }
}

// Covers both the start delays and the repeating steps, since either may be pending. Without a
// visit there are no counters to cancel.
void PostLobby::cancelCounters() {
  if (!visit_) return;
  visit_->cancel(coinStart_);
  visit_->cancel(coinSteps_);
  visit_->cancel(ratingStart_);
  visit_->cancel(ratingSteps_);
}

void PostLobby::leave(const std::string& how) {
  eng::Scenes& scenes = app_.engine.scenes();
  std::string target = "mainMenu";
  // Retry does not stop the link here. exitScene stops it for quick play and for a guest, so a
  // host returns to customplay with the link still open.
  if (how == "retry") {
    switch (app_.gameType) {
      case GameType::CustomHost: target = "customplay"; break;
      case GameType::CustomGuest: target = "lobbyCustomPlay"; break;
      default: target = "lobbyQuickPlay"; break;
    }
    app_.analytics->logEvent("postLobby - goto " + target);
  } else {
    board_.disarm();
    app_.tcpClient->stopTCPClient();
  }
  scenes.goTo(target);
  scenes.discard("postLobby");
}

void PostLobby::exitScene() {
  if (app_.gameType == GameType::QuickPlay) app_.adModule->hideAds();
  cancelCounters();
  app_.createSprite->cleanSuperfluousSprites();
  if (app_.gameType == GameType::QuickPlay || app_.gameType == GameType::CustomGuest) app_.tcpClient->stopTCPClient();
  // The board was given visit_ on entry and cancelCounters needs it too, so the owner is released
  // only after both are done.
  board_.exit();
  if (toggle_) toggle_->removeListener();
  for (auto& b : friendButtons_) b->removeListener();
  visit_.reset();
}

void PostLobby::destroyScene() {
  friendButtons_.clear();
  toggle_.reset();
  // With the blocks gone, drawStats returns at once.
  coinBlock_.reset();
  ratingBlock_.reset();
}

}  // namespace game
