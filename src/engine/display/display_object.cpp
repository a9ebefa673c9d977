/*
 * Works out where display objects sit, what they cover and who owns them. A point goes from local
 * units through localTransform and then each parent's transform to content units; hit tests take
 * the same way backwards. A parent owns its children through children_, while parent_ is a plain
 * back pointer, so inserting and detaching must change both together. Removal marks the whole
 * subtree, unlinks its top and hands that to the stage, which lets go of it later. The drawable
 * classes add a size and at most one canvas call each.
 */
#include "engine/display/display_object.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "engine/display/stage.h"

namespace eng {

Affine DisplayObject::localTransform() const {
  // Most objects are not rotated: their transform is the scale and the position alone (the same
  // numbers the full product gives), which spares the trigonometry on every draw.
  Affine m{xScale, 0, 0, yScale, x, y};
  // The rightmost factor applies first: scale, then rotate, then move.
  if (rotation != 0) m = Affine::translate(x, y) * Affine::rotateDegrees(rotation) * Affine::scale(xScale, yScale);
  // Rightmost, so the anchor shift happens in unscaled local units. With width 100, anchorX 0.5,
  // xScale 2 and x 300, the left edge goes 0, -50, -100, 200 and the right edge ends at 400.
  if (anchored()) m = m * Affine::translate(-anchorX * width(), -anchorY * height());
  return m;
}

Affine DisplayObject::worldTransform() const {
  Affine m = localTransform();
  // Each parent goes on the left because its transform applies after everything below it.
  for (const Group* p = parent_; p; p = p->parent_) m = p->localTransform() * m;
  return m;
}

Bounds DisplayObject::contentBounds() const {
  Affine m = worldTransform();
  Bounds b;
  double w = width(), h = height();
  // All four corners are needed: under rotation or a negative scale any of them can be the extreme
  // one.
  for (Vec2 c : {Vec2{0, 0}, Vec2{w, 0}, Vec2{0, h}, Vec2{w, h}}) b.add(m.apply(c));
  return b;
}

bool DisplayObject::visibleOnStage() const {
  for (const DisplayObject* o = this; o; o = o->parent_)
    if (!o->isVisible || o->removed_) return false;
  return true;
}

bool DisplayObject::hits(Vec2 p) const {
  Affine inv = worldTransform();
  // A scale of 0 flattens the object, so no content point maps back to a local one and nothing can
  // hit it.
  if (!inv.invertible()) return false;
  Vec2 l = inv.inverse().apply(p);
  const double eps = 1e-6;
  return l.x >= -eps && l.y >= -eps && l.x <= width() + eps && l.y <= height() + eps;
}

// Children stay in their group's list and keep their parent_; only the flag spreads down, so a
// held pointer to a deep child also reports removed().
void DisplayObject::markRemoved() {
  removed_ = true;
  if (isGroup())
    for (auto& c : static_cast<Group*>(this)->children_) c->markRemoved();
}

void DisplayObject::removeSelf() {
  if (removed_) return;
  std::shared_ptr<DisplayObject> keep;
  // The returned pointer may be the last owner. Holding it keeps this object alive through
  // markRemoved, after which the stage takes it over; an object without a parent is only marked.
  if (parent_) keep = parent_->detach(*this);
  markRemoved();
  if (keep) stage_->retire(std::move(keep));
}

void DisplayObject::toFront() {
  // Already in front (a view that keeps itself on top asks each frame): nothing to move.
  if (!parent_ || parent_->children().back().get() == this) return;
  // Saved first, because detach clears parent_.
  Group* p = parent_;
  auto keep = p->detach(*this);
  p->insert(std::move(keep));
}

void DisplayObject::toBack() {
  if (!parent_ || parent_->children().front().get() == this) return;
  Group* p = parent_;
  auto keep = p->detach(*this);
  p->insertAt(0, std::move(keep));
}

// ---- Group

Bounds Group::contentBounds() const {
  Bounds b;
  for (auto& c : children_) b.add(c->contentBounds());
  // A group with nothing in it still has a place: a zero-size box at its own origin.
  if (b.empty()) b.add(worldTransform().apply({0, 0}));
  return b;
}

bool Group::hits(Vec2 p) const {
  for (auto& c : children_)
    if (c->isVisible && c->hits(p)) return true;
  return false;
}

void Group::insert(std::shared_ptr<DisplayObject> child) { insertAt(children_.size(), std::move(child)); }

void Group::insertAt(size_t index, std::shared_ptr<DisplayObject> child) {
  if (!child || child.get() == this) return;
  // Walks from this group up through its ancestors. If the child were one of them, the insert
  // would close a loop and the parent walks elsewhere would not end.
  for (Group* p = this; p; p = p->parent_)
    if (p == child.get()) {
      std::fprintf(stderr, "display: refusing to insert a group into itself\n");
      return;
    }
  if (child->parent_) {
    Group* old = child->parent_;
    if (old == this) {
      auto it = std::find(children_.begin(), children_.end(), child);
      size_t pos = static_cast<size_t>(it - children_.begin());
      children_.erase(it);
      // Erasing moved the later children down by one. Moving A to index 2 in A, B, C leaves B, C
      // and index 1, giving B, A, C: A lands before the child that was at index 2.
      if (index > pos) --index;
    } else {
      // The result can be dropped, as the child parameter still owns the object.
      old->detach(*child);
    }
  }
  index = std::min(index, children_.size());
  child->parent_ = this;
  children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(index), std::move(child));
}

