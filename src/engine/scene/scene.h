#pragma once
// Scenes and the scene manager. A scene is created on its first visit, entered and exited as the
// player moves between screens, and discarded (destroyed) so that its next visit rebuilds it.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/anim/tweens.h"
#include "engine/display/stage.h"

namespace eng {

class Scene {
 public:
  virtual ~Scene() = default;
  virtual void createScene(Group& view) {}  // build every control inert
  virtual void enterScene() {}              // receivers, timers, arming
  virtual void exitScene() {}               // disarm, cancel timers and alerts
  virtual void destroyScene() {}            // drop references
};

using SceneFactory = std::function<std::unique_ptr<Scene>()>;

class Scenes {
 public:
  Scenes(Stage& stage, Tweens& tweens) : stage_(stage), tweens_(tweens) {}
  ~Scenes();

  void add(const std::string& name, SceneFactory factory);
  bool known(const std::string& name) const { return factories_.count(name) > 0; }

  // Synchronous: the leaving scene's exit, then create on the first visit, then enter. Asked from
  // inside an exit or enter handler, the change runs right after the current one. Going to the
  // current scene does nothing. A fade only animates; the change has already happened.
  // Errors: a factory that makes nothing changes nothing. An exit that throws ends the change
  // with the leaving scene still current; a create that throws drops the half-built scene and
  // brings the leaving one back (entered again); an enter that throws leaves the new scene
  // current. In every case the error goes on to the loop's handler and later changes still run,
  // a change asked for during the failed one included.
  void goTo(const std::string& name, int fadeMs = 0);
  // Builds a scene off-screen without entering it.
  void load(const std::string& name);
  // Destroys a scene so its next visit rebuilds it; its objects die at the end of the dispatch.
  // The current scene is not discarded.
  void discard(const std::string& name);

  // At shutdown: the current scene's exit, then every scene's destroy; no scene is current after.
  void clear();

  const std::string& current() const { return current_; }
  const std::string& previous() const { return previous_; }
  bool exists(const std::string& name) const { return live_.count(name) > 0; }
  Scene* get(const std::string& name) const;
  Group* view(const std::string& name) const;

 private:
  struct Live {
    std::unique_ptr<Scene> scene;
    std::shared_ptr<Group> view;
  };
  Stage& stage_;
  Tweens& tweens_;
  std::map<std::string, SceneFactory> factories_;
  std::map<std::string, Live> live_;
  std::string current_, previous_;
  bool changing_ = false;
  TweenId fade_;  // the running fade of the current scene's view
  struct Pending {
    std::string name;
    int fadeMs;
  };
  std::unique_ptr<Pending> pending_;
  struct ChangeGuard;
  Live* create(const std::string& name);
  std::unique_ptr<Scene> make(const std::string& name);
  Live* install(const std::string& name, std::unique_ptr<Scene> scene);
  void drop(const std::string& name);  // without destroyScene
};

}  // namespace eng
