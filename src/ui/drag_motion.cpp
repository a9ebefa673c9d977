/*
 * Moves a scroll group with the finger, measures its speed and lets it coast after the release.
 * begin() starts a per-frame sampler, move() shifts the group, and release() swaps the sampler for
 * a momentum listener that uses the last sampled velocity. Tween, drag and momentum write the same
 * coordinate, so begin() and settle() stop the other writers first.
 */
#include "ui/drag_motion.h"

#include <cmath>

namespace game {

ScrollGroup::ScrollGroup(eng::Engine& engine) : eng::Group(engine.stage()), engine_(engine), owner_(engine) {}

eng::TweenId ScrollGroup::tween() const { return engine_.tweens().running(tween_) ? tween_ : eng::TweenId{}; }

void ScrollGroup::tweenTo(Axis axis, double to, int ms, eng::Easing easing) {
  owner_.cancel(tween_);
  eng::TweenSpec spec;
  (axis == Axis::X ? spec.x : spec.y) = to;
  spec.timeMs = ms;
  spec.easing = easing;
  tween_ = owner_.tween(*this, std::move(spec));
}

void ScrollGroup::cancelTween() { owner_.cancel(tween_); }

DragMotion::DragMotion(eng::Engine& engine, Axis axis, double stopSpeed)
    : engine_(engine), owner_(engine), axis_(axis), stopSpeed_(stopSpeed) {}

void DragMotion::begin(double touchPos, double timeMs) {
  start_ = prev_ = touchPos;
  delta_ = 0;
  velocity = 0;
  stopMomentum();
  stopSampling();
  auto t = target();
  if (!t) return;
  t->cancelTween();
  sampleTime_ = timeMs;
  samplePos_ = t->position(axis_);
  sampler_ = owner_.addFrameListener([this](double now) { sampleFrame(now); });
}

void DragMotion::move(double touchPos, double lowLimit, double highLimit) {
  delta_ = touchPos - prev_;
  prev_ = touchPos;
  auto t = target();
  if (!t) return;
  double pos = t->position(axis_);
  // Judged before the move: with a high limit of 0, a step of 8 from -2 goes the full way to 6,
  // and the next one only half, to 10.
  bool beyond = pos > highLimit || pos < lowLimit;
  t->setPositionOn(axis_, pos + (beyond ? delta_ / 2 : delta_));
}

void DragMotion::release(double timeMs) {
  clock_ = timeMs;
  stopSampling();
  if (!momentum_) momentum_ = owner_.addFrameListener([this](double now) { momentumFrame(now); });
}

void DragMotion::settle(double to, int ms) {
  velocity = 0;
  stopMomentum();
  if (auto t = target()) t->tweenTo(axis_, to, ms, eng::Easing::OutQuad);
}

void DragMotion::stopMomentum() { owner_.remove(momentum_); }
void DragMotion::stopSampling() { owner_.remove(sampler_); }

void DragMotion::sampleFrame(double nowMs) {
  auto t = target();
  if (!t) {
    stopSampling();
    return;
  }
  double dt = nowMs - sampleTime_;
  // Keeps the division below finite when two frames carry the same time.
  if (dt <= 0) dt = kZeroStepMs;
  double pos = t->position(axis_);
  velocity = (pos - samplePos_) / dt;
  samplePos_ = pos;
  sampleTime_ = nowMs;
}

void DragMotion::momentumFrame(double nowMs) {
  auto t = target();  // held for the frame: a callback below may drop the control
  if (!t) {
    stopMomentum();
    return;
  }
  // The momentum begins with the frame after the release (a listener added during a frame's input
  // may be called in that same frame).
  if (nowMs <= clock_) return;
  double dt = nowMs - clock_;
  clock_ = nowMs;
  // The stopping frame still runs to its end, so onStep can pull back a group that came to rest
  // beyond a limit.
  if (std::abs(velocity) < stopSpeed_) {
    velocity = 0;
    stopMomentum();
    if (onSlow) onSlow();
  }
  velocity *= kFriction;
  // From 0 at a velocity of -1, a 16 ms frame gives -0.9 x 16 = -14.4, floored to -15.
  t->setPositionOn(axis_, std::floor(t->position(axis_) + velocity * dt));
  if (onStep) onStep(*t);
}

}  // namespace game
