#pragma once
// A client end for fuzzing the local servers' loop over a real loopback socket: the input sent
// whole and a few turns of the loop to take it, then the sending side shut and the loop run until
// the server has closed the connection.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "servers/loop.h"

namespace twfuzz {

// Sends `bytes` to 127.0.0.1:port, turns the loop a few times, shuts the sending side and turns
// the loop until the connection ends (or a bounded number of turns). Gives the number of reply
// bytes.
inline size_t exchange(tws::PollLoop& loop, int port, std::string_view bytes) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) __builtin_trap();
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Closed with a reset once the exchange is over, so millions of runs leave no TIME_WAIT
  // sockets behind to use up the ports.
  const linger abort{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    close(fd);  // the machine's trouble, not the server's: this input says nothing
    return 0;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  size_t sent = 0, received = 0;
  bool shut = false;
  char buf[16384];
  for (int turn = 0; turn < 2000; ++turn) {
    while (sent < bytes.size()) {
      const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    // The server reads a request before the end of its connection: the sending side is shut only
    // once it has had a few turns to answer what came.
    if (!shut && sent == bytes.size() && turn >= 3) {
      shutdown(fd, SHUT_WR);
      shut = true;
    }
    loop.runOnce(turn < 4 ? 0 : 1);
    bool ended = false;
    for (;;) {
      const ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n > 0) {
        received += static_cast<size_t>(n);
        continue;
      }
      ended = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
      break;
    }
    if (ended) break;
  }
  close(fd);
  loop.runOnce(0);
  return received;
}

}  // namespace twfuzz
