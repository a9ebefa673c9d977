#pragma once
// Internal to net/: name resolution and numeric address text shared by the TCP and UDP sockets.
#include <sys/socket.h>

#include <string>
#include <vector>

namespace eng::netdetail {

struct SocketAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;
  int family() const { return storage.ss_family; }
  const sockaddr* raw() const { return reinterpret_cast<const sockaddr*>(&storage); }
};

// Every address of host and port for the socket type (SOCK_STREAM or SOCK_DGRAM), in the
// resolver's order. Empty with `error` set when the name does not resolve or the port is bad.
std::vector<SocketAddress> resolve(const std::string& host, int port, int socketType, std::string& error);

// The numeric host text ("127.0.0.1", "::1"; an IPv4 address mapped into IPv6 is given as IPv4)
// and the port of an address.
std::string hostText(const SocketAddress& a);
int portOf(const SocketAddress& a);

// The same address as IPv6, an IPv4 address being mapped (::ffff:a.b.c.d); for dual-stack sockets.
SocketAddress toMappedV6(const SocketAddress& a);

// Same host and port, comparing an IPv4 address equal to its mapped IPv6 form.
bool sameEndpoint(const SocketAddress& a, const SocketAddress& b);

// strerror text for an errno value, thread-safe.
std::string errnoText(int err);

}  // namespace eng::netdetail
