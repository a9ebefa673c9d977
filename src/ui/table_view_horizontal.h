#pragma once
// `tableViewHorizontal`: the carousel. A horizontal strip of items, one per data entry, that drags
// and flings sideways, springs back past its ends and, coming to rest between them, snaps the
// nearest item's left edge onto the anchor x 250. Each time it settles on an item it reports that
// item's index (onScrollEnd) at the start of the settling move; a tap on an item brings it to the
// anchor and reports it too, before onRelease.
//
// Module-wide state (the current carousel, its report and item count, the gesture and momentum
// state) lives in a TableViewHorizontal, one per app: each test makes its own.
#include <functional>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "ui/touch_focus.h"
#include "engine/engine.h"
#include "ui/drag_motion.h"
#include "ui/ui_services.h"

namespace game {

class Carousel;
class CarouselItem;
struct CarouselState;
using CarouselEvent = ReleaseEvent<CarouselItem>;

struct CarouselOptions {
  // Entries: `image` (path), `index` (reported on a tap), optionally `price` (even 0: the callback
  // draws over the item).
  std::vector<nlohmann::json> data;
  double width = 0, height = 0;                         // item size
  std::function<bool(const CarouselEvent&)> onRelease;  // after a tap, after onScrollEnd
  std::function<void(int index)> onScrollEnd;           // the item the strip settles on
  double left = 20;
  double right = 48;
  std::function<std::shared_ptr<eng::Group>(const nlohmann::json& entry)> callback;
};

class CarouselItem final : public eng::Group {
 public:
  using eng::Group::Group;

  std::shared_ptr<eng::Rect> hitArea;         // transparent, width x 2 height, the touch area
  std::shared_ptr<eng::Image> defaultImage;   // `default`: the entry's image at 80 %
  int id = 0;                                 // 1-based position in data
  nlohmann::json data;
  std::function<bool(const CarouselEvent&)> onRelease;
  double left = 0, right = 0;
  std::shared_ptr<eng::Group> content;        // the callback's result, for entries with a price

  std::shared_ptr<Carousel> carousel() const { return carousel_.lock(); }
  bool focused() const { return focus_.held(); }

 private:
  friend class TableViewHorizontal;
  std::weak_ptr<Carousel> carousel_;
  std::weak_ptr<CarouselState> state_;
  TouchFocus focus_{*this};
  bool handleTouch(const eng::TouchEvent& e);
};

class Carousel final : public ScrollGroup {
 public:
  static constexpr double kAnchor = 250;
  static constexpr double kWindow = 330;
  static constexpr double kStopSpeed = 0.05;  // px per ms
  static constexpr int kSnapMs = 200;
  static constexpr double kTapTravel = 10;
  static constexpr double kLeftBand = 100;    // a touch must begin right of this x to act

  Carousel(eng::Engine& engine, std::shared_ptr<CarouselState> state, double left, double right);

  double left() const { return left_; }
  double right() const { return right_; }
  // The right scroll limit, 330 - W - right.
  double rightLimit() const;
  size_t itemCount() const { return items_.size(); }
  const std::vector<std::shared_ptr<CarouselItem>>& items() const { return items_; }

  // Stops the carousel (motion, tween) and removes its items, last first; the group stays.
  void cleanUp();
  // Tweens item k onto the anchor in 400 ms (out-quad). Reports nothing.
  void scrollTo(int k);
  // Puts item k on the anchor at once. Reports nothing.
  void startAt(int k);

 private:
  friend class TableViewHorizontal;
  friend struct CarouselState;
  std::shared_ptr<CarouselState> state_;
  double left_, right_;
  std::function<void(int)> onScrollEnd_;
  std::vector<std::shared_ptr<CarouselItem>> items_;
  double lastItemWidth() const;
};

class TableViewHorizontal {
 public:
  explicit TableViewHorizontal(eng::Engine& engine);
  ~TableViewHorizontal();

  // Builds every item and makes the carousel the current one; it stands at x 0, y 0.
  std::shared_ptr<Carousel> newList(CarouselOptions options);

  std::shared_ptr<Carousel> currentCarousel() const;
  double velocity() const;

 private:
  std::shared_ptr<CarouselState> state_;
};

}  // namespace game
