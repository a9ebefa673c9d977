// The messaging layer's account operations in the started app, against the account-service
// stand-in (plain HTTP on loopback; the client's TLS is tested on its own): what each reply code
// stores in the local store, what reaches the callback, and each request keeping its own data.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app.h"
#include "data/database.h"
#include "engine/testing/harness.h"
#include "net/comm.h"
#include "net/http_client.h"
#include "support/loop_steps.h"
#include "support/peers/account_peer.h"
#include "support/peers/loopback.h"

using namespace game;
using nlohmann::json;
using twtest::AccountPeer;
using twtest::AccountPeerReply;

namespace {

const json kConnectFailure = {{"e", "Could not connect to server"}};

// The app started with the account service at `address`, nothing else reachable; the callback
// slot records every record it gets.
struct AppRig {
  AppRig(const std::string& name, const std::string& address) : dir(freshDir(name)), h(options(dir)) {
    std::filesystem::create_directories(dir.string() + "-settings");
    LaunchOptions launch;
    launch.settingsFile = dir.string() + "-settings/settings.json";
    std::ofstream(launch.settingsFile) << json{{"httpClient", address},
                                               {"tcpSocial", twtest::loopbackAddress(17, 250)},
                                               {"httpReserveClient", "http://" + twtest::loopbackAddress(17, 250) + ":1/status.html"}}
                                              .dump();
    app = std::make_unique<App>(h.engine(), launch);
    app->start();
    comm().setCallback([this](const CommReply& r) { got.push_back(r); });
  }
  static std::filesystem::path freshDir(const std::string& name) {
    auto dir = std::filesystem::path(TW_TEST_OUTPUT) / "comm_account" / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir.parent_path());
    return dir;
  }
  static eng::HarnessOptions options(const std::filesystem::path& dir) {
    eng::HarnessOptions o;
    o.system.dataDir = dir;
    o.system.language = "en";
    return o;
  }
  AppContext& ctx() { return app->context(); }
  Comm& comm() { return *ctx().comm; }
  bool idle() { return ctx().httpClient->inFlight() == 0; }
  bool awaitIdle() { return twtest::stepLoopUntil(h.runtime(), [&] { return idle(); }); }
  bool awaitReplies(size_t n) {
    return twtest::stepLoopUntil(h.runtime(), [&] { return got.size() >= n; });
  }
  // What the file holds, read by a store of its own.
  struct Stored {
    std::optional<PlayerInformation> account;
    int deviceSync = 0;
    std::optional<std::string> facebookId;
  };
  Stored stored() {
    StoreState state;
    Database fresh(state, *ctx().config, dir);
    return {fresh.getPlayerInformation(), fresh.getDeviceSyncState(), fresh.getFacebookId()};
  }

  std::filesystem::path dir;
  eng::Harness h;
  std::unique_ptr<App> app;
  std::vector<CommReply> got;
};

