#include "engine/scene/scene.h"

#include <cstdio>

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
  auto f = factories_.find(name);
  if (f == factories_.end()) {
    std::fprintf(stderr, "scene: no scene named %s\n", name.c_str());
    return nullptr;
  }
  Live live;
  live.scene = f->second();
  if (!live.scene) {
    std::fprintf(stderr, "scene: %s could not be made\n", name.c_str());
    return nullptr;
  }
  live.view = stage_.newGroup(&stage_.root());
  live.view->name = "scene:" + name;
  live.view->isVisible = false;
  live.view->isHitTestable = true;  // its alpha is only for fades, which never block touches
  Live& stored = live_[name] = std::move(live);
  stored.scene->createScene(*stored.view);
  return &stored;
}

void Scenes::load(const std::string& name) { create(name); }

void Scenes::goTo(const std::string& name, int fadeMs) {
  if (changing_) {
    pending_ = std::make_unique<Pending>(Pending{name, fadeMs});
    return;
  }
  if (name == current_) return;
  if (!factories_.count(name)) {
    std::fprintf(stderr, "scene: no scene named %s\n", name.c_str());
    return;
  }
  changing_ = true;
  // A fade still running (on the scene now leaving, or on one left during it) must not go on
  // writing the alpha of a view that is shown again later.
  tweens_.cancel(fade_);
  fade_ = {};
  if (auto leaving = live_.find(current_); leaving != live_.end()) {
    leaving->second.scene->exitScene();
    leaving->second.view->isVisible = false;
  }
  previous_ = current_;
  current_ = name;
  Live* arriving = create(name);
  if (arriving) {
    arriving->view->toFront();
    arriving->view->isVisible = true;
    arriving->scene->enterScene();
    if (fadeMs > 0) {
      arriving->view->alpha = 0;
      fade_ = tweens_.to(*arriving->view, TweenSpec{.alpha = 1.0, .timeMs = fadeMs});
    } else {
      arriving->view->alpha = 1;
    }
  }
  changing_ = false;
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
  Live live = std::move(it->second);
  live_.erase(it);
  live.scene->destroyScene();
  if (live.view) live.view->removeSelf();
  // The scene object may be the caller of this very function: let the dispatch finish first.
  auto* raw = live.scene.release();
  stage_.runtime().deferToEndOfDispatch([raw] { delete raw; });
}

}  // namespace eng
