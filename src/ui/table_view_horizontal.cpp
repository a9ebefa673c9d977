/*
 * Builds horizontal strips of touchable items and moves them by drag, fling, tap or direct call.
 * One shared CarouselState holds the motion, the current carousel, its report function and its
 * item count, so a gesture acts on the current carousel. An item's touch handler feeds the motion;
 * after each momentum frame the motion calls back into limits(), which springs back or snaps and
 * reports the item chosen. Reports run app code that may clean up or replace the carousel, so the
 * code checks it again before moving it further.
 */
#include "ui/table_view_horizontal.h"

#include <algorithm>
#include <cmath>

namespace game {

// What the module keeps once for all its carousels.
struct CarouselState {
  CarouselState(eng::Engine& e) : engine(e), motion(e, Axis::X, Carousel::kStopSpeed) {}

  eng::Engine& engine;
  DragMotion motion;                // velocity, sampling, drag and momentum of the current carousel
  // Weak because each Carousel holds this state strongly; a strong pointer here would keep both
  // alive forever.
  std::weak_ptr<Carousel> current;  // the carousel made last
  std::function<void(int)> onScrollEnd;
  int itemCount = 0;

  // The motion target, report function and item count must change together: report() clamps
  // against itemCount, so a count left from another carousel would give wrong indexes.
  void makeCurrent(const std::shared_ptr<Carousel>& c, std::function<void(int)> report, int count) {
    current = c;
    motion.setTarget(c);
    onScrollEnd = std::move(report);
    itemCount = count;
  }

  // The carousel an item touch acts on: the current one; when that is gone or cleaned up, the
  // item's own (which then also gives the reports and the item count).
  std::shared_ptr<Carousel> currentFor(const CarouselItem& item) {
    auto cur = current.lock();
    if (!cur || cur->cleanedUp()) {
      cur = item.carousel();
      if (cur) makeCurrent(cur, cur->onScrollEnd_, static_cast<int>(cur->itemCount()));
    }
    return cur;
  }

  // Reports an item, never one outside 1 to the item count (and nothing for an empty carousel).
  void report(int index) {
    if (itemCount < 1) return;
    index = std::clamp(index, 1, itemCount);
    // Calls a copy, since the callback may build a new carousel and so overwrite onScrollEnd while
    // it is still running.
    if (auto fn = onScrollEnd) fn(index);
  }

  // Settles `c` on `to` unless the report before it cleaned it up or replaced it.
  void settleIfStill(const std::shared_ptr<Carousel>& c, double to, int ms) {
    if (motion.target() == c && !c->cleanedUp()) {
      motion.settle(to, ms);
    } else {
      motion.velocity = 0;
      motion.stopMomentum();
    }
  }