TEST(CommAccount, EachCodeStoresWhatItBringsBeforeTheCallback) {
  const PlayerInformation ada{42, "ada", "ada-token"};
  struct Case {
    const char* name;
    const char* action;  // the action the stand-in answers
    std::function<void(Comm&)> call;
    json reply;
    bool signedIn;  // ada is signed in (and stored) before the call
    std::optional<PlayerInformation> account;  // the stored account afterwards
    int deviceSync;
    std::optional<std::string> facebookId;
    json delivered;  // the record's body; null for no reply; "none" when nothing arrives
  };
  const json none = "none";
  const json created = {{"m", "a"}, {"a", 1}, {"playerId", 5}, {"token", "T5"}};
  const json fbCreated = {{"m", "d"}, {"a", 1}, {"username", "srv"}, {"playerId", 7}, {"token", "T7"},
                          {"facebookId", "100000000000001"}};
  const json fbLogin = {{"m", "f"}, {"a", 1}, {"username", "srv"}, {"playerId", 8}, {"token", "T8"},
                        {"facebookId", 100000000000002}};
  const json login = {{"m", "b"}, {"a", 1}, {"playerId", 6}, {"token", "T6"}, {"username", "fromServer"}};
  const Case cases[] = {
      // Registration without e-mail and password: a HalfUser account under the name sent.
      {"create, half user", "createUser", [](Comm& c) { c.createUser("", "newbie", ""); }, created, false,
       PlayerInformation{5, "newbie", "T5"}, 1, std::nullopt, created},
      {"create, synced", "createUser", [](Comm& c) { c.createUser("ab", "newbie", "pw"); }, created, false,
       PlayerInformation{5, "newbie", "T5"}, 2, std::nullopt, created},
      {"create, one-letter e-mail", "createUser", [](Comm& c) { c.createUser("a", "newbie", "pw"); }, created,
       false, PlayerInformation{5, "newbie", "T5"}, 1, std::nullopt, created},
      {"create, no password", "createUser", [](Comm& c) { c.createUser("a@b.c", "newbie", ""); }, created, false,
       PlayerInformation{5, "newbie", "T5"}, 1, std::nullopt, created},
      // A login stores the name typed, not one from the reply.
      {"login", "loginUser", [](Comm& c) { c.loginUser("typed", "pw"); }, login, false,
       PlayerInformation{6, "typed", "T6"}, 2, std::nullopt, login},
      // Device sync answered under "a" or "b": the signed-in name, the reply's id and token, Synced.
      {"add e-mail, a", "addUserInformation", [](Comm& c) { c.addUserInformation("a@b.c", "pw"); },
       {{"m", "a"}, {"a", 1}, {"playerId", 42}, {"token", "T42"}}, true, PlayerInformation{42, "ada", "T42"}, 2,
       std::nullopt, {{"m", "a"}, {"a", 1}, {"playerId", 42}, {"token", "T42"}}},
      {"add e-mail, b", "addUserInformation", [](Comm& c) { c.addUserInformation("a@b.c", "pw"); },
       {{"m", "b"}, {"a", 1}, {"playerId", 42}, {"token", "T43"}}, true, PlayerInformation{42, "ada", "T43"}, 2,
       std::nullopt, {{"m", "b"}, {"a", 1}, {"playerId", 42}, {"token", "T43"}}},
      // Social sign-up and login store the reply's name and the social-network id as digit text.
      {"social sign-up", "createFacebookUser", [](Comm& c) { c.createFacebookUser("typed", "1", "fbt"); },
       fbCreated, false, PlayerInformation{7, "srv", "T7"}, 2, "100000000000001", fbCreated},
      {"social login", "loginFacebookUser", [](Comm& c) { c.loginFacebookUser("1", "fbt"); }, fbLogin, false,
       PlayerInformation{8, "srv", "T8"}, 2, "100000000000002", fbLogin},
      {"social login, no account yet", "loginFacebookUser", [](Comm& c) { c.loginFacebookUser("1", "fbt"); },
       {{"m", "g"}, {"a", 1}}, false, std::nullopt, 0, std::nullopt, {{"m", "g"}, {"a", 1}}},
      {"social login refused", "loginFacebookUser", [](Comm& c) { c.loginFacebookUser("1", "fbt"); },
       {{"m", "f"}, {"a", 0}, {"e", "NoUser"}}, false, std::nullopt, 0, std::nullopt,
       {{"m", "f"}, {"a", 0}, {"e", "NoUser"}}},
      // Linking: the id and Synced; the account row stays; with a token, playerInfo is reread.
      {"link", "addFacebookInformation", [](Comm& c) { c.addFacebookInformation("ada-token", 42, "9", "fbt"); },
       {{"m", "e"}, {"a", 1}, {"facebookId", "9"}}, true, PlayerInformation{42, "ada", "ada-token"}, 2, "9",
       {{"m", "e"}, {"a", 1}, {"facebookId", "9"}}},
      {"link with token", "addFacebookInformation",
       [](Comm& c) { c.addFacebookInformation("ada-token", 42, "9", "fbt"); },
       {{"m", "e"}, {"a", 1}, {"facebookId", 9}, {"token", "ada-token"}}, true,
       PlayerInformation{42, "ada", "ada-token"}, 2, "9",
       {{"m", "e"}, {"a", 1}, {"facebookId", 9}, {"token", "ada-token"}}},
      // The reminder stores nothing; one with none of a, e and token reaches no scene.
      {"reminder", "forgotPassword", [](Comm& c) { c.forgotPassword("a@b.c"); }, {{"m", "c"}, {"a", 1}}, false,
       std::nullopt, 0, std::nullopt, {{"m", "c"}, {"a", 1}}},
      {"reminder failed", "forgotPassword", [](Comm& c) { c.forgotPassword("a@b.c"); },
       {{"m", "c"}, {"e", "NoSuchEmail"}}, false, std::nullopt, 0, std::nullopt, {{"m", "c"}, {"e", "NoSuchEmail"}}},
      {"reminder, bare", "forgotPassword", [](Comm& c) { c.forgotPassword("a@b.c"); }, {{"m", "c"}}, false,
       std::nullopt, 0, std::nullopt, none},
      // Failures store nothing and reach the scene with their text and suggestion.
      {"name taken", "createUser", [](Comm& c) { c.createUser("", "bob", ""); },
       {{"m", "a"}, {"a", 0}, {"e", "This username is taken."}, {"s", "bob12"}}, false, std::nullopt, 0,
       std::nullopt, {{"m", "a"}, {"a", 0}, {"e", "This username is taken."}, {"s", "bob12"}}},
      {"service down", "loginUser", [](Comm& c) { c.loginUser("bob", "pw"); }, {{"m", "x"}}, false, std::nullopt,
       0, std::nullopt, {{"m", "x"}}},
      // A success without what its code stores: nothing stored, no reply.
      {"login without token", "loginUser", [](Comm& c) { c.loginUser("bob", "pw"); },
       {{"m", "b"}, {"a", 1}, {"playerId", 6}}, false, std::nullopt, 0, std::nullopt, nullptr},
      // A player id of 0, -0 or below is no id: nothing is stored.
      {"login with id 0", "loginUser", [](Comm& c) { c.loginUser("bob", "pw"); },
       {{"m", "b"}, {"a", 1}, {"playerId", 0}, {"token", "T"}}, false, std::nullopt, 0, std::nullopt, nullptr},
      {"login with id -0", "loginUser", [](Comm& c) { c.loginUser("bob", "pw"); },
       {{"m", "b"}, {"a", 1}, {"playerId", -0.0}, {"token", "T"}}, false, std::nullopt, 0, std::nullopt, nullptr},
      {"login with id -1", "loginUser", [](Comm& c) { c.loginUser("bob", "pw"); },
       {{"m", "b"}, {"a", 1}, {"playerId", -1}, {"token", "T"}}, false, std::nullopt, 0, std::nullopt, nullptr},
      {"login with id 1", "loginUser", [](Comm& c) { c.loginUser("bob", "pw"); },
       {{"m", "b"}, {"a", 1}, {"playerId", 1}, {"token", "T"}}, false, PlayerInformation{1, "bob", "T"}, 2,
       std::nullopt, {{"m", "b"}, {"a", 1}, {"playerId", 1}, {"token", "T"}}},
      {"social login with id 0", "loginFacebookUser", [](Comm& c) { c.loginFacebookUser("1", "fbt"); },
       {{"m", "f"}, {"a", 1}, {"username", "srv"}, {"playerId", 0}, {"token", "T8"}}, false, std::nullopt, 0,
       std::nullopt, nullptr},
      {"create with a text id", "createUser", [](Comm& c) { c.createUser("", "bob", ""); },
       {{"m", "a"}, {"a", 1}, {"playerId", "x6"}, {"token", "T"}}, false, std::nullopt, 0, std::nullopt, nullptr},
      {"sign-up without name", "createFacebookUser", [](Comm& c) { c.createFacebookUser("typed", "1", "fbt"); },
       {{"m", "d"}, {"a", 1}, {"playerId", 7}, {"token", "T7"}, {"facebookId", "1"}}, false, std::nullopt, 0,
       std::nullopt, nullptr},
      {"social login without id", "loginFacebookUser", [](Comm& c) { c.loginFacebookUser("1", "fbt"); },
       {{"m", "f"}, {"a", 1}, {"username", "srv"}, {"token", "T8"}}, false, std::nullopt, 0, std::nullopt,
       nullptr},
      {"link without social id", "addFacebookInformation",
       [](Comm& c) { c.addFacebookInformation("ada-token", 42, "9", "fbt"); },
       {{"m", "e"}, {"a", 1}, {"token", "ada-token"}}, true, PlayerInformation{42, "ada", "ada-token"}, 0,
       std::nullopt, nullptr},
  };
  int n = 0;
  for (const Case& k : cases) {
    AccountPeer peer(twtest::HttpPeer::Transport::Plain);
    peer.reply(k.action, {k.reply.dump()});
    AppRig rig("codes" + std::to_string(n++), peer.url());
    if (k.signedIn) {
      rig.ctx().database->setPlayerInformation(ada.username, ada.playerId, ada.token);
      rig.ctx().playerInfo = ada;
    }
    k.call(rig.comm());
    ASSERT_TRUE(rig.awaitIdle()) << k.name;
    twtest::stepLoopFor(rig.h.runtime(), 20);
    ASSERT_EQ(peer.requests().size(), 1u) << k.name;
    EXPECT_EQ(peer.requests()[0].action, k.action) << k.name;
    const AppRig::Stored s = rig.stored();
    EXPECT_EQ(s.account, k.account) << k.name;
    EXPECT_EQ(s.deviceSync, k.deviceSync) << k.name;
    EXPECT_EQ(s.facebookId, k.facebookId) << k.name;
    // playerInfo follows the stored account exactly when the reply carried a token.
    const bool tokenKept = k.delivered.is_object() && k.delivered.contains("token");
    EXPECT_EQ(rig.ctx().playerInfo, tokenKept ? k.account : (k.signedIn ? std::optional(ada) : std::nullopt))
        << k.name;
    if (k.delivered == none) {
      EXPECT_TRUE(rig.got.empty()) << k.name;
      continue;
    }
    ASSERT_EQ(rig.got.size(), 1u) << k.name;
    EXPECT_TRUE(rig.got[0].account()) << k.name;
    EXPECT_EQ(rig.got[0].body, k.delivered) << k.name;
  }
}

