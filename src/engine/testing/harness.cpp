/*
 * Runs a headless engine for tests, one frame at a time. Input methods post an event and then step
 * the runtime, so the event has been delivered when the call returns. The constructor ties the
 * wall clock to game time, and the destructor passes missing image paths to a callback shared by
 * all harnesses.
 */
#include "engine/testing/harness.h"

#include <functional>

namespace eng {

namespace {
Harness::MissingImageReport& missingImageReport() {
  // Built at first use, so a report can be registered even during static initialisation.
  static Harness::MissingImageReport report;
  return report;
}
}  // namespace

void Harness::setMissingImageReport(MissingImageReport report) { missingImageReport() = std::move(report); }

Harness::~Harness() {
  if (allowMissingImages_) return;
  const auto& missing = engine_->renderer().missingImages();
  // An empty std::function would throw when called, hence the second test. The engine is still
  // alive here, as members are destroyed after this body.
  if (!missing.empty() && missingImageReport()) missingImageReport()(missing);
}

Harness::Harness(HarnessOptions o) : wallBase_(o.wallSeconds), allowMissingImages_(o.allowMissingImages) {
  EngineOptions eo;
  eo.headless = true;
  eo.system = o.system;
  eo.seed = o.seed;
  eo.assetRoots = o.assetRoots;
  eo.http = o.http;
  engine_ = std::make_unique<Engine>(eo);
  // Game time is in ms and wall time in seconds: at now() = 2500 the clock reads wallBase_ + 2.5.
  // The base is read on each call, so setWallSeconds takes effect at once.
  engine_->runtime().setWallClock([this] { return wallBase_ + engine_->runtime().now() / 1000.0; });
  // A test sees an unhandled error as a failure, not as the end of the process.
  engine_->runtime().setFatalHandler([](const std::exception& e) { throw; });
}

void Harness::frames(int n) {
  for (int i = 0; i < n; ++i) engine_->runtime().step();
}

void Harness::down(double x, double y, int64_t id) {
  engine_->postTouch(id, TouchPhase::Began, x, y);
  frames(1);
}
void Harness::move(double x, double y, int64_t id) {
  engine_->postTouch(id, TouchPhase::Moved, x, y);
  frames(1);
}
void Harness::up(double x, double y, int64_t id) {
  engine_->postTouch(id, TouchPhase::Ended, x, y);
  frames(1);
}
void Harness::cancelTouch(double x, double y, int64_t id) {
  engine_->postTouch(id, TouchPhase::Cancelled, x, y);
  frames(1);
}
void Harness::tap(double x, double y, int64_t id) {
  down(x, y, id);
  up(x, y, id);
}
void Harness::key(const std::string& name) {
  engine_->postKey(name, KeyPhase::Down);
  frames(1);
  engine_->postKey(name, KeyPhase::Up);
  frames(1);
}
void Harness::type(const std::string& text) {
  engine_->postText(text);
  frames(1);
}
void Harness::submit() {
  engine_->postSubmit();
  frames(1);
}
void Harness::suspend() {
  engine_->postSystemEvent(SystemEvent::ApplicationSuspend);
  frames(1);
}
void Harness::resume() {
  engine_->postSystemEvent(SystemEvent::ApplicationResume);
  frames(1);
}
void Harness::exitApp() {
  engine_->postSystemEvent(SystemEvent::ApplicationExit);
  frames(1);
}

bool Harness::pressAlert(int index) {
  bool pressed = false;
  // The newest alert is looked up when the posted step runs, not when it is queued. The step
  // writes to a local by reference, so the frame must run before this method returns.
  engine_->runtime().post([&] { pressed = engine_->alerts().press(topAlert(), index); });
  frames(1);
  return pressed;
}

std::vector<std::string> Harness::visibleTexts() const {
  std::vector<std::string> out;
  std::function<void(const DisplayObject&)> walk = [&](const DisplayObject& o) {
    // Returning before the children are visited means a hidden or fully transparent group hides
    // all its texts. Alpha is tested per object, not multiplied down the tree.
    if (!o.isVisible || o.alpha <= 0) return;
    if (auto* t = dynamic_cast<const Text*>(&o)) out.push_back(t->text());
    if (o.isGroup())
      for (auto& c : static_cast<const Group&>(o).children()) walk(*c);
  };
  walk(engine_->stage().root());
  walk(engine_->stage().overlay());
  return out;
}

}  // namespace eng
