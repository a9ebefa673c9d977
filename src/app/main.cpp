// The game binary: parses the command line, builds the engine and the app, runs the loop.
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "app/app.h"
#include "app/launch_options.h"
#include "engine/engine.h"
#include "engine/testing/script.h"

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
    std::ifstream in(options->script);
    if (!in) {
      std::fprintf(stderr, "script file could not be read: %s\n", options->script.c_str());
      return 2;
    }
    std::stringstream text;
    text << in.rdbuf();
    if (!eng::parseScript(text.str(), events, error)) {
      std::fprintf(stderr, "script: %s\n", error.c_str());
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
  auto app = std::make_unique<game::App>(*engine, *options);
  auto player = std::make_unique<eng::ScriptPlayer>(*engine, std::move(events));
  engine->runtime().dispatch([&] { app->start(); });

  double runFor = options->runForMs;
  if (options->headless) {
    // Headless runs as fast as it can: to --run-for, else one second past the script's last event.
    if (runFor < 0) runFor = player->lastEventMs() + 1000;
    auto& rt = engine->runtime();
    while (!rt.quitRequested() && rt.now() < runFor) rt.step();
  } else {
    engine->run(runFor);
  }
  if (!options->screenshot.empty() && !engine->screenshot(options->screenshot)) {
    std::fprintf(stderr, "screenshot could not be written: %s\n", options->screenshot.c_str());
    return 1;
  }
  int status = engine->runtime().quitStatus();
  player.reset();
  app.reset();
  engine.reset();
  return status;
}