TEST(CommAccount, UnreadableAndLostRepliesAndASignedOutDeviceSync) {
  struct Case {
    const char* name;
    std::string address;  // empty: the stand-in's
    AccountPeerReply reply;
    std::function<void(Comm&)> call;
    json delivered;
    size_t sent;
  };
  const Case cases[] = {
      {"not JSON", "", {"<html>busy</html>", 500}, [](Comm& c) { c.loginUser("bob", "pw"); }, nullptr, 1},
      {"not an object", "", {"[1]"}, [](Comm& c) { c.loginUser("bob", "pw"); }, nullptr, 1},
      // A login reply whose account fields come before a value nested far too deep: refused
      // whole while it is read, so nothing of it is stored.
      {"nested too deep", "",
       {R"({"m":"b","a":1,"playerId":6,"token":"T6","x":)" + std::string(500000, '[') + std::string(500000, ']') +
        "}"},
       [](Comm& c) { c.loginUser("bob", "pw"); }, nullptr, 1},
            {"no service", "http://" + twtest::loopbackAddress(17, 250) + ":1/userAPI.php", {}, [](Comm& c) { c.loginUser("bob", "pw"); },
       kConnectFailure, 0},
      {"address refused", "http://accounts.example/userAPI.php", {}, [](Comm& c) { c.loginUser("bob", "pw"); },
       kConnectFailure, 0},
      {"device sync while signed out", "", {R"({"m":"a","a":1,"playerId":1,"token":"t"})"},
       [](Comm& c) { c.addUserInformation("a@b.c", "pw"); }, kConnectFailure, 0},
  };
  int n = 0;
  for (const Case& k : cases) {
    AccountPeer peer(twtest::HttpPeer::Transport::Plain);
    peer.reply(k.name == std::string("device sync while signed out") ? "addUserInformation" : "loginUser", k.reply);
    AppRig rig("lost" + std::to_string(n++), k.address.empty() ? peer.url() : k.address);
    k.call(rig.comm());
    EXPECT_TRUE(rig.got.empty()) << k.name;  // never inside the call
    ASSERT_TRUE(rig.awaitReplies(1)) << k.name;
    twtest::stepLoopFor(rig.h.runtime(), 20);
    ASSERT_EQ(rig.got.size(), 1u) << k.name;
    EXPECT_TRUE(rig.got[0].account()) << k.name;
    EXPECT_EQ(rig.got[0].body, k.delivered) << k.name;
    EXPECT_EQ(peer.requests().size(), k.sent) << k.name;
    EXPECT_FALSE(rig.stored().account.has_value()) << k.name;
  }
}

