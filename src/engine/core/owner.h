#pragma once
// The one lifetime owner every layer uses. Whatever an object starts through its Owner (timers,
// tweens, frame listeners, physics bodies with their contact listeners and display bindings, HTTP
// requests, open alerts) ends at cancelAll() (a control's cleanUp) or when the owner is destroyed,
// so an object destroyed without its own clean-up leaves nothing behind that points at it.
//
// What ends through the owner ends silently: from cancelAll() or the destructor on, no callback
// started through it is called again (a contact listener, a reply, an alert's answer, a tween's
// onComplete). close() and cancel() of a single alert, request or timer behave as the service's own.
//
// Shutdown: the engine tears its services down in a fixed order (scenes, alerts, physics, the
// stage, then tweens, then the network; the runtime last). An owner destroyed during that teardown
// (one held by a control still on stage) ends what is still there and skips the services already
// gone; the tween set outlives the stage, so a control's owner still cancels its tweens. An owner
// must not outlive its engine (or runtime). An HTTP client passed to request() may be destroyed
// before the owner: its requests are then already gone.
//
// Made from a runtime alone (the engine's local service stand-ins), an owner has timers and frame
// listeners only; the other calls throw std::logic_error.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/anim/tweens.h"
#include "engine/core/runtime.h"
#include "engine/native/alerts.h"
#include "engine/net/http_client.h"
#include "engine/physics/physics.h"

namespace eng {

class Engine;

class Owner {
 public:
  explicit Owner(Engine& engine);
  explicit Owner(Runtime& runtime);
  ~Owner();
  Owner(const Owner&) = delete;
  Owner& operator=(const Owner&) = delete;

  // The runtime's timer (repeat count, 0 = for ever; a negative delay counts as 0).
  TimerId after(int delayMs, std::function<void()> fn, int repeat = 1);
  // Cancels and clears the id; harmless for a null or finished one.
  void cancel(TimerId& id);
  bool alive(TimerId id) const;

  TweenId tween(DisplayObject& target, TweenSpec spec);
  void cancel(TweenId& id);

  // Runs from the next frame, once a frame, until removed.
  ListenerId addFrameListener(std::function<void(double nowMs)> fn);
  void remove(ListenerId& id);

  // A body of the engine's physics world, destroyed with the owner (its contact listener and
  // display binding end with it). {} when the world refuses it (see Physics::createBody).
  BodyId createBody(const BodyDef& def, std::span<const FixtureDef> fixtures);
  // The body's one contact listener, silenced at cancelAll() and destruction.
  void setContactListener(BodyId id, ContactListener listener);
  // Destroys the body and clears the id; harmless for a null or stale one.
  void destroy(BodyId& id);

  // A request on the engine's HTTP client, or on another one.
  HttpRequestId request(HttpRequest req, HttpClient::Callback done);
  HttpRequestId request(HttpClient& client, HttpRequest req, HttpClient::Callback done);
  // The reply is never delivered; clears the id.
  void cancel(HttpRequestId& id);

  // An alert of the engine's; close() tells its listener "cancelled" (as Alerts::cancel does).
  AlertId alert(const std::string& title, const std::string& message, std::vector<std::string> buttons,
                std::function<void(const AlertResult&)> listener = {});
  void close(AlertId& id);

  void cancelAll();

  // What is still live (for tests).
  size_t liveTimers() const;
  size_t liveTweens() const;
  size_t liveListeners() const { return listeners_.size(); }
  size_t liveBodies() const;
  size_t liveRequests() const { return requests_.size(); }
  size_t liveAlerts() const;

  // Expires when the owner is destroyed: a callback that calls more than one listener in a row
  // checks it between the calls, since a listener may destroy the owner's holder.
  std::weak_ptr<void> life() const { return life_; }
  Runtime& runtime() const { return rt_; }
  Engine& engine() const;

 private:
  struct Request {
    uint64_t key;
    HttpClient* client;
    std::weak_ptr<void> clientLife;
    HttpRequestId id;
  };
  struct OpenAlert {
    uint64_t key;
    AlertId id;
  };
  Runtime& rt_;
  Engine* engine_ = nullptr;
  std::vector<TimerId> timers_;
  std::vector<TweenId> tweens_;
  std::vector<ListenerId> listeners_;
  std::vector<BodyId> bodies_;
  std::vector<Request> requests_;
  std::vector<OpenAlert> alerts_;
  uint64_t nextKey_ = 1;
  // Callbacks started through the owner hold this weakly and stay silent once it has gone; it is
  // renewed at cancelAll() and dropped at destruction.
  std::shared_ptr<int> round_ = std::make_shared<int>(0);
  std::shared_ptr<int> life_ = std::make_shared<int>(0);

  Engine& need(const char* what) const;
  void prune();
  void endAll();
};

}  // namespace eng
