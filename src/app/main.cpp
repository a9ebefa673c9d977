// The game binary: parses the command line, builds the engine and the app, runs the loop.
#include <cstdio>
#include <memory>

#include "app/app.h"
#include "app/launch_options.h"
#include "data/config.h"
#include "engine/engine.h"
#include "engine/storage/files.h"
#include "engine/testing/script.h"

namespace {
constexpr size_t kMaxScriptBytes = 4u << 20;
}  // namespace

int main(int argc, char** argv) {
  std::string error;
  auto options = game::parseLaunchOptions(argc, argv, error);
  if (!options) {
    std::fprintf(stderr, "%s\n%s", error.c_str(), game::launchUsage());
    return 2;
  }
  if (options->help) {
    std::printf("%s", game::launchUsage());
    return 0;
  }

  std::vector<eng::ScriptEvent> events;
  if (!options->script.empty()) {
    std::string text;
    error = eng::readRegularFile(options->script, kMaxScriptBytes, text);
    if (!error.empty()) {
      std::fprintf(stderr, "script file could not be read: %s\n", error.c_str());
      return 2;
    }
    if (!eng::parseScript(text, events, error)) {
      std::fprintf(stderr, "script %s: %s\n", options->script.c_str(), error.c_str());
      return 2;
    }
  }
  // A settings file that can't be read stops the launch here, before anything is shown; what it
  // holds is checked key by key when the app applies it.
  if (!options->settingsFile.empty()) {
    std::string text;
    error = eng::readRegularFile(options->settingsFile, game::kMaxSettingsFileBytes, text);
    if (!error.empty()) {
      std::fprintf(stderr, "settings file could not be read: %s\n", error.c_str());
      return 2;
    }
  }

  eng::EngineOptions eo;
  eo.headless = options->headless;
  eo.system.platform = options->platform;
  eo.system.simulator = options->simulator;
  eo.system.language = options->lang;
  eo.system.dataDir = options->dataDir;
  eo.seed = options->seed.value_or(1);
  std::unique_ptr<eng::Engine> engine;
  try {
    engine = std::make_unique<eng::Engine>(eo);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "the game could not start: %s\n", e.what());
    return 1;
  }
  // A game that can't keep its data must not pretend to: no data folder, no game. The system has
  // said which folder and why.
  if (engine->system().documentsDirectory().empty()) {
    std::fprintf(stderr, "the game stops: it has no data folder it can use\n");
    return 1;
  }
  options->standInPanels = true;  // nothing scripts the stand-ins here: the player answers them
  auto app = std::make_unique<game::App>(*engine, *options);
  auto player = std::make_unique<eng::ScriptPlayer>(*engine, std::move(events));
  engine->runtime().dispatch([&] { app->start(); });

  double runFor = options->runForMs;
  if (options->headless) {
    // Headless runs as fast as it can (or, --realtime, at 30 frames a wall second): to --run-for,
    // else one second past the script's last event.
    if (runFor < 0) runFor = player->lastEventMs() + 1000;
    auto& rt = engine->runtime();
    if (options->realtime) {
      engine->run(runFor);  // sleeps to each frame's due wall time; headless pumps no window
    } else {
      while (!rt.quitRequested() && rt.now() < runFor) rt.step();
    }
  } else {
    engine->run(runFor);
  }
  if (!options->screenshot.empty() && !engine->screenshot(options->screenshot)) {
    std::fprintf(stderr, "screenshot could not be written: %s\n", options->screenshot.c_str());
    return 1;
  }
  int status = engine->runtime().quitStatus();
  if (status == 0 && player->failed()) status = 1;
  player.reset();
  app.reset();
  engine.reset();
  return status;
}
