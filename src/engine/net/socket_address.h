#pragma once
// Internal to net/: name resolution and numeric address text shared by the TCP and UDP sockets.
#include <sys/socket.h>

#include <functional>
#include <memory>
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
// A numeric address is taken as it stands; a name is looked up on a thread of its own and waited
// for at most timeoutMs, so a resolver that hangs never holds the loop longer than that (the
// lookup is then abandoned: its thread ends by itself and its answer is dropped).
std::vector<SocketAddress> resolve(const std::string& host, int port, int socketType, std::string& error,
                                   int timeoutMs = 3000);

// The blocking name lookup resolve() runs on its thread: 0 and the addresses, or a getaddrinfo
// error code. resolveWith() takes another (a test's resolver that never answers, say).
using NameLookup = std::function<int(const std::string& host, int port, int socketType,
                                     std::vector<SocketAddress>& out)>;
int systemLookup(const std::string& host, int port, int socketType, std::vector<SocketAddress>& out);
std::vector<SocketAddress> resolveWith(const NameLookup& lookup, const std::string& host, int port,
                                       int socketType, std::string& error, int timeoutMs);

// A name lookup that runs on a thread of its own while the caller goes on: startLookup() gives
// the addresses at once for a numeric host (or an error), and otherwise a pending lookup that
// lookupDone() asks without waiting. A pending lookup that is dropped is abandoned: its thread
// ends by itself and its answer is dropped.
struct PendingLookup;
using LookupHandle = std::shared_ptr<PendingLookup>;
// Empty handle: `out` (or `error`) is the answer already. Otherwise the lookup is pending.
LookupHandle startLookup(const NameLookup& lookup, const std::string& host, int port, int socketType,
                         std::vector<SocketAddress>& out, std::string& error);
// True once the lookup has answered: then `out` holds its addresses, or `error` says why none.
bool lookupDone(const LookupHandle& pending, std::vector<SocketAddress>& out, std::string& error);
// Waits at most timeoutMs for the answer; true when it came.
bool waitLookup(const LookupHandle& pending, int timeoutMs);

// The addresses of a numeric host ("127.0.0.1", "::1") and port, with no resolver and no thread.
// Empty with `error` set for a bad port or host, or a host that is not a numeric address ("not a
// numeric address").
std::vector<SocketAddress> numericAddress(const std::string& host, int port, int socketType, std::string& error);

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
