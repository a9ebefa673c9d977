// The local game server's lines and datagrams (read there by the wire readers). Each line of the
// input is handed to the game server from a racer that joined quick play properly (its
// challenge answered, its social link signed in from the same address) beside a second racer; a line that starts with "U" goes, without the "U",
// as a datagram to every datagram port the server opened. An input that starts with "R" first
// lets the lobby count down into the race. Then both connections close and the clock moves on.
#include <arpa/inet.h>

#include <memory>

#include <nlohmann/json.hpp>

#include "engine/core/json_reader.h"
#include "fuzz_input.h"
#include "net/game_messages.h"
#include "server_fixture.h"
#include "servers/game_server.h"

namespace gamemsg = game::gamemsg;

namespace {

struct GameRig {
  twfuzz::ServerFixture f{"game"};
  std::unique_ptr<tws::GameServer> server = make();
  tws::ConnId next = 100;

  // Both racers' social links are signed in from where their joins come (the fake loop's
  // 127.0.0.1), so the joins are taken and the lines reach the lobby and the race.
  std::unique_ptr<tws::GameServer> make() {
    auto s = std::make_unique<tws::GameServer>(f.loop, f.store, f.settings);
    s->socialAddress = [](int64_t) -> std::optional<uint32_t> { return twtest::FakeLoop::kLocalhostBe; };
    return s;
  }

  tws::ConnId join(int64_t id, const std::string& name) {
    const tws::ConnId conn = next++;
    f.loop.open.insert(conn);
    server->onOpen(conn);
    for (const auto& line : f.loop.sent[conn]) {
      auto m = eng::readJson(line);
      if (!m) continue;
      if (auto challenge = gamemsg::readJoinChallenge(*m)) {
        const std::string answer =
            gamemsg::challengeAnswer(challenge->c, challenge->digestMethod, f.settings.config.gameLinkSharedString);
        server->onLine(conn, gamemsg::joinRecord({name, id, {1, 1, 1, 1}, "2.3", "a", {}}, {100, 200, 300, 400}, answer));
      }
    }
    return conn;
  }
  void datagram(const std::string& bytes) {
    for (const auto& [id, udp] : f.loop.udps)
      if (udp.open && udp.handler) udp.handler(tws::UdpPeer{twtest::FakeLoop::kLocalhostBe, htons(50000)}, bytes);  // from the racers' address
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static GameRig* rig = new GameRig();  // lives as long as the process
  std::string_view input = twfuzz::text(data, size);
  const tws::ConnId ada = rig->join(rig->f.ada, "ada");
  const tws::ConnId bob = rig->join(rig->f.bob, "bob");
  if (!input.empty() && input[0] == 'R') {
    input.remove_prefix(1);
    rig->f.loop.advance(1000);
  }
  for (const std::string& line : twfuzz::lines(input)) {
    if (!line.empty() && line[0] == 'U') {
      rig->datagram(line.substr(1));
    } else if (rig->f.loop.isOpen(ada)) {
      rig->server->onLine(ada, line);
    }
    rig->f.loop.advance(10);
  }
  for (tws::ConnId conn : {ada, bob}) {
    rig->f.loop.close(conn);
    rig->server->onClose(conn);
  }
  rig->f.loop.advance(5000);
  rig->f.loop.sent.clear();
  rig->f.loop.closed.clear();
  for (auto it = rig->f.loop.udps.begin(); it != rig->f.loop.udps.end();)
    it = it->second.open ? std::next(it) : rig->f.loop.udps.erase(it);
  return 0;
}
