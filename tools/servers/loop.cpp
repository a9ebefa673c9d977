/*
 * One thread owns every socket here, and runOnce is its turn: it runs due timers, clears out
 * finished connections, polls, dispatches what came, serves lines left over and clears out again.
 * A TCP connection goes from accept through onConnEvent to readLines or readHttp, and replies go
 * into its `out` buffer, which flush empties as the socket allows. Closing takes two steps: a
 * connection is first marked, and its map entry goes only in reap, so references held during a
 * callback stay valid. Worker threads share nothing with the loop but the job queues under
 * jobsMutex_ and a pipe whose bytes wake the poll.
 */
#include "servers/loop.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace tws {

namespace {

// How long a closing connection may take to be sent what is queued for it.
constexpr int64_t kCloseGraceMs = 5000;

std::string lowerCase(std::string s) {
  // The inner cast matters: std::tolower is undefined for negative values, which a plain char
  // above 127 can be.
  for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

std::string trim(std::string_view s) {
  size_t b = s.find_first_not_of(" \t");
  // Empty or all-blank input ends here, so the search from the back below always finds something.
  // For "  12 " b is 2 and e is 3, which gives "12".
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(" \t");
  return std::string(s.substr(b, e - b + 1));
}

const char* reasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 411:
      return "Length Required";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

}  // namespace

// Held by unique_ptr and kept until the loop is destroyed, so the address of `http` that accept
// hands to each connection stays good while listeners_ grows.
struct PollLoop::Listener {
  int fd = -1;
  LineService* lines = nullptr;  // a line listener
  HttpHandler http;              // else an HTTP one
  SSL_CTX* tls = nullptr;
};

// Moves one way: handshaken, then for HTTP answered, then closing, then dead. Once closing is set
// no more input is handled; once dead is set the descriptor and the TLS object are gone and only
// the entry remains.
struct PollLoop::Conn {
  ConnId id = 0;
  int fd = -1;
  LineService* lines = nullptr;
  const HttpHandler* http = nullptr;
  SSL* ssl = nullptr;
  bool handshaken = false;
  bool tlsWantsWrite = false;  // the last TLS call waits for the socket to take bytes
  std::string in;
  std::string out;
  bool closing = false;    // close once `out` is written
  bool dead = false;       // closed; kept until the end of the round
  bool answered = false;   // HTTP: the reply is queued
  bool continued = false;  // HTTP: "100 Continue" was queued
  int64_t deadline = 0;    // closing: forced close; HTTP: the request's time is up
  uint32_t peerBe = 0;     // the peer's IPv4 address
  bool sawLine = false;    // lines: its first line has come
  // Counts only while sawLine is false; waitMs and reap both ignore it afterwards.
  int64_t firstLineDue = 0;
  bool pending = false;    // lines: complete lines wait in `in` for the next turn
  uint64_t turn = 0;       // the round that last handled its lines
};

struct PollLoop::Udp {
  int fd = -1;
  int port = 0;
  DatagramHandler handler;
  bool dead = false;
};

PollLoop::PollLoop(std::string address, LoopLimits limits)
    : address_(std::move(address)), limits_(limits) {
  in_addr a{};
  // Takes dotted IPv4 only: a host name such as "localhost" throws.
  if (::inet_pton(AF_INET, address_.c_str(), &a) != 1)
    throw std::invalid_argument("not an IPv4 address");
  // inet_pton has already stored network byte order, so this goes into sockaddr_in later without
  // htonl.
  addressBe_ = a.s_addr;
}

// Work not yet started is discarded, but a job already running is waited for by join. Neither the
// outstanding `done` functions nor the services' onClose are called from here.
PollLoop::~PollLoop() {
  {
    std::lock_guard<std::mutex> lock(jobsMutex_);
    quitting_ = true;
    jobs_.clear();
  }
  jobsReady_.notify_all();
  for (std::thread& t : workers_) t.join();
  // Closed only after the join, because a worker finishing its last job still writes to the pipe.
  for (int fd : wake_)
    if (fd >= 0) ::close(fd);
  for (auto& [id, c] : conns_) {
    if (c->ssl) SSL_free(c->ssl);
    if (c->fd >= 0) ::close(c->fd);
  }
  for (auto& [id, u] : udps_)
    if (u->fd >= 0) ::close(u->fd);
  for (auto& l : listeners_) ::close(l->fd);
}

int64_t PollLoop::nowMs() const {
  using namespace std::chrono;
  // Deadlines and timers use the steady clock, so setting the system time neither fires them early
  // nor holds them back.
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t PollLoop::wallMs() const {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string PollLoop::listenLines(int port, LineService& service, int* boundPort) {
  auto l = std::make_unique<Listener>();
  // Only the address is kept, so the service must stay alive as long as rounds are run.
  l->lines = &service;
  return listen(port, boundPort, std::move(l));
}

std::string PollLoop::listenHttp(int port, HttpHandler handler, SSL_CTX* tls, int* boundPort) {
  auto l = std::make_unique<Listener>();
  l->http = std::move(handler);
  l->tls = tls;
  return listen(port, boundPort, std::move(l));
}

// Nothing is added to listeners_ unless every step succeeds; on failure the descriptor is closed
// and the Listener goes with its unique_ptr.
std::string PollLoop::listen(int port, int* boundPort, std::unique_ptr<Listener> l) {
  const std::string where = address_ + ":" + std::to_string(port);
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return where + ": " + std::strerror(errno);
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  sa.sin_addr.s_addr = addressBe_;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, SOMAXCONN) != 0) {
    // The text is taken before ::close, which may overwrite errno.
    std::string why = std::strerror(errno);
    ::close(fd);
    return where + ": " + why;
  }
  // With port 0 the system picks the port at bind, so the real number has to be asked back from
  // the socket.
  if (boundPort) {
    socklen_t len = sizeof sa;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    *boundPort = ntohs(sa.sin_port);
  }
  l->fd = fd;
  listeners_.push_back(std::move(l));
  return {};
}

void PollLoop::watch(int fd, std::function<void()> onReadable) {
  watched_.emplace_back(fd, std::move(onReadable));
}

size_t PollLoop::connectionCount() const {
  // Dead entries stay in the map until the next reap and must not be counted; closing ones still
  // hold a descriptor and are.
  return static_cast<size_t>(
      std::count_if(conns_.begin(), conns_.end(), [](const auto& e) { return !e.second->dead; }));
}

// ---- connections ----

void PollLoop::accept(Listener& l) {
  // Takes everything queued in one go; the usual way out is accept4 failing because nothing is
  // left.
  for (;;) {
    sockaddr_in peer{};
    socklen_t peerLen = sizeof peer;
    int fd = ::accept4(l.fd, reinterpret_cast<sockaddr*>(&peer), &peerLen, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      // No descriptor left: the waiting connection stays queued, and the listeners rest a
      // moment instead of waking the loop again at once for the same failure.
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        ++acceptFailures_;
        // runOnce leaves the listeners out of its poll set until this time, and waitMs wakes no
        // later than this to bring them back.
        restUntil_ = nowMs() + limits_.acceptPauseMs;
      }
      return;  // EAGAIN, or a connection that went before it was taken
    }
    // A new address starts at 0. The count goes up here and down in closeNow, so the two must stay
    // paired.
    size_t& fromPeer = perAddress_[peer.sin_addr.s_addr];
    // With the limit at 64, the 65th connection from one address is accepted and closed at once,
    // which takes it off the queue; its service never hears of it.
    if (fromPeer >= limits_.perAddress) {
      ::close(fd);
      continue;
    }
    ++fromPeer;
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    auto c = std::make_unique<Conn>();
    c->id = nextConn_++;
    c->fd = fd;
    c->peerBe = peer.sin_addr.s_addr;
    if (l.lines) {
      c->lines = l.lines;
      c->firstLineDue = nowMs() + limits_.firstLineMs;
    } else {
      c->http = &l.http;
      // The clock starts at accept, so the TLS handshake uses up part of the request's time.
      c->deadline = nowMs() + limits_.httpRequestMs;
      if (l.tls) {
        c->ssl = SSL_new(l.tls);
        if (!c->ssl || SSL_set_fd(c->ssl, fd) != 1) {
          if (c->ssl) SSL_free(c->ssl);
          ::close(fd);
          --fromPeer;
          continue;
        }
        SSL_set_accept_state(c->ssl);
      }
    }
    // Plain connections count as past the handshake, so onConnEvent needs no separate path for
    // them.
    if (!c->ssl) c->handshaken = true;
    // Both are copied out because `c` is moved into the map next. onOpen comes after the insertion
    // so that the service can already send to or close this id.
    const ConnId id = c->id;
    LineService* service = c->lines;
    conns_.emplace(id, std::move(c));
    if (service) service->onOpen(id);
  }
}

