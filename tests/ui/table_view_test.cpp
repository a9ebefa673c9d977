/*
 * Exercises the vertical list through simulated touches and time: rows built in batches, taps told
 * from drags, removals spaced out, flings that settle or spring back, and clean-up in the middle
 * of work. Lists made by one TableView share state that these tests rely on: a single pause and
 * queue for removals, and a current list, the newest, which a drag moves even when the finger is
 * on an older one. The settled y is separate from the list's live y and reads -10 until a movement
 * settles.
 */
#include "ui/table_view.h"

#include <gtest/gtest.h>

#include "engine/testing/harness.h"

using namespace game;

namespace {

// Holds the engine, the table view and logs of what the list's callbacks did. The callbacks
// capture this fixture, so lists made from its options must not call them after it is gone.
struct ListFixture {
  // Widget tests use made-up image paths: the art of the screens that use them comes later.
  eng::Harness h{eng::HarnessOptions{.allowMissingImages = true}};
  std::vector<std::string> console;
  // Must stay below the harness: members are initialised in declaration order, and this one takes
  // the harness's engine. The messages it sends out are collected so that tests can check their
  // order.
  TableView tableView{h.engine(), [this](const std::string& line) { console.push_back(line); }};
  int callbackCalls = 0;
  std::vector<int> taps;

  // Rows of 40 px (a 40 px image centred at y 25 of the row, so each row spans 5..45).
  ListOptions options(int n, double top = 60, double bottom = 0) {
    ListOptions o;
    for (int i = 1; i <= n; ++i) o.data.push_back({{"name", "row " + std::to_string(i)}});
    o.defaultImage = "images/gui/tableView/cell.png";
    o.width = 380;
    o.height = 40;
    o.top = top;
    o.bottom = bottom;
    o.onRelease = [this](const ListEvent& e) {
      taps.push_back(e.target->id);
      return true;
    };
    o.callback = [this](const nlohmann::json& entry) {
      // Counts how many rows had their content made, which shows whether building went on.
      ++callbackCalls;
      auto g = h.stage().newGroup();
      h.stage().newText(g.get(), entry.value("name", ""), 100, 25, "display", 18);
      return g;
    };
    return o;
  }
  std::shared_ptr<ListView> make(int n, double top = 60, double bottom = 0) {
    auto list = tableView.newList(options(n, top, bottom));
    h.stage().root().insert(list);
    return list;
  }
  // Gives the row ids in the list's own order, so a comparison checks both which rows are left and
  // how they are ordered.
  static std::vector<int> ids(const ListView& list) {
    std::vector<int> out;
    for (auto& r : list.getCells()) out.push_back(r->id);
    return out;
  }
};

}  // namespace

TEST(ListView, BuildsFifteenRowsAtOnceThenOneEveryFiftyMs) {
  ListFixture f;
  auto list = f.make(30);
  EXPECT_EQ(list->getCells().size(), 15u);
  EXPECT_EQ(f.callbackCalls, 15);
  f.h.advance(50);
  EXPECT_EQ(list->getCells().size(), 16u);
  // At one row per 50 ms, 700 ms adds 14 rows to the 16 already there.
  f.h.advance(700);
  EXPECT_EQ(list->getCells().size(), 30u);
  EXPECT_EQ(f.callbackCalls, 30);
  EXPECT_FALSE(list->building());
  auto cells = list->getCells();
  for (size_t k = 0; k < cells.size(); ++k) {
    EXPECT_EQ(cells[k]->id, static_cast<int>(k) + 1);
    EXPECT_EQ(cells[k]->y, 40.0 * static_cast<double>(k));
  }
  // Each new row goes to the bottom of the drawing order.
  EXPECT_EQ(list->child(0), cells.back().get());
  EXPECT_EQ(list->y, 60);

  ListFixture g;
  auto exact = g.make(15);
  // Fifteen entries fit in the first batch, so nothing is left to build over time.
  EXPECT_EQ(exact->getCells().size(), 15u);
  EXPECT_FALSE(exact->building());
  auto empty = g.make(0);
  g.h.advance(200);
  EXPECT_TRUE(empty->getCells().empty());
}

