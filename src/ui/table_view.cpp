/*
 * Builds vertical lists of touchable rows, scrolls them and removes rows one at a time. newList()
 * makes the first rows at once, leaves the rest to a timer that calls buildNext(), and makes the
 * list current. The lists of one TableView share a state: one drag motion that moves the current
 * list, the last settled position and the queue of removals. Row touches drive that motion, and
 * its momentum frames end in limits(). A removal starts a pause, and removals asked meanwhile wait
 * in the queue until endPause() takes them up.
 */
#include "ui/table_view.h"

#include <cmath>
#include <cstdio>
#include <deque>
#include <algorithm>

namespace game {

// What the module keeps once for all its lists.
struct TableViewState {
  TableViewState(eng::Engine& e, std::function<void(const std::string&)> out)
      : engine(e), console(std::move(out)), motion(e, Axis::Y, ListView::kStopSpeed), owner(e) {}

  eng::Engine& engine;
  std::function<void(const std::string&)> console;
  DragMotion motion;                   // velocity, sampling, drag and momentum of the current list
  std::weak_ptr<ListView> current;     // the list made last
  // What both getY() return: limits() writes it after a momentum frame and cleanUp() puts it back
  // to -10, while a drag or scrollTo() leaves it alone.
  double lastSettledY = -10;
  bool deleteingCell = false;          // a removal holds the others for 200 ms
  struct Removal {
    std::weak_ptr<ListView> list;
    int id;
  };
  std::deque<Removal> queue;           // removals waiting their turn, of any list, in order asked
  eng::Owner owner;
  eng::TimerId removalTimer;

  void print(const std::string& line) {
    if (console) {
      console(line);
    } else {
      std::fputs(line.c_str(), stdout);
      std::fputc('\n', stdout);
      std::fflush(stdout);
    }
  }

  void makeCurrent(const std::shared_ptr<ListView>& list) {
    current = list;
    motion.setTarget(list);
  }

  // The list a row touch acts on: the current one; when that is gone or cleaned up, the row's own.
  std::shared_ptr<ListView> currentFor(const ListRow& row) {
    auto cur = current.lock();
    if (!cur || cur->cleanedUp()) {
      cur = row.list();
      if (cur) makeCurrent(cur);
    }
    return cur;
  }

  // After each momentum frame of the current list: spring back from beyond a limit.
  void limits(ListView& list) {
    double T = list.top(), B = list.bottom();
    // With a height of 500 and bottom 0, L is 320 - 500 = -180, and a list at -200 settles at
    // -180. With a height of 200, L is 120: the rows fit, and a list below 120 goes back to T.
    double L = kContentHeight - list.height() - B;
    lastSettledY = list.y;
    if (list.y > T) {
      motion.settle(T);
      // The goal of the tween, not where the list is now.
      lastSettledY = T;
    } else if (list.y < L && L < 0) {
      motion.settle(L);
      lastSettledY = L;
    } else if (list.y < L) {
      motion.settle(T);
      lastSettledY = T;
    }
  }

  void startPause() {
    // newList() clears the flag but not the timer; an old timer left running would end the new
    // pause early.
    owner.cancel(removalTimer);
    removalTimer = owner.after(ListView::kRemovalPauseMs, [this] { endPause(); });
  }

  // The pause is over: the next queued removal (of a list still in use) runs.
  void endPause() {
    removalTimer = {};
    // Must come before removeItem(), which would otherwise put the removal back in the queue.
    deleteingCell = false;
    while (!queue.empty()) {
      Removal next = queue.front();
      queue.pop_front();
      auto list = next.list.lock();
      if (!list || list->cleanedUp()) continue;
      print("delete from queue");
      list->removeItem(next.id);
      // One per pause, since removeItem() has begun the next: three removals asked together run at
      // about 0, 200 and 400 ms.
      break;
    }
  }

