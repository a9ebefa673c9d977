#pragma once
// The social service in-process: a loop that records what is sent and closed, with a wall clock
// the test sets, over a store in a fresh folder; players, friendships and race rows are written
// straight into the store.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "servers/loop.h"
#include "servers/server_settings.h"
#include "servers/social.h"
#include "servers/store.h"
#include "servers/store_seed.h"
#include "support/temp_dir.h"

namespace twtest {

class RecordingLoop : public tws::Loop {
 public:
  int64_t wall = 1798286400000;  // Saturday 26 December 2026, 12:00 UTC
  std::map<tws::ConnId, std::vector<std::string>> sent;
  std::set<tws::ConnId> closed;

  int64_t nowMs() const override { return 0; }
  int64_t wallMs() const override { return wall; }
  void send(tws::ConnId conn, std::string_view line) override {
    if (!closed.count(conn)) sent[conn].emplace_back(line);
  }
  void close(tws::ConnId conn) override { closed.insert(conn); }
  bool isOpen(tws::ConnId conn) const override { return !closed.count(conn); }
  std::optional<tws::UdpId> openUdp(tws::DatagramHandler) override { return std::nullopt; }
  int udpPort(tws::UdpId) const override { return 0; }
  void sendDatagram(tws::UdpId, const tws::UdpPeer&, std::string_view) override {}
  void closeUdp(tws::UdpId) override {}
  tws::TimerId after(int64_t, std::function<void()>) override { return 0; }
  void cancel(tws::TimerId) override {}

  // The lines sent to `conn` since the last take, decoded.
  std::vector<nlohmann::json> take(tws::ConnId conn) {
    std::vector<nlohmann::json> out;
    for (const auto& l : sent[conn]) out.push_back(nlohmann::json::parse(l));
    sent[conn].clear();
    return out;
  }
};

struct ServiceFixture {
  TempDir dir{"social"};
  RecordingLoop loop;
  tws::Store store;
  tws::ServerSettings settings = makeSettings();
  std::unique_ptr<tws::Social> servicePtr = open();
  tws::Social& service = *servicePtr;
  tws::ConnId nextConn = 100;

  static tws::ServerSettings makeSettings() {
    tws::ServerSettings s;
    s.address = "127.0.26.1";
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
    const tws::ConnId conn = nextConn++;
    service.onOpen(conn);
    line(conn, {{"m", "l"}, {"u", name}, {"p", id}, {"t", tokenOf(name)}, {"v", "2.3"}});
    const auto replies = loop.take(conn);
    EXPECT_EQ(replies.size(), 1u);
    if (!replies.empty()) {
      EXPECT_EQ(replies[0]["a"], 1) << replies[0];
    }
    return conn;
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
