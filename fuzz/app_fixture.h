#pragma once
// The whole app in the headless harness, started once per fuzzing process, with a stored account
// signed in and every server address on a loopback address where nothing listens: what the
// messaging layer needs to take lines and replies as it does in a run. Its files live in a fresh
// folder under /dev/shm (fast to write, gone with the machine).
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "app/app.h"
#include "data/database.h"
#include "engine/testing/harness.h"
#include "net/comm.h"

namespace twfuzz {

struct AppFixture {
  std::filesystem::path dir;
  eng::Harness h;
  std::unique_ptr<game::App> app;
  size_t replies = 0;

  AppFixture() : dir(freshDir()), h(options(dir)) {
    game::LaunchOptions launch;
    launch.settingsFile = (dir / "settings.json").string();
    std::ofstream(launch.settingsFile) << nlohmann::json{{"tcpSocial", "127.0.29.1"},
                                                         {"httpClient", "http://127.0.29.1:1"},
                                                         {"httpReserveClient", "http://127.0.29.1:1/status.html"}}
                                              .dump();
    app = std::make_unique<game::App>(h.engine(), launch);
    app->start();
    ctx().database->setPlayerInformation("ada", 42, "s3cret-token");
    ctx().playerInfo = game::PlayerInformation{42, "ada", "s3cret-token"};
    comm().setCallback([this](const game::CommReply&) { ++replies; });
  }
  ~AppFixture() {
    app.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  static std::filesystem::path freshDir() {
    auto d = std::filesystem::path("/dev/shm") / ("tw-fuzz-" + std::to_string(getpid()));
    std::filesystem::remove_all(d);
    std::filesystem::create_directories(d / "data");
    return d;
  }
  static eng::HarnessOptions options(const std::filesystem::path& d) {
    eng::HarnessOptions o;
    o.system.dataDir = d / "data";
    o.system.language = "en";
    o.allowMissingImages = true;  // the fuzz build makes no art; nothing here draws what it reads
    return o;
  }
  game::AppContext& ctx() { return app->context(); }
  game::Comm& comm() { return *ctx().comm; }

  // One frame, so what the input scheduled (banners, scene changes, tweens) runs; every alert it
  // opened is answered with its first button.
  void settle() {
    h.advance(eng::Runtime::kFrameMs);
    for (int i = 0; i < 8 && h.topAlert(); ++i) {
      h.pressAlert(1);
      h.advance(eng::Runtime::kFrameMs);
    }
  }
};

}  // namespace twfuzz
