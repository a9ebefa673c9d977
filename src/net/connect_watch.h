#pragma once
// `watchConnect`: how both line links (the game server's and the social server's) connect. The
// connect runs beside the frames: begun at once, moved on once a frame and ended by its limit on
// the loop's wall clock, so a server that never answers the handshake holds no frame.
#include <functional>
#include <string>

#include "engine/core/owner.h"
#include "engine/net/tcp_socket.h"

namespace game {

// Begins the socket's connect to host:port and calls `ended` once it has ended, either way: at
// once when the first step already ends it, otherwise from a frame listener of `owner`, kept in
// `watch`, that moves it on each frame and abandons it once `limitMs` of wall time have passed
// (or the wall clock was set back). The listener removes itself before it calls `ended`.
// Removing `watch` through `owner` stops the connect's watch; `socket` and `watch` must stay
// while it runs, so a link removes it before it drops or replaces the socket.
void watchConnect(eng::Owner& owner, eng::ListenerId& watch, eng::TcpSocket& socket, const std::string& host,
                  int port, int limitMs, std::function<void()> ended);

}  // namespace game
