#include "ui/table_view_horizontal.h"

#include <gtest/gtest.h>

#include "engine/testing/harness.h"

using namespace game;

namespace {

// The shop's strip: items 80 wide, left 250, right 0, placed with its items around y 200.
struct CarouselFixture {
  // Widget tests use made-up image paths: the art of the screens that use them comes later.
  eng::Harness h{eng::HarnessOptions{.allowMissingImages = true}};
  TableViewHorizontal module{h.engine()};
  std::vector<std::string> log;  // "end N" and "release N", in the order they happen
  int callbackCalls = 0;

  CarouselOptions options(int n) {
    CarouselOptions o;
    for (int i = 1; i <= n; ++i) {
      nlohmann::json entry{{"image", "images/gui/market/item" + std::to_string(i) + ".png"}, {"index", i}};
      if (i % 2 == 0) entry["price"] = i == 2 ? 0 : 100 * i;
      o.data.push_back(entry);
    }
    o.width = 80;
    o.height = 80;
    o.left = 250;
    o.right = 0;
    o.onScrollEnd = [this](int k) { log.push_back("end " + std::to_string(k)); };
    o.onRelease = [this](const CarouselEvent& e) {
      log.push_back("release " + std::to_string(e.target->id));
      return true;
    };
    o.callback = [this](const nlohmann::json&) {
      ++callbackCalls;
      return h.stage().newGroup();
    };
    return o;
  }
  std::shared_ptr<Carousel> make(int n = 10) {
    auto c = module.newList(options(n));
    h.stage().root().insert(c);
    c->y = 200;
    return c;
  }
};

}  // namespace

TEST(Carousel, LayoutAndContent) {
  CarouselFixture f;
  auto c = f.make(10);
  ASSERT_EQ(c->itemCount(), 10u);
  EXPECT_EQ(c->x, 0);
  EXPECT_EQ(f.callbackCalls, 5);  // only entries with a price, 0 included
  for (size_t k = 0; k < 10; ++k) {
    auto& item = c->items()[k];
    EXPECT_EQ(item->x, 80.0 * static_cast<double>(k));
    EXPECT_EQ(item->id, static_cast<int>(k) + 1);
    EXPECT_EQ(item->content != nullptr, k % 2 == 1);
    EXPECT_EQ(item->defaultImage->width(), 64);
  }
  EXPECT_EQ(c->child(0), c->items().back().get());  // each item beneath the ones before it
  EXPECT_EQ(c->rightLimit(), 330 - 800);
  EXPECT_TRUE(f.log.empty());
}

TEST(Carousel, StopBetweenTheLimitsSnapsTheNearestItem) {
  struct Case {
    double stopAt;
    int reported;
    double snapTo;
  };
  for (Case c : {Case{58, 3, 90}, Case{50, 4, 10}, Case{250, 1, 250}, Case{-455, 10, -470}}) {
    CarouselFixture f;
    auto strip = f.make(10);
    strip->x = c.stopAt - 15;
    f.h.down(300, 200);
    f.h.move(315, 200);
    f.h.frames(3);  // held still: the sampled velocity falls to 0
    f.h.up(315, 200);
    ASSERT_EQ(strip->x, c.stopAt);
    f.h.frames(1);
    EXPECT_EQ(f.log, std::vector<std::string>{"end " + std::to_string(c.reported)}) << c.stopAt;
    f.h.advance(100);
    if (c.stopAt != c.snapTo) {
      EXPECT_NE(strip->x, c.snapTo) << c.stopAt;
    }
    f.h.advance(100);
    EXPECT_EQ(strip->x, c.snapTo) << c.stopAt;
  }
}

TEST(Carousel, FlingPastAnEndSpringsBackAndReportsIt) {
  struct Case {
    int startAt;
    double moveBy;
    int reported;
    double restsAt;
  };
  for (Case c : {Case{1, 40, 1, 250}, Case{10, -40, 10, -470}}) {
    CarouselFixture f;
    auto strip = f.make(10);
    strip->startAt(c.startAt);
    f.h.down(300, 200);
    f.h.move(300 + c.moveBy, 200);
    f.h.up(300 + c.moveBy, 200);
    f.h.frames(1);
    EXPECT_EQ(f.log, std::vector<std::string>{"end " + std::to_string(c.reported)});
    f.h.advance(300);
    EXPECT_NE(strip->x, c.restsAt);
    f.h.advance(100);
    EXPECT_EQ(strip->x, c.restsAt);
  }
}

TEST(Carousel, TapReportsTheItemBeforeOnReleaseAndMovesItToTheAnchor) {
  CarouselFixture f;
  auto strip = f.make(10);
  strip->startAt(2);  // x 170: item 4 spans 410..490
  f.h.down(420, 200);
  f.h.up(420, 200);
  EXPECT_EQ(f.log, (std::vector<std::string>{"end 4", "release 4"}));
  EXPECT_EQ(strip->x, 170);  // the move has only started
  f.h.advance(200);
  EXPECT_GT(strip->x, 10);
  f.h.advance(200);
  EXPECT_EQ(strip->x, 10);
  f.h.advance(500);
  EXPECT_EQ(f.log.size(), 2u);  // the tap's momentum frame reports nothing more
}

