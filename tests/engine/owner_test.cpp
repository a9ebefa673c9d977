#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/owner.h"
#include "engine/testing/harness.h"
#include "support/peers/http_peer.h"

using namespace eng;

namespace {

// Steps the loop until done() (a reply crossing a socket arrives on wall time), at most 5 s.
bool stepUntil(Runtime& rt, const std::function<bool()>& done) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < end) {
    rt.step();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

BodyId boxBody(Owner* owner, Physics& p, BodyType type, Vec2 pos, double w, double h) {
  BodyDef def;
  def.type = type;
  def.positionPx = pos;
  FixtureDef f = FixtureDef::box(w, h);
  std::span<const FixtureDef> fixtures(&f, 1);
  return owner ? owner->createBody(def, fixtures) : p.createBody(def, fixtures);
}

// One of everything an owner holds, each callback counting into `calls`, beside a twin that no
// owner holds (to show the same contacts and replies did come due).
struct Held {
  std::vector<std::string> calls;
  std::shared_ptr<Rect> moved, bound;
  BodyId body;
  AlertId alert;
  void fill(Harness& h, Owner& owner, twtest::HttpPeer& peer) {
    Stage& stage = h.stage();
    moved = stage.newRect(&stage.root(), 0, 0, 10, 10);
    bound = stage.newRect(&stage.root(), 0, 0, 10, 10);
    owner.after(100, [this] { calls.push_back("timer"); });
    owner.tween(*moved, TweenSpec{.x = 500.0, .timeMs = 300, .onComplete = [this] { calls.push_back("tween"); }});
    owner.addFrameListener([this](double) { calls.push_back("frame"); });
    body = boxBody(&owner, h.engine().physics(), BodyType::Dynamic, {100, 0}, 20, 20);
    owner.setContactListener(body, [this](const Contact&) { calls.push_back("contact"); });
    h.engine().physics().bind(body, bound);
    owner.request(HttpRequest{.url = peer.url("/owned")}, [this](const HttpReply&) { calls.push_back("reply"); });
    alert = owner.alert("Title", "Message", {"OK"}, [this](const AlertResult&) { calls.push_back("alert"); });
  }
};

}  // namespace

TEST(Owner, DestroyedItLeavesNothingThatCallsBack) {
  twtest::HttpPeer peer;
  peer.reply("/owned", {200, "owned"});
  peer.reply("/twin", {200, "twin"});
  Harness h;
  Physics& physics = h.engine().physics();
  physics.setGravityPxPerS2({0, 600});
  physics.start();
  boxBody(nullptr, physics, BodyType::Static, {200, 300}, 600, 40);  // the ground under both
  // The twin: a body falling beside the owned one, and a request to the same peer.
  int twinContacts = 0;
  std::optional<HttpReply> twinReply;
  BodyId twin = boxBody(nullptr, physics, BodyType::Dynamic, {300, 0}, 20, 20);
  physics.setContactListener(twin, [&](const Contact&) { ++twinContacts; });
  h.engine().net().http().get(peer.url("/twin"), [&](const HttpReply& r) { twinReply = r; });

  Held held;
  auto owner = std::make_unique<Owner>(h.engine());
  held.fill(h, *owner, peer);
  EXPECT_EQ(owner->liveBodies(), 1u);
  EXPECT_EQ(owner->liveRequests(), 1u);
  EXPECT_EQ(owner->liveAlerts(), 1u);
  owner.reset();

  EXPECT_FALSE(physics.alive(held.body));
  EXPECT_EQ(physics.bodyCount(), 2u);
  EXPECT_FALSE(h.engine().alerts().isOpen(held.alert));
  ASSERT_TRUE(stepUntil(h.runtime(), [&] { return twinReply.has_value(); }));
  h.advance(5000);
  EXPECT_TRUE(twinReply->ok);
  EXPECT_GE(twinContacts, 1);  // the twin landed: contacts were due
  EXPECT_TRUE(held.calls.empty()) << held.calls.front();
  EXPECT_EQ(held.moved->x, 0);  // the tween stopped where it stood
  EXPECT_EQ(held.bound->y, 0);  // no longer follows a body
  EXPECT_EQ(h.engine().net().http().pending(), 0u);
  EXPECT_EQ(h.runtime().frameListenerCount(), 0u);
  EXPECT_EQ(h.runtime().timers().count(), 0u);
}