TEST(ListView, TapThresholdIsTenPixels) {
  struct Case {
    double travel;
    bool tap;
  };
  // The limit is exclusive in both directions: 9 px still taps, 10 px is already a drag.
  for (Case c : {Case{9, true}, Case{-9, true}, Case{10, false}, Case{-10, false}, Case{0, true}}) {
    ListFixture f;
    auto list = f.make(30);
    f.h.down(200, 150);
    f.h.move(200, 150 + c.travel);
    f.h.up(200, 150 + c.travel);
    EXPECT_EQ(f.taps.size(), c.tap ? 1u : 0u) << "travel " << c.travel;
    if (c.tap) {
      EXPECT_EQ(f.taps[0], 3) << "travel " << c.travel;
    }  // 150 lies on row 3 (60 + 80 + 5 .. 45)
  }
}

TEST(ListView, TouchInTheTopBandNeitherDragsNorTaps) {
  ListFixture f;
  auto list = f.make(30, /*top=*/20);  // row 1 spans y 25..65
  f.h.down(200, 50);
  f.h.move(200, 120);
  // The finger lifts where it went down, so the distance between the two points cannot be what
  // rules out the tap; the top band does.
  f.h.up(200, 50);
  EXPECT_EQ(list->y, 20);
  EXPECT_TRUE(f.taps.empty());
}

TEST(ListView, CancelledTouchWithinTheRowIsATap) {
  ListFixture f;
  f.make(5);
  f.h.down(200, 150);
  // The cancel comes 2 px from the touch-down, within the tap threshold, and counts like a lift.
  f.h.cancelTouch(200, 152);
  EXPECT_EQ(f.taps, std::vector<int>{3});
}

TEST(ListView, TwoRemovalsRunTwoHundredMsApartAndCloseTheGap) {
  ListFixture f;
  auto list = f.make(5);
  // A copy, so its indexes keep pointing at the original rows while the list shrinks: before[4]
  // stays row 5.
  auto before = list->getCells();
  list->removeItem(3);
  list->removeItem(4);
  // The first removal runs at once; the second finds the pause running and is queued.
  EXPECT_EQ(f.console, std::vector<std::string>{"wait"});
  EXPECT_EQ(ListFixture::ids(*list), (std::vector<int>{1, 2, 4, 5}));
  EXPECT_EQ(before[3]->y, 80);  // row 4 moved up by 40
  EXPECT_EQ(before[4]->y, 120);
  f.h.advance(150);
  EXPECT_EQ(list->getCells().size(), 4u);
  // Completes the 200 ms since the first removal, so the queued one runs. Row 5 has then moved up
  // twice: 160, 120, 80.
  f.h.advance(50);
  EXPECT_EQ(f.console, (std::vector<std::string>{"wait", "delete from queue"}));
  EXPECT_EQ(ListFixture::ids(*list), (std::vector<int>{1, 2, 5}));
  EXPECT_EQ(before[4]->y, 80);
  // An unknown id removes nothing but still holds the next removal for 200 ms.
  f.h.advance(300);
  list->removeItem(42);
  list->removeItem(1);
  EXPECT_EQ(ListFixture::ids(*list), (std::vector<int>{1, 2, 5}));
  f.h.advance(234);
  EXPECT_EQ(ListFixture::ids(*list), (std::vector<int>{2, 5}));
}

TEST(ListView, RemovalsOfTwoListsAreNeverLost) {
  ListFixture f;
  auto a = f.make(5);
  auto b = f.make(5);
  a->removeItem(1);
  b->removeItem(2);
  a->removeItem(3);
  // The pause is shared, so the second and third removals run one after the other, about 200 and
  // 400 ms after the first; 700 ms covers both.
  f.h.advance(700);
  EXPECT_EQ(ListFixture::ids(*a), (std::vector<int>{2, 4, 5}));
  EXPECT_EQ(ListFixture::ids(*b), (std::vector<int>{1, 3, 4, 5}));
  EXPECT_EQ(f.console, (std::vector<std::string>{"wait", "wait", "delete from queue", "delete from queue"}));
}

TEST(ListView, CleanedUpListDropsItsQueuedRemovals) {
  ListFixture f;
  auto a = f.make(5);
  a->removeItem(1);
  a->removeItem(2);
  a->cleanUp();
  EXPECT_TRUE(a->getCells().empty());
  EXPECT_EQ(a->numChildren(), 0u);
  f.h.advance(500);
  // No "delete from queue" follows, because the waiting removal of row 2 went with the clean-up.
  EXPECT_EQ(f.console, std::vector<std::string>{"wait"});
  a->removeItem(3);  // removes nothing, starts no pause
  EXPECT_FALSE(f.tableView.deleteingCell());
}

