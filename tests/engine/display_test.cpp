/*
 * Checks the display side of the engine through a Harness, which holds the stage, the tweens and
 * the game clock. Tests put objects under the stage root or a group, let frames pass or send
 * touches with down, move and up, and then read the objects' fields or a log of the listeners
 * called. Rectangles are placed by their centre unless an anchor is changed. An object removed
 * inside a dispatch leaves its parent at once, but stays alive until the dispatch ends.
 */
#include <gtest/gtest.h>

#include "engine/anim/tweens.h"
#include "engine/testing/harness.h"

using namespace eng;

// OutQuad is p * (2 - p), which at p = 0.5 gives 0.75, so y stands at 250 on its way from 100 to
// 300.
TEST(Tweens, OutQuadStandsAtThreeQuartersHalfway) {
  Harness h;
  auto r = h.stage().newRect(&h.stage().root(), 0, 100, 10, 10);
  h.engine().tweens().to(*r, TweenSpec{.y = 300.0, .timeMs = 400, .easing = Easing::OutQuad});
  h.advance(200);
  EXPECT_NEAR(r->y, 100 + 0.75 * 200, 1e-6);
  h.advance(200);
  EXPECT_EQ(r->y, 300.0);
}

TEST(Tweens, ZeroTimeAppliesAtOnceAndCancelLeavesValue) {
  Harness h;
  auto r = h.stage().newRect(&h.stage().root(), 0, 0, 10, 10);
  bool done = false;
  // With a time of 0 the target is written and onComplete called before to() returns; no frame has
  // to pass.
  h.engine().tweens().to(*r, TweenSpec{.x = 50.0, .timeMs = 0, .onComplete = [&] { done = true; }});
  EXPECT_EQ(r->x, 50.0);
  EXPECT_TRUE(done);
  TweenId id = h.engine().tweens().to(*r, TweenSpec{.alpha = 0.0, .timeMs = 300});
  h.advance(100);
  double mid = r->alpha;
  h.engine().tweens().cancel(id);
  h.advance(500);
  EXPECT_EQ(r->alpha, mid);
  EXPECT_GT(mid, 0.0);
  EXPECT_LT(mid, 1.0);
}

TEST(Tweens, DelayAndRemovedTargetAreSafe) {
  Harness h;
  auto r = h.stage().newRect(&h.stage().root(), 0, 0, 10, 10);
  bool completed = false;
  h.engine().tweens().to(*r, TweenSpec{.x = 90.0, .timeMs = 100, .delayMs = 200,
                                       .onComplete = [&] { completed = true; }});
  // The delay has just run out here, so x hasn't moved yet; the 100 ms of the tween itself follow.
  h.advance(200);
  EXPECT_EQ(r->x, 0.0);
  h.advance(100);
  EXPECT_EQ(r->x, 90.0);
  EXPECT_TRUE(completed);
  auto gone = h.stage().newRect(&h.stage().root(), 0, 0, 10, 10);
  completed = false;
  h.engine().tweens().to(*gone, TweenSpec{.x = 90.0, .timeMs = 100, .onComplete = [&] { completed = true; }});
  // A tween doesn't keep its target alive or finish without it: once the object is gone,
  // onComplete stays uncalled and the tween leaves the count.
  h.runtime().dispatch([&] { gone->removeSelf(); });
  gone.reset();
  h.advance(200);
  EXPECT_FALSE(completed);
  EXPECT_EQ(h.engine().tweens().count(), 0u);
}