// Brings recv and SSL_read to one set of results. An interrupted call counts as "would block":
// poll reports the socket again while data is there.
long PollLoop::rawRead(Conn& c, char* buf, size_t n) {
  if (!c.ssl) {
    ssize_t got = ::recv(c.fd, buf, n, 0);
    if (got > 0) return got;
    if (got == 0) return 0;
    return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? -1 : -2;
  }
  // SSL_get_error also looks at the thread's error queue, so an old entry left by another
  // connection would make this call look failed.
  ERR_clear_error();
  int got = SSL_read(c.ssl, buf, static_cast<int>(n));
  if (got > 0) return got;
  switch (SSL_get_error(c.ssl, got)) {
    case SSL_ERROR_WANT_READ:
      return -1;
    case SSL_ERROR_WANT_WRITE:
      // TLS may have to write before it can read. The flag makes runOnce ask for POLLOUT even when
      // `out` is empty.
      c.tlsWantsWrite = true;
      return -1;
    case SSL_ERROR_ZERO_RETURN:
      return 0;
    default:
      return -2;
  }
}

long PollLoop::rawWrite(Conn& c, const char* buf, size_t n) {
  if (!c.ssl) {
    // MSG_NOSIGNAL turns a write to a vanished peer into an error return instead of a SIGPIPE,
    // which would by default end the process.
    ssize_t put = ::send(c.fd, buf, n, MSG_NOSIGNAL);
    if (put >= 0) return put;
    return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? -1 : -2;
  }
  ERR_clear_error();
  // SSL_write takes an int length, so one call is capped at 1 MiB; flush loops for the rest.
  int put = SSL_write(c.ssl, buf, static_cast<int>(std::min<size_t>(n, 1 << 20)));
  if (put > 0) return put;
  switch (SSL_get_error(c.ssl, put)) {
    case SSL_ERROR_WANT_WRITE:
      c.tlsWantsWrite = true;
      return -1;
    case SSL_ERROR_WANT_READ:
      return -1;
    default:
      return -2;
  }
}

