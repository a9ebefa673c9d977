#pragma once
// Property tweens on display objects, advanced once a frame in the animation phase.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/runtime.h"
#include "engine/display/display_object.h"

namespace eng {

enum class Easing { Linear, OutQuad };

struct TweenId {
  uint64_t value = 0;
  explicit operator bool() const { return value != 0; }
  bool operator==(const TweenId&) const = default;
};

// The properties to move and their targets; unset ones stay where they are.
struct TweenSpec {
  std::optional<double> x, y, alpha, xScale, yScale, rotation, width, height;
  int timeMs = 500;
  int delayMs = 0;
  Easing easing = Easing::Linear;
  std::function<void()> onComplete;
};

double ease(Easing e, double p);

class Tweens {
 public:
  explicit Tweens(Runtime& rt) : rt_(rt) {}
  // Start values are read now, also for a delayed tween. Duration 0 without a delay applies at once.
  TweenId to(DisplayObject& target, TweenSpec spec);
  // A tween of any number: `apply` receives the eased value each frame, the exact target last.
  TweenId value(double from, double to, int timeMs, Easing easing, std::function<void(double)> apply,
                std::function<void()> onComplete = {}, int delayMs = 0);
  // Leaves the value where it is. Harmless for a finished or stale id.
  void cancel(TweenId id);
  void cancelAllOf(const DisplayObject& target);
  bool running(TweenId id) const;
  size_t count() const { return tweens_.size(); }
  // Called once a frame.
  void update(double nowMs);

 private:
  struct Track {
    double* field = nullptr;
    double from = 0, to = 0;
  };
  struct Tween {
    uint64_t id;
    std::weak_ptr<DisplayObject> target;
    bool hasTarget = false;
    TweenSpec spec;
    double start = 0;
    bool begun = false;
    std::vector<std::pair<int, double>> wanted;  // property index, target
    std::vector<Track> tracks;
    double vFrom = 0, vTo = 0;
    std::function<void(double)> apply;
    bool done = false;
  };
  Runtime& rt_;
  std::vector<std::shared_ptr<Tween>> tweens_;
  uint64_t next_ = 1;
  bool begin(Tween& t);
  bool advance(Tween& t, double nowMs);
};

}  // namespace eng
