#pragma once
// The headless harness every scene test uses: a simulated clock, injected input and system
// events, alert answers, object lookup and screenshots. Each injection is delivered in the next
// frame, which the harness runs.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace eng {

struct HarnessOptions {
  SystemOptions system;
  uint64_t seed = 1;
  double wallSeconds = 1'800'000'000;  // the wall clock starts here and follows the game clock
  std::vector<std::filesystem::path> assetRoots;
  HttpOptions http;  // the HTTP client's options (a test server's certificate, say)
  // A test that shows a missing image on purpose says so; any other harness reports every image
  // path that could not be loaded when it ends (see setMissingImageReport).
  bool allowMissingImages = false;
};

class Harness {
 public:
  explicit Harness(HarnessOptions options = {});
  ~Harness();

  // Called when a harness that does not allow missing images ends with some; the test suite
  // turns it into a test failure.
  using MissingImageReport = std::function<void(const std::vector<std::string>& paths)>;
  static void setMissingImageReport(MissingImageReport report);
  Engine& engine() { return *engine_; }
  Runtime& runtime() { return engine_->runtime(); }
  Stage& stage() { return engine_->stage(); }
  double now() const { return engine_->runtime().now(); }

  void advance(double ms) { engine_->runtime().advance(ms); }
  void frames(int n);

  void down(double x, double y, int64_t id = 0);
  void move(double x, double y, int64_t id = 0);
  void up(double x, double y, int64_t id = 0);
  void cancelTouch(double x, double y, int64_t id = 0);
  void tap(double x, double y, int64_t id = 0);  // down, then up one frame later
  void key(const std::string& name = "back");    // down, then up one frame later
  void type(const std::string& text);
  void submit();
  void suspend();
  void resume();
  void exitApp();

  // The newest open alert, and its answer by button (1-based).
  AlertId topAlert() const { return engine_->alerts().top(); }
  std::string alertTitle() const { return engine_->alerts().title(topAlert()); }
  std::string alertMessage() const { return engine_->alerts().message(topAlert()); }
  bool pressAlert(int index);

  DisplayObject* find(const std::string& name) const { return engine_->stage().find(name); }
  template <class T>
  T* findAs(const std::string& name) const { return dynamic_cast<T*>(find(name)); }
  // Every text on the stage that is visible, in drawing order.
  std::vector<std::string> visibleTexts() const;

  bool screenshot(const std::string& file) { return engine_->screenshot(file); }
  const std::vector<std::string>& missingImages() const { return engine_->renderer().missingImages(); }
  void setWallSeconds(double s) { wallBase_ = s - engine_->runtime().now() / 1000.0; }

 private:
  std::unique_ptr<Engine> engine_;
  double wallBase_;
  bool allowMissingImages_;
};

}  // namespace eng