// True means "not failed", not "finished": the caller looks at handshaken to tell the two apart.
bool PollLoop::handshake(Conn& c) {
  ERR_clear_error();
  int r = SSL_do_handshake(c.ssl);
  if (r == 1) {
    c.handshaken = true;
    return true;
  }
  switch (SSL_get_error(c.ssl, r)) {
    case SSL_ERROR_WANT_READ:
      return true;
    case SSL_ERROR_WANT_WRITE:
      c.tlsWantsWrite = true;
      return true;
    default:
      return false;
  }
}

bool PollLoop::flush(Conn& c) {
  while (!c.out.empty()) {
    long put = rawWrite(c, c.out.data(), c.out.size());
    // What is left stays in `out`, and a non-empty `out` makes runOnce poll for POLLOUT, which
    // leads back here.
    if (put == -1) return true;
    if (put < 0) return false;
    c.out.erase(0, static_cast<size_t>(put));
  }
  return true;
}

void PollLoop::onConnEvent(ConnId id, short revents) {
  // Looked up anew by id, since a callback earlier in the same round may have closed this
  // connection after poll reported it.
  auto it = conns_.find(id);
  if (it == conns_.end() || it->second->dead) return;
  Conn& c = *it->second;
  // Cleared before each attempt; whichever TLS call still needs to write sets it again.
  c.tlsWantsWrite = false;
  if (!c.handshaken) {
    if (!handshake(c)) return closeNow(c);
    // Otherwise it goes straight on to reading, as the request may have arrived together with the
    // end of the handshake.
    if (!c.handshaken) return;
  }
  if (!flush(c)) return closeNow(c);
  // A closing connection is only written to; when the last byte is out it is closed for good.
  if (c.closing) {
    if (c.out.empty()) closeNow(c);
    return;
  }
  if (c.lines) {
    readLines(c);
  } else {
    readHttp(c);
  }
  if (!c.dead && (revents & (POLLERR | POLLNVAL))) closeNow(c);
  // An HTTP peer that hung up while its answer is being worked out.
  if (!c.dead && c.http && c.answered && (revents & POLLHUP)) closeNow(c);
}

