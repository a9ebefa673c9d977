#pragma once
// The drag-and-fling motion shared by the scroll view, the vertical list and the carousel.
//
// While a finger is down the moved group follows it, at half the finger's movement while it lies
// beyond a scroll limit; its velocity is sampled once a frame. After the release the group coasts:
// each frame the velocity is multiplied by 0.9 (whatever the frame's length), the position moves
// by velocity x the frame's real duration and is floored to a whole pixel; below a stop speed the
// velocity becomes 0. Each control then applies its own limits (onStep) and settles with a
// spring-back tween, 400 ms out-quad unless told otherwise.
#include <functional>
#include <memory>

#include "engine/engine.h"
#include "engine/core/owner.h"

namespace game {

enum class Axis { X, Y };

// A display group that a drag moves: the common base of the three scrolling controls. It keeps
// the one tween that moves it (spring-back, snap, scroll): starting another cancels it first.
class ScrollGroup : public eng::Group {
 public:
  explicit ScrollGroup(eng::Engine& engine);

  eng::Engine& engine() const { return engine_; }
  eng::Owner& owner() { return owner_; }

  double position(Axis axis) const { return axis == Axis::X ? x : y; }
  void setPositionOn(Axis axis, double value) { (axis == Axis::X ? x : y) = value; }

  // The running tween of this group, or none.
  eng::TweenId tween() const;
  void tweenTo(Axis axis, double to, int ms, eng::Easing easing);
  void cancelTween();

  bool cleanedUp() const { return cleanedUp_; }

 protected:
  eng::Engine& engine_;
  eng::Owner owner_;
  eng::TweenId tween_;
  bool cleanedUp_ = false;
};

class DragMotion {
 public:
  static constexpr double kFriction = 0.9;
  static constexpr int kSpringBackMs = 400;
  static constexpr double kZeroStepMs = 10;  // a sampled frame that reports no elapsed time

  DragMotion(eng::Engine& engine, Axis axis, double stopSpeed);
  DragMotion(const DragMotion&) = delete;
  DragMotion& operator=(const DragMotion&) = delete;

  // The group the motion moves. Held weakly: a group that is gone stops the motion.
  void setTarget(const std::shared_ptr<ScrollGroup>& target) { target_ = target; }
  std::shared_ptr<ScrollGroup> target() const { return target_.lock(); }

  // A finger comes down at touchPos: velocity 0, the target's tween and the momentum stop, the
  // sampling (re)starts from this time and position.
  void begin(double touchPos, double timeMs);
  // The finger moves: the target follows, by half while it lies beyond a limit (before the move).
  void move(double touchPos, double lowLimit, double highLimit);
  double travel(double touchPos) const { return touchPos - start_; }
  double lastDelta() const { return delta_; }
  // The finger lifts: sampling stops, the momentum runs from the next frame.
  void release(double timeMs);

  // Velocity 0, the momentum ends and the target tweens to `to` (out-quad).
  void settle(double to, int ms = kSpringBackMs);
  void stopMomentum();
  void stopSampling();
  void stop() {
    stopMomentum();
    stopSampling();
  }

  // The two per-frame steps (attached as frame listeners while needed).
  void sampleFrame(double nowMs);
  void momentumFrame(double nowMs);

  bool sampling() const { return static_cast<bool>(sampler_); }
  bool coasting() const { return static_cast<bool>(momentum_); }
  Axis axis() const { return axis_; }

  double velocity = 0;  // px per ms

  // Called in a momentum frame when the velocity falls below the stop speed.
  std::function<void()> onSlow;
  // Called after each momentum frame's move: the control's limits.
  std::function<void(ScrollGroup& target)> onStep;

 private:
  eng::Engine& engine_;
  eng::Owner owner_;
  Axis axis_;
  double stopSpeed_;
  std::weak_ptr<ScrollGroup> target_;
  double start_ = 0, prev_ = 0, delta_ = 0;
  double sampleTime_ = 0, samplePos_ = 0;
  double clock_ = 0;
  eng::ListenerId sampler_, momentum_;
};

}  // namespace game
