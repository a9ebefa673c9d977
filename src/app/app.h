#pragma once
// The app: runs start-up once, in its fixed order, and keeps the app context for the whole run.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "context/app_context.h"
#include "app/launch_options.h"
#include "app/system_events.h"
#include "engine/engine.h"

namespace game {

class App {
 public:
  App(eng::Engine& engine, LaunchOptions options);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Start-up, then the first scene: `loadingScene` with a stored account, else `startScreen`.
  void start();
  AppContext& context() { return *app_; }
  SystemEvents& systemEvents() { return *systemEvents_; }

  // The display font's name (on Android without its blanks).
  static constexpr const char* kFontName = "Tarnwick Sans";

 private:
  eng::Engine& engine_;
  bool started_ = false;  // start() ran: the console counts repeats on this engine's clock
  LaunchOptions options_;
  // The account service's and the status page's own HTTP client when the settings name their
  // certificates (`httpCaFile`); it outlives the context whose clients use it.
  std::unique_ptr<eng::HttpClient> accountHttp_;
  std::unique_ptr<AppContext> app_;
  std::unique_ptr<SystemEvents> systemEvents_;
  void registerScenes();
  void makeVideoNetworks();  // the rewarded-video packages and their wrappers
  void makeAds();
};

}  // namespace game