TEST(CommAccount, InterleavedRequestsEachStoreTheirOwnData) {
  AccountPeer peer(twtest::HttpPeer::Transport::Plain);
  // Alice's answer waits; Bob's comes first.
  peer.reply("loginUser", {R"({"m":"b","a":1,"playerId":1,"token":"alice-token"})", 200, true});
  peer.reply("loginUser", {R"({"m":"b","a":1,"playerId":2,"token":"bob-token"})"});
  AppRig rig("interleaved", peer.url());
  rig.comm().loginUser("alice", "pa");
  ASSERT_TRUE(twtest::stepLoopUntil(rig.h.runtime(), [&] { return peer.heldNow() == 1; }));
  rig.comm().loginUser("bob", "pb");
  ASSERT_TRUE(rig.awaitReplies(1));
  EXPECT_EQ(rig.stored().account, (PlayerInformation{2, "bob", "bob-token"}));
  EXPECT_EQ(rig.ctx().playerInfo, (PlayerInformation{2, "bob", "bob-token"}));
  // The scene that asked is gone: the late reply is still stored, and reaches no callback.
  rig.comm().setCallback(nullptr);
  peer.release();
  ASSERT_TRUE(rig.awaitIdle());
  EXPECT_EQ(rig.stored().account, (PlayerInformation{1, "alice", "alice-token"}));
  EXPECT_EQ(rig.ctx().playerInfo, (PlayerInformation{1, "alice", "alice-token"}));
  EXPECT_EQ(rig.got.size(), 1u);

  // A registration and a device sync in flight together keep their own sync states.
  AccountPeer peer2(twtest::HttpPeer::Transport::Plain);
  peer2.reply("createUser", {R"({"m":"a","a":1,"playerId":3,"token":"c-token"})", 200, true});
  peer2.reply("addUserInformation", {R"({"m":"a","a":1,"playerId":42,"token":"d-token"})"});
  AppRig rig2("interleaved2", peer2.url());
  rig2.ctx().playerInfo = PlayerInformation{42, "ada", "ada-token"};
  rig2.comm().createUser("", "carl", "");
  ASSERT_TRUE(twtest::stepLoopUntil(rig2.h.runtime(), [&] { return peer2.heldNow() == 1; }));
  rig2.comm().addUserInformation("ada@b.c", "pw");
  ASSERT_TRUE(rig2.awaitReplies(1));
  EXPECT_EQ(rig2.stored().account, (PlayerInformation{42, "ada", "d-token"}));
  EXPECT_EQ(rig2.stored().deviceSync, 2);
  peer2.release();
  ASSERT_TRUE(rig2.awaitReplies(2));
  EXPECT_EQ(rig2.stored().account, (PlayerInformation{3, "carl", "c-token"}));
  EXPECT_EQ(rig2.stored().deviceSync, 1);
}

