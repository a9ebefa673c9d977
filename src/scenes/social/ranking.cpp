/*
 * Turns the social server's replies into rows, keeps them in one board per tab and draws the
 * chosen board as a list beside a details panel. Entering the scene asks for the weekly list. Each
 * reply is routed by its "m" code to onList, which refills that tab's board and redraws. A tap on
 * a tab goes through onTab, which asks the server only when that board has no rows and otherwise
 * draws what it holds. The drawing methods share tab_, boards_ and current_, the own entry shown
 * in the pinned row, so these must be set before buildList runs. createScene has to come before
 * enterScene, which uses the view and the spinner it makes.
 */
#include "scenes/social/ranking.h"

#include <cmath>
#include <limits>

#include "avatar/accessories.h"
#include "avatar/create_sprite.h"
#include "data/console.h"
#include "data/database.h"
#include "data/localized.h"
#include "data/util.h"
#include "engine/services/analytics.h"
#include "net/comm.h"
#include "net/message_fields.h"
#include "net/tcp_social.h"
#include "scenes/social/avatar_preview.h"
#include "data/plain_text.h"
#include "ui/gui.h"
#include "ui/loading_animation.h"
#include "ui/table_view.h"

namespace game {

using nlohmann::json;

// --- Reading the replies ---------------------------------------------------------------------

namespace ranking {

namespace {
// A whole number, or the whole part of a finite number; none for anything else.
std::optional<int64_t> wholePart(const json& v) {
  // Integers are taken before the double path, because a double holds whole numbers exactly only
  // up to 2^53.
  if (auto i = fields::integer(v)) return i;
  if (!v.is_number_float()) return std::nullopt;
  const double d = std::trunc(v.get<double>());
  if (!std::isfinite(d)) return std::nullopt;
  // Casting a double outside the int64_t range is undefined, so values near the limit of about
  // 9.22e18 are clamped first: 1e19 gives the largest int64_t.
  if (d >= 9.2e18) return std::numeric_limits<int64_t>::max();
  if (d <= -9.2e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(d);
}

// A sign, a space or a point makes the text fail, and so does an empty text: "12" passes, "-12"
// does not.
bool digitText(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// A number, or a text of digits read as one.
std::optional<int64_t> numberOrText(const json* v) {
  if (!v) return std::nullopt;
  if (v->is_string()) {
    const auto& s = v->get_ref<const std::string&>();
    // Eighteen digits always fit an int64_t, while nineteen may not, so std::stoll can't throw
    // here.
    if (!digitText(s) || s.size() > 18) return std::nullopt;
    return std::stoll(s);
  }
  return fields::integer(*v);
}
}  // namespace

// Each field is read on its own, so a bad one leaves its default and the rest of the entry still
// counts.
std::optional<RankingRow> readEntry(const json& entry, const Accessories& accessories) {
  if (!entry.is_object()) return std::nullopt;
  RankingRow out;
  out.username = plainText(fields::name(entry, "u").value_or(""));
  // A whole number is written as it is, a finite fraction loses its decimals (1234.9 gives
  // "1234"), and a text is cut to 12 bytes. Any other type leaves the rating empty.
  if (const json* r = fields::member(entry, "r")) {
    if (auto n = fields::integer(*r)) out.rating = std::to_string(*n);
    else if (r->is_number_float() && std::isfinite(r->get<double>())) out.rating = std::to_string(*wholePart(*r));
    else if (r->is_string()) out.rating = cutBytes(plainText(r->get<std::string>()), 12);
  }
  // A value that is no number becomes 0 in its own place, so the later ones don't shift. A short
  // array leaves the rest at 0, and values after the fifth are ignored.
  if (const json* s = fields::member(entry, "s"); s && s->is_array())
    for (size_t k = 0; k < 5 && k < s->size(); ++k) out.stats[k] = wholePart((*s)[k]).value_or(0);
  if (const json* a = fields::member(entry, "a"); a && a->is_array() && a->size() == 4) {
    AvatarSelection sel;
    // One bad value rejects the whole avatar: the selection is emptied, fails the size check below
    // and the default stays. The upper limit keeps the casts to int in range, and a 0 is raised to
    // 1.
    for (const json& v : *a) {
      auto n = fields::integer(v);
      if (!n || *n < 0 || *n > std::numeric_limits<int>::max()) {
        sel.clear();
        break;
      }
      // Ids (100 or more) become indices of their category, whoever sent them.
      sel.push_back(*n >= 100 ? accessories.getItem(static_cast<int>(*n)).item : std::max<int>(1, static_cast<int>(*n)));
    }
    if (sel.size() == 4) out.avatar = sel;
  }
  return out;
}

// 128-bit arithmetic so that wins × 10000 can't overflow.
__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 UInt128;

// The quotient counts hundredths of a percent, cut off and not rounded. For 1 of 11 it is 909,
// which splits into 9 and 09 and gives "9.09"; for 1 of 8 it is 1250, which gives "12.5". Taking
// at least 1 as the divisor avoids a division by zero.
std::string winPercentage(int64_t wins, int64_t games) {
  const Int128 q = static_cast<Int128>(wins) * 10000 / std::max<int64_t>(games, 1);
  // The sign is taken off first, because % on a negative number gives a negative remainder and so
  // no valid digit.
  const bool negative = q < 0;
  const UInt128 m = negative ? static_cast<UInt128>(-q) : static_cast<UInt128>(q);
  // std::to_string has no 128-bit overload, so the digits are made here from the last to the
  // first. The do-while lets 0 still give one digit.
  auto text = [](UInt128 v) {
    std::string s;
    do {
      s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
      v /= 10;
    } while (v);
    return s;
  };
  std::string out = (negative ? "-" : "") + text(m / 100);
  const int frac = static_cast<int>(m % 100);
  // The tens digit is written even when it is 0, or 9.09 would read as 9.9. The last digit is
  // written only when it isn't 0.
  if (frac != 0) {
    out += '.';
    out += static_cast<char>('0' + frac / 10);
    if (frac % 10) out += static_cast<char>('0' + frac % 10);
  }
  return out;
}

// A day has 1440 minutes. 1565 gives 1 day with 125 minutes over, so 2 hours, and 1565 % 60 leaves
// 5: "1d 2h 5m". The minutes need no day removed first, since 1440 is a multiple of 60. A value
// that is no finite number gives none.
std::optional<std::string> timeLeft(const json& t) {
  auto whole = wholePart(t);
  if (!whole) return std::nullopt;
  // The absolute value as unsigned, so the most negative number has one too.
  const uint64_t m = *whole < 0 ? 0 - static_cast<uint64_t>(*whole) : static_cast<uint64_t>(*whole);
  return std::to_string(m / 1440) + "d " + std::to_string(m % 1440 / 60) + "h " + std::to_string(m % 60) + "m";
}

// No value and an empty PrizeLine differ for drawWeeklyBox: the first is skipped, while the
// second, given for an unknown type or an unreadable amount, still takes up a line.
std::optional<PrizeLine> prizeLine(const json& tier) {
  const json* t = fields::member(tier, "t");
  if (!t) return std::nullopt;
  const auto type = numberOrText(t);
  if (type == 1) return PrizeLine{"1 x", "images/gui/ranking/goldenFox.png"};
  if (type == 2) {
    const json* v = fields::member(tier, "v");
    // An amount sent as digits stays text, so it needs no conversion that could overflow; it is
    // only cut to 18 bytes.
    if (v && v->is_string() && digitText(v->get<std::string>()))
      return PrizeLine{cutBytes(v->get<std::string>(), 18), "images/gui/ranking/coin.png"};
    if (auto n = v ? fields::integer(*v) : std::nullopt) return PrizeLine{std::to_string(*n), "images/gui/ranking/coin.png"};
    return PrizeLine{};
  }
  return PrizeLine{};
}

// Positions count from 1, and 0 falls through to no star. So 1 gives 3, 10 gives 2, 50 gives 1 and
// 51 gives 0.
int starTier(size_t position) {
  if (position == 1) return 3;
  if (position >= 2 && position <= 10) return 2;
  if (position >= 11 && position <= 50) return 1;
  return 0;
}

}  // namespace ranking

// --- Rows ------------------------------------------------------------------------------------

namespace {
constexpr double kRowCentreY = 25;
const eng::Color kPress = eng::Color::rgb(112, 64, 48);
const eng::Color kBlack = eng::Color::rgb(0, 0, 0);

// A type of its own lets the list's release handler find a row's texts again by dynamic cast. Both
// texts are set after construction, so paint checks them for null.
class RankingListRow final : public eng::Group {
 public:
  using eng::Group::Group;
  std::shared_ptr<eng::Text> label, number;
  void setPressEffect() { paint(kPress); }
  void removePressEffect() { paint(kBlack); }

