/*
 * Turns host and port into socket addresses, and addresses back into text, port or a comparable
 * form. startLookup() answers numeric hosts at once and gives a name to a detached thread, which
 * leaves its result in a PendingLookup shared with the caller. lookupDone() collects that result
 * and waitLookup() bounds the wait; resolveWith() chains the three into one blocking call. Success
 * leaves `error` untouched, so callers should judge by the addresses.
 */
#include "engine/net/socket_address.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace eng::netdetail {

namespace {

// Appends to out and returns getaddrinfo's code. Flags decide whether a resolver may be asked:
// AI_NUMERICHOST accepts numeric text only, 0 allows names.
int lookup(const std::string& host, int port, int socketType, int flags, std::vector<SocketAddress>& out) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = socketType;
  // No AI_ADDRCONFIG: it hides the loopback addresses on a host whose only interface is loopback.
  hints.ai_flags = AI_NUMERICSERV | flags;
  addrinfo* list = nullptr;
  const std::string service = std::to_string(port);
  int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
  if (rc != 0) return rc;
  for (addrinfo* ai = list; ai; ai = ai->ai_next) {
    if ((ai->ai_family != AF_INET && ai->ai_family != AF_INET6) || ai->ai_addrlen > sizeof(sockaddr_storage))
      continue;
    SocketAddress a;
    std::memcpy(&a.storage, ai->ai_addr, ai->ai_addrlen);
    a.length = static_cast<socklen_t>(ai->ai_addrlen);
    out.push_back(a);
  }
  ::freeaddrinfo(list);
  return 0;
}

// Why host and port cannot be looked up at all, or nullptr when they can.
const char* badTarget(const std::string& host, int port) {
  if (port < 0 || port > 65535) return "bad port";
  if (host.empty()) return "empty host";
  // getaddrinfo reads a C string, so a host with a NUL inside would be looked up as only the part
  // before it.
  if (host.find('\0') != std::string::npos) return "bad host";
  return nullptr;
}

}  // namespace

// What the lookup thread and the caller share; whichever ends last frees it.
struct PendingLookup {
  // Guards the fields below, which the lookup thread writes and the caller reads.
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  int rc = 0;
  std::vector<SocketAddress> addresses;
};

int systemLookup(const std::string& host, int port, int socketType, std::vector<SocketAddress>& out) {
  return lookup(host, port, socketType, 0, out);
}

std::vector<SocketAddress> numericAddress(const std::string& host, int port, int socketType, std::string& error) {
  std::vector<SocketAddress> out;
  if (const char* bad = badTarget(host, port)) {
    error = bad;
    return out;
  }
  if (lookup(host, port, socketType, AI_NUMERICHOST, out) != 0) {
    out.clear();
    error = "not a numeric address";
  } else if (out.empty()) {
    error = "no usable address";
  }
  return out;
}