TEST(CommAccount, SocialRecordsNeverArriveAsAccountReplies) {
  AccountPeer peer(twtest::HttpPeer::Transport::Plain);
  peer.reply("createUser", {R"({"m":"a","a":1,"playerId":5,"token":"T5"})", 200, true});
  AppRig rig("sources", peer.url());
  // An account scene waits for its answer to createUser ("a") ...
  std::vector<json> accountReplies;
  size_t socialRecords = 0;
  rig.comm().setCallback([&](const CommReply& r) {
    if (r.account()) accountReplies.push_back(r.body);
    else ++socialRecords;
  });
  rig.comm().createUser("", "newbie", "");
  ASSERT_TRUE(twtest::stepLoopUntil(rig.h.runtime(), [&] { return peer.heldNow() == 1; }));
  // ... while social records of the same codes come in: a game-server address ("a") and a local
  // invitation answer ("b").
  rig.comm().dispatch({{"m", "a"}, {"a", "10.0.0.1"}});
  rig.ctx().gameInvites[9] = GameInvite{"zed", 9, "1", "10.0.0.1"};
  rig.comm().deleteGameInvite(9);
  EXPECT_EQ(socialRecords, 2u);
  EXPECT_TRUE(accountReplies.empty());
  EXPECT_FALSE(rig.stored().account.has_value());
  peer.release();
  ASSERT_TRUE(rig.awaitIdle());
  twtest::stepLoopFor(rig.h.runtime(), 20);
  ASSERT_EQ(accountReplies.size(), 1u);
  EXPECT_EQ(accountReplies[0], (json{{"m", "a"}, {"a", 1}, {"playerId", 5}, {"token", "T5"}}));
}

