// The local servers' line reader: the input as the bytes of one connection to the loop's line
// listener; each line the service gets holds no newline and keeps the line limit.
#include <string>

#include "fuzz_input.h"
#include "servers/loop.h"
#include "socket_peer.h"

namespace {

struct Lines final : tws::LineService {
  tws::Loop* loop = nullptr;
  void onLine(tws::ConnId conn, const std::string& line) override {
    if (line.find('\n') != std::string::npos || line.size() > tws::kMaxLineBytes) __builtin_trap();
    if (line == "close") loop->close(conn);  // a service may close from inside the call
    else loop->send(conn, line);
  }
};

struct LineRig {
  tws::PollLoop loop{"127.0.0.1"};
  Lines service;
  int port = 0;
  LineRig() {
    service.loop = &loop;
    if (!loop.listenLines(0, service, &port).empty()) __builtin_trap();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static LineRig* rig = new LineRig();  // lives as long as the process
  twfuzz::exchange(rig->loop, rig->port, twfuzz::text(data, size));
  return 0;
}