void PollLoop::readLines(Conn& c) {
  // Marks the connection as served this round, so the second pass at the end of runOnce skips it.
  c.turn = round_;
  // What waits from an earlier turn goes first; nothing more is read until it has been handled,
  // so a peer that pipelines without end is held back by its own socket buffer.
  handleLines(c);
  if (c.dead || c.closing || c.pending) return;
  char buf[16384];
  // At most 4 reads of 16 KiB, 64 KiB a turn, so one fast sender cannot keep the others waiting.
  // The rest stays in the socket and poll reports it again.
  for (int rounds = 0; rounds < 4; ++rounds) {
    long got = rawRead(c, buf, sizeof buf);
    if (got == -1) return;
    // At the end of the stream an unfinished last line is dropped; complete lines read before it
    // have already been handled.
    if (got <= 0) return closeNow(c);
    c.in.append(buf, static_cast<size_t>(got));
    handleLines(c);
    if (c.dead || c.closing || c.pending) return;
  }
}

void PollLoop::handleLines(Conn& c) {
  size_t start = 0;
  int budget = limits_.linesPerTurn;
  c.pending = false;
  for (;;) {
    size_t nl = c.in.find('\n', start);
    if (nl == std::string::npos) break;
    // Tested after a newline is found, so pending means that a complete line really waits. With a
    // budget of 32 and 40 lines buffered, 32 are handled and the 33rd sets pending; the other 8
    // wait for a later turn.
    if (budget-- <= 0) {
      c.pending = true;
      break;
    }
    size_t end = nl;
    // Measured before the "\r" is removed: 65536 bytes pass, 65537 close the connection.
    if (end - start > kMaxLineBytes) return closeNow(c);
    if (end > start && c.in[end - 1] == '\r' && !c.lines->keepsCarriageReturn()) --end;
    // A copy, because the service may close the connection inside onLine, and that can clear `in`
    // while the line is still in use.
    std::string line = c.in.substr(start, end - start);
    start = nl + 1;
    c.sawLine = true;
    c.lines->onLine(c.id, line);
    // The service may have closed this connection (or any other) from inside the call.
    if (c.dead || c.closing) return;
  }
  // Handled lines are cut off in one erase at the end, not one by one, which would move the
  // remaining bytes each time.
  c.in.erase(0, start);
  // This limits a line that has no newline yet. While lines are pending, `in` may rightly hold
  // more than one line's worth.
  if (!c.pending && c.in.size() > kMaxLineBytes) closeNow(c);
}