TEST(Display, BoundsThroughParentsAnchorsAndHiddenObjects) {
  Harness h;
  auto g = h.stage().newGroup(&h.stage().root());
  g->x = 100;
  g->y = 50;
  g->xScale = 2;
  // The rectangle spans 0 to 20 by 5 to 15 inside the group. Scaled by 2 across and moved by (100,
  // 50), that is 100 to 140 by 55 to 65, and being hidden doesn't change it.
  auto r = h.stage().newRect(g.get(), 10, 10, 20, 10);  // centred at (10,10)
  r->isVisible = false;
  Bounds b = r->contentBounds();
  EXPECT_DOUBLE_EQ(b.xMin, 100 + 2 * 0);
  EXPECT_DOUBLE_EQ(b.xMax, 100 + 2 * 20);
  EXPECT_DOUBLE_EQ(b.yMin, 55);
  EXPECT_DOUBLE_EQ(b.yMax, 65);
  r->anchorX = 0;
  r->anchorY = 0;
  // Turned about its corner at (10, 10), the 20 by 10 box covers 0 to 10 by 10 to 30 in the group,
  // hence 100 to 120 by 60 to 80 on the stage.
  r->rotation = 90;  // clockwise: the box now hangs to the left of its anchor
  b = r->contentBounds();
  EXPECT_NEAR(b.xMin, 100 + 2 * 0, 1e-9);
  EXPECT_NEAR(b.xMax, 100 + 2 * 10, 1e-9);
  EXPECT_NEAR(b.yMin, 60, 1e-9);
  EXPECT_NEAR(b.yMax, 80, 1e-9);
  // An empty text still has a line's height, though no width.
  auto t = h.stage().newText(&h.stage().root(), "", 0, 0, "display", 18);
  EXPECT_GT(t->height(), 0);
  EXPECT_EQ(t->width(), 0);
}

// Children are kept from back to front, so index 0 is the bottom. Inserting an object that already
// has a parent moves it, which is why the first group drops to one child.
TEST(Display, InsertReparentsAndOrders) {
  Harness h;
  auto a = h.stage().newGroup(&h.stage().root());
  auto b = h.stage().newGroup(&h.stage().root());
  auto r1 = h.stage().newRect(a.get(), 0, 0, 1, 1);
  auto r2 = h.stage().newRect(a.get(), 0, 0, 1, 1);
  b->insert(r1);
  EXPECT_EQ(r1->parent(), b.get());
  EXPECT_EQ(a->numChildren(), 1u);
  a->insertBottom(r1);
  EXPECT_EQ(a->child(0), r1.get());
  r1->toFront();
  EXPECT_EQ(a->child(1), r1.get());
  // A group inside itself would make a loop in the tree, so its parent stays as it was.
  a->insert(a);  // refused
  EXPECT_EQ(a->parent(), &h.stage().root());
}

namespace {
// Makes touch listeners that write "name:phase" to one shared log, so a test can compare who heard
// what and in which order. The listeners hold a pointer to the Probe, so it must stay in place
// while touches are sent. The value they return says whether the touch is consumed.
struct Probe {
  std::vector<std::string> log;
  TouchListener listen(const std::string& name, bool consume = true) {
    return [this, name, consume](const TouchEvent& e) {
      // Indexed by the phase's value, so the names must keep the order of TouchPhase.
      static const char* phases[] = {"began", "moved", "ended", "cancelled"};
      log.push_back(name + ":" + phases[static_cast<int>(e.phase)]);
      return consume;
    };
  }
  // Like listen, and takes the touch focus for `holder` when the touch begins on it.
  TouchListener focusing(Stage& stage, DisplayObject* holder, const std::string& name) {
    return [&stage, holder, inner = listen(name)](const TouchEvent& e) {
      if (e.phase == TouchPhase::Began) stage.setFocus(holder, e.id);
      return inner(e);
    };
  }
};
}  // namespace

// The finger is over B from the first move on, yet A hears the rest of the touch, even after it is
// hidden. The focus goes with the end of the touch, so the tap that follows reaches B.
TEST(Touch, FocusKeepsTheTouchWhereverTheFingerGoes) {
  Harness h;
  Probe p;
  auto a = h.stage().newRect(&h.stage().root(), 100, 100, 40, 40);
  auto b = h.stage().newRect(&h.stage().root(), 300, 100, 40, 40);
  a->onTouch = p.focusing(h.stage(), a.get(), "A");
  b->onTouch = p.listen("B");
  h.down(100, 100);
  h.move(300, 100);
  a->isVisible = false;
  h.move(300, 101);
  h.up(300, 100);
  EXPECT_EQ(p.log, (std::vector<std::string>{"A:began", "A:moved", "A:moved", "A:ended"}));
  // Without the focus the next touch goes to B.
  p.log.clear();
  h.tap(300, 100);
  EXPECT_EQ(p.log, (std::vector<std::string>{"B:began", "B:ended"}));
}