  // After each momentum frame of the current carousel.
  void limits(const std::shared_ptr<Carousel>& c) {
    double x = c->x;
    // The limits, like the item width further down, are read before report(), whose callback may
    // empty the carousel.
    double R = c->rightLimit();
    if (x > c->left()) {
      motion.velocity = 0;
      report(1);
      settleIfStill(c, c->left(), DragMotion::kSpringBackMs);
    } else if (x < R) {
      motion.velocity = 0;
      report(itemCount);
      settleIfStill(c, R, DragMotion::kSpringBackMs);
    } else if (motion.velocity == 0) {  // stopped between the limits: snap the nearest item
      double w = c->lastItemWidth();
      // With items 80 wide and x at -60, d is 310 / 80 = 3.875, so n becomes 4: item 5 is reported
      // and x settles at 250 - 320 = -70.
      double d = w > 0 ? (Carousel::kAnchor - x) / w : 0;
      // Nearest whole number, a half going up; no item lies left of the first or past the last.
      double n = d > 0 ? std::floor(d + 0.5) : 0;
      n = std::min(n, static_cast<double>(std::max(itemCount - 1, 0)));
      report(static_cast<int>(n) + 1);
      settleIfStill(c, Carousel::kAnchor - w * n, Carousel::kSnapMs);
    }
  }
};

// ---- CarouselItem

bool CarouselItem::handleTouch(const eng::TouchEvent& e) {
  auto state = state_.lock();
  if (!state) return true;
  DragMotion& motion = state->motion;
  switch (e.phase) {
    case eng::TouchPhase::Began:
      if (e.x <= Carousel::kLeftBand) return true;  // consumed, nothing else
      // Called for its effect: it makes sure a usable carousel is current before the motion
      // begins, and the later phases read state->current.
      state->currentFor(*this);
      focus_.take(e);
      motion.begin(e.x, e.time);
      return true;
    case eng::TouchPhase::Moved: {
      // A touch that began in the left band never took the focus, so its moves and its end stop
      // here too.
      if (!focus_.follows(e)) return true;
      auto cur = state->current.lock();
      double R = cur ? Carousel::kWindow - cur->width() - right : 0;
      motion.move(e.x, R, left);
      return true;
    }
    case eng::TouchPhase::Ended:
    case eng::TouchPhase::Cancelled: {
      if (!focus_.follows(e)) return true;
      motion.release(e.time);
      double travel = motion.travel(e.x);
      bool result = true;
      if (contentBounds().contains({e.x, e.y}) && std::abs(travel) < Carousel::kTapTravel) {
        // The entry's own "index" wins over the position in data. Either is clamped to the item
        // count, with a floor of 1 that keeps the clamp's bounds in order when the count is 0.
        int k = id;
        if (auto it = data.find("index"); it != data.end() && it->is_number()) k = it->get<int>();
        k = std::clamp(k, 1, std::max(state->itemCount, 1));
        auto cur = state->current.lock();
        state->report(k);
        // Momentum still running would change x against the tween that follows.
        motion.stopMomentum();
        motion.velocity = 0;
        // The report may have cleaned up or replaced the carousel. If it did, the tween is
        // skipped, yet onRelease still runs.
        if (cur && state->current.lock() == cur && !cur->cleanedUp())
          cur->tweenTo(Axis::X, Carousel::kAnchor - width() * (k - 1), DragMotion::kSpringBackMs,
                       eng::Easing::OutQuad);
        if (onRelease) {
          // A copy keeps the function alive even if the action reassigns the item's onRelease.
          auto action = onRelease;
          result = action(CarouselEvent{e, std::static_pointer_cast<CarouselItem>(self())});
        }
      }
      focus_.release();
      return result;
    }
  }
  return true;
}

// ---- Carousel

Carousel::Carousel(eng::Engine& engine, std::shared_ptr<CarouselState> state, double left, double right)
    : ScrollGroup(engine), state_(std::move(state)), left_(left), right_(right) {}

// The x at which the strip's right end stands `right` short of the window's edge: a strip 800 wide
// with right 48 gives 330 - 800 - 48 = -518.
double Carousel::rightLimit() const { return kWindow - width() - right_; }

// Stands for the width of every item when a position is worked out, so the items are expected to
// be equally wide; 0 when there are none.
double Carousel::lastItemWidth() const { return items_.empty() ? 0 : items_.back()->width(); }

void Carousel::cleanUp() {
  state_->motion.stop();
  owner_.cancelAll();
  tween_ = {};
  while (!items_.empty()) {
    items_.back()->removeSelf();
    items_.pop_back();
  }
  // currentFor() and settleIfStill() read this flag to leave an emptied carousel alone even while
  // something still holds it.
  cleanedUp_ = true;
}

// k counts from 1: with items 80 wide, item 3 goes to x = 250 - 160 = 90. Momentum is stopped
// first so that it cannot compete with the tween.
void Carousel::scrollTo(int k) {
  state_->motion.velocity = 0;
  state_->motion.stopMomentum();
  if (items_.empty()) return;
  tweenTo(Axis::X, kAnchor - lastItemWidth() * (k - 1), DragMotion::kSpringBackMs, eng::Easing::OutQuad);
}

void Carousel::startAt(int k) {
  if (items_.empty()) return;
  // A tween still running would overwrite the x set here.
  cancelTween();
  x = kAnchor - lastItemWidth() * (k - 1);
}

// ---- TableViewHorizontal

TableViewHorizontal::TableViewHorizontal(eng::Engine& engine) : state_(std::make_shared<CarouselState>(engine)) {
  // Captures a raw pointer because the state owns the motion that stores this function; a
  // shared_ptr would form a cycle. The cast holds because makeCurrent() only ever sets a Carousel
  // as target.
  state_->motion.onStep = [s = state_.get()](ScrollGroup& target) {
    s->limits(std::static_pointer_cast<Carousel>(target.self()));
  };
}

TableViewHorizontal::~TableViewHorizontal() = default;

std::shared_ptr<Carousel> TableViewHorizontal::newList(CarouselOptions o) {
  eng::Stage& stage = state_->engine.stage();
  auto carousel = std::make_shared<Carousel>(state_->engine, state_, o.left, o.right);
  carousel->onScrollEnd_ = o.onScrollEnd;
  for (size_t k = 0; k < o.data.size(); ++k) {
    const nlohmann::json& entry = o.data[k];
    auto item = std::make_shared<CarouselItem>(stage);
    item->hitArea = stage.newRect(item.get(), 0, -o.height, o.width, 2 * o.height);
    item->hitArea->anchorX = item->hitArea->anchorY = 0;
    item->hitArea->alpha = 0;
    item->hitArea->isHitTestable = true;
    // is_object() has to come first, as value() throws on any other JSON type.
    std::string image = entry.is_object() && entry.value("image", nlohmann::json()).is_string()
                            ? entry["image"].get<std::string>()
                            : std::string();
    item->defaultImage = stage.newImage(item.get(), image, 0.8 * o.width, 0.8 * o.height);
    item->defaultImage->x = o.width / 2;
    item->defaultImage->y = 34;
    item->id = static_cast<int>(k) + 1;
    item->data = entry;
    item->onRelease = o.onRelease;
    item->left = o.left;
    item->right = o.right;
    if (entry.is_object() && entry.contains("price") && o.callback) {
      item->content = o.callback(entry);
      if (item->content) item->insert(item->content);
    }
    item->carousel_ = carousel;
    item->state_ = state_;
    // The item owns this handler, so a strong pointer in it would keep the item alive forever.
    std::weak_ptr<eng::DisplayObject> weak = item->weak_from_this();
    item->onTouch = [weak](const eng::TouchEvent& e) {
      auto keep = weak.lock();  // held for the event: the actions may remove the item
      return keep ? static_cast<CarouselItem&>(*keep).handleTouch(e) : false;
    };
    const auto* before = carousel->items_.empty() ? nullptr : carousel->items_.back().get();
    // Each item starts where the one before it ends, by that item's actual width.
    item->x = before ? before->x + before->width() : 0;
    item->y = 0;
    carousel->insertBottom(item);
    carousel->items_.push_back(std::move(item));
  }
  carousel->y = 0;
  carousel->x = 0;
  // Done last, so a touch or report never meets a half-built carousel as the current one.
  state_->makeCurrent(carousel, o.onScrollEnd, static_cast<int>(o.data.size()));
  return carousel;
}

std::shared_ptr<Carousel> TableViewHorizontal::currentCarousel() const { return state_->current.lock(); }
double TableViewHorizontal::velocity() const { return state_->motion.velocity; }

}  // namespace game
