/*
 * Builds the engine's services, hooks them into the loop's phases and takes them down again in a
 * fixed order. The post functions only queue a closure on the runtime; when it runs, it passes the
 * input to the stage, the keys or the system. The render phase compares signatures of the stage to
 * decide between a full drawing and showing the last frame again.
 */
#include "engine/engine.h"

#include "engine/display/frame_signature.h"
#include "engine/native/text_field.h"

namespace eng {

namespace {
std::vector<std::filesystem::path> rootsOr(std::vector<std::filesystem::path> roots) {
  return roots.empty() ? Assets::defaults().roots() : roots;
}
}  // namespace

// The other initializers read options_, not the moved-from parameter; this works because options_
// is declared before assets_ and system_.
Engine::Engine(EngineOptions options)
    : options_(std::move(options)),
      assets_(rootsOr(options_.assetRoots)),
      system_(options_.system) {
  runtime_.seed(options_.seed);
  net_ = std::make_unique<Net>(runtime_, options_.http);
  stage_ = std::make_unique<Stage>(runtime_);
  RendererOptions ro;
  ro.headless = options_.headless;
  ro.windowWidth = options_.windowWidth;
  ro.windowHeight = options_.windowHeight;
  ro.assetRoots = assets_.roots();
  std::string lang = system_.uiLanguage();
  ro.language = lang.substr(0, 2);
  renderer_ = makeSdlRenderer(ro);
  // The stage borrows these two as raw pointers, so the renderer has to outlive it; the destructor
  // resets the stage first.
  stage_->setTextMetrics(&renderer_->textMetrics());
  stage_->setImageProbe(&renderer_->imageProbe());
  tweens_ = std::make_unique<Tweens>(runtime_);
  sprites_ = std::make_unique<SpriteClock>(runtime_);
  scenes_ = std::make_unique<Scenes>(*stage_, *tweens_);
  alerts_ = std::make_unique<Alerts>(*stage_, keys_);
  if (options_.headless) {
    audio_ = std::make_unique<SilentAudio>();
  } else {
    std::vector<std::string> roots;
    for (auto& r : assets_.roots()) roots.push_back(r.string());
    audio_ = makeMixerAudio(22050, roots);
  }
  renderOnChange_ = !options_.headless;
  physics_ = std::make_unique<Physics>(runtime_);
  runtime_.setPhase(Phase::Physics, [this] { physics_->step(); });
  runtime_.setPhase(Phase::Bodies, [this] { physics_->syncBindings(); });
  runtime_.setPhase(Phase::Animation, [this] {
    sprites_->update();
    tweens_->update(runtime_.now());
  });
  runtime_.setPhase(Phase::Render, [this] { renderPhase(); });
}

void Engine::renderPhase() {
  if (!renderEveryFrame_ && !renderOnChange_) return;
  if (renderOnChange_ && !renderEveryFrame_) {
    // A still screen costs a signature walk and a present, not a frame's drawing.
    const uint64_t signature = frameSignature(*stage_);
    // The frame count guards the first pass, when lastSignature_ is just its initial 0 and there
    // is no frame to show again. If presentLast() reports false, the frame is drawn in full.
    if (framesDrawn_ > 0 && signature == lastSignature_ && renderer_->presentLast()) return;
    lastSignature_ = signature;
  }
  renderer_->render(*stage_);
  ++framesDrawn_;
}

Engine::~Engine() {
  // Scenes first (their views and handlers refer to everything else), then the overlay users.
  // The stage goes before the tweens and sprites that may still point at its objects.
  scenes_.reset();
  // Needs the stage alive, because ~Alerts removes its open views from it. The keys are a plain
  // member and outlast this body, so its listener can still be unregistered.
  alerts_.reset();
  physics_.reset();
  stage_.reset();
  tweens_.reset();
  renderer_.reset();
  audio_.reset();
  net_.reset();  // open requests are cancelled: no reply reaches a callback after this
}

void Engine::postTouch(int64_t id, TouchPhase phase, double x, double y) {
  runtime_.post([this, id, phase, x, y] {
    if (phase == TouchPhase::Began) touchStarts_[id] = {x, y};
    // A touch whose Began was not recorded starts where it is now. Otherwise the start stays
    // fixed: Began at (100, 50), then a move to (130, 50), reports the start (100, 50).
    Vec2 start = touchStarts_.count(id) ? touchStarts_[id] : Vec2{x, y};
    TouchEvent e{id, phase, x, y, start.x, start.y, runtime_.now()};
    // The event already carries its own copy of the start, so the entry can go before delivery.
    if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) touchStarts_.erase(id);
    stage_->deliverTouch(e);
  });
}

void Engine::postKey(const std::string& keyName, KeyPhase phase) {
  runtime_.post([this, keyName, phase] {
    // Both phases of the Tab keys stop here, though only Down moves the focus.
    if (keyName == key_name::kTab || keyName == key_name::kShiftTab) {
      // Focus keys belong to the text fields; an open alert (modal) holds them too.
      if (phase == KeyPhase::Down && alerts_->openCount() == 0) moveKeyboardFocus(*stage_, keys_, keyName == key_name::kShiftTab);
      return;
    }
    keys_.deliverKey(KeyEvent{keyName, phase});
  });
}

void Engine::postText(const std::string& text) {
  runtime_.post([this, text] { keys_.deliverText(text); });
}
void Engine::postSubmit() {
  runtime_.post([this] { keys_.deliverSubmit(); });
}
void Engine::postBackspace() {
  runtime_.post([this] { keys_.deliverBackspace(); });
}

void Engine::postSystemEvent(SystemEvent e) {
  runtime_.post([this, e] { system_.deliver(e); });
}

bool Engine::screenshot(const std::string& file) {
  // Draws directly, so it works even when the render phase is switched off.
  renderer_->render(*stage_);
  return renderer_->savePng(file);
}

void Engine::run(double runForMs) {
  runRealTime(runtime_, [this] { pumpPlatformEvents(*this); }, runForMs);
}

}  // namespace eng
