#pragma once
// `tableView`: the vertical list. One row per data entry, each an optional background image with
// the content the row callback draws. The list drags and flings like the scroll view; a touch on a
// row that travels less than 10 px is a tap and fires onRelease with that row. Rows past the first
// 15 are built one per 50 ms; removed rows close their gap, one removal per 200 ms.
//
// Module-wide state (the current list, the gesture and momentum state, the last settled y, the
// removal pause and its queue) lives in a TableView, one per app: each test makes its own.
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ui/touch_focus.h"
#include "engine/engine.h"
#include "ui/drag_motion.h"
#include "ui/ui_services.h"

namespace game {

class ListRow;
class ListView;
struct TableViewState;
using ListEvent = ReleaseEvent<ListRow>;

struct ListOptions {
  std::vector<nlohmann::json> data;                  // one row per entry, in order
  std::optional<std::string> defaultImage;           // `default`: every row's image
  double width = 0, height = 0;                      // size of the row image
  std::function<bool(const ListEvent&)> onRelease;   // fired on a tap on a row
  double top = 20;
  double bottom = 48;
  std::optional<std::array<int, 3>> backgroundColor; // a rectangle behind the first rows
  // Draws a row's content; called once per entry, in data order, when its row is built.
  std::function<std::shared_ptr<eng::Group>(const nlohmann::json& entry)> callback;
};

class ListRow final : public eng::Group {
 public:
  using eng::Group::Group;

  std::shared_ptr<eng::Image> defaultImage;  // `default`, or none
  int id = 0;                                // 1-based position of the entry; never changes
  nlohmann::json data;
  std::function<bool(const ListEvent&)> onRelease;
  double top = 0, bottom = 0;
  std::shared_ptr<eng::Group> t;             // the callback's content

  std::shared_ptr<ListView> list() const { return list_.lock(); }
  bool focused() const { return focus_.held(); }

 private:
  friend class ListView;
  std::weak_ptr<ListView> list_;
  std::weak_ptr<TableViewState> state_;
  TouchFocus focus_{*this};
  bool handleTouch(const eng::TouchEvent& e);
};

class ListView final : public ScrollGroup {
 public:
  static constexpr size_t kRowsAtOnce = 15;
  static constexpr int kBuildTickMs = 50;
  static constexpr int kRemovalPauseMs = 200;
  static constexpr double kTapTravel = 10;   // px: less is a tap
  static constexpr double kTopBand = 50;     // a touch must begin below this y to act
  static constexpr double kStopSpeed = 0.01; // px per ms

  ListView(eng::Engine& engine, std::shared_ptr<TableViewState> state, ListOptions options);
  ~ListView() override;

  double top() const { return top_; }
  double bottom() const { return bottom_; }

  // The rows in their current order; empty after cleanUp.
  std::vector<std::shared_ptr<ListRow>> getCells() const { return rows_; }
  // Removes the row with that id and closes the gap; waits its turn while another removal pauses.
  void removeItem(int id);
  // Stops the list (motion, building, tweens, its queued removals) and removes its rows.
  void cleanUp();
  // Tweens y to `toY` (linear); 0 ms moves at once. Cancels the tween before it.
  void scrollTo(double toY = 0, int timeMs = 400);
  // The last settled y (module-wide).
  double getY() const;

  bool building() const { return static_cast<bool>(buildTimer_) && engine_.runtime().alive(buildTimer_); }

 private:
  friend class TableView;
  friend struct TableViewState;
  std::shared_ptr<TableViewState> state_;
  ListOptions options_;
  double top_, bottom_;
  std::vector<std::shared_ptr<ListRow>> rows_;
  size_t built_ = 0;
  eng::TimerId buildTimer_;

  void buildNext();
  void removeNow(int id);
};

class TableView {
 public:
  // `console` receives the diagnostic lines ("wait", "delete from queue"); default: stdout.
  explicit TableView(eng::Engine& engine, std::function<void(const std::string&)> console = {});
  ~TableView();

  // Builds a list (the first 15 rows at once) and makes it the current list.
  std::shared_ptr<ListView> newList(ListOptions options);
  // The y at which the last coast or glide ended; -10 at first and after any cleanUp.
  double getY() const;

  std::shared_ptr<ListView> currentList() const;
  bool deleteingCell() const;
  size_t queuedRemovals() const;
  double velocity() const;

 private:
  std::shared_ptr<TableViewState> state_;
};

}  // namespace game
