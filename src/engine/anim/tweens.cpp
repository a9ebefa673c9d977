/*
 * Moves object fields or plain numbers towards a target as the frame time advances. Creating a
 * tween records its start values and start time; the frame update then computes progress, writes
 * the values and calls the completion callback at the end. Cancelling and finishing only mark a
 * tween as done, and the update erases marked ones after its loop. Callbacks can therefore start
 * or cancel tweens while the update is running.
 */
#include "engine/anim/tweens.h"

#include <algorithm>

#include "engine/display/display_object.h"

namespace eng {

// OutQuad starts fast and slows down: progress 0.5 gives 0.75.
double ease(Easing e, double p) {
  p = std::clamp(p, 0.0, 1.0);
  return e == Easing::OutQuad ? p * (2 - p) : p;
}

namespace {
// The numbers are positions in the property array in Tweens::to, so both orders must change
// together. Width and height exist here only for Rect and Image; a null result makes begin() skip
// the property.
double* fieldOf(DisplayObject& o, int prop) {
  switch (prop) {
    case 0: return &o.x;
    case 1: return &o.y;
    case 2: return &o.alpha;
    case 3: return &o.xScale;
    case 4: return &o.yScale;
    case 5: return &o.rotation;
    case 6:
      if (auto* r = dynamic_cast<Rect*>(&o)) return &r->w;
      if (auto* i = dynamic_cast<Image*>(&o)) return &i->w;
      return nullptr;
    case 7:
      if (auto* r = dynamic_cast<Rect*>(&o)) return &r->h;
      if (auto* i = dynamic_cast<Image*>(&o)) return &i->h;
      return nullptr;
  }
  return nullptr;
}
}  // namespace

TweenId Tweens::to(DisplayObject& target, TweenSpec spec) {
  auto t = std::make_shared<Tween>();
  t->id = next_++;
  t->target = target.weak_from_this();
  // Tells a tween whose object has gone from a value tween, which has no object at all.
  t->hasTarget = true;
  const std::optional<double>* props[] = {&spec.x,      &spec.y,        &spec.alpha, &spec.xScale,
                                          &spec.yScale, &spec.rotation, &spec.width, &spec.height};
  for (int i = 0; i < 8; ++i)
    if (props[i]->has_value()) t->wanted.emplace_back(i, **props[i]);
  // The pointers above lead into this spec, so it is moved only after they have been read.
  t->spec = std::move(spec);
  t->start = rt_.now() + t->spec.delayMs;
  // Start values are the ones at creation; a zero-time tween without a delay lands at once.
  begin(*t);
  // Such a tween is not listed: its completion callback runs before the id is returned, and
  // running() is false for that id.
  if (t->spec.delayMs <= 0 && t->spec.timeMs <= 0) {
    advance(*t, t->start);
    return TweenId{t->id};
  }
  tweens_.push_back(std::move(t));
  return TweenId{tweens_.back()->id};
}

TweenId Tweens::value(double from, double to, int timeMs, Easing easing, std::function<void(double)> apply,
                      std::function<void()> onComplete, int delayMs) {
  auto t = std::make_shared<Tween>();
  t->id = next_++;
  t->spec.timeMs = timeMs;
  t->spec.delayMs = delayMs;
  t->spec.easing = easing;
  t->spec.onComplete = std::move(onComplete);
  t->vFrom = from;
  t->vTo = to;
  t->apply = std::move(apply);
  t->start = rt_.now() + delayMs;
  t->begun = true;
  // Here too, both callbacks run inside this call.
  if (delayMs <= 0 && timeMs <= 0) {
    advance(*t, t->start);
    return TweenId{t->id};
  }
  tweens_.push_back(std::move(t));
  return TweenId{tweens_.back()->id};
}

bool Tweens::begin(Tween& t) {
  t.begun = true;
  if (!t.hasTarget) return true;
  auto obj = t.target.lock();
  if (!obj || obj->removed()) return false;
  // Tracks hold raw pointers into the object, usable only while it lives; advance() locks the
  // object before writing through them.
  for (auto [prop, target] : t.wanted)
    if (double* f = fieldOf(*obj, prop)) t.tracks.push_back({f, *f, target});
  return true;
}

bool Tweens::advance(Tween& t, double nowMs) {
  std::shared_ptr<DisplayObject> obj;
  if (t.hasTarget) {
    obj = t.target.lock();
    if (!obj || obj->removed()) return false;  // its object is gone: dropped quietly
  }
  // Zero time would divide by zero. With start 1000, 500 ms and now 1250, progress is 0.5; OutQuad
  // makes it 0.75, so a move from 100 to 200 stands at 175.
  double p = t.spec.timeMs <= 0 ? 1.0 : (nowMs - t.start) / t.spec.timeMs;
  // The tolerance absorbs rounding near the end, and the last step writes the target itself
  // instead of an interpolated value.
  bool last = p >= 1.0 - 1e-9;
  double k = last ? 1.0 : ease(t.spec.easing, p);
  for (auto& tr : t.tracks) *tr.field = last ? tr.to : tr.from + (tr.to - tr.from) * k;
  if (t.apply) t.apply(last ? t.vTo : t.vFrom + (t.vTo - t.vFrom) * k);
  if (last) {
    // Marked before the callback, so running() is already false inside it and a nested update
    // skips this tween.
    t.done = true;
    if (auto done = std::move(t.spec.onComplete)) done();
    return false;
  }
  return true;
}

void Tweens::update(double nowMs) {
  // Works on a copy because callbacks may add to the list. A tween added during the loop is first
  // advanced by the next update.
  auto current = tweens_;
  for (auto& t : current) {
    // An earlier callback in this loop may have cancelled it.
    if (t->done) continue;
    if (nowMs + 1e-9 < t->start) continue;
    bool keep = advance(*t, nowMs);
    if (!keep) t->done = true;
  }
  std::erase_if(tweens_, [](const auto& t) { return t->done; });
}

// Only marks the tween, so count() includes it until the next update. Its completion callback is
// not called.
void Tweens::cancel(TweenId id) {
  for (auto& t : tweens_)
    if (t->id == id.value) t->done = true;
}

void Tweens::cancelAllOf(const DisplayObject& target) {
  // Value tweens have no target and are left alone.
  for (auto& t : tweens_)
    if (t->hasTarget && t->target.lock().get() == &target) t->done = true;
}

// A tween still waiting out its delay counts as running.
bool Tweens::running(TweenId id) const {
  for (auto& t : tweens_)
    if (t->id == id.value && !t->done) return true;
  return false;
}

}  // namespace eng
