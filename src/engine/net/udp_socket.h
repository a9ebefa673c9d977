#pragma once
// A UDP socket: open on any (or a given) local port, send datagrams to a peer or to any address,
// read at most one datagram per call without waiting. Nothing here throws or prints what was
// sent or received.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace eng {

namespace netdetail {
struct SocketAddress;
}

struct Datagram {
  std::string bytes;
  std::string fromHost;   // numeric ("127.0.0.1", "::1"; IPv4 is never shown in its IPv6-mapped form)
  int fromPort = 0;
  bool fromPeer = false;  // sent by the peer given to connect()
};

class UdpSocket {
 public:
  static constexpr size_t kMaxDatagramBytes = 65535;
  static constexpr int kLookupTimeoutMs = 3000;

  UdpSocket();
  ~UdpSocket();
  UdpSocket(UdpSocket&& other) noexcept;
  UdpSocket& operator=(UdpSocket&& other) noexcept;
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  // Opens a non-blocking socket bound to every local address at localPort (0: any free port):
  // dual-stack IPv6 where the host has IPv6, else IPv4. Closes an earlier socket first.
  bool open(int localPort = 0);
  // Opens a non-blocking socket bound to one local address (numeric: a TCP link's localHost(),
  // say), so it takes datagrams on that address only. Closes an earlier socket first.
  bool openOn(const std::string& localHost, int localPort = 0);

  // Sets the peer (resolved now; a name lookup waits at most timeoutMs, a numeric address none):
  // send() goes to it, and from then on datagrams from any other sender are dropped by receive()
  // unless setAcceptAnySender(true). Opens the socket when it is not open yet. The peer's port
  // must be 1 to 65535.
  bool connect(const std::string& host, int port, int timeoutMs = kLookupTimeoutMs);
  void setAcceptAnySender(bool on) { acceptAny_ = on; }

  // One datagram to the peer / to host and port. False when the socket is not open, there is no
  // peer, the host does not resolve or the system refuses the datagram (too large, say).
  bool send(std::string_view bytes);
  bool sendTo(const std::string& host, int port, std::string_view bytes, int timeoutMs = kLookupTimeoutMs);

  // The next datagram, without waiting; nothing when none is waiting. With a peer set and
  // other senders not accepted, datagrams from others are skipped (counted in droppedFromOthers).
  std::optional<Datagram> receive();

  void close();
  bool isOpen() const { return fd_ >= 0; }
  bool hasPeer() const { return hasPeer_; }
  int localPort() const;
  // The numeric address the socket is bound to ("::" or "0.0.0.0" for every one; "" when closed).
  std::string localHost() const;
  size_t droppedFromOthers() const { return dropped_; }
  const std::string& lastError() const { return error_; }

 private:
  int fd_ = -1;
  int family_ = 0;
  bool hasPeer_ = false;
  bool acceptAny_ = false;
  std::unique_ptr<netdetail::SocketAddress> peer_;
  size_t dropped_ = 0;
  std::string error_;

  bool destination(const std::string& host, int port, int timeoutMs, netdetail::SocketAddress& out);
  bool sendRaw(const netdetail::SocketAddress& to, std::string_view bytes);
};

}  // namespace eng