// Nothing parsed is kept between calls: until the whole request is in, each event parses `in`
// again from its start.
void PollLoop::readHttp(Conn& c) {
  if (c.answered) return;
  char buf[16384];
  // Reads until nothing is left, because TLS may hold decrypted bytes that poll on the socket
  // cannot see.
  for (;;) {
    long got = rawRead(c, buf, sizeof buf);
    if (got == -1) break;
    if (got <= 0) return closeNow(c);
    c.in.append(buf, static_cast<size_t>(got));
    if (c.in.size() > kMaxLineBytes) return closeNow(c);
  }
  size_t headEnd = c.in.find("\r\n\r\n");
  if (headEnd == std::string::npos) return;
  // The head: the request line, then fields.
  HttpRequest req;
  size_t contentLength = 0;
  bool expectContinue = false;
  bool bad = false;
  size_t pos = 0;
  bool first = true;
  while (pos < headEnd) {
    // Always found: the blank line at headEnd begins with the "\r\n" that ends the last field.
    size_t eol = c.in.find("\r\n", pos);
    std::string_view line(c.in.data() + pos, eol - pos);
    pos = eol + 2;
    if (first) {
      first = false;
      size_t sp1 = line.find(' ');
      // For "GET /status.html HTTP/1.1" sp1 is 3 and sp2 is 16, so the target is the 12 characters
      // from 4. The version after sp2 is not looked at.
      size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
      if (sp2 == std::string_view::npos) {
        bad = true;
        break;
      }
      req.method = std::string(line.substr(0, sp1));
      req.target = std::string(line.substr(sp1 + 1, sp2 - sp1 - 1));
      continue;
    }
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
      bad = true;
      break;
    }
    const std::string name = lowerCase(std::string(line.substr(0, colon)));
    const std::string value = trim(line.substr(colon + 1));
    if (name == "content-length") {
      // Nine digits at most keep std::stoul from throwing and the sum with bodyStart from
      // overflowing.
      if (value.empty() || value.size() > 9 ||
          value.find_first_not_of("0123456789") != std::string::npos) {
        bad = true;
        break;
      }
      contentLength = std::stoul(value);
    } else if (name == "content-type") {
      req.contentType = value;
    } else if (name == "expect") {
      expectContinue = lowerCase(value) == "100-continue";
    } else if (name == "transfer-encoding") {
      bad = true;  // only bodies of a stated length are taken
      break;
    }
  }
  const size_t bodyStart = headEnd + 4;
  if (bad) {
    c.answered = true;
    c.in.clear();
    return answerHttp(c, {400, "text/plain", "bad request\n"});
  } else {
    if (bodyStart + contentLength > kMaxLineBytes) return closeNow(c);
    if (c.in.size() < bodyStart + contentLength) {
      // Sent once, and only while no byte of the body has come; a client that has started sending
      // is not waiting for it.
      if (expectContinue && !c.continued && c.in.size() == bodyStart) {
        c.continued = true;
        c.out += "HTTP/1.1 100 Continue\r\n\r\n";
        if (!flush(c)) closeNow(c);
      }
      return;
    }
    req.body = c.in.substr(bodyStart, contentLength);
  }
  // Set before the handler runs: from here the socket is not polled for input, and the request
  // deadline in reap no longer applies.
  c.answered = true;  // nothing more is read from it
  c.in.clear();
  // The answer may come many rounds later, when the Conn may be gone, so the closure keeps the id
  // and looks it up again.
  const ConnId id = c.id;
  // Shared by all copies of `respond`, so only the first answer counts. A handler that answers and
  // then throws does not get a 500 sent as well.
  auto given = std::make_shared<bool>(false);
  HttpRespond respond = [this, id, given](HttpResponse res) {
    if (*given) return;
    *given = true;
    auto it = conns_.find(id);
    if (it == conns_.end() || it->second->dead || it->second->closing) return;
    answerHttp(*it->second, res);
  };
  try {
    (*c.http)(req, respond);
  } catch (const std::exception&) {
    respond({500, "text/plain", "server error\n"});
  }
}

void PollLoop::answerHttp(Conn& c, const HttpResponse& res) {
  c.out += "HTTP/1.1 " + std::to_string(res.status) + " " + reasonPhrase(res.status) + "\r\n";
  c.out += "Content-Type: " + res.contentType + "\r\n";
  c.out += "Content-Length: " + std::to_string(res.body.size()) + "\r\n";
  c.out += "Connection: close\r\n\r\n";
  c.out += res.body;
  // Marks the connection as closing before the write, so what the socket does not take now still
  // goes out in later rounds, within the grace time. If all of it goes now, reap closes the
  // connection.
  close(c.id);
  if (!flush(c)) closeNow(c);
}

void PollLoop::closeNow(Conn& c) {
  if (c.dead) return;
  // Set first, so that calls the service makes from onClose with this id find a dead connection
  // and do nothing.
  c.dead = true;
  if (c.ssl) {
    // OpenSSL does not allow a shutdown while the handshake is still under way.
    if (c.handshaken) {
      ERR_clear_error();
      SSL_shutdown(c.ssl);  // a best-effort close_notify; the socket goes either way
    }
    SSL_free(c.ssl);
    c.ssl = nullptr;
  }
  ::close(c.fd);
  c.fd = -1;
  // The last connection from an address takes the map entry with it, so past peers do not pile up.
  if (auto it = perAddress_.find(c.peerBe); it != perAddress_.end() && --it->second == 0) perAddress_.erase(it);
  c.in.clear();
  c.out.clear();
  if (c.lines) c.lines->onClose(c.id);
}