TEST(Touch, DestroyingTheFocusHolderMidTouchIsSafe) {
  Harness h;
  Probe p;
  auto a = h.stage().newRect(&h.stage().root(), 100, 100, 40, 40);
  auto below = h.stage().newRect(&h.stage().root(), 100, 100, 40, 40);
  below->toBack();
  below->onTouch = p.listen("below");
  // The handler captures a plain pointer: a shared one would make the object own itself through
  // its own listener, and it would never expire.
  DisplayObject* raw = a.get();
  a->onTouch = [&h, raw](const TouchEvent& e) {
    if (e.phase == TouchPhase::Began) h.stage().setFocus(raw, e.id);
    if (e.phase == TouchPhase::Moved) raw->removeSelf();  // inside its own handler
    return true;
  };
  std::weak_ptr<DisplayObject> weak = a;
  // Drops the test's own reference, leaving the stage to keep the object alive until the handler
  // removes it.
  a.reset();
  h.down(100, 100);
  h.move(110, 100);
  EXPECT_TRUE(weak.expired());
  h.up(110, 100);
  // The move was consumed by the dying object. With the focus gone, the end of the touch is
  // delivered by position and reaches the one below, which never heard it begin.
  EXPECT_EQ(p.log, (std::vector<std::string>{"below:ended"}));
}

TEST(Touch, HiddenTransparentAndDeafObjectsLetTouchesThrough) {
  Harness h;
  Probe p;
  auto bottom = h.stage().newRect(&h.stage().root(), 100, 100, 100, 100);
  bottom->onTouch = p.listen("bottom");
  auto group = h.stage().newGroup(&h.stage().root());
  group->onTouch = p.listen("group", false);
  auto deaf = h.stage().newRect(group.get(), 100, 100, 50, 50);  // no listener: the group hears it
  auto hidden = h.stage().newRect(&h.stage().root(), 100, 100, 50, 50);
  hidden->isVisible = false;
  hidden->onTouch = p.listen("hidden");
  auto clear = h.stage().newRect(&h.stage().root(), 100, 100, 50, 50);
  clear->alpha = 0;
  clear->onTouch = p.listen("clear");
  h.down(100, 100);
  EXPECT_EQ(p.log, (std::vector<std::string>{"group:began", "bottom:began"}));
  p.log.clear();
  // Changed in mid-touch: no object holds the focus, so the end is looked up afresh and finds the
  // clear one on top.
  clear->isHitTestable = true;
  h.up(100, 100);
  EXPECT_EQ(p.log, (std::vector<std::string>{"clear:ended"}));
  // Edges are inside.
  p.log.clear();
  // The rectangle is 50 wide around 100, so (125, 125) is exactly its corner.
  h.down(125, 125);
  EXPECT_EQ(p.log.front(), "clear:began");
}

TEST(Touch, TapFiresOnlyForAShortTouchOnTheSameObject) {
  Harness h;
  int taps = 0;
  auto r = h.stage().newRect(&h.stage().root(), 100, 100, 60, 60);
  r->onTap = [&](const TouchEvent&) { return ++taps > 0; };
  h.tap(100, 100);
  EXPECT_EQ(taps, 1);
  h.down(100, 100);
  // Still inside the rectangle, which reaches to 130, but 25 units from where the touch began: too
  // far for a tap.
  h.up(125, 100);
  EXPECT_EQ(taps, 1);
}

// While the first finger is down, both the press and the release of the second are dropped. With
// multitouch on, two presses give two entries.
TEST(Touch, WithoutMultitouchASecondFingerIsIgnored) {
  Harness h;
  Probe p;
  auto r = h.stage().newRect(&h.stage().root(), 240, 160, 480, 320);
  r->onTouch = p.listen("r");
  h.down(10, 10, 1);
  h.down(20, 20, 2);
  h.up(20, 20, 2);
  h.up(10, 10, 1);
  EXPECT_EQ(p.log, (std::vector<std::string>{"r:began", "r:ended"}));
  h.stage().setMultitouch(true);
  p.log.clear();
  h.down(10, 10, 1);
  h.down(20, 20, 2);
  EXPECT_EQ(p.log.size(), 2u);
}

