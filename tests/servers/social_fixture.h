#pragma once
// The social service in-process: the recording loop with its wall clock at a Saturday noon, over
// a store in a fresh folder; players, friendships and race rows are written straight into the
// store.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "servers/fake_loop.h"
#include "servers/loop.h"
#include "servers/server_settings.h"
#include "servers/social.h"
#include "servers/store.h"
#include "servers/store_seed.h"
#include "support/peers/loopback.h"
#include "support/temp_dir.h"

namespace twtest {

struct ServiceFixture {
  TempDir dir{"social"};
  FakeLoop loop = saturdayNoon();
  tws::Store store;
  tws::ServerSettings settings = makeSettings();
  std::unique_ptr<tws::Social> servicePtr = open();
  tws::Social& service = *servicePtr;
  tws::ConnId nextConn = 100;

  static FakeLoop saturdayNoon() {
    FakeLoop l;
    l.wall = 1798286400000;  // Saturday 26 December 2026, 12:00 UTC
    return l;
  }
  static tws::ServerSettings makeSettings() {
    tws::ServerSettings s;
    s.address = twtest::loopbackAddress(26, 1);
    return s;
  }
  std::unique_ptr<tws::Social> open() {
    EXPECT_TRUE(store.open(dir.path() / "servers.sqlite3").ok);
    auto s = std::make_unique<tws::Social>(loop, store, settings);
    EXPECT_TRUE(s->status().ok) << s->status().message;
    return s;
  }

  int64_t seed(const std::string& name, int64_t rating = 0) { return seedPlayer(store, name, rating); }
  // A new connection signed in as the player; the login reply is taken.
  tws::ConnId signIn(int64_t id, const std::string& name) {
    const tws::ConnId conn = connect();
    line(conn, {{"m", "l"}, {"u", name}, {"p", id}, {"t", tokenOf(name)}, {"v", "2.3"}});
    const auto replies = take(conn);
    EXPECT_EQ(replies.size(), 1u);
    if (!replies.empty()) {
      EXPECT_EQ(replies[0]["a"], 1) << replies[0];
    }
    return conn;
  }
  // A new connection, not signed in.
  tws::ConnId connect() {
    const tws::ConnId conn = nextConn++;
    loop.open.insert(conn);
    service.onOpen(conn);
    return conn;
  }
  // The lines sent to `conn` since the last take, decoded.
  std::vector<nlohmann::json> take(tws::ConnId conn) {
    std::vector<nlohmann::json> out;
    for (const auto& l : loop.sent[conn]) out.push_back(nlohmann::json::parse(l));
    loop.sent[conn].clear();
    return out;
  }
  void line(tws::ConnId conn, const nlohmann::json& message) { service.onLine(conn, message.dump()); }
  void race(int64_t player, bool quick, int place, int racers, int64_t atMs) { addRace(store, player, quick, place, racers, atMs); }
  void befriend(int64_t a, int64_t b) {
    EXPECT_TRUE(store.db().exec("INSERT INTO social_friends(player_id, friend_id) VALUES(?1, ?2), (?2, ?1)", {a, b}).ok);
  }
  int64_t coins(int64_t id) { return column(id, "coins").value_or(-1); }
  std::string avatar(int64_t id) {
    std::string out;
    store.db().query("SELECT avatar FROM players WHERE id = ?1", {id},
                     [&](const eng::Row& r) { out = eng::asText(r[0]).value_or(""); });
    return out;
  }
  std::optional<int64_t> column(int64_t id, const std::string& name) {
    std::optional<int64_t> out;
    store.db().query("SELECT " + name + " FROM players WHERE id = ?1", {id},
                     [&](const eng::Row& r) { out = eng::asInteger(r[0]); });
    return out;
  }
};

}  // namespace twtest