// Only queues; the bytes leave when poll next finds the socket writable. HTTP connections are
// refused, as their output is built by answerHttp.
void PollLoop::send(ConnId conn, std::string_view line) {
  auto it = conns_.find(conn);
  if (it == conns_.end() || it->second->dead || it->second->closing || !it->second->lines) return;
  Conn& c = *it->second;
  c.out.append(line);
  c.out += '\n';
  if (c.out.size() > limits_.maxUnsentBytes) {  // the peer takes too little: it is dropped
    // With `out` empty and the deadline at 0 the next reap closes it. closeNow is not called here,
    // so a service does not get onClose in the middle of its own send.
    c.out.clear();
    c.closing = true;
    c.deadline = 0;
  }
}

void PollLoop::close(ConnId conn) {
  auto it = conns_.find(conn);
  // A second close changes nothing, so it cannot extend the grace time.
  if (it == conns_.end() || it->second->dead || it->second->closing) return;
  it->second->closing = true;
  it->second->deadline = nowMs() + kCloseGraceMs;
}

bool PollLoop::isOpen(ConnId conn) const {
  auto it = conns_.find(conn);
  return it != conns_.end() && !it->second->dead && !it->second->closing;
}

uint32_t PollLoop::peerAddress(ConnId conn) const {
  auto it = conns_.find(conn);
  // Unlike isOpen, this still answers for a closing connection.
  return it == conns_.end() || it->second->dead ? 0 : it->second->peerBe;
}

// ---- the worker pool ----

void PollLoop::offload(std::function<void()> work, std::function<void()> done) {
  // If the pipe cannot be made, workers_ stays empty and the next offload tries again.
  if (workers_.empty()) {
    if (::pipe2(wake_, O_NONBLOCK | O_CLOEXEC) != 0) {
      // No pool without its pipe: the work is done here and now.
      work();
      done();
      return;
    }
    watch(wake_[0], [this] {
      char buf[256];
      // Emptied before the finished work is taken: a job that ends after the swap in
      // takeFinishedWork writes a new byte and wakes the loop again.
      while (::read(wake_[0], buf, sizeof buf) > 0) {
      }
      takeFinishedWork();
    });
    // hardware_concurrency may return 0, which still gives one thread; 6 gives 3, and 16 is held
    // at 4.
    const unsigned n = std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u);
    for (unsigned i = 0; i < n; ++i) workers_.emplace_back([this] { workerMain(); });
  }
  {
    std::lock_guard<std::mutex> lock(jobsMutex_);
    jobs_.push_back({std::move(work), std::move(done)});
  }
  jobsReady_.notify_one();
}

void PollLoop::workerMain() {
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> lock(jobsMutex_);
      jobsReady_.wait(lock, [this] { return quitting_ || !jobs_.empty(); });
      // Checked ahead of the queue, so no further job is started once the loop is being destroyed.
      if (quitting_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    try {
      job.work();
    } catch (...) {
      // the work reports its own failures through what `done` finds
    }
    {
      std::lock_guard<std::mutex> lock(jobsMutex_);
      // Queued before the byte is written; the other way round, the loop could wake, find nothing
      // and go back to sleep.
      finished_.push_back(std::move(job.done));
    }
    const char byte = 1;
    // The result may be ignored: if the pipe is full, the bytes already in it will wake the loop
    // anyway.
    [[maybe_unused]] ssize_t n = ::write(wake_[1], &byte, 1);
  }
}

void PollLoop::takeFinishedWork() {
  std::vector<std::function<void()>> done;
  {
    std::lock_guard<std::mutex> lock(jobsMutex_);
    // Swapped out so the functions run without the lock; one that calls offload would otherwise
    // block on jobsMutex_ for ever. They run in the order the jobs finished, not the order they
    // were given.
    done.swap(finished_);
  }
  for (auto& fn : done) fn();
}

// ---- UDP ----

