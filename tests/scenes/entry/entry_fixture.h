#pragma once
// The app in the headless harness for the way-in scenes: a fresh data folder per test, English,
// an optional settings file (server addresses of the stand-ins), and helpers for what the tests
// read back (analytics lines, the SDK stand-in, visible texts, screenshots).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/app.h"
#include "engine/services/social_sdk.h"
#include "engine/testing/harness.h"
#include "engine/testing/script.h"
#include "support/peers/account_peer.h"
#include "support/peers/loopback.h"
#include "support/scene_fixture.h"

namespace twtest {

inline std::filesystem::path entryDir(const std::string& name) {
  auto dir = std::filesystem::path(TW_TEST_OUTPUT) / "entry" / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// Runs frames until done() or three seconds of wall time (stand-ins answer on their own threads).
inline bool framesUntil(eng::Harness& h, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    h.frames(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

struct EntryOptions {
  nlohmann::json settings = nlohmann::json::object();  // more keys for the --settings file
  AccountPeer* account = nullptr;  // the account service's stand-in, trusted by the HTTP client
  std::string socialAddress = twtest::loopbackAddress(18, 250);  // where the social link goes (a stand-in or nothing)
  bool simulator = false;
  std::string language = "en";
  bool standInPanels = false;  // the stand-ins answer the player on their panels (as the game binary)
  bool keepData = false;       // reuse the data folder of an earlier app of this name
};

class EntryApp {
 public:
  EntryApp(const std::string& name, EntryOptions o = {})
      : dir_(o.keepData ? std::filesystem::path(TW_TEST_OUTPUT) / "entry" / name : entryDir(name)),
        h_(harnessOptions(dir_, o)) {
    game::LaunchOptions launch;
    launch.standInPanels = o.standInPanels;
    // Nothing reaches outside the machine: the social link and the status page go to loopback.
    nlohmann::json settings = {{"tcpSocial", o.socialAddress},
                               {"httpReserveClient", "http://" + o.socialAddress + ":1/status.html"}};
    if (o.account) settings["httpClient"] = o.account->url();
    settings.update(o.settings);
    launch.settingsFile = dir_.string() + "-settings.json";
    std::ofstream(launch.settingsFile) << settings.dump();
    app_ = std::make_unique<game::App>(h_.engine(), launch);
    app_->start();
  }

  eng::Harness& h() { return h_; }
  game::AppContext& ctx() { return app_->context(); }
  game::App& app() { return *app_; }
  eng::Scenes& scenes() { return h_.engine().scenes(); }
  const std::string& current() { return scenes().current(); }
  const std::filesystem::path& dir() const { return dir_; }
  eng::LocalSocialSdk& sdk() { return dynamic_cast<eng::LocalSocialSdk&>(*ctx().socialSdk); }

  const std::vector<std::string>& analytics() {
    return dynamic_cast<eng::LocalAnalytics&>(*ctx().analytics).lines();
  }
  bool logged(const std::string& event) {
    for (const auto& l : analytics())
      if (l.find(event) != std::string::npos) return true;
    return false;
  }
  bool showsText(const std::string& text) const {
    for (const auto& t : h_.visibleTexts())
      if (t == text) return true;
    return false;
  }
  bool framesUntil(const std::function<bool()>& done) { return twtest::framesUntil(h_, done); }
  // Runs frames for a short while of wall time, for "nothing more happens" checks over sockets.
  void settle(int wallMs = 150) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(wallMs);
    while (std::chrono::steady_clock::now() < end) {
      h_.frames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  void go(const std::string& scene) {
    scenes().goTo(scene);
    h_.frames(1);
  }
  void arm() { h_.advance(250); }
  void tapObject(const std::string& name) {
    auto* o = h_.find(name);
    ASSERT_NE(o, nullptr) << name;
    auto b = o->contentBounds();
    h_.tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
    h_.frames(1);
  }
  // Plays a script in the --script format to its end.
  void play(const std::string& script) {
    std::vector<eng::ScriptEvent> events;
    std::string error;
    ASSERT_TRUE(eng::parseScript(script, events, error)) << error;
    for (auto& e : events) e.atMs += h_.now();  // the script's times count from now
    eng::ScriptPlayer player(h_.engine(), events);
    const double until = player.lastEventMs() + 100;
    while (h_.now() < until) h_.frames(1);
  }
  void shot(const std::string& name) {
    auto dir = std::filesystem::path(TW_TEST_OUTPUT) / "scenes";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(h_.screenshot((dir / (name + ".png")).string()));
    expectNoMissingImages(h_);
  }

 private:
  static eng::HarnessOptions harnessOptions(const std::filesystem::path& dir, const EntryOptions& o) {
    eng::HarnessOptions ho;
    if (o.account) {
      ho.http.caFile = dir.string() + "-account.pem";
      EXPECT_TRUE(o.account->writeCertificate(ho.http.caFile));
    }
    ho.system.dataDir = dir;
    ho.system.platform = "desktop";
    ho.system.language = o.language;
    ho.system.simulator = o.simulator;
    return ho;
  }
  std::filesystem::path dir_;
  eng::Harness h_;
  std::unique_ptr<game::App> app_;
};

}  // namespace twtest