LookupHandle startLookup(const NameLookup& nameLookup, const std::string& host, int port, int socketType,
                         std::vector<SocketAddress>& out, std::string& error) {
  out.clear();
  if (const char* bad = badTarget(host, port)) {
    error = bad;
    return {};
  }
  // A numeric address needs no resolver.
  if (lookup(host, port, socketType, AI_NUMERICHOST, out) == 0) {
    // The empty handle tells the caller that the answer is final, whether it is addresses or an
    // error.
    if (out.empty()) error = "no usable address";
    return {};
  }
  out.clear();
  auto pending = std::make_shared<PendingLookup>();
  try {
    // Everything is captured by value because the thread may outlast the caller's arguments. The
    // shared pointer keeps the result's place alive even when the caller has dropped its handle.
    std::thread([pending, nameLookup, host, port, socketType] {
      std::vector<SocketAddress> found;
      int rc = nameLookup(host, port, socketType, found);
      // Locked only after the lookup has returned, so lookupDone() never waits for a slow
      // resolver.
      std::lock_guard lock(pending->mu);
      pending->rc = rc;
      pending->addresses = std::move(found);
      pending->done = true;
      pending->cv.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    error = "name lookup could not start";
    return {};
  }
  return pending;
}

bool lookupDone(const LookupHandle& pending, std::vector<SocketAddress>& out, std::string& error) {
  if (!pending) return true;
  std::lock_guard lock(pending->mu);
  if (!pending->done) return false;
  out.clear();
  if (pending->rc != 0) {
    error = ::gai_strerror(pending->rc);
    return true;
  }
  // Copied rather than moved, so asking again gives the same answer.
  out = pending->addresses;
  if (out.empty()) error = "no usable address";
  return true;
}

bool waitLookup(const LookupHandle& pending, int timeoutMs) {
  if (!pending) return true;
  std::unique_lock lock(pending->mu);
  // The predicate covers an answer that came before the wait began, as well as spurious wake-ups.
  // A negative timeout counts as 0 and just checks once.
  return pending->cv.wait_for(lock, std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0),
                              [&] { return pending->done; });
}

std::vector<SocketAddress> resolveWith(const NameLookup& nameLookup, const std::string& host, int port,
                                       int socketType, std::string& error, int timeoutMs) {
  std::vector<SocketAddress> out;
  LookupHandle pending = startLookup(nameLookup, host, port, socketType, out, error);
  if (!pending) return out;
  if (!waitLookup(pending, timeoutMs)) {
    // The list is still empty here: the thread fills its own, so a late answer can't reach the
    // caller.
    error = "name lookup timed out";
    return out;
  }
  lookupDone(pending, out, error);
  return out;
}

std::vector<SocketAddress> resolve(const std::string& host, int port, int socketType, std::string& error,
                                   int timeoutMs) {
  return resolveWith(systemLookup, host, port, socketType, error, timeoutMs);
}

namespace {
bool mappedV4(const sockaddr_in6& s6) { return IN6_IS_ADDR_V4MAPPED(&s6.sin6_addr); }
}  // namespace

std::string hostText(const SocketAddress& a) {
  char buf[INET6_ADDRSTRLEN] = {0};
  if (a.family() == AF_INET) {
    const auto& s4 = reinterpret_cast<const sockaddr_in&>(a.storage);
    ::inet_ntop(AF_INET, &s4.sin_addr, buf, sizeof buf);
  } else if (a.family() == AF_INET6) {
    const auto& s6 = reinterpret_cast<const sockaddr_in6&>(a.storage);
    if (mappedV4(s6)) ::inet_ntop(AF_INET, &s6.sin6_addr.s6_addr[12], buf, sizeof buf);
    else ::inet_ntop(AF_INET6, &s6.sin6_addr, buf, sizeof buf);
  }
  return buf;
}

// Ports are stored in network byte order, hence ntohs. An address of another family gives 0.
int portOf(const SocketAddress& a) {
  if (a.family() == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(a.storage).sin_port);
  if (a.family() == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(a.storage).sin6_port);
  return 0;
}

// Bytes 0 to 9 stay zero from the storage's initialiser, 10 and 11 become 0xff, and 12 to 15 take
// the IPv4 address. The port is already in network order and is copied as it is. Any family but
// IPv4 comes back unchanged.
SocketAddress toMappedV6(const SocketAddress& a) {
  if (a.family() != AF_INET) return a;
  const auto& s4 = reinterpret_cast<const sockaddr_in&>(a.storage);
  SocketAddress m;
  auto& s6 = reinterpret_cast<sockaddr_in6&>(m.storage);
  s6.sin6_family = AF_INET6;
  s6.sin6_port = s4.sin_port;
  s6.sin6_addr.s6_addr[10] = 0xff;
  s6.sin6_addr.s6_addr[11] = 0xff;
  std::memcpy(&s6.sin6_addr.s6_addr[12], &s4.sin_addr, 4);
  m.length = sizeof(sockaddr_in6);
  return m;
}

bool sameEndpoint(const SocketAddress& a, const SocketAddress& b) {
  SocketAddress x = toMappedV6(a), y = toMappedV6(b);
  if (x.family() != AF_INET6 || y.family() != AF_INET6) return false;
  const auto& p = reinterpret_cast<const sockaddr_in6&>(x.storage);
  const auto& q = reinterpret_cast<const sockaddr_in6&>(y.storage);
  return p.sin6_port == q.sin6_port && std::memcmp(&p.sin6_addr, &q.sin6_addr, sizeof p.sin6_addr) == 0;
}

std::string errnoText(int err) {
  char buf[256] = {0};
  // GNU strerror_r returns the text (which may or may not be buf).
  const char* text = ::strerror_r(err, buf, sizeof buf);
  // The text is copied into the returned string while buf is still in scope.
  return text ? text : "error " + std::to_string(err);
}

}  // namespace eng::netdetail
