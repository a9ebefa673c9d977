#pragma once
// The app in the harness for the loading scene and the menus: the stand-in social server on the
// test's own loopback address (127.R.19.x), a stored account, and helpers to sign in through the
// loading scene, answer the login, press buttons and read back badges, alerts and the store.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "avatar/create_sprite.h"
#include "data/database.h"
#include "engine/audio/audio.h"
#include "net/comm.h"
#include "net/tcp_social.h"
#include "scenes/entry/loading_scene.h"
#include "scenes/entry/entry_fixture.h"
#include "support/peers/loopback.h"
#include "support/social_server.h"
#include "ui/gui.h"

namespace twtest {

inline std::string menuAddress(int x) { return twtest::loopbackAddress(19, x); }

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

// Every one of the seven sets, with the sequences the race plays.
inline void expectPowerUpSets(MenuApp& m) {
  const game::Animations& a = *m.ctx().gameDataTable.animations;
  struct Set {
    const eng::FrameSetPtr& set;
    std::vector<std::string> sequences;
    int frames;
  };
  for (const Set& s : {Set{a.magnetUse, {"normal"}, 6}, Set{a.lightningBoltSet, {"normal"}, 2},
                       Set{a.shieldSpriteSet, {"shieldStart", "shieldActive", "shieldEnd"}, 28},
                       Set{a.trapSet, {"open", "close"}, 10}, Set{a.bounceTrapSet, {"play", "reset"}, 12},
                       Set{a.armorSpriteSet, {"normal"}, 12}, Set{a.magnetEffect, {"normal"}, 4}}) {
    ASSERT_TRUE(s.set);
    EXPECT_EQ(s.set->count(), s.frames);
    for (const auto& q : s.sequences) EXPECT_NE(s.set->sequence(q), nullptr) << q;
  }
}

// Every one of the 19 sounds, loaded from a file that exists.
inline void expectRaceSounds(MenuApp& m) {
  const auto& sounds = m.ctx().gameDataTable.sounds;
  EXPECT_EQ(sounds.size(), 20u);  // with the button sound of start-up
  for (const char* key : game::LoadingScene::kSoundKeys) {
    auto it = sounds.find(key);
    ASSERT_NE(it, sounds.end()) << key;
    EXPECT_TRUE(it->second) << key;
    EXPECT_TRUE(m.h().engine().assets().resolve(game::LoadingScene::soundFile(key))) << key;
  }
  EXPECT_EQ(game::LoadingScene::soundFile("challangeCompleted"), "sound/sfx_coins.wav");
  EXPECT_EQ(game::LoadingScene::soundFile("jump"), "sound/sfx_jump.wav");
}

// The tutorial race as the main menu starts it: the player alone, practice, the tutorial map.
inline void expectTutorialRace(MenuApp& m, const std::string& username) {
  EXPECT_EQ(m.current(), "gamePlay");
  const auto& list = m.ctx().gameDataTable.playerListNames;
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].username, username);
  EXPECT_EQ(list[0].avatar, (game::AvatarSelection{1, 1, 1, 1}));
  EXPECT_EQ(m.ctx().gameType, game::GameType::Practice);
  EXPECT_EQ(m.ctx().gameDataTable.mapSelected, 38);
}

}  // namespace twtest