TEST(ListView, RowsBuiltAfterARemovalLeaveNoGapAndNoHole) {
  ListFixture f;
  auto list = f.make(20);
  list->removeItem(15);  // the row built last before the removal
  list->removeItem(2);
  // Long enough for the five rows still to be built at 50 ms each and for the 200 ms wait of the
  // second removal.
  f.h.advance(1000);
  auto cells = list->getCells();
  ASSERT_EQ(cells.size(), 18u);
  std::vector<int> want{1};
  for (int i = 3; i <= 20; ++i)
    if (i != 15) want.push_back(i);
  EXPECT_EQ(ListFixture::ids(*list), want);
  // Positions follow a row's place in the list, not its id: row 20 ends up at 17 * 40 = 680.
  for (size_t k = 0; k < cells.size(); ++k) EXPECT_EQ(cells[k]->y, 40.0 * static_cast<double>(k)) << k;
}

TEST(ListView, FlingPastTheTopSpringsBackAndSetsTheSettledY) {
  ListFixture f;
  auto list = f.make(30);
  EXPECT_EQ(list->getY(), -10);
  f.h.down(200, 150);
  f.h.move(200, 190);
  f.h.move(200, 230);
  f.h.up(200, 230);
  // The first move of 40 counts in full; the second starts beyond the top limit and counts half,
  // 20.
  EXPECT_EQ(list->y, 60 + 40 + 20);
  EXPECT_TRUE(f.taps.empty());
  f.h.frames(1);
  // The settled y takes the limit as soon as the spring back starts, before the list has arrived
  // there.
  EXPECT_EQ(list->getY(), 60);
  f.h.advance(400);
  EXPECT_EQ(list->y, 60);
  // A fling upwards coasts, slowing by 0.9 a frame, then settles where it stops.
  f.h.down(200, 250);
  f.h.move(200, 200);
  f.h.move(200, 150);
  f.h.up(200, 150);
  f.h.advance(3000);
  // The drag alone brings the list to 60 - 100 = -40, so anything lower was covered by coasting.
  EXPECT_LT(list->y, 60 - 100);
  EXPECT_EQ(list->y, std::floor(list->y));
  EXPECT_EQ(list->getY(), list->y);
  EXPECT_EQ(f.h.runtime().frameListenerCount(), 0u);
  list->cleanUp();
  EXPECT_EQ(f.tableView.getY(), -10);
}

TEST(ListView, TapBeyondALimitFiresAndSpringsBack) {
  ListFixture f;
  auto list = f.make(30);
  list->y = 100;  // below top 60
  // With the list at 100, row 3 spans 185..225 and takes this tap.
  f.h.tap(200, 190);
  EXPECT_EQ(f.taps.size(), 1u);
  f.h.advance(500);
  EXPECT_EQ(list->y, 60);
}

TEST(ListView, ScrollToReplacesTheTweenBeforeIt) {
  ListFixture f;
  auto list = f.make(30);
  list->scrollTo(-400, 400);
  f.h.advance(200);
  list->scrollTo(-200, 0);  // at once; the running tween must not pull it on
  // A time of 0 places the list directly and leaves no tween behind.
  EXPECT_EQ(list->y, -200);
  EXPECT_FALSE(list->tween());
  f.h.advance(400);
  EXPECT_EQ(list->y, -200);
  list->scrollTo(-400, 400);
  f.h.advance(200);
  list->scrollTo();  // to 0 in 400 ms; the first tween must not fight it
  double from = list->y;
  f.h.advance(200);
  // Half of the time covers half of the way to 0: from -300 the list would be at -150.
  EXPECT_NEAR(list->y, from / 2, 1e-6);
  f.h.advance(200);
  EXPECT_EQ(list->y, 0);
  // Goes past the time at which the replaced tween would have ended, so a leftover one would show.
  f.h.advance(400);
  EXPECT_EQ(list->y, 0);
  // Scrolling by call leaves the settled y alone.
  EXPECT_EQ(list->getY(), -10);
}

