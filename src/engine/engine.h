#pragma once
// The engine in one place: the loop, the stage, tweens, scenes, keys, alerts, the system, the
// renderer and audio, wired together in the loop's order. The game receives it by reference.
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "engine/anim/sprite.h"
#include "engine/anim/tweens.h"
#include "engine/audio/audio.h"
#include "engine/core/runtime.h"
#include "engine/display/stage.h"
#include "engine/input/keys.h"
#include "engine/native/alerts.h"
#include "engine/physics/physics.h"
#include "engine/net/net.h"
#include "engine/render/renderer.h"
#include "engine/scene/scene.h"
#include "engine/system/system.h"

namespace eng {

struct EngineOptions {
  bool headless = true;              // software surface, nothing shown, no sound device
  int windowWidth = 960, windowHeight = 640;
  SystemOptions system;
  uint64_t seed = 1;
  std::vector<std::filesystem::path> assetRoots;  // empty: the build's defaults
  HttpOptions http;  // the HTTP client's trusted certificates, time-outs and reply cap
};

class Engine {
 public:
  explicit Engine(EngineOptions options = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  Runtime& runtime() { return runtime_; }
  Stage& stage() { return *stage_; }
  Tweens& tweens() { return *tweens_; }
  SpriteClock& sprites() { return *sprites_; }
  Scenes& scenes() { return *scenes_; }
  Keys& keys() { return keys_; }
  Alerts& alerts() { return *alerts_; }
  Physics& physics() { return *physics_; }
  System& system() { return system_; }
  Renderer& renderer() { return *renderer_; }
  IAudio& audio() { return *audio_; }
  Net& net() { return *net_; }  // HTTP client (polled on the loop while requests are open), network type
  const Assets& assets() const { return assets_; }
  // Null once the engine's destructor has torn that service down (the order is in ~Engine): what
  // may be destroyed during the teardown (an Owner held by a control on the stage) asks here.
  Tweens* tweensOrNull() { return tweens_.get(); }
  Physics* physicsOrNull() { return physics_.get(); }
  Alerts* alertsOrNull() { return alerts_.get(); }
  bool headless() const { return options_.headless; }

  // Input from the platform or from a test, delivered in the next frame's input step.
  void postTouch(int64_t id, TouchPhase phase, double x, double y);  // content units
  void postKey(const std::string& keyName, KeyPhase phase);
  void postText(const std::string& text);
  void postSubmit();
  void postBackspace();
  void postSystemEvent(SystemEvent e);

  // Renders the current state and writes it as PNG.
  bool screenshot(const std::string& file);
  // Whether each frame is drawn whatever it shows (benchmarks).
  void setRenderEveryFrame(bool on) { renderEveryFrame_ = on; }
  // Whether a frame is drawn when what it shows changed (its signature moved) and the last one is
  // shown again otherwise: a window does so; headless draws only for screenshots.
  void setRenderOnChange(bool on) { renderOnChange_ = on; }
  // Frames drawn in the render phase (screenshots not counted).
  uint64_t framesDrawn() const { return framesDrawn_; }

  // Runs the real-time loop (window events pumped every frame) until quit or runForMs of game time.
  void run(double runForMs = -1);

 private:
  EngineOptions options_;
  Runtime runtime_;
  Assets assets_;
  System system_;
  Keys keys_;
  std::unique_ptr<Stage> stage_;
  std::unique_ptr<Renderer> renderer_;
  std::unique_ptr<Tweens> tweens_;
  std::unique_ptr<SpriteClock> sprites_;
  std::unique_ptr<Scenes> scenes_;
  std::unique_ptr<Alerts> alerts_;
  std::unique_ptr<Physics> physics_;
  std::unique_ptr<IAudio> audio_;
  std::unique_ptr<Net> net_;
  std::map<int64_t, Vec2> touchStarts_;
  bool renderEveryFrame_ = false;
  bool renderOnChange_ = false;
  uint64_t lastSignature_ = 0;
  uint64_t framesDrawn_ = 0;

  void renderPhase();
};

// Turns pending window events into posted input and system events; false when the window asked
// to close (an exit event has then been posted). Headless: does nothing.
bool pumpPlatformEvents(Engine& engine);

}  // namespace eng