// The bounds run exactly from the first point to the second, unlike a rectangle, which is centred
// on its position.
TEST(Display, ALineStartsAtItsFirstPointWhateverItsAnchor) {
  Harness h;
  auto l = h.stage().newLine(&h.stage().root(), {20, 200}, {200, 210});
  Bounds b = l->contentBounds();
  EXPECT_DOUBLE_EQ(b.xMin, 20);
  EXPECT_DOUBLE_EQ(b.xMax, 200);
  EXPECT_DOUBLE_EQ(b.yMin, 200);
  EXPECT_DOUBLE_EQ(b.yMax, 210);
}

TEST(Tweens, EasedValuesAtFrameTimesFromTheValueAtCreation) {
  struct Case {
    Easing easing;
    int timeMs;
  };
  // 300 ms is nine whole frames. 110 ms ends between frames 3 and 4, so its last frame comes late
  // and p has to be held at 1.
  for (Case c : {Case{Easing::Linear, 300}, Case{Easing::OutQuad, 300}, Case{Easing::Linear, 110},
                 Case{Easing::OutQuad, 110}}) {
    Harness h;
    auto r = h.stage().newRect(&h.stage().root(), 20, 0, 10, 10);
    const double start = h.now();
    h.engine().tweens().to(*r, TweenSpec{.x = 120.0, .timeMs = c.timeMs, .easing = c.easing});
    // The next frame overwrites this: a linear tween of 300 ms then stands at 20 + 100 / 9 = 31.1.
    r->x = 70;  // moved after creation: the tween still runs from 20
    // The small margin keeps rounding in the clock from adding a frame after the end.
    for (int f = 1; h.now() - start < c.timeMs - 1e-9; ++f) {
      h.frames(1);
      double p = std::min(1.0, (h.now() - start) / c.timeMs);
      double k = c.easing == Easing::OutQuad ? p * (2 - p) : p;
      if (p < 1) {
        EXPECT_NEAR(r->x, 20 + 100 * k, 1e-9) << "frame " << f << " time " << c.timeMs;
      }
    }
    EXPECT_EQ(r->x, 120.0) << "the last frame writes the exact target, time " << c.timeMs;
    EXPECT_EQ(h.engine().tweens().count(), 0u);
  }
}

// After the topmost object the touch climbs through its groups and then goes on to the objects
// below. The groups are not called again for the lower sibling, which they also hold.
TEST(Touch, TopmostFirstThenItsGroupsThenTheObjectsBelowUntilConsumed) {
  Harness h;
  Probe p;
  auto below = h.stage().newRect(&h.stage().root(), 100, 100, 100, 100);
  below->onTouch = p.listen("below", false);
  auto outer = h.stage().newGroup(&h.stage().root());
  outer->onTouch = p.listen("outer", false);
  auto inner = h.stage().newGroup(outer.get());
  inner->onTouch = p.listen("inner", false);
  auto lower = h.stage().newRect(inner.get(), 100, 100, 60, 60);
  lower->onTouch = p.listen("lower", false);
  auto top = h.stage().newRect(inner.get(), 100, 100, 40, 40);
  top->fill = Color{1, 0, 0, 0};  // a clear fill is still hit
  top->onTouch = p.listen("top", false);
  h.down(100, 100);
  EXPECT_EQ(p.log, (std::vector<std::string>{"top:began", "inner:began", "outer:began", "lower:began",
                                             "below:began"}));
  // One that consumes ends the walk.
  p.log.clear();
  inner->onTouch = p.listen("inner", true);
  // The inner group now consumes, so the outer group, the lower sibling and the object at the back
  // hear nothing.
  h.up(100, 100);
  EXPECT_EQ(p.log, (std::vector<std::string>{"top:ended", "inner:ended"}));
}