TEST(ListView, DraggingTheOlderListMovesTheNewerOne) {
  ListFixture f;
  auto older = f.make(30);
  older->x = 0;
  auto newer = f.make(30, 60);
  newer->x = 500;  // off to the side; only older's rows are under the finger
  f.h.down(200, 150);
  f.h.move(200, 120);
  f.h.up(200, 120);
  // The 30 px drag went to the newer list, 60 - 30 = 30, though the finger was on the older one's
  // row.
  EXPECT_EQ(older->y, 60);
  EXPECT_EQ(newer->y, 30);
  // Once the newer list is gone, the touched row's own list takes over.
  newer->cleanUp();
  newer->removeSelf();
  newer.reset();
  f.h.advance(500);
  f.h.down(200, 150);
  f.h.move(200, 120);
  f.h.up(200, 120);
  EXPECT_EQ(older->y, 30);
}

TEST(ListView, ReleaseActionMayCleanUpAndRemoveItsList) {
  ListFixture f;
  auto o = f.options(30);
  std::shared_ptr<ListView> list;
  // The action drops the test's own pointer to the list while the list's touch handling is still
  // calling it, so that handling has to survive losing its owner.
  o.onRelease = [&](const ListEvent& e) {
    list->cleanUp();
    list->removeSelf();
    list.reset();
    return true;
  };
  list = f.tableView.newList(std::move(o));
  f.h.stage().root().insert(list);
  std::weak_ptr<ListView> weak = list;
  f.h.tap(200, 150);
  f.h.advance(1000);
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(f.h.runtime().frameListenerCount(), 0u);
  EXPECT_EQ(f.h.stage().focusOf(0), nullptr);
}

TEST(ListView, DestroyedWhileBuildingStopsBuilding) {
  ListFixture f;
  size_t timers = f.h.runtime().timers().count();
  auto list = f.make(40);
  EXPECT_EQ(f.h.runtime().timers().count(), timers + 1);
  list->removeSelf();
  list.reset();
  EXPECT_EQ(f.h.runtime().timers().count(), timers);
  // The 25 rows left would need 1250 ms; the callback count stays at 15 because the timer went
  // with the list.
  f.h.advance(2000);
  EXPECT_EQ(f.callbackCalls, 15);
}

TEST(ListView, BackgroundRectangleSpansTheFirstRows) {
  ListFixture f;
  auto o = f.options(20);
  o.backgroundColor = std::array<int, 3>{241, 224, 189};
  auto list = f.tableView.newList(std::move(o));
  // Read before time advances, while the rectangle is still at the bottom of the drawing order;
  // rows built later are put in at the bottom too.
  auto* rect = dynamic_cast<eng::Rect*>(list->child(0));
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(rect->fill, eng::Color::rgb(241, 224, 189));
  // The height covers the first batch of 15 rows, 600 px, not all 20.
  EXPECT_EQ(rect->h, 15 * 40);
  auto b = rect->contentBounds();
  EXPECT_EQ(b.yMin, list->y);
}

TEST(ListView, TouchDownOnARowStopsAScrollToWhereItIs) {
  ListFixture f;
  auto list = f.make(30);
  list->scrollTo(-140, 400);
  f.h.advance(200);
  ASSERT_TRUE(list->tween());
  // Rows adjoin, 5..45 and then 45..85, so y 150 hits one wherever the scroll has got to.
  f.h.down(200, 150);
  double held = list->y;
  EXPECT_LT(held, 60);
  EXPECT_GT(held, -140);
  f.h.advance(400);
  EXPECT_EQ(list->y, held);
  f.h.up(200, 150);
}

TEST(ListView, CleanUpEmptiesTheListAndEndsItsTween) {
  ListFixture f;
  auto list = f.make(30);
  list->scrollTo(-200, 400);
  f.h.advance(100);
  list->cleanUp();
  const double stoppedAt = list->y;
  EXPECT_EQ(list->numChildren(), 0u);
  EXPECT_FALSE(list->building());
  f.h.advance(300);
  EXPECT_EQ(list->y, stoppedAt);  // nothing the list started runs after its clean-up
  EXPECT_GT(stoppedAt, -200);
  EXPECT_EQ(list->getY(), -10);
  // Dropped mid-tween, the list is freed and nothing runs on it afterwards.
  list->scrollTo(0, 400);
  // Watches the list without owning it, so that the reset below can free it while its tween is
  // under way.
  std::weak_ptr<ListView> weak = list;
  list->removeSelf();
  list.reset();
  f.h.advance(500);
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(f.h.engine().tweens().count(), 0u);
}
