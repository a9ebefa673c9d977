#include "net/connect_watch.h"

#include <utility>

#include "engine/core/runtime.h"

namespace game {

void watchConnect(eng::Owner& owner, eng::ListenerId& watch, eng::TcpSocket& socket, const std::string& host,
                  int port, int limitMs, std::function<void()> ended) {
  owner.remove(watch);
  socket.startConnect(host, port);
  const double startedAt = owner.runtime().wallSeconds();
  if (socket.continueConnect() != eng::TcpStatus::Connecting) {
    ended();
    return;
  }
  watch = owner.addFrameListener(
      [&owner, &watch, &socket, startedAt, limitMs, ended = std::move(ended)](double) {
        if (socket.continueConnect() == eng::TcpStatus::Connecting) {
          const double elapsedMs = (owner.runtime().wallSeconds() - startedAt) * 1000.0;
          // Half a millisecond of slack for the rounding of the clock's seconds; a clock set back
          // ends the connect too.
          if (elapsedMs >= 0 && elapsedMs + 0.5 < limitMs) return;
          socket.abandonConnect();
        }
        // The listener is removed first, so `ended` may start the next connect through `watch`;
        // it runs from a copy, untouched by whatever it does to this listener.
        std::function<void()> done = ended;
        owner.remove(watch);
        done();
      });
}

}  // namespace game