 private:
  void paint(const eng::Color& c) {
    if (label) label->color = c;
    if (number) number->color = c;
  }
};

// These names go into the display objects' names and the analytics event, so changing one changes
// both.
const char* tabName(Ranking::Tab t) {
  switch (t) {
    case Ranking::Tab::Weekly: return "weekly";
    case Ranking::Tab::Friends: return "friends";
    case Ranking::Tab::Top: return "top";
  }
  return "";
}
}  // namespace

// --- The scene -------------------------------------------------------------------------------

Ranking::Ranking(AppContext& app) : app_(app), visit_(app.engine), backKey_(app.engine) {}

// Defined here because the header only forward-declares AvatarPreview, and its unique_ptr needs
// the complete type to delete it.
Ranking::~Ranking() = default;

// Silent unless the stored sound setting is 1; a missing table entry is skipped without an error.
void Ranking::buttonSound() {
  if (app_.database->getSound() != 1) return;
  auto it = app_.gameDataTable.sounds.find("buttonSound");
  if (it != app_.gameDataTable.sounds.end()) app_.engine.audio().play(it->second);
}

// Builds the fixed parts with empty texts and no tab taps. Texts are filled in when replies
// arrive, and taps are set from enterScene on.
void Ranking::createScene(eng::Group& view) {
  view_ = &view;
  auto& stage = app_.engine.stage();
  const std::string& font = app_.gameDataTable.font;
  auto bg = stage.newImage(&view, "images/gui/background/background_ranking.png", 480, 320);
  bg->x = 240;
  bg->y = 160;
  auto fill = stage.newRect(&view, 355, 160, 250, 320);
  fill->fill = eng::Color::rgb(243, 229, 205);
  listFrame_ = stage.newImage(&view, "images/gui/ranking/listBackground.png", 250, 320);
  listFrame_->x = 355;
  listFrame_->y = 160;
  for (int k = 0; k < 3; ++k) {
    // The tab's label lies under its marker, lower, so the marker of the tab on screen points at it.
    static const char* const kLabels[] = {"Weekly", "Friends", "Top"};
    auto& label = tabLabels_[k];
    label = stage.newText(&view, app_.localized->get(kLabels[k]), 272 + 83 * k, 34, font, 11);
    label->color = eng::Color::rgb(60, 40, 20);
    label->name = std::string("rankingTabLabel-") + tabName(static_cast<Tab>(k));
    markers_[k] = stage.newImage(&view, "images/gui/ranking/marker.png", 70, 24);
    markers_[k]->x = 272 + 83 * k;
    markers_[k]->y = 16;
    markers_[k]->name = std::string("rankingMarker-") + tabName(static_cast<Tab>(k));
    // The tab takes touches on its plate and on its label below it, not only on the marker.
    const eng::Bounds plate = markers_[k]->contentBounds(), words = label->contentBounds();
    // Made with no height, then stretched from the plate's top to just below the label. Since y is
    // the centre, it is the top plus half the height.
    tabAreas_[k] = stage.newRect(&view, 272 + 83 * k, 0, plate.width(), 0);
    tabAreas_[k]->h = std::max(plate.yMax, words.yMax + kTabSlack) - plate.yMin;
    tabAreas_[k]->y = plate.yMin + tabAreas_[k]->h / 2;
    tabAreas_[k]->alpha = 0;
    // At alpha 0 the area draws nothing, so it is marked as hit-testable to go on taking touches.
    tabAreas_[k]->isHitTestable = true;
    tabAreas_[k]->name = std::string("rankingTab-") + tabName(static_cast<Tab>(k));
  }
  // On the weekly tab's plate, clear of the list frame's top line.
  timeLeft_ = stage.newText(&view, "", 272, kTimeLeftY, font, 9);
  timeLeft_->color = eng::Color::rgb(60, 40, 20);
  timeLeft_->name = "timeLeft";

  ButtonOptions o = bottomLeftButton(app_, view, "images/gui/button/home.png", "images/gui/button/homeOver.png");
  o.onRelease = [this](const ButtonEvent&) {
    leave();
    return true;
  };
  home_ = app_.gui->newButton(o);
  home_->name = "homeButton";

  // The weekly box, low in the left half: the star legend, its label and the prize lines.
  weeklyBox_ = stage.newGroup(&view);
  auto legend = stage.newImage(weeklyBox_.get(), "images/gui/ranking/starsInfo.png", 60, 80);
  legend->x = 125;
  legend->y = 262;
  auto only = stage.newText(weeklyBox_.get(), "(Only Quick Play)", 175, 311, font, 9);
  only->color = eng::Color::rgb(60, 40, 20);
  prizes_ = stage.newGroup(weeklyBox_.get());

  // The details panel.
  details_ = stage.newGroup(&view);
  name_ = stage.newText(details_.get(), "", 115, 18, font, 18);
  name_->color = eng::Color::rgb(40, 30, 20);
  name_->name = "detailsName";
  for (size_t k = 0; k < stats_.size(); ++k) {
    // The position is only a placeholder, as showDetails places the lines according to the
    // language.
    stats_[k] = stage.newText(details_.get(), "", 0, 0, font, 12);
    stats_[k]->anchorX = 0;
    stats_[k]->color = eng::Color::rgb(40, 30, 20);
  }
  spinner_ = newLoadingAnimation(app_.engine);
  spinner_->displayGroup->x = 355;
  spinner_->displayGroup->y = 160;
  view.insert(spinner_->displayGroup);
  setMarkers();
}

// Both objects get the same listener, so they can't come to differ; nullptr clears both.
void Ranking::setTabTap(Tab t, eng::TouchListener onTap) {
  const size_t k = static_cast<size_t>(t);
  markers_[k]->onTap = onTap;
  tabAreas_[k]->onTap = std::move(onTap);
}

// Follows tab_, so it has to run after each change of it. Markers of the other tabs are faded to
// 0.01, and the weekly box shows only on its own tab.
void Ranking::setMarkers() {
  for (int k = 0; k < 3; ++k) markers_[k]->alpha = k == static_cast<int>(tab_) ? 1 : 0.01;
  weeklyBox_->isVisible = tab_ == Tab::Weekly;
}

// The callback is set before the request, so the reply finds its handler. The retry count starts
// afresh on each visit.
void Ranking::enterScene() {
  leaving_ = false;
  app_.tcpSocial->setReceiveInterval(kPollMs);
  retries_ = kRetries;
  app_.comm->setCallback([this](const CommReply& r) { onSocialReply(r); });
  app_.comm->getWeeklyList();
  spinner_->startLoader();
  preview_ = std::make_unique<AvatarPreview>(app_.engine, *app_.createSprite, *app_.accessories, *view_,
                                             PreviewPlacement::ranking());
  backKey_.install([this] { leave(); });
  // Taps wait 200 ms, and the scene is checked again because the player may have moved on by then.
  // Only the weekly tab opens here; the other two wait until onList has an own entry.
  visit_.after(kArmMs, [this] {
    if (app_.engine.scenes().current() != "ranking") return;
    home_->addListener();
    setTabTap(Tab::Weekly, [this](const eng::TouchEvent&) {
      onTab(Tab::Weekly);
      return true;
    });
    backKey_.arm();
  });
}

void Ranking::exitScene() {
  spinner_->stopLoader();
  app_.tcpSocial->setReceiveInterval();
  // The old callback holds this scene's pointer, so an empty one takes its place and a late reply
  // can't reach the scene.
  app_.comm->setCallback([](const CommReply&) {});
  // The preview's sprites go before the cache frees slots 1 to 4.
  if (preview_) preview_->removeAll();
  app_.createSprite->cleanSuperfluousSprites();
  if (list_) list_->cleanUp();
  home_->removeListener();
  for (Tab t : {Tab::Weekly, Tab::Friends, Tab::Top}) setTabTap(t, nullptr);
  backKey_.remove();
  // Also drops the arming timer when the scene is left before it has fired.
  visit_.cancelAll();
}

// view_ is only borrowed, so it is cleared and not deleted, after the preview and the list are let
// go.
void Ranking::destroyScene() {
  preview_.reset();
  list_.reset();
  view_ = nullptr;
}

// The home button and the back key both end here, and the flag makes a second call do nothing. It
// also makes onSocialReply and the list's release handler ignore what still comes in.
void Ranking::leave() {
  if (leaving_) return;
  leaving_ = true;
  auto& scenes = app_.engine.scenes();
  scenes.goTo("mainMenu");
  scenes.discard("ranking");
}

// --- Replies ---------------------------------------------------------------------------------

void Ranking::onSocialReply(const CommReply& reply) {
  if (!reply.social() || leaving_) return;
  const json& r = reply.body;
  const auto code = fields::text(r, "m");
  // The mere presence of "e" counts as an error, whatever its value. Only a weekly error stops the
  // spinner, as it turns for the weekly request alone.
  if (fields::member(r, "e")) {
    auto& l = *app_.localized;
    app_.engine.alerts().show(l.get("Error"), l.get("CouldNotGetTop50"), {l.get("Ok")});
    if (code == "u") spinner_->stopLoader();
    return;
  }
  if (code == "u") onList(Tab::Weekly, r);
  else if (code == "i") onList(Tab::Friends, r);
  else if (code == "h") onList(Tab::Top, r);
  else if (const json* c = fields::member(r, "corrupt"); c && c->is_boolean() && c->get<bool>() && retries_ > 0) {
    // Up to three corrupt replies in a visit each ask for the weekly list again; a fourth is
    // dropped. The count is not refilled by a good reply.
    --retries_;
    app_.comm->getWeeklyList();
  }
}

// The reply replaces the board's rows. Entries that are not objects are left out, so those after
// them move up a position. Redrawing goes by tab_ and not by the reply's own tab, so a reply for a
// tab no longer on screen still fills its board.
void Ranking::onList(Tab which, const json& r) {
  Board& board = boards_[static_cast<size_t>(which)];
  board.rows.clear();
  if (const json* l = fields::member(r, "l"); l && l->is_array())
    for (const json& e : *l)
      if (auto row = ranking::readEntry(e, *app_.accessories)) board.rows.push_back(std::move(*row));
  const json* s = fields::member(r, "s");
  std::optional<RankingRow> own = s ? ranking::readEntry(*s, *app_.accessories) : std::nullopt;
  if (which == Tab::Weekly) {
    spinner_->stopLoader();
    // Needs both the prizes and the time; if either is absent, the box keeps what it showed
    // before.
    if (fields::member(r, "a") && fields::member(r, "t")) drawWeeklyBox(r["a"], r["t"]);
    if (!own) {
      // Without an own entry: no pin, no preview, the other tabs stay closed.
      board.pinned = false;
      if (tab_ == Tab::Weekly) buildList();
      showMessage(app_.localized->get("You have to login to see your own stats"));
      return;
    }
    board.own = own;
    current_ = own;
    showMessage("");
    // The own entry goes in front of the ranked rows, so row k then has position k. A player who
    // is also in the list appears twice, pinned and at the ranked place.
    board.rows.insert(board.rows.begin(), *own);
    board.pinned = true;
    buildList();
    // The taps are set once, at the first own entry, because the other tabs pin that entry when
    // their reply brings none.
    if (!tabsOpen_) {
      tabsOpen_ = true;
      for (Tab t : {Tab::Friends, Tab::Top})
        setTabTap(t, [this, t](const eng::TouchEvent&) {
          consoleLine(t == Tab::Friends ? "btnFriendsRelease" : "btnTopRelease");
          onTab(t);
          return true;
        });
    }
    showDetails(*current_);
    return;
  }
  if (own) {
    board.own = own;
    current_ = own;
    showDetails(*current_);
  }
  // Without an own entry in this reply, the one from an earlier reply is pinned; with none at all,
  // the list starts at position 1.
  board.pinned = static_cast<bool>(current_);
  if (current_) board.rows.insert(board.rows.begin(), *current_);
  buildList();
}

void Ranking::onTab(Tab t) {
  buttonSound();
  Board& board = boards_[static_cast<size_t>(t)];
  // Set before the calls below, as setMarkers and buildList both read it.
  tab_ = t;
  setMarkers();
  if (board.rows.empty()) {
    if (t == Tab::Weekly) app_.comm->getWeeklyList();
    else if (t == Tab::Friends) app_.comm->getFriendList();
    else app_.comm->getTopList();
  } else if (board.own) {
    current_ = board.own;
  }
  app_.analytics->logEvent(std::string("ranking - view ") + tabName(t));
  // A board still waiting for its reply is drawn as an empty list, which takes the previous tab's
  // rows off the screen.
  if (current_ && !current_->username.empty()) {
    buildList();
    showDetails(*current_);
  }
}

// --- Drawing ---------------------------------------------------------------------------------

void Ranking::buildList() {
  // The pressed row belongs to the list about to be removed, so it is forgotten first.
  pressed_.reset();
  if (list_) {
    list_->cleanUp();
    list_->removeSelf();
  }
  const Board& board = boards_[static_cast<size_t>(tab_)];
  std::vector<json> data;
  for (size_t k = 0; k < board.rows.size(); ++k) {
    // With a pinned row, index 0 is the own entry and index 1 is position 1; without one, index 0
    // is position 1. The pinned row is read from current_, which may be newer than the board's
    // copy.
    const bool pinnedRow = board.pinned && k == 0;
    const RankingRow& e = pinnedRow && current_ ? *current_ : board.rows[k];
    const size_t position = board.pinned ? k : k + 1;
    data.push_back({{"name", shownName(e.username)},
                    {"rating", e.rating},
                    {"pinned", pinnedRow},
                    {"position", pinnedRow ? 0 : position},
                    {"star", tab_ == Tab::Weekly && !pinnedRow ? ranking::starTier(position) : 0}});
  }
  ListOptions o;
  o.data = std::move(data);
  o.defaultImage = "images/gui/tableView/cell.png";
  o.width = 250;
  o.height = 40;
  o.top = 50;
  o.bottom = 0;
  o.backgroundColor = std::array<int, 3>{243, 229, 205};
  o.callback = [this](const json& d) { return row(d); };
  o.onRelease = [this](const ListEvent& e) {
    if (!e.target || leaving_) return true;
    // The pointer is weak, so a row that no longer exists is simply passed over.
    if (auto old = std::dynamic_pointer_cast<RankingListRow>(pressed_.lock())) old->removePressEffect();
    auto content = std::dynamic_pointer_cast<RankingListRow>(e.target->t);
    if (content) content->setPressEffect();
    pressed_ = content;
    const Board& b = boards_[static_cast<size_t>(tab_)];
    // Ids count from 1, so id k is rows[k - 1], and the pinned row is id 1. The range check covers
    // an id with no row behind it.
    const size_t k = static_cast<size_t>(e.target->id);
    if (k >= 1 && k <= b.rows.size()) showDetails(b.pinned && k == 1 && current_ ? *current_ : b.rows[k - 1]);
    showMessage("");
    return true;
  };
  list_ = app_.tableView->newList(std::move(o));
  list_->x = kListX;
  view_->insert(list_);
  raise();
}

// Makes one row from the values buildList packed, with a default for each absent key. The pinned
// row gets a highlight and a bare name, the others a number, as in "7. name".
std::shared_ptr<eng::Group> Ranking::row(const json& d) {
  auto& stage = app_.engine.stage();
  const std::string& font = app_.gameDataTable.font;
  auto g = std::make_shared<RankingListRow>(stage);
  const bool pinnedRow = d.value("pinned", false);
  if (pinnedRow) {
    auto hl = stage.newImage(g.get(), "images/gui/tableView/cell2.png", 250, 40);
    hl->anchorX = 0;
    hl->y = kRowCentreY;
  }
  const std::string name = d.value("name", "");
  const int position = d.value("position", 0);
  g->label = stage.newText(g.get(), pinnedRow ? name : std::to_string(position) + ". " + name, 10, kRowCentreY, font, 14);
  g->label->anchorX = 0;
  g->label->color = kBlack;
  g->label->name = "rankingRowLabel";
  const int star = d.value("star", 0);
  double right = 240;
  if (star > 0) {
    auto img = stage.newImage(g.get(), "images/gui/ranking/star" + std::to_string(star) + ".png", 18, 18);
    img->anchorX = 1;
    img->x = 240;
    img->y = kRowCentreY;
    img->name = "star" + std::to_string(star);
    // The star is 18 wide and ends at 240, so it begins at 222; ending the rating at 218 leaves a
    // gap of 4.
    right = 218;
  }
  g->number = stage.newText(g.get(), d.value("rating", ""), right, kRowCentreY, font, 14);
  g->number->anchorX = 1;
  g->number->color = kBlack;
  return g;
}

// buildList inserts the new list above everything else, so the frame and tabs are lifted over it
// again. The last one lifted ends on top, which puts the time left over the weekly marker.
void Ranking::raise() {
  listFrame_->toFront();
  for (auto& l : tabLabels_) l->toFront();
  for (auto& a : tabAreas_) a->toFront();
  for (auto& m : markers_) m->toFront();
  timeLeft_->toFront();
}

// Needs preview_, which enterScene makes.
void Ranking::showDetails(const RankingRow& e) {
  name_->setText(shownName(e.username));
  auto& l = *app_.localized;
  const auto& s = e.stats;  // wins, games, kills, deaths, suicides
  // The entry holds wins before games, but games are shown first, so the first two indices are
  // crossed.
  stats_[0]->setText(l.get("Games") + std::to_string(s[1]));
  stats_[1]->setText(l.get("Wins") + ranking::winPercentage(s[0], s[1]) + "%");
  stats_[2]->setText(l.get("Kills") + std::to_string(s[2]));
  stats_[3]->setText(l.get("Deaths") + std::to_string(s[3]));
  stats_[4]->setText(l.get("Suicides") + std::to_string(s[4]));
  // Two columns; in Japanese deaths moves under wins and suicides up under kills.
  struct Place {
    int column, row;
  };
  const bool ja = l.language() == "ja";
  // Indexed like stats_. Suicides in column 1, row 2 land at x 122, y 45 + 20 * 2 = 85; in
  // Japanese they move up to y 65 and deaths go to x 12, y 85.
  const Place places[5] = {{0, 0}, {0, 1}, {1, 0}, ja ? Place{0, 2} : Place{1, 1}, ja ? Place{1, 1} : Place{1, 2}};
  for (size_t k = 0; k < 5; ++k) {
    stats_[k]->x = places[k].column == 0 ? 12 : 122;
    stats_[k]->y = 45 + 20 * places[k].row;
  }
  preview_->showEntry(e.avatar);
}

// At most one message exists: the old one goes first, and an empty text does no more than that.
void Ranking::showMessage(const std::string& text) {
  if (message_) {
    message_->removeSelf();
    message_.reset();
  }
  if (text.empty()) return;
  util::WrappedTextOptions o;
  o.limit = 30;
  o.size = 13;
  o.font = app_.gameDataTable.font;
  o.colour = {60, 40, 20};
  message_ = util::wrappedText(app_.engine.stage(), text, o);
  message_->x = 12;
  message_->y = 110;
  message_->name = "rankingMessage";
  view_->insert(message_);
}

void Ranking::drawWeeklyBox(const json& prizes, const json& t) {
  prizes_->removeAll();
  auto& stage = app_.engine.stage();
  double y = 238;
  if (prizes.is_array())
    for (size_t k = 0; k < 3 && k < prizes.size(); ++k) {
      auto line = ranking::prizeLine(prizes[k]);
      // A skipped tier leaves y alone, so the next line closes the gap.
      if (!line) continue;
      auto text = stage.newText(prizes_.get(), line->text, 162, y, app_.gameDataTable.font, 12);
      text->anchorX = 0;
      text->color = eng::Color::rgb(60, 40, 20);
      text->name = "prizeLine";
      if (!line->image.empty()) {
        auto img = stage.newImage(prizes_.get(), line->image, 20, 20);
        img->anchorX = 0;
        // Placed by the measured width of the text, so the image follows a longer amount.
        img->x = 162 + text->width() + 4;
        img->y = y;
      }
      y += 24;
    }
  timeLeft_->setText(ranking::timeLeft(t).value_or(""));
}

// --- For tests -------------------------------------------------------------------------------

std::vector<std::string> Ranking::prizeTexts() const {
  // The group also holds the prize images, which the cast leaves out.
  std::vector<std::string> out;
  for (const auto& c : prizes_->children())
    if (auto* t = dynamic_cast<const eng::Text*>(c.get())) out.push_back(t->text());
  return out;
}

std::string Ranking::timeLeftText() const { return timeLeft_->text(); }
std::string Ranking::detailsName() const { return name_->text(); }

std::vector<std::string> Ranking::statLines() const {
  std::vector<std::string> out;
  for (const auto& s : stats_) out.push_back(s->text());
  return out;
}

std::vector<eng::Vec2> Ranking::statPositions() const {
  std::vector<eng::Vec2> out;
  for (const auto& s : stats_) out.push_back({s->x, s->y});
  return out;
}

// The message is wrapped into several texts; the empty ones are dropped and the others joined by
// single spaces.
std::string Ranking::messageText() const {
  std::string out;
  if (!message_) return out;
  for (const auto& c : message_->children())
    if (auto* t = dynamic_cast<const eng::Text*>(c.get()); t && !t->text().empty()) out += (out.empty() ? "" : " ") + t->text();
  return out;
}

}  // namespace game