TEST(Touch, FocusEndsWithTheTouchWhetherEndedOrCancelled) {
  for (TouchPhase last : {TouchPhase::Ended, TouchPhase::Cancelled}) {
    Harness h;
    Probe p;
    auto a = h.stage().newRect(&h.stage().root(), 100, 100, 40, 40);
    auto b = h.stage().newRect(&h.stage().root(), 300, 100, 40, 40);
    a->onTouch = p.focusing(h.stage(), a.get(), "A");
    b->onTouch = p.listen("B");
    h.down(100, 100);
    if (last == TouchPhase::Ended) h.up(300, 100);
    else h.cancelTouch(300, 100);
    EXPECT_EQ(h.stage().focusOf(0), nullptr);
    h.down(300, 100);  // the same id again, over B
    EXPECT_EQ(p.log.back(), "B:began");
    // The three are A's beginning, A's end or cancel, and B's beginning: B hears nothing of the
    // first touch, although it ended over B.
    EXPECT_EQ(p.log.size(), 3u);
  }
}

TEST(Touch, TransparencyThroughGroups) {
  struct Case {
    double groupAlpha;
    bool groupHitTestable;
    double childAlpha;
    bool childHitTestable;
    bool hit;
  };
  // An object marked hit-testable takes touches whatever the alphas are. Otherwise its own alpha
  // must be above 0, and so must its group's unless the group is marked. The mark on a group
  // doesn't make up for a child whose own alpha is 0.
  for (Case c : {Case{1, false, 1, false, true}, Case{0, false, 1, false, false},
                 Case{0, false, 1, true, true},  // the object itself says it takes touches
                 Case{0, true, 1, false, true},  // the group's fade doesn't stop its children
                 Case{0, true, 0, false, false}, Case{0.5, false, 0.5, false, true}}) {
    Harness h;
    bool touched = false;
    auto g = h.stage().newGroup(&h.stage().root());
    g->alpha = c.groupAlpha;
    g->isHitTestable = c.groupHitTestable;
    auto r = h.stage().newRect(g.get(), 100, 100, 40, 40);
    r->alpha = c.childAlpha;
    r->isHitTestable = c.childHitTestable;
    // The assignment is also the return value, so the listener notes the touch and consumes it.
    r->onTouch = [&](const TouchEvent&) { return touched = true; };
    h.down(100, 100);
    EXPECT_EQ(touched, c.hit) << "group alpha " << c.groupAlpha << " testable " << c.groupHitTestable
                              << ", child alpha " << c.childAlpha << " testable " << c.childHitTestable;
  }
}

TEST(Group, RemoveAllEmptiesTheGroupLastFirstAndEachChildDiesAtTheDispatchEnd) {
  Harness h;
  Stage& st = h.stage();
  auto g = st.newGroup(&st.root());
  // Weak pointers, so the group is what keeps the children alive and the test can see when they
  // die.
  std::vector<std::weak_ptr<DisplayObject>> kids;
  for (int i = 0; i < 5; ++i) kids.push_back(st.newRect(g.get(), i, 0, 1, 1));
  bool aliveInside = false;
  // The outer dispatch holds the children's release back, so the checks inside can still lock
  // them: already marked removed and without a parent, but not yet destroyed. The group itself is
  // not removed.
  h.runtime().dispatch([&] {
    g->removeAll();
    aliveInside = !kids.front().expired() && !kids.back().expired();
    EXPECT_EQ(g->numChildren(), 0u);
    EXPECT_TRUE(kids[2].lock()->removed());
    EXPECT_EQ(kids[2].lock()->parent(), nullptr);
  });
  EXPECT_TRUE(aliveInside);
  for (auto& k : kids) EXPECT_TRUE(k.expired());
  EXPECT_FALSE(g->removed());
}

TEST(Group, RemoveAllOfAGroupAlreadyRemovedStillEmptiesIt) {
  Harness h;
  Stage& st = h.stage();
  auto g = st.newGroup(&st.root());
  auto child = st.newRect(g.get(), 0, 0, 1, 1);
  auto inner = st.newGroup(g.get());
  st.newRect(inner.get(), 0, 0, 1, 1);
  g->removeSelf();  // marks the children removed, keeps them in the group
  g->removeAll();   // once looped for ever on them
  EXPECT_EQ(g->numChildren(), 0u);
  EXPECT_EQ(child->parent(), nullptr);
  // The inner group was detached by the call above and marked removed along with its parent, and
  // can still be emptied on its own.
  inner->removeAll();
  EXPECT_EQ(inner->numChildren(), 0u);
}
