#pragma once
// The whole app in the harness with its social link pointed at the stand-in social server on the
// test's own loopback address (and the status page at a closed port of that address).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app.h"
#include "engine/testing/harness.h"
#include "net/comm.h"
#include "net/link_fixture.h"
#include "net/tcp_social.h"
#include "support/poll_probe.h"
#include "support/social_server.h"

namespace twtest {

struct AppLink {
  explicit AppLink(const std::string& name, const std::string& address)
      : dir(std::filesystem::path(TW_TEST_OUTPUT) / "net" / name), server(address), h(options(dir)) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    game::LaunchOptions launch;
    launch.settingsFile = (dir / "settings.json").string();
    std::ofstream(launch.settingsFile)
        << nlohmann::json{{"tcpSocial", address}, {"httpReserveClient", "http://" + address + ":1/status.html"}}.dump();
    app = std::make_unique<game::App>(h.engine(), launch);
    app->start();
    // Stored as well: the main menu reads the stored account when it is built.
    ctx().database->setPlayerInformation("ada", 42, "s3cret-token");
    ctx().playerInfo = game::PlayerInformation{42, "ada", "s3cret-token"};
  }
  static eng::HarnessOptions options(const std::filesystem::path& dir) {
    eng::HarnessOptions o;
    o.system.dataDir = dir / "data";
    o.system.language = "en";
    return o;
  }
  game::AppContext& ctx() { return app->context(); }
  game::Comm& comm() { return *ctx().comm; }
  eng::Scenes& scenes() { return h.engine().scenes(); }

  // Opens the link with a callback that records every record, answers the login with `reply`
  // and polls every 50 ms from then on.
  void signIn(const nlohmann::json& reply = {{"m", "l"}, {"a", 1}}) {
    ASSERT_TRUE(comm().startSocialTCP([this](const game::CommReply& r) { records.push_back(r); }));
    h.advance(20);
    ASSERT_TRUE(server.waitForLines(0, 1));
    server.sendLine(0, reply);
    h.advance(1000);
    ctx().tcpSocial->setReceiveInterval(50);
  }
  // One line from the server, read by the next poll.
  void push(const nlohmann::json& line) {
    server.sendLine(0, line);
    h.advance(2 * eng::Runtime::kFrameMs);
  }
  // When the link reads `count` lines the server sends now, in ms from `fromMs` (see poll_probe.h).
  std::vector<double> probeReads(double fromMs, int count, double ms) {
    return probeReadTimes(h, server, *ctx().database, fromMs, count, ms);
  }

  std::filesystem::path dir;
  SocialServer server;
  eng::Harness h;
  std::unique_ptr<game::App> app;
  std::vector<game::CommReply> records;
};

}  // namespace twtest
