#pragma once
// The app in the harness for the loading scene and the menus: the stand-in social server on the
// test's own loopback address (127.0.19.x), a stored account, and helpers to sign in through the
// loading scene, answer the login, press buttons and read back badges, alerts and the store.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "data/database.h"
#include "engine/audio/audio.h"
#include "net/comm.h"
#include "net/tcp_social.h"
#include "scenes/entry/entry_fixture.h"
#include "support/social_server.h"
#include "ui/gui.h"

namespace twtest {

inline std::string menuAddress(int x) { return "127.0.19." + std::to_string(x); }

class MenuApp {
 public:
  MenuApp(const std::string& name, int x, EntryOptions o = {})
      : server_(std::make_unique<SocialServer>(menuAddress(x))), app_(name, withAddress(o, x)) {}

  EntryApp& a() { return app_; }
  eng::Harness& h() { return app_.h(); }
  game::AppContext& ctx() { return app_.ctx(); }
  SocialServer& server() { return *server_; }
  const std::string& current() { return app_.current(); }
  std::string l(const std::string& key) { return ctx().localized->get(key); }
  eng::SilentAudio& audio() { return dynamic_cast<eng::SilentAudio&>(h().engine().audio()); }

  // The account a previous run left: stored, as the loading scene finds it.
  void storeAccount(const std::string& name = "ada", int64_t id = 42) {
    ctx().database->setPlayerInformation(name, id, "secret-token");
    ctx().playerInfo = ctx().database->getPlayerInformation();
  }
  // From the start screen into the loading scene (as a way-in scene does after its success).
  void enterLoading() {
    app_.scenes().goTo("loadingScene");
    app_.scenes().discard("startScreen");
  }
  // The whole loading run, then armed on the main menu.
  void loadToMainMenu() {
    enterLoading();
    h().advance(1400);
    ASSERT_EQ(current(), "mainMenu");
    h().advance(250);
  }
  // The login line on connection `conn`, then the reply, read by the next poll.
  void answerLogin(const nlohmann::json& reply = {{"m", "l"}, {"a", 1}}, size_t conn = 0) {
    ASSERT_TRUE(server_->waitForLines(conn, 1));
    server_->sendLine(conn, reply);
    h().advance(1100);
  }
  void push(const nlohmann::json& line) {
    server_->sendLine(0, line);
    h().advance(1100);
  }
  void tap(const std::string& name) { app_.tapObject(name); }
  bool armedButton(const std::string& name) {
    auto* b = h().findAs<game::Button>(name);
    return b && b->armed();
  }
  // The back key's release alone, delivered in the current frame.
  void backRelease() { h().engine().keys().deliverKey({"back", eng::KeyPhase::Up}); }
  bool alertIs(const std::string& title, const std::string& text) {
    return static_cast<bool>(h().topAlert()) && h().alertTitle() == title && h().alertMessage() == text;
  }

 private:
  static EntryOptions withAddress(EntryOptions o, int x) {
    o.socialAddress = menuAddress(x);
    return o;
  }
  std::unique_ptr<SocialServer> server_;
  EntryApp app_;
};

}  // namespace twtest
