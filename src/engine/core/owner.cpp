/*
 * Starts work on the engine's services for one holder and records the ids, so that everything can
 * be ended together. Lists are pruned of finished entries when new timers, tweens, bodies or
 * alerts are started. Callbacks for contacts, replies and alerts are wrapped with a weak reference
 * to a shared token; replacing or dropping that token silences them before the services are told
 * to cancel. An owner made from a runtime alone has no engine, and calls that need one throw.
 */
#include "engine/core/owner.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "engine/engine.h"

namespace eng {

Owner::Owner(Engine& engine) : rt_(engine.runtime()), engine_(&engine) {}

Owner::Owner(Runtime& runtime) : rt_(runtime) {}

Owner::~Owner() {
  // Dropped before endAll(), so a wrapped callback that a service fires while cancelling finds the
  // token expired and never touches the half-destroyed owner.
  round_.reset();
  life_.reset();
  endAll();
}

Engine& Owner::engine() const { return need("the engine"); }

Engine& Owner::need(const char* what) const {
  if (!engine_) throw std::logic_error(std::string("owner: made without an engine, so without ") + what);
  return *engine_;
}

// Timers, tweens and bodies that end by themselves don't tell the owner, so without this their ids
// would pile up for as long as it lives.
void Owner::prune() {
  std::erase_if(timers_, [&](TimerId id) { return !rt_.alive(id); });
  if (!engine_) return;
  if (Tweens* tweens = engine_->tweensOrNull())
    std::erase_if(tweens_, [&](TweenId id) { return !tweens->running(id); });
  if (Physics* physics = engine_->physicsOrNull())
    std::erase_if(bodies_, [&](BodyId id) { return !physics->alive(id); });
  if (Alerts* alerts = engine_->alertsOrNull())
    std::erase_if(alerts_, [&](const OpenAlert& a) { return !alerts->isOpen(a.id); });
}

// Ends everything still held, through the services that are still there.
void Owner::endAll() {
  // Each list is emptied before its ids are cancelled, so code that runs during a cancel and comes
  // back to this owner finds nothing to end twice.
  for (auto id : std::exchange(timers_, {})) rt_.cancel(id);
  for (auto id : std::exchange(listeners_, {})) rt_.removeFrameListener(id);
  auto tweens = std::exchange(tweens_, {});
  auto bodies = std::exchange(bodies_, {});
  auto requests = std::exchange(requests_, {});
  auto alerts = std::exchange(alerts_, {});
  // Requests come before the engine check because the client may be one that an engine-less owner
  // was handed. The raw pointer is used only while the client's life token holds.
  for (auto& r : requests)
    if (!r.clientLife.expired()) r.client->cancel(r.id);
  if (!engine_) return;
  if (Tweens* t = engine_->tweensOrNull())
    for (auto id : tweens) t->cancel(id);
  if (Physics* p = engine_->physicsOrNull())
    for (auto id : bodies) p->destroyBody(id);
  if (Alerts* a = engine_->alertsOrNull())
    for (auto& open : alerts) a->cancel(open.id);
}

void Owner::cancelAll() {
  // A fresh token expires the weak copies in older callbacks, while what is started from now on
  // gets the new one and is heard.
  round_ = std::make_shared<int>(0);
  endAll();
}

TimerId Owner::after(int delayMs, std::function<void()> fn, int repeat) {
  prune();
  TimerId id = rt_.after(std::max(0, delayMs), std::move(fn), repeat);
  timers_.push_back(id);
  return id;
}

void Owner::cancel(TimerId& id) {
  if (!id) return;
  rt_.cancel(id);
  std::erase(timers_, id);
  id = {};
}

bool Owner::alive(TimerId id) const { return rt_.alive(id); }

TweenId Owner::tween(DisplayObject& target, TweenSpec spec) {
  Tweens& tweens = need("tweens").tweens();
  prune();
  TweenId id = tweens.to(target, std::move(spec));
  // A tween that is already over when to() returns needs no record.
  if (tweens.running(id)) tweens_.push_back(id);
  return id;
}

void Owner::cancel(TweenId& id) {
  if (!id) return;
  if (Tweens* tweens = need("tweens").tweensOrNull()) tweens->cancel(id);
  std::erase(tweens_, id);
  id = {};
}

ListenerId Owner::addFrameListener(std::function<void(double)> fn) {
  ListenerId id = rt_.addFrameListener(std::move(fn));
  listeners_.push_back(id);
  return id;
}

void Owner::remove(ListenerId& id) {
  if (!id) return;
  rt_.removeFrameListener(id);
  std::erase(listeners_, id);
  id = {};
}

BodyId Owner::createBody(const BodyDef& def, std::span<const FixtureDef> fixtures) {
  Physics& physics = need("physics").physics();
  prune();
  BodyId id = physics.createBody(def, fixtures);
  if (id) bodies_.push_back(id);
  return id;
}

void Owner::setContactListener(BodyId id, ContactListener listener) {
  Physics& physics = need("physics").physics();
  if (!listener) {
    physics.setContactListener(id, {});
    return;
  }
  physics.setContactListener(id, [round = std::weak_ptr<int>(round_), fn = std::move(listener)](const Contact& c) {
    if (!round.expired()) fn(c);
  });
}

void Owner::destroy(BodyId& id) {
  if (!id) return;
  if (Physics* physics = need("physics").physicsOrNull()) physics->destroyBody(id);
  std::erase(bodies_, id);
  id = {};
}

HttpRequestId Owner::request(HttpRequest req, HttpClient::Callback done) {
  return request(need("the network").net().http(), std::move(req), std::move(done));
}

HttpRequestId Owner::request(HttpClient& client, HttpRequest req, HttpClient::Callback done) {
  uint64_t key = nextKey_++;
  // The id exists only once client.request() returns, after this wrapper is built, so the wrapper
  // finds its entry by a key of the owner's own.
  auto wrapped = [this, key, round = std::weak_ptr<int>(round_), fn = std::move(done)](const HttpReply& reply) {
    // Tested first: with the token gone the owner may be gone too, and its members must not be
    // touched.
    if (round.expired()) return;
    std::erase_if(requests_, [&](const Request& r) { return r.key == key; });
    // The entry is gone by now, and nothing of the owner is used after this call, since the
    // reply's handler may destroy it.
    if (fn) fn(reply);
  };
  HttpRequestId id = client.request(std::move(req), std::move(wrapped));
  requests_.push_back(Request{key, &client, client.life(), id});
  return id;
}

void Owner::cancel(HttpRequestId& id) {
  if (!id) return;
  auto it = std::find_if(requests_.begin(), requests_.end(), [&](const Request& r) { return r.id == id; });
  if (it != requests_.end()) {
    if (!it->clientLife.expired()) it->client->cancel(id);
    requests_.erase(it);
  }
  id = {};
}

AlertId Owner::alert(const std::string& title, const std::string& message, std::vector<std::string> buttons,
                     std::function<void(const AlertResult&)> listener) {
  Alerts& alerts = need("alerts").alerts();
  prune();
  uint64_t key = nextKey_++;
  auto wrapped = [this, key, round = std::weak_ptr<int>(round_), fn = std::move(listener)](const AlertResult& r) {
    if (round.expired()) return;
    std::erase_if(alerts_, [&](const OpenAlert& a) { return a.key == key; });
    if (fn) fn(r);
  };
  AlertId id = alerts.show(title, message, std::move(buttons), std::move(wrapped));
  alerts_.push_back(OpenAlert{key, id});
  return id;
}

void Owner::close(AlertId& id) {
  if (!id) return;
  // The caller's id is cleared first because it may sit in an object the listener destroys.
  AlertId closing = std::exchange(id, {});
  std::erase_if(alerts_, [&](const OpenAlert& a) { return a.id == closing; });
  // Last: the listener hears "cancelled" at once and may destroy this owner's holder.
  if (Alerts* alerts = need("alerts").alertsOrNull()) alerts->cancel(closing);
}

size_t Owner::liveTimers() const {
  // The list can hold finished timers until the next prune(), so its size alone would count too
  // many.
  return static_cast<size_t>(std::count_if(timers_.begin(), timers_.end(), [&](TimerId id) { return rt_.alive(id); }));
}

size_t Owner::liveTweens() const {
  Tweens* tweens = engine_ ? engine_->tweensOrNull() : nullptr;
  if (!tweens) return 0;
  return static_cast<size_t>(
      std::count_if(tweens_.begin(), tweens_.end(), [&](TweenId id) { return tweens->running(id); }));
}

size_t Owner::liveBodies() const {
  Physics* physics = engine_ ? engine_->physicsOrNull() : nullptr;
  if (!physics) return 0;
  return static_cast<size_t>(
      std::count_if(bodies_.begin(), bodies_.end(), [&](BodyId id) { return physics->alive(id); }));
}

size_t Owner::liveAlerts() const {
  Alerts* alerts = engine_ ? engine_->alertsOrNull() : nullptr;
  if (!alerts) return 0;
  return static_cast<size_t>(
      std::count_if(alerts_.begin(), alerts_.end(), [&](const OpenAlert& a) { return alerts->isOpen(a.id); }));
}

}  // namespace eng
