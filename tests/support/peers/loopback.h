#pragma once
// Loopback addresses for peers on fixed ports. Each test process takes a loopback block of its
// own, 127.R.0.0/16, so any number of test runs share a machine: R is drawn from 2..254 when the
// process first asks, and the block is claimed by binding a socket on 127.R.255.254 that the
// process holds until it ends; a block another process holds is refused at that bind, and another
// R is drawn. Within the block each test binds its peers to its own 127.R.N.x, so a fixed port
// holds and tests run in parallel; each group of tests keeps to its own N (0 < N < 255).
//
// Every address a test binds, connects to or writes into settings goes through loopbackAddress;
// 127.0.0.1 with a port the system picks needs no block.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <stdexcept>
#include <string>

namespace twtest {

namespace detail {

// The port the claim is bound at, on the block's own address 127.R.255.254.
constexpr int kLoopbackClaimPort = 6786;

// Binds the claim for block r; the socket, or -1 when another process holds it (or the bind
// failed for another reason, and so this block won't do either).
inline int claimLoopbackBlock(int r) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(kLoopbackClaimPort);
  sa.sin_addr.s_addr = htonl((127u << 24) | (static_cast<unsigned>(r) << 16) | (255u << 8) | 254u);
  // Listening, so a second bind on the same address and port fails even with SO_REUSEADDR.
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, 1) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

inline int drawLoopbackBlock() {
  std::random_device seed;
  std::mt19937 rng(seed() ^ static_cast<unsigned>(::getpid()));
  std::uniform_int_distribution<int> pick(2, 254);
  for (int attempt = 0; attempt < 2000; ++attempt) {
    const int r = pick(rng);
    if (claimLoopbackBlock(r) >= 0) return r;  // held open until the process ends
  }
  throw std::runtime_error("no free loopback block 127.R.0.0/16 (R in 2..254)");
}

}  // namespace detail

// This process's block: the R of 127.R.0.0/16, drawn and claimed on the first call.
inline int loopbackBlock() {
  static const int r = detail::drawLoopbackBlock();
  return r;
}

// The address 127.R.n.x in this process's block.
inline std::string loopbackAddress(int n, int x) {
  return "127." + std::to_string(loopbackBlock()) + "." + std::to_string(n) + "." + std::to_string(x);
}

}  // namespace twtest
