#include "engine/scene/scene.h"

#include <cstdio>

#include "engine/core/runtime.h"

namespace eng {

Scenes::~Scenes() {
  for (auto& [name, live] : live_) {
    if (live.view) live.view->removeSelf();
  }
}

void Scenes::add(const std::string& name, SceneFactory factory) { factories_[name] = std::move(factory); }

Scene* Scenes::get(const std::string& name) const {
  auto it = live_.find(name);
  return it == live_.end() ? nullptr : it->second.scene.get();
}

Group* Scenes::view(const std::string& name) const {
  auto it = live_.find(name);
  return it == live_.end() ? nullptr : it->second.view.get();
}

Scenes::Live* Scenes::create(const std::string& name) {
  if (auto it = live_.find(name); it != live_.end()) return &it->second;
  std::unique_ptr<Scene> made = make(name);
  return made ? install(name, std::move(made)) : nullptr;
}

std::unique_ptr<Scene> Scenes::make(const std::string& name) {
  auto f = factories_.find(name);
  if (f == factories_.end()) {
    std::fprintf(stderr, "scene: no scene named %s\n", name.c_str());
    return nullptr;
  }
  std::unique_ptr<Scene> scene = f->second();
  if (!scene) std::fprintf(stderr, "scene: %s could not be made\n", name.c_str());
  return scene;
}

Scenes::Live* Scenes::install(const std::string& name, std::unique_ptr<Scene> scene) {
  Live live;
  live.scene = std::move(scene);
  live.view = stage_.newGroup(&stage_.root());
  live.view->name = "scene:" + name;
  live.view->isVisible = false;
  live.view->isHitTestable = true;  // its alpha is only for fades, which never block touches
  Live& stored = live_[name] = std::move(live);
  try {
    stored.scene->createScene(*stored.view);
  } catch (...) {
    // Half built: dropped, so that the next visit builds it again from the start.
    drop(name);
    throw;
  }
  return &stored;
}

void Scenes::drop(const std::string& name) {
  auto it = live_.find(name);
  if (it == live_.end()) return;
  Live live = std::move(it->second);
  live_.erase(it);
  if (live.view) live.view->removeSelf();
  // The scene object may be the caller of this very function: let the dispatch finish first.
  auto* raw = live.scene.release();
  stage_.runtime().deferToEndOfDispatch([raw] { delete raw; });
}

void Scenes::load(const std::string& name) { create(name); }

// Clears the changing flag however the change ends. A change asked for during a change that
// completed runs right after it (goTo's own end); after one that failed, once the error has been
// reported: at the end of the dispatch, or in the next frame outside one.
struct Scenes::ChangeGuard {
  Scenes& s;
  bool finished = false;
  void finish() {
    finished = true;
    s.changing_ = false;
  }
  ~ChangeGuard() {
    if (finished) return;
    s.changing_ = false;
    if (!s.pending_) return;
    auto p = std::move(s.pending_);
    auto run = [&scenes = s, name = p->name, fadeMs = p->fadeMs] { scenes.goTo(name, fadeMs); };
    Runtime& rt = s.stage_.runtime();
    if (rt.dispatching()) rt.deferToEndOfDispatch(run);
    else rt.post(run);
  }
};

void Scenes::goTo(const std::string& name, int fadeMs) {
  if (changing_) {
    pending_ = std::make_unique<Pending>(Pending{name, fadeMs});
    return;
  }
  if (name == current_) return;
  // A first visit makes its scene before the current one is left, so that a factory that makes
  // nothing leaves everything as it was.
  std::unique_ptr<Scene> made;
  if (!live_.count(name)) {
    made = make(name);
    if (!made) return;
  }
  changing_ = true;
  ChangeGuard guard{*this};
  // A fade still running (on the scene now leaving, or on one left during it) must not go on
  // writing the alpha of a view that is shown again later.
  tweens_.cancel(fade_);
  fade_ = {};
  // An exit that throws ends the change there: the leaving scene stays current.
  auto leaving = live_.find(current_);
  if (leaving != live_.end()) {
    leaving->second.scene->exitScene();
    leaving->second.view->isVisible = false;
  }
  const std::string left = current_, before = previous_;
  previous_ = left;
  current_ = name;
  Live* arriving = nullptr;
  if (made) {
    try {
      arriving = install(name, std::move(made));
    } catch (...) {
      // The scene left comes back (entered again, since its exit has run); the error goes on.
      current_ = left;
      previous_ = before;
      if (auto back = live_.find(left); back != live_.end()) {
        back->second.view->isVisible = true;
        back->second.scene->enterScene();
      }
      throw;
    }
  } else {
    arriving = &live_.find(name)->second;
  }
  arriving->view->toFront();
  arriving->view->isVisible = true;
  arriving->view->alpha = fadeMs > 0 ? 0 : 1;
  // An enter that throws leaves the scene current and shown.
  arriving->scene->enterScene();
  if (fadeMs > 0) fade_ = tweens_.to(*arriving->view, TweenSpec{.alpha = 1.0, .timeMs = fadeMs});
  guard.finish();
  if (pending_) {
    auto p = std::move(pending_);
    goTo(p->name, p->fadeMs);
  }
}

void Scenes::clear() {
  if (auto it = live_.find(current_); it != live_.end()) it->second.scene->exitScene();
  previous_ = current_;
  current_.clear();
  while (!live_.empty()) discard(live_.begin()->first);
}

void Scenes::discard(const std::string& name) {
  if (name == current_) {
    std::fprintf(stderr, "scene: %s is on screen and is not discarded\n", name.c_str());
    return;
  }
  auto it = live_.find(name);
  if (it == live_.end()) return;
  it->second.scene->destroyScene();
  drop(name);
}

}  // namespace eng
