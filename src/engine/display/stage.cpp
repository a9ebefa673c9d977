/*
 * Owns the two trees of display objects, root and overlay, and runs drawing, touch delivery and
 * name lookup over them. Drawing goes bottom to top with the overlay last; hit testing goes the
 * opposite way, so the topmost object is asked first. A touch goes to its focus holder if there is
 * one, otherwise along the hit chain until a listener consumes it, and a tap may follow when it
 * ends. Removed objects wait in graveyard_ until the runtime's end-of-dispatch callback, so that
 * listeners can remove objects that are still in use further up the call stack.
 */
#include "engine/display/stage.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <utility>

namespace eng {

Stage::Stage(Runtime& rt) : rt_(rt) {
  root_ = std::make_shared<Group>(*this);
  overlay_ = std::make_shared<Group>(*this);
  root_->name = "stage";
  overlay_->name = "overlay";
}

Stage::~Stage() {
  graveyard_.clear();
  root_->removeAll();
  overlay_->removeAll();
  graveyard_.clear();
}

std::shared_ptr<Group> Stage::newGroup(Group* parent) {
  auto g = std::make_shared<Group>(*this);
  if (parent) parent->insert(g);
  return g;
}

std::shared_ptr<Image> Stage::newImage(Group* parent, const std::string& path, double w, double h) {
  auto i = std::make_shared<Image>(*this, path, w, h);
  if (parent) parent->insert(i);
  return i;
}

std::shared_ptr<Rect> Stage::newRect(Group* parent, double x, double y, double w, double h) {
  auto r = std::make_shared<Rect>(*this, w, h);
  r->x = x;
  r->y = y;
  if (parent) parent->insert(r);
  return r;
}

std::shared_ptr<Line> Stage::newLine(Group* parent, Vec2 from, Vec2 to) {
  auto l = std::make_shared<Line>(*this, std::vector<Vec2>{from, to});
  if (parent) parent->insert(l);
  return l;
}

std::shared_ptr<Text> Stage::newText(Group* parent, const std::string& text, double x, double y,
                                     const std::string& font, double size, double wrapWidth) {
  auto t = std::make_shared<Text>(*this, text, font, size, wrapWidth);
  t->x = x;
  t->y = y;
  if (parent) parent->insert(t);
  return t;
}

void Stage::setFocus(DisplayObject* holder, int64_t touchId) {
  if (!holder) {
    focus_.erase(touchId);
    return;
  }
  // Held weakly: focus doesn't keep an object alive, and focusOf gives null once it is destroyed
  // or removed.
  focus_[touchId] = holder->weak_from_this();
}

DisplayObject* Stage::focusOf(int64_t touchId) const {
  auto it = focus_.find(touchId);
  if (it == focus_.end()) return nullptr;
  auto obj = it->second.lock();
  if (!obj || obj->removed()) return nullptr;
  return obj.get();
}

void Stage::retire(std::shared_ptr<DisplayObject> obj) {
  graveyard_.push_back(std::move(obj));
  // Only the first entry books the clean-up; later ones share it. The exchange empties graveyard_
  // before anything is destroyed, so a destructor that retires more objects finds an empty list
  // and books a new round.
  if (graveyard_.size() == 1)
    rt_.deferToEndOfDispatch([this] { std::exchange(graveyard_, {}).clear(); });
}

void Stage::retire(std::vector<std::shared_ptr<DisplayObject>> objs) {
  if (objs.empty()) return;
  const bool first = graveyard_.empty();
  if (first) graveyard_ = std::move(objs);
  else graveyard_.insert(graveyard_.end(), std::make_move_iterator(objs.begin()), std::make_move_iterator(objs.end()));
  if (first) rt_.deferToEndOfDispatch([this] { std::exchange(graveyard_, {}).clear(); });
}

namespace {
// Hit leaves from the top down; each followed by the groups it sits in (once each).
void collectHits(const DisplayObject& o, Vec2 p, double alpha, std::vector<const DisplayObject*>& out) {
  // Alpha multiplies on the way down. In a group with alpha 0 a leaf is hit only if it is
  // hit-testable itself, unless the group is: then its 0 is left out and an opaque leaf can be
  // hit.
  if (!o.isVisible || o.removed()) return;
  if (o.isGroup()) {
    // A group marked hit-testable passes touches on to its children even while it is faded out.
    if (!o.isHitTestable) alpha *= o.alpha;
    auto& kids = static_cast<const Group&>(o).children();
    // Backwards, because later children are drawn on top.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) collectHits(**it, p, alpha, out);
    return;
  }
  alpha *= o.alpha;
  if ((alpha > 0 || o.isHitTestable) && o.hits(p)) out.push_back(&o);
}
}  // namespace

std::vector<DisplayObject*> Stage::hitChain(Vec2 p) const {
  std::vector<const DisplayObject*> leaves;
  collectHits(*overlay_, p, 1, leaves);
  collectHits(*root_, p, 1, leaves);
  std::vector<DisplayObject*> chain;
  std::set<const DisplayObject*> seen;
  for (const DisplayObject* leaf : leaves) {
    for (const DisplayObject* o = leaf; o && o != root_.get() && o != overlay_.get(); o = o->parent()) {
      // A group shared by several leaves appears once, after its topmost hit leaf: leaves A and B
      // in group G give A, G, B, so G is asked before B.
      if (!seen.insert(o).second) continue;
      chain.push_back(const_cast<DisplayObject*>(o));
    }
  }
  return chain;
}

void Stage::deliverTouch(const TouchEvent& e) {
  const bool ends = e.phase == TouchPhase::Ended || e.phase == TouchPhase::Cancelled;
  // With multitouch off, the first finger owns activeTouch_ until it ends (-1 means none), and
  // events from other fingers are dropped.
  if (!multitouch_) {
    if (e.phase == TouchPhase::Began) {
      if (activeTouch_ != -1 && activeTouch_ != e.id) return;
      activeTouch_ = e.id;
    } else if (e.id != activeTouch_) {
      return;
    }
    if (ends) activeTouch_ = -1;
  }
  if (DisplayObject* holder = focusOf(e.id)) {
    // Keeps the holder alive while its own listener runs.
    auto keep = holder->self();
    if (holder->onTouch) {
      TouchListener fn = holder->onTouch;  // the listener may replace itself
      fn(e);
    }
    if (ends) focus_.erase(e.id);
  } else {
    // Clears an entry whose holder has gone, so the touch goes back to normal hit testing.
    focus_.erase(e.id);
    std::vector<std::shared_ptr<DisplayObject>> chain;
    // Owning pointers, since one listener may remove objects that come later in the chain.
    for (DisplayObject* o : hitChain({e.x, e.y})) chain.push_back(o->self());
    if (e.phase == TouchPhase::Began) {
      // Tap candidates are fixed when the touch begins, so sliding onto an object later doesn't
      // make it tappable.
      TapStart t;
      for (auto& o : chain)
        if (o->onTap) t.chain.push_back(o);
      taps_[e.id] = std::move(t);
    }
    for (auto& o : chain) {
      if (o->removed() || !o->onTouch) continue;
      TouchListener fn = o->onTouch;
      if (fn(e)) break;
    }
  }
  // Reached with or without a focus holder: a touch that took focus after it began can still end
  // as a tap.
  if (ends) {
    auto it = taps_.find(e.id);
    if (it == taps_.end()) return;
    TapStart t = std::move(it->second);
    // Taken out before any listener runs and also on cancel, so no entry outlives its touch.
    taps_.erase(it);
    if (e.phase != TouchPhase::Ended) return;
    // Distance from start to end: a move of (6,8) is exactly 10 and still a tap, (7,8) is about
    // 10.6 and not.
    if (std::hypot(e.x - e.xStart, e.y - e.yStart) > 10) return;
    for (auto& w : t.chain) {
      auto o = w.lock();
      // Checked again at release, because the object may have been removed, hidden or moved since
      // the touch began.
      if (!o || o->removed() || !o->onTap || !o->visibleOnStage() || !o->hits({e.x, e.y})) continue;
      TouchListener fn = o->onTap;
      if (fn(e)) break;
    }
  }
}

namespace {
void findIn(const DisplayObject& o, const std::string& name, std::vector<DisplayObject*>& out, bool first) {
  // Depth first, a parent before its children; with first set, the search stops once one match is
  // in.
  if (first && !out.empty()) return;
  if (o.name == name) out.push_back(const_cast<DisplayObject*>(&o));
  if (o.isGroup())
    for (auto& c : static_cast<const Group&>(o).children()) findIn(*c, name, out, first);
}

void drawTree(const DisplayObject& o, Canvas& canvas, const Affine& parentM, double alpha) {
  if (!o.isVisible) return;
  alpha *= o.alpha;
  // Skips the whole subtree: a child's alpha can't bring back what a parent faded to 0. Otherwise
  // the factors multiply, so 0.5 inside 0.5 draws at 0.25.
  if (alpha <= 0) return;
  Affine m = parentM * o.localTransform();
  if (o.isGroup()) {
    for (auto& c : static_cast<const Group&>(o).children()) drawTree(*c, canvas, m, alpha);
    return;
  }
  DrawStyle s;
  s.alpha = std::min(1.0, alpha);
  s.additive = o.blendAdd;
  s.tint = o.tint;
  s.flipX = o.flipX;
  o.draw(canvas, m, s);
}
}  // namespace

DisplayObject* Stage::find(const std::string& name) const {
  std::vector<DisplayObject*> out;
  findIn(*root_, name, out, true);
  // The overlay is searched only when the root tree has no match.
  if (out.empty()) findIn(*overlay_, name, out, true);
  return out.empty() ? nullptr : out.front();
}

std::vector<DisplayObject*> Stage::findAll(const std::string& name) const {
  std::vector<DisplayObject*> out;
  findIn(*root_, name, out, false);
  findIn(*overlay_, name, out, false);
  return out;
}

void Stage::draw(Canvas& canvas) const {
  drawTree(*root_, canvas, Affine{}, 1);
  drawTree(*overlay_, canvas, Affine{}, 1);
}

}  // namespace eng