TEST(Owner, CancelAllEndsEverythingSilentlyAndTheOwnerGoesOnWorking) {
  twtest::HttpPeer peer;
  peer.reply("/owned", {200, "owned"});
  Harness h;
  Physics& physics = h.engine().physics();
  physics.start();
  Held held;
  Owner owner(h.engine());
  held.fill(h, owner, peer);
  owner.cancelAll();
  EXPECT_EQ(owner.liveTimers() + owner.liveTweens() + owner.liveListeners() + owner.liveBodies() +
                owner.liveRequests() + owner.liveAlerts(),
            0u);
  EXPECT_FALSE(physics.alive(held.body));
  EXPECT_EQ(h.engine().alerts().openCount(), 0u);
  // Started again after cancelAll, it all works.
  std::optional<HttpReply> reply;
  int fired = 0;
  std::optional<AlertResult> answer;
  owner.after(50, [&] { ++fired; });
  owner.request(HttpRequest{.url = peer.url("/owned")}, [&](const HttpReply& r) { reply = r; });
  owner.alert("Again", "", {"OK"}, [&](const AlertResult& r) { answer = r; });
  ASSERT_TRUE(stepUntil(h.runtime(), [&] { return reply.has_value(); }));
  EXPECT_EQ(reply->body, "owned");
  EXPECT_TRUE(h.pressAlert(1));
  h.advance(100);
  EXPECT_EQ(fired, 1);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->index, 1);
  EXPECT_EQ(owner.liveRequests() + owner.liveAlerts() + owner.liveTimers(), 0u);
  EXPECT_TRUE(held.calls.empty());
}

TEST(Owner, ClosingOneAlertTellsItsListenerWhichMayDestroyTheOwner) {
  Harness h;
  auto owner = std::make_unique<Owner>(h.engine());
  std::vector<bool> cancelled;
  AlertId id = owner->alert("T", "M", {"OK"}, [&](const AlertResult& r) {
    cancelled.push_back(r.cancelled);
    owner.reset();
  });
  owner->close(id);
  EXPECT_FALSE(id);
  EXPECT_EQ(owner, nullptr);
  EXPECT_EQ(cancelled, std::vector<bool>{true});
}

namespace {
// A control on the stage holding an owner, as the game's controls do.
struct Holder : Group {
  Owner owner;
  explicit Holder(Engine& e) : Group(e.stage()), owner(e) {}
};
}  // namespace

TEST(Owner, HeldByAControlStillOnStageAtShutdown) {
  twtest::HttpPeer peer;
  peer.reply("/owned", {200, "owned", "text/plain", 2000});
  Held held;
  {
    Harness h;
    h.engine().physics().start();
    auto holder = std::make_shared<Holder>(h.engine());
    h.stage().root().insert(holder);
    held.fill(h, holder->owner, peer);
    h.frames(2);
    // The engine goes with every service the holder's owner reached still in use.
  }
  EXPECT_TRUE(held.calls.size() <= 2u);  // frame listeners of the two frames, nothing after
  for (auto& c : held.calls) EXPECT_EQ(c, "frame");
}

TEST(Owner, MadeFromTheRuntimeAloneItHasTimersAndListenersOnly) {
  Runtime rt;
  int fired = 0;
  auto owner = std::make_unique<Owner>(rt);
  owner->after(-5, [&] { ++fired; });  // a negative delay counts as 0
  owner->after(100, [&] { ++fired; });
  rt.step();
  EXPECT_EQ(fired, 1);
  std::weak_ptr<void> life = owner->life();
  EXPECT_THROW(owner->engine(), std::logic_error);
  EXPECT_FALSE(life.expired());
  owner.reset();
  EXPECT_TRUE(life.expired());
  rt.advance(200);
  EXPECT_EQ(fired, 1);
}