std::optional<UdpId> PollLoop::openUdp(DatagramHandler onDatagram) {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = addressBe_;
  socklen_t len = sizeof sa;
  // sin_port is left at 0, so the system chooses a free port, which getsockname then reads back.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  auto u = std::make_unique<Udp>();
  u->fd = fd;
  u->port = ntohs(sa.sin_port);
  u->handler = std::move(onDatagram);
  const UdpId id = nextUdp_++;
  udps_.emplace(id, std::move(u));
  return id;
}

int PollLoop::udpPort(UdpId id) const {
  auto it = udps_.find(id);
  return it == udps_.end() || it->second->dead ? 0 : it->second->port;
}

// Sent at once, not queued, and the result is ignored: a datagram the socket does not take is
// lost. Address and port are in network order, so a handler can pass back the UdpPeer it was
// given.
void PollLoop::sendDatagram(UdpId id, const UdpPeer& to, std::string_view bytes) {
  auto it = udps_.find(id);
  if (it == udps_.end() || it->second->dead) return;
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = to.addressBe;
  sa.sin_port = to.portBe;
  ::sendto(it->second->fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&sa),
           sizeof sa);
}

void PollLoop::closeUdp(UdpId id) {
  auto it = udps_.find(id);
  if (it == udps_.end() || it->second->dead) return;
  it->second->dead = true;  // its handler may be running: the entry goes at the end of the round
  ::close(it->second->fd);
  it->second->fd = -1;
}

// ---- timers ----

TimerId PollLoop::after(int64_t ms, std::function<void()> fn) {
  const TimerId id = nextTimer_++;
  const int64_t due = nowMs() + std::max<int64_t>(ms, 0);
  // The key sorts by due time, then by id, so timers due in the same millisecond run in the order
  // they were set. timerDue_ holds the same timers by id for cancel, and both maps must change
  // together.
  timers_.emplace(std::pair{due, id}, std::move(fn));
  timerDue_.emplace(id, due);
  return id;
}

void PollLoop::cancel(TimerId id) {
  auto it = timerDue_.find(id);
  // A timer that has run or was cancelled is no longer listed, so cancelling it again does
  // nothing.
  if (it == timerDue_.end()) return;
  timers_.erase({it->second, id});
  timerDue_.erase(it);
}

void PollLoop::runTimers() {
  const int64_t now = nowMs();
  // Only timers due now run; one set from inside a timer waits for a later round, and one
  // cancelled from inside another is gone before its turn.
  const TimerId last = nextTimer_;
  for (;;) {
    // Steps over timers set during this pass. As the map is sorted by due time, if the first older
    // one is not due, none of the others is.
    auto it = std::find_if(timers_.begin(), timers_.end(),
                           [&](const auto& e) { return e.first.second < last; });
    if (it == timers_.end() || it->first.first > now) return;
    // Taken out of both maps before it runs, so the function may set or cancel timers, its own id
    // included, without disturbing the one being run.
    std::function<void()> fn = std::move(it->second);
    timerDue_.erase(it->first.second);
    timers_.erase(it);
    fn();
  }
}

// ---- the round ----

int PollLoop::waitMs(int maxWaitMs) const {
  int64_t wait = maxWaitMs < 0 ? INT64_MAX : maxWaitMs;
  const int64_t now = nowMs();
  if (!timers_.empty())
    wait = std::min(wait, std::max<int64_t>(0, timers_.begin()->first.first - now));
  if (restUntil_ > now) wait = std::min(wait, restUntil_ - now);
  for (const auto& [id, c] : conns_) {
    if (c->dead) continue;
    // An HTTP connection whose answer is on the pool has no deadline of its own: the pool's
    // wake-up ends the wait. A closing one is woken by its socket taking the output (POLLOUT),
    // or ended at its deadline; its lines left waiting are not handled any more.
    if (c->closing || (c->http && !c->answered))
      wait = std::min(wait, std::max<int64_t>(0, c->deadline - now));
    if (c->lines && !c->sawLine) wait = std::min(wait, std::max<int64_t>(0, c->firstLineDue - now));
    // These lines are already in memory and poll would not report them, so the round must not
    // sleep.
    if (c->pending && !c->closing) wait = 0;
  }
  // One wait is capped at a minute, which also fits an int. A timer 90 seconds away just costs one
  // empty round after 60.
  return wait == INT64_MAX ? -1 : static_cast<int>(std::min<int64_t>(wait, 60000));
}

