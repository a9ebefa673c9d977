// The local social server's lines: each line of the input from one connection, signed in as a
// stored player first unless the input starts with "!", while a second player stays signed in
// on a connection of its own (so pushes have somewhere to go); then the connection closes and
// the clock moves on a little.
#include <memory>

#include <nlohmann/json.hpp>

#include "fuzz_input.h"
#include "server_fixture.h"
#include "servers/social.h"

namespace {

struct SocialRig {
  twfuzz::ServerFixture f{"social"};
  std::unique_ptr<tws::Social> social = std::make_unique<tws::Social>(f.loop, f.store, f.settings);
  tws::ConnId next = 100;
  tws::ConnId bobConn = 0;

  SocialRig() {
    if (!social->status().ok) __builtin_trap();
    keepBob();
  }
  void keepBob() {
    if (bobConn && f.loop.isOpen(bobConn)) return;
    if (bobConn) social->onClose(bobConn);
    bobConn = open();
    signIn(bobConn, f.bob, "bob");
  }
  tws::ConnId open() {
    const tws::ConnId conn = next++;
    f.loop.open.insert(conn);
    social->onOpen(conn);
    return conn;
  }
  void signIn(tws::ConnId conn, int64_t id, const std::string& name) {
    social->onLine(conn, nlohmann::json{{"m", "l"}, {"u", name}, {"p", id}, {"t", twtest::tokenOf(name)}, {"v", "2.3"}}.dump());
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SocialRig* rig = new SocialRig();  // lives as long as the process
  std::string_view input = twfuzz::text(data, size);
  const tws::ConnId conn = rig->open();
  if (!input.empty() && input[0] == '!')
    input.remove_prefix(1);
  else
    rig->signIn(conn, rig->f.ada, "ada");
  for (const std::string& line : twfuzz::lines(input)) {
    if (!rig->f.loop.isOpen(conn)) break;
    rig->social->onLine(conn, line);
  }
  rig->f.loop.close(conn);
  rig->social->onClose(conn);
  rig->f.loop.sent.clear();
  rig->f.loop.closed.clear();
  rig->f.loop.advance(1000);
  rig->keepBob();
  return 0;
}