  void dropQueued(const ListView* list) {
    std::erase_if(queue, [&](const Removal& r) {
      auto l = r.list.lock();
      return !l || l.get() == list;
    });
  }
};

// ---- ListRow

bool ListRow::handleTouch(const eng::TouchEvent& e) {
  auto state = state_.lock();
  if (!state) return true;
  DragMotion& motion = state->motion;
  switch (e.phase) {
    case eng::TouchPhase::Began: {
      if (e.y <= ListView::kTopBand) return true;  // under the top band: consumed, nothing else
      state->currentFor(*this);
      focus_.take(e);
      motion.begin(e.y, e.time);
      return true;
    }
    case eng::TouchPhase::Moved: {
      if (!focus_.follows(e)) return true;
      auto cur = state->current.lock();
      // The 0 moves nothing: current and the motion's target are set together, so when the list is
      // gone move() finds no target either.
      double lower = cur ? kContentHeight - cur->height() - bottom : 0;
      motion.move(e.y, lower, top);
      return true;
    }
    case eng::TouchPhase::Ended:
    case eng::TouchPhase::Cancelled: {
      if (!focus_.follows(e)) return true;
      motion.release(e.time);
      // Net distance from touch-down, so a finger that wanders off and comes back still counts as
      // a tap.
      double travel = motion.travel(e.y);
      bool result = true;
      if (contentBounds().contains({e.x, e.y}) && std::abs(travel) < ListView::kTapTravel) {
        // Leaves the momentum started by release() without speed, so a tap does not fling the
        // list.
        motion.velocity = 0;
        if (onRelease) {
          auto action = onRelease;
          result = action(ListEvent{e, std::static_pointer_cast<ListRow>(self())});
        }
      }
      // After the action, which may have cleaned up or removed the list.
      focus_.release();
      return result;
    }
  }
  return true;
}

// ---- ListView

ListView::ListView(eng::Engine& engine, std::shared_ptr<TableViewState> state, ListOptions options)
    : ScrollGroup(engine),
      state_(std::move(state)),
      options_(std::move(options)),
      top_(options_.top),
      bottom_(options_.bottom) {}

ListView::~ListView() = default;

void ListView::buildNext() {
  if (cleanedUp_ || built_ >= options_.data.size()) {
    owner_.cancel(buildTimer_);
    return;
  }
  size_t k = built_++;
  auto row = std::make_shared<ListRow>(engine_.stage());
  if (options_.defaultImage) {
    row->defaultImage = engine_.stage().newImage(row.get(), *options_.defaultImage, options_.width, options_.height);
    row->defaultImage->anchorX = 0;
    row->defaultImage->x = 0;
    row->defaultImage->y = 25;
  }
  // Counted from 1 over the data and not renumbered, so after a removal an id is no longer a
  // position.
  row->id = static_cast<int>(k) + 1;
  row->data = options_.data[k];
  row->onRelease = options_.onRelease;
  row->top = top_;
  row->bottom = bottom_;
  row->list_ = std::static_pointer_cast<ListView>(self());
  row->state_ = state_;
  std::shared_ptr<eng::Group> content = options_.callback ? options_.callback(row->data) : nullptr;
  if (cleanedUp_) return;  // the callback cleaned the list up
  row->t = content ? content : engine_.stage().newGroup();
  row->insert(row->t);
  std::weak_ptr<DisplayObject> weak = row->weak_from_this();
  row->onTouch = [weak](const eng::TouchEvent& e) {
    auto keep = weak.lock();  // held for the event: the action may remove the row or its list
    return keep ? static_cast<ListRow&>(*keep).handleTouch(e) : false;
  };
  // Below the current last row, so a removal during the building leaves no gap.
  row->x = 0;
  row->y = rows_.empty() ? 0 : rows_.back()->y + rows_.back()->height();
  insertBottom(row);
  rows_.push_back(std::move(row));
}

void ListView::removeItem(int id) {
  TableViewState& s = *state_;
  if (s.deleteingCell) {
    s.print("wait");
    s.queue.push_back({std::static_pointer_cast<ListView>(self()), id});
    return;
  }
  if (cleanedUp_) return;
  s.deleteingCell = true;
  // An id that no row has still costs a full pause.
  removeNow(id);
  s.startPause();
}

void ListView::removeNow(int id) {
  auto it = std::find_if(rows_.begin(), rows_.end(), [&](auto& r) { return r->id == id; });
  if (it == rows_.end()) return;
  std::shared_ptr<ListRow> row = *it;
  double h = row->height();
  it = rows_.erase(it);
  // With rows of height 50 at 0, 50 and 100, taking out the second moves the third to 50, and a
  // row built later lands at 100.
  for (; it != rows_.end(); ++it) (*it)->y -= h;
  row->removeSelf();
}

void ListView::cleanUp() {
  state_->motion.stop();
  owner_.cancelAll();
  buildTimer_ = {};
  tween_ = {};
  rows_.clear();
  removeAll();
  state_->lastSettledY = -10;
  cleanedUp_ = true;
  state_->dropQueued(this);
}

void ListView::scrollTo(double toY, int timeMs) {
  // Momentum frames would fight the tween. toY is used as given, with no limit applied.
  state_->motion.velocity = 0;
  state_->motion.stopMomentum();
  tweenTo(Axis::Y, toY, timeMs, eng::Easing::Linear);
}

double ListView::getY() const { return state_->lastSettledY; }

// ---- TableView

TableView::TableView(eng::Engine& engine, std::function<void(const std::string&)> console)
    : state_(std::make_shared<TableViewState>(engine, std::move(console))) {
  // A plain pointer, as the state owns the motion and with it this callback: a shared one would be
  // a cycle. The cast holds because makeCurrent() sets only lists as targets.
  state_->motion.onStep = [s = state_.get()](ScrollGroup& target) { s->limits(static_cast<ListView&>(target)); };
}

TableView::~TableView() = default;

std::shared_ptr<ListView> TableView::newList(ListOptions options) {
  std::optional<std::array<int, 3>> background = options.backgroundColor;
  auto list = std::make_shared<ListView>(state_->engine, state_, std::move(options));
  size_t n = list->options_.data.size();
  // Above kRowsAtOnce records, the other n - kRowsAtOnce get one timer tick each; a callback that
  // cleans the list up ends the building.
  for (size_t k = 0; k < std::min(n, ListView::kRowsAtOnce) && !list->cleanedUp(); ++k) list->buildNext();
  if (n > ListView::kRowsAtOnce && !list->cleanedUp()) {
    std::weak_ptr<eng::DisplayObject> weak = list->weak_from_this();
    list->buildTimer_ = list->owner_.after(
        ListView::kBuildTickMs,
        [weak] {
          if (auto keep = weak.lock()) static_cast<ListView&>(*keep).buildNext();
        },
        static_cast<int>(n - ListView::kRowsAtOnce));
  }
  if (background) {
    eng::Bounds b;
    for (auto& row : list->rows_) b.add(row->contentBounds());
    auto rect = std::make_shared<eng::Rect>(state_->engine.stage(), b.width(), b.height());
    rect->anchorX = rect->anchorY = 0;
    rect->fill = eng::Color::rgb((*background)[0], (*background)[1], (*background)[2]);
    list->insertBottom(rect);
  }
  list->y = list->top_;
  state_->makeCurrent(list);
  // Lets the new list remove rows at once, even during another list's pause; queued removals still
  // wait for the timer.
  state_->deleteingCell = false;
  return list;
}

double TableView::getY() const { return state_->lastSettledY; }
std::shared_ptr<ListView> TableView::currentList() const { return state_->current.lock(); }
bool TableView::deleteingCell() const { return state_->deleteingCell; }
size_t TableView::queuedRemovals() const { return state_->queue.size(); }
double TableView::velocity() const { return state_->motion.velocity; }

}  // namespace game