TEST(CommAccount, NoPasswordOrTokenIsEverPrinted) {
  AccountPeer peer(twtest::HttpPeer::Transport::Plain);
  peer.reply("loginUser", {R"({"m":"b","a":1,"playerId":6})"});          // lacks the token
  peer.reply("createFacebookUser", {"not json"});
  peer.reply("addFacebookInformation", {R"({"m":"e","a":1})"});         // lacks the id
  peer.reply("createUser", {R"({"m":"a","a":1,"playerId":5,"token":"Tok-SECRET-5"})"});
  testing::internal::CaptureStdout();
  {
    AppRig rig("secrets", peer.url());
    rig.comm().loginUser("bob", "pw-SECRET-1");
    rig.comm().createFacebookUser("bob", "SOCIALID-77", "fbtok-SECRET-2");
    rig.comm().addFacebookInformation("tok-SECRET-3", 42, "SOCIALID-78", "fbtok-SECRET-4");
    rig.comm().createUser("a@b.c", "bob", "pw-SECRET-6");
    rig.ctx().playerInfo = PlayerInformation{42, "ada", "tok-SECRET-7"};
    rig.comm().addUserInformation("a@b.c", "pw-SECRET-8");
    ASSERT_TRUE(rig.awaitReplies(4));
    ASSERT_TRUE(rig.awaitIdle());
    AppRig gone("secrets-gone", "http://" + twtest::loopbackAddress(17, 250) + ":1/userAPI.php");
    gone.comm().loginUser("bob", "pw-SECRET-9");
    ASSERT_TRUE(gone.awaitReplies(1));
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("loginUser"), std::string::npos) << out;  // the failures were reported
  for (const char* secret : {"SECRET", "SOCIALID"}) EXPECT_EQ(out.find(secret), std::string::npos) << out;
}

}  // namespace
