// The local servers' HTTP reader: the input as the bytes of one request on a real loopback
// connection to the loop's HTTP listener, answered by a handler that checks what it was given.
#include <string>

#include "fuzz_input.h"
#include "servers/loop.h"
#include "socket_peer.h"

namespace {

struct HttpRig {
  tws::PollLoop loop{"127.0.0.1"};
  int port = 0;
  HttpRig() {
    const std::string error = loop.listenHttp(0, [](const tws::HttpRequest& req, const tws::HttpRespond& respond) {
      if (req.method.find(' ') != std::string::npos || req.target.find(' ') != std::string::npos) __builtin_trap();
      respond(tws::HttpResponse{200, "application/json", R"({"m":"a"})"});
    }, nullptr, &port);
    if (!error.empty()) __builtin_trap();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static HttpRig* rig = new HttpRig();  // lives as long as the process
  twfuzz::exchange(rig->loop, rig->port, twfuzz::text(data, size));
  return 0;
}