TEST(Carousel, TapThresholdAndTouchArea) {
  struct Case {
    double travel;
    double y;  // 200 is the strip's row; 130 is above the image, inside the hit area
    bool tap;
  };
  for (Case c : {Case{9, 200, true}, Case{-9, 200, true}, Case{10, 200, false}, Case{0, 130, true}}) {
    CarouselFixture f;
    auto strip = f.make(10);
    strip->startAt(3);  // x 90: item 3 spans 250..330
    f.h.down(290, c.y);
    f.h.move(290 + c.travel, c.y);
    f.h.up(290 + c.travel, c.y);
    bool tapped = !f.log.empty() && f.log.back() == "release 3";
    EXPECT_EQ(tapped, c.tap) << "travel " << c.travel << " y " << c.y;
  }
}

TEST(Carousel, TouchAtTheLeftBandDoesNothing) {
  CarouselFixture f;
  auto strip = f.make(10);
  strip->startAt(3);  // item 1 spans 90..170
  f.h.down(100, 200);
  f.h.move(160, 200);
  f.h.up(100, 200);
  f.h.advance(500);
  EXPECT_EQ(strip->x, 90);
  EXPECT_TRUE(f.log.empty());
}

TEST(Carousel, StartAtAndScrollToReportNothingAndReplaceTheTween) {
  CarouselFixture f;
  auto strip = f.make(10);
  strip->scrollTo(5);
  f.h.advance(200);
  strip->startAt(2);  // the running tween must not pull it away again
  f.h.advance(400);
  EXPECT_EQ(strip->x, 170);
  strip->scrollTo(4);
  f.h.advance(400);
  EXPECT_EQ(strip->x, 10);
  EXPECT_TRUE(f.log.empty());
}

TEST(Carousel, NeverReportsAnIndexOutsideItsItems) {
  // A stop right of the anchor (a left limit past it) is nearest to item 1.
  {
    CarouselFixture f;
    auto o = f.options(4);
    o.left = 330;
    auto strip = f.module.newList(o);
    f.h.stage().root().insert(strip);
    strip->y = 200;
    strip->x = 285;
    f.h.down(300, 200);
    f.h.move(315, 200);
    f.h.frames(3);
    f.h.up(315, 200);
    f.h.frames(1);
    EXPECT_EQ(f.log, std::vector<std::string>{"end 1"});
    f.h.advance(300);
    EXPECT_EQ(strip->x, 250);
  }
  // An entry whose index lies past the items reports the last one.
  {
    CarouselFixture f;
    auto o = f.options(3);
    o.data[1]["index"] = 99;
    auto strip = f.module.newList(o);
    f.h.stage().root().insert(strip);
    strip->y = 200;
    strip->startAt(1);  // item 2 spans 330..410
    f.h.tap(350, 200);
    EXPECT_EQ(f.log.front(), "end 3");
  }
  // With the default limits the last item's snap point lies inside the strip's range: a stop
  // between it and the right limit is nearest to a place past the last item, yet reports the last.
  {
    CarouselFixture f;
    auto o = f.options(10);
    o.left = 20;
    o.right = 48;  // right limit 330 - 800 - 48 = -518
    auto strip = f.module.newList(o);
    f.h.stage().root().insert(strip);
    strip->y = 200;
    strip->x = -497;
    f.h.down(300, 200);
    f.h.move(285, 200);
    f.h.frames(3);
    f.h.up(285, 200);
    ASSERT_EQ(strip->x, -512);  // 9.525 items left of the anchor
    f.h.frames(1);
    EXPECT_EQ(f.log, std::vector<std::string>{"end 10"});
    f.h.advance(200);
    EXPECT_EQ(strip->x, -470);
  }
  // Dragging an older strip while the current one is empty reports nothing.
  {
    CarouselFixture f;
    auto older = f.make(5);
    auto empty = f.module.newList(f.options(0));
    f.h.down(200, 200);
    f.h.move(260, 200);
    f.h.up(260, 200);
    f.h.advance(1000);
    EXPECT_TRUE(f.log.empty());
  }
}

TEST(Carousel, DraggingTheOlderStripMovesTheNewerOne) {
  CarouselFixture f;
  auto older = f.make(10);
  auto newer = f.make(10);
  newer->y = 600;  // out of the finger's way
  f.h.down(200, 200);
  f.h.move(230, 200);
  f.h.up(230, 200);
  EXPECT_EQ(older->x, 0);
  EXPECT_EQ(newer->x, 30);
}

TEST(Carousel, ReportMayCleanUpAndDropTheStrip) {
  CarouselFixture f;
  auto o = f.options(10);
  std::shared_ptr<Carousel> strip;
  o.onScrollEnd = [&](int) {
    strip->cleanUp();
    strip->removeSelf();
    strip.reset();
  };
  strip = f.module.newList(o);
  f.h.stage().root().insert(strip);
  strip->y = 200;
  std::weak_ptr<Carousel> weak = strip;
  f.h.down(300, 200);
  f.h.move(350, 200);
  f.h.up(350, 200);
  f.h.advance(1000);
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(f.h.runtime().frameListenerCount(), 0u);
  EXPECT_EQ(f.h.engine().tweens().count(), 0u);
}
