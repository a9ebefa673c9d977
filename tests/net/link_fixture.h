#pragma once
// A social link on the simulated clock, against the social-server stand-in on its own loopback
// address and the status-page peer.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/records.h"
#include "engine/testing/harness.h"
#include "net/http_reserve_client.h"
#include "net/network_status.h"
#include "net/tcp_social.h"
#include "support/peers/http_peer.h"
#include "support/social_server.h"

namespace twtest {

// Steps frames until `done` holds, for at most `wallMs` of real time (replies from a peer's
// thread need real time to arrive).
inline bool pumpUntil(eng::Harness& h, const std::function<bool()>& done, int wallMs = 3000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(wallMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    h.frames(1);
  }
  return true;
}

// Moves HTTP transfers on without advancing the clock until `done` holds (at most `wallMs`).
inline bool pollHttpUntil(eng::Harness& h, const std::function<bool()>& done, int wallMs = 3000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(wallMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    h.engine().net().http().poll();
  }
  return true;
}

struct Delivery {
  double at;
  nlohmann::json line;
  bool connected;  // what isConnected answered inside the receiver
};

struct LinkFixture {
  explicit LinkFixture(const std::string& address, bool withServer = true)
      : address(address),
        server(withServer ? std::make_unique<SocialServer>(address) : nullptr),
        status(h.engine().net().http(), statusPeer.url("/status.html"), errors),
        network(h.engine().net(), wifiOn),
        link(h.engine(), address, session(), status, network) {}

  game::TcpSocial::Session session() {
    game::TcpSocial::Session s;
    s.login = [this] { return login; };
    s.serverDown = [this] { return errors.server.has_value(); };
    return s;
  }
  void start() {
    link.startTCP([this](const nlohmann::json& line) { received.push_back({h.now(), line, link.isConnected()}); });
  }
  // Starts the link and waits for the login line on connection `conn`.
  void connect(size_t conn = 0) {
    start();
    h.advance(20);
    ASSERT_TRUE(server->waitForLines(conn, 1));
  }
  // Connects and makes the link ready with a login reply.
  void up() {
    connect();
    server->sendLine(0, {{"m", "l"}, {"a", 1}});
    h.advance(1000);
    ASSERT_EQ(received.size(), 1u);
    ASSERT_TRUE(link.isConnected());
  }

  std::string address;
  eng::Harness h;
  std::unique_ptr<SocialServer> server;
  HttpPeer statusPeer;
  game::ErrorTable errors;
  bool wifiOn = true;
  std::optional<game::SocialLogin> login = game::SocialLogin{"ada", 42, "s3cret-token", "2.3"};
  game::HttpReserveClient status;
  game::NetworkStatus network;
  game::TcpSocial link;
  std::vector<Delivery> received;
};

}  // namespace twtest