// Finds the child by address and gives null when it isn't here. The removed flag stays untouched,
// so the object can be inserted again.
std::shared_ptr<DisplayObject> Group::detach(DisplayObject& child) {
  auto it = std::find_if(children_.begin(), children_.end(), [&](auto& c) { return c.get() == &child; });
  if (it == children_.end()) return nullptr;
  auto keep = std::move(*it);
  children_.erase(it);
  keep->parent_ = nullptr;
  return keep;
}

void Group::removeAll() {
  // All in one move (removing them one by one searched the list for each), last first as one by
  // one would. Children of a group already removed are marked removed but still here: they leave
  // too.
  auto children = std::exchange(children_, {});
  std::reverse(children.begin(), children.end());
  for (auto& c : children) {
    c->parent_ = nullptr;
    c->markRemoved();
  }
  stage_->retire(std::move(children));
}

// ---- Image

Image::Image(Stage& stage, std::string path, double w_, double h_)
    : DisplayObject(stage), w(w_), h(h_), path_(std::move(path)) {
  // Without a probe the image counts as loaded.
  loaded_ = stage.imageProbe() ? stage.imageProbe()->probe(path_) : true;
}

void Image::draw(Canvas& canvas, const Affine& world, const DrawStyle& style) const {
  canvas.image(path_, world, w, h, style);
}

// ---- Rect

void Rect::draw(Canvas& canvas, const Affine& world, const DrawStyle& style) const {
  canvas.rect(world, w, h, cornerRadius, fill, stroke, strokeWidth, style);
}

// ---- Line

Line::Line(Stage& stage, std::vector<Vec2> points) : DisplayObject(stage) {
  if (!points.empty()) {
    x = points[0].x;
    y = points[0].y;
    // Points become offsets from the first: (10,20), (15,50) are stored as (0,0), (5,30) with the
    // line at 10,20. Later changes to x and y then move the whole line.
    for (auto& p : points) points_.push_back({p.x - x, p.y - y});
  }
}

double Line::width() const {
  Bounds b;
  for (auto& p : points_) b.add(p);
  return b.width();
}
double Line::height() const {
  Bounds b;
  for (auto& p : points_) b.add(p);
  return b.height();
}

Bounds Line::contentBounds() const {
  Affine m = worldTransform();
  Bounds b;
  for (auto& p : points_) b.add(m.apply(p));
  if (b.empty()) b.add(m.apply({0, 0}));
  return b;
}

void Line::draw(Canvas& canvas, const Affine& world, const DrawStyle& style) const {
  if (points_.size() >= 2) canvas.polyline(world, points_, strokeWidth, color, style);
}

// ---- Text

Text::Text(Stage& stage, std::string text, std::string font, double size, double wrapWidth)
    : DisplayObject(stage), text_(std::move(text)) {
  style_.font = std::move(font);
  style_.size = size;
  style_.wrapWidth = wrapWidth;
}

// An unchanged text keeps its cached measurement, so setting the same string each frame costs no
// new measuring.
void Text::setText(std::string t) {
  if (t == text_) return;
  text_ = std::move(t);
  measured_ = false;
}

void Text::setSize(double s) {
  style_.size = s;
  measured_ = false;
}

bool Text::fitWidth(double maxWidth, double minFraction) {
  const double full = style_.size, least = full * minFraction;
  // One point at a time: the size drawn is the largest that fits, or the smallest allowed.
  while (width() > maxWidth && style_.size - 1 >= least) setSize(style_.size - 1);
  // Whole steps can stop short of the floor: size 18 at fraction 0.6 has a floor of 10.8, the loop
  // ends at 11, and this takes the last 0.2.
  if (width() > maxWidth && style_.size > least) setSize(least);
  return width() <= maxWidth;
}

// Runs on demand from width() and height() and fills the mutable cache, which is why it can be
// const.
void Text::measure() const {
  if (measured_) return;
  if (auto* m = stage_->textMetrics()) {
    size_ = m->measure(text_, style_);
  } else {  // no renderer: a rough guess keeps layout code working
    size_.height = std::ceil(style_.size * 1.17);
    // Counts bytes, so multi-byte UTF-8 is guessed wider. Ten bytes at size 20 give 110 by 24;
    // with a wrap width of 50 that makes 3 lines, so 50 by 72.
    size_.width = text_.empty() ? 0 : 0.55 * style_.size * static_cast<double>(text_.size());
    if (style_.wrapWidth > 0 && size_.width > style_.wrapWidth) {
      double lines = std::ceil(size_.width / style_.wrapWidth);
      size_.width = style_.wrapWidth;
      size_.height *= lines;
    }
  }
  measured_ = true;
}

double Text::width() const {
  measure();
  return size_.width;
}
double Text::height() const {
  measure();
  return size_.height;
}

void Text::draw(Canvas& canvas, const Affine& world, const DrawStyle& style) const {
  if (!text_.empty()) canvas.text(text_, style_, color, world, style);
}

}  // namespace eng