void PollLoop::reap() {
  const int64_t now = nowMs();
  for (auto& [id, c] : conns_) {
    if (c->dead) continue;
    if (c->closing && (c->out.empty() || now >= c->deadline))
      closeNow(*c);
    else if (c->http && !c->answered && now >= c->deadline)
      closeNow(*c);
    else if (c->lines && !c->sawLine && !c->closing && now >= c->firstLineDue)
      closeNow(*c);  // it never said anything: a descriptor held for nothing
  }
  // Erased only after the loop above, since closeNow runs the service's onClose while the map is
  // being walked.
  std::erase_if(conns_, [](const auto& e) { return e.second->dead; });
  std::erase_if(udps_, [](const auto& e) { return e.second->dead; });
}

void PollLoop::runOnce(int maxWaitMs) {
  runTimers();
  reap();
  std::vector<pollfd> fds;
  enum class Kind { Listener, Conn, Udp, Watched };
  // Runs parallel to `fds`: entry i names the owner of fds[i] by index or id, not by pointer, and
  // both must be filled together.
  std::vector<std::pair<Kind, uint64_t>> what;
  ++round_;
  if (nowMs() >= restUntil_)
    for (size_t i = 0; i < listeners_.size(); ++i) {
      fds.push_back({listeners_[i]->fd, POLLIN, 0});
      what.emplace_back(Kind::Listener, i);
    }
  for (const auto& [id, c] : conns_) {
    // An HTTP connection whose answer is being worked out is not read.
    short events = c->http && c->answered ? 0 : POLLIN;
    // Asked for only when something waits to be written; an idle socket is nearly always writable
    // and would end every poll at once.
    if (!c->out.empty() || c->tlsWantsWrite) events |= POLLOUT;
    fds.push_back({c->fd, events, 0});
    what.emplace_back(Kind::Conn, id);
  }
  for (const auto& [id, u] : udps_) {
    fds.push_back({u->fd, POLLIN, 0});
    what.emplace_back(Kind::Udp, id);
  }
  for (size_t i = 0; i < watched_.size(); ++i) {
    fds.push_back({watched_[i].first, POLLIN, 0});
    what.emplace_back(Kind::Watched, i);
  }
  int n = ::poll(fds.data(), fds.size(), waitMs(maxWaitMs));
  // After a timeout or an interrupted poll the dispatch is skipped, but waiting lines below are
  // still served.
  if (n > 0) {
    for (size_t i = 0; i < fds.size(); ++i) {
      if (!fds[i].revents) continue;
      const auto [kind, key] = what[i];
      switch (kind) {
        case Kind::Listener:
          accept(*listeners_[key]);
          break;
        case Kind::Conn:
          onConnEvent(key, fds[i].revents);
          break;
        case Kind::Udp: {
          auto it = udps_.find(key);
          if (it == udps_.end()) break;
          Udp& u = *it->second;
          // Larger than any UDP datagram over IPv4 (65507 bytes of payload), so none is cut short.
          char buf[65536];
          // At most 64 datagrams a socket each round, and it stops as soon as the handler closes
          // the socket.
          for (int k = 0; k < 64 && !u.dead; ++k) {
            sockaddr_in from{};
            socklen_t len = sizeof from;
            ssize_t got =
                ::recvfrom(u.fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (got < 0) break;
            u.handler(UdpPeer{from.sin_addr.s_addr, from.sin_port},
                      std::string(buf, static_cast<size_t>(got)));
          }
          break;
        }
        case Kind::Watched:
          watched_[key].second();
          break;
      }
    }
  }
  // Connections with lines left from their turn, whose sockets had nothing new.
  std::vector<ConnId> waiting;
  for (const auto& [id, c] : conns_)
    if (c->pending && !c->dead && c->turn != round_) waiting.push_back(id);
  for (ConnId id : waiting) {
    auto it = conns_.find(id);
    // Checked again, because a service called for an earlier id may have closed this one.
    if (it != conns_.end() && !it->second->dead && !it->second->closing) readLines(*it->second);
  }
  // Connections closed during this round with nothing left to write get their onClose before
  // runOnce returns.
  reap();
}

void PollLoop::run() {
  while (!stopped_) runOnce(-1);
}

}  // namespace tws
