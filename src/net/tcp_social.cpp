/*
 * Keeps a TCP line link to the social server and rebuilds it when it goes quiet. startTCP begins a
 * connect, a repeating poll and a repeating check; the first JSON object to arrive ends the check,
 * and isConnected reports only whether the check is not running. While it runs, its ticks retry
 * the connect. Once it has ended, the watchdog armed by sendPacket, or the poll seeing the socket
 * end, brings it back. When the session says the servers are down, a connect attempt closes the
 * link instead.
 */
#include "net/tcp_social.h"

#include "engine/core/json_reader.h"
#include "data/console.h"
#include "engine/engine.h"
#include "net/connect_watch.h"
#include "net/http_reserve_client.h"
#include "net/message_fields.h"
#include "net/network_status.h"

#include <nlohmann/json.hpp>

namespace game {

namespace {
constexpr const char* kKeepAlive = "{\"m\":\"m\"}\n";
}

TcpSocial::TcpSocial(eng::Engine& engine, std::string host, Session session, HttpReserveClient& status,
                     NetworkStatus& network, int port)
    : engine_(engine),
      owner_(engine),
      host_(std::move(host)),
      port_(port),
      session_(std::move(session)),
      status_(status),
      network_(network) {}

TcpSocial::~TcpSocial() {
  owner_.cancelAll();
  socket_.reset();
}

bool TcpSocial::isConnected() const { return !engine_.runtime().alive(checkTimer_); }

void TcpSocial::startTCP(Receiver receiver) {
  if (socket_) return;
  if (session_.serverDown && session_.serverDown()) return;
  receiver_ = std::move(receiver);
  if (!connectProcedure()) return;
  owner_.cancel(pollTimer_);
  pollTimer_ = owner_.after(kDefaultPollMs, [this] { pollTick(); }, 0);
  owner_.cancel(checkTimer_);
  startCheck(checkPeriod_);
}

void TcpSocial::closeTCP() {
  owner_.cancel(pollTimer_);
  owner_.cancel(checkTimer_);
  owner_.cancel(replyWatchdog_);
  owner_.cancel(connectTimer_);
  watchdogPending_ = false;
  isConnecting_ = false;
  ++generation_;
  dropSocket();
}

void TcpSocial::setReceiveInterval(std::optional<int> ms) {
  if (!engine_.runtime().alive(pollTimer_)) return;
  owner_.cancel(pollTimer_);
  // Absent, 0 and negative values all mean the default period.
  const int period = ms && *ms > 0 ? *ms : kDefaultPollMs;
  pollTimer_ = owner_.after(period, [this] { pollTick(); }, 0);
}

bool TcpSocial::connectProcedure() {
  if (session_.serverDown && session_.serverDown()) {
    closeTCP();
    return false;
  }
  // No login counts as success without a socket: the poll and check keep running, and a later
  // check tick tries again.
  if (!session_.login || !session_.login()) return true;
  dropSocket();
  isConnecting_ = true;
  isReady_ = false;
  socket_ = std::make_unique<eng::TcpSocket>();
  socket_->setNoDelay(true);
  const uint64_t attempt = ++generation_;
  owner_.cancel(connectTimer_);
  connectTimer_ = owner_.after(10, [this, attempt] {
    if (attempt == generation_ && socket_) connectStep();
  });
  return true;
}

void TcpSocial::connectStep() {
  watchConnect(owner_, connectWatch_, *socket_, host_, port_, kConnectTimeoutMs, [this] { connectEnded(); });
}

void TcpSocial::connectEnded() {
  const bool connected = socket_->connected();
  hadConnection_ = connected;
  std::string line;
  // Asked again rather than carried over from connectProcedure, so the record holds the values
  // current now; if the login is gone, no line is sent.
  if (auto login = session_.login ? session_.login() : std::nullopt) {
    nlohmann::ordered_json record;
    record["m"] = "l";
    record["u"] = login->username;
    record["p"] = login->playerId;
    record["t"] = login->token;
    record["v"] = login->version;
    // Dumped without indentation so the record stays on one line; bytes that are not UTF-8 are
    // replaced instead of making dump throw.
    line = record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  }
  if (!connected) status_.checkServerStatus();
  network_.checkStatus();
  // Also after a failed connect, where the send fails without effect.
  if (!line.empty()) sendRaw(line);
  isConnecting_ = false;
}

void TcpSocial::pollTick() {
  if (!socket_ || isConnecting_) {
    consoleLine("no tcp sosial connection from getPacketFromServer");
    return;
  }
  const size_t droppedBefore = socket_->droppedLines();
  auto line = socket_->receiveLine();
  Receiver receiver = receiver_;  // the receiver may replace itself while it runs
  // A line over the socket's limit was dropped whole: it counts as one line that is not JSON.
  if (socket_->droppedLines() != droppedBefore && receiver) receiver(nlohmann::json{{"corrupt", true}});
  if (!socket_) return;  // the receiver closed the link
  if (!line) {
    // A connection that ended is lost; a connect that failed is not: the running check retries it
    // on its own ticks, every 5000 ms.
    const auto s = socket_->status();
    if (hadConnection_ && (s == eng::TcpStatus::PeerClosed || s == eng::TcpStatus::Failed)) socketLost();
    return;
  }
  // The one outside-JSON reader refuses a line nested too deep before anything of it is built,
  // so no copy or destructor below ever recurses through a hostile depth.
  std::optional<nlohmann::json> read = eng::readJson(*line);
  if (!read) consoleLine("social link: a line that is not JSON or is nested too deep was dropped");
  nlohmann::json value = read ? std::move(*read) : nlohmann::json();
  if (!value.is_object()) {
    if (receiver) receiver(nlohmann::json{{"corrupt", true}});
    return;
  }
  if (fields::text(value, "m") == "m") {
    lineSeen_ = true;
  } else {
    // A keep-alive alone does not make the link ready, so sendPacket refuses until another kind of
    // object has come in on this connection.
    dataSeen_ = lineSeen_ = isReady_ = true;
    if (receiver) receiver(value);
  }
  if (engine_.runtime().alive(checkTimer_)) {
    // Kept for a startTCP after closeTCP, which starts its check with the stored period; a
    // reconnect goes back to kFirstCheckMs.
    checkPeriod_ = kLaterCheckMs;
    owner_.cancel(checkTimer_);
  }
}

void TcpSocial::checkTick() {
  if (watchdogPending_) return;
  // dataSeen_ can still be true from before a watchdog reconnect. The first tick then only clears
  // it, so the new connection gets two periods before it is replaced.
  if (!dataSeen_) {
    if (lineSeen_) {
      sendRaw(kKeepAlive);
      lineSeen_ = false;
    } else {
      if (!connectProcedure()) return;  // the servers are down: the link has closed itself
      lineSeen_ = false;
      restartCheck();
    }
  }
  dataSeen_ = false;
}

void TcpSocial::sendPacket(const nlohmann::ordered_json& record) {
  if (!socket_ || !isReady_ || isConnecting_) {
    consoleLine("no tcp sosial connection");
    return;
  }
  try {
    sendRaw(record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
  } catch (const std::exception&) {
    return;  // nothing leaves the link
  }
  // One watchdog covers the packets sent while it waits. Because lineSeen_ is cleared as it is
  // armed, only a line read after that counts as an answer, and a keep-alive is enough.
  if (watchdogPending_) return;
  watchdogPending_ = true;
  lineSeen_ = false;
  replyWatchdog_ = owner_.after(kWatchdogMs, [this] { watchdogFired(); });
}

void TcpSocial::watchdogFired() {
  replyWatchdog_ = {};
  // A running check already does the reconnecting; a second connect here would cut off its
  // attempt.
  if (engine_.runtime().alive(checkTimer_)) {
    watchdogPending_ = false;
    return;
  }
  if (!lineSeen_) {
    watchdogPending_ = false;
    if (!connectProcedure()) return;
    restartCheck();
  }
  watchdogPending_ = false;
}

void TcpSocial::startCheck(int periodMs) {
  checkPeriod_ = periodMs;
  checkTimer_ = owner_.after(periodMs, [this] { checkTick(); }, 0);
}

void TcpSocial::restartCheck() {
  // A check already at kFirstCheckMs is left alone, so a reconnect made from its own tick keeps
  // the timer that is running.
  if (checkPeriod_ == kFirstCheckMs && engine_.runtime().alive(checkTimer_)) return;
  owner_.cancel(checkTimer_);
  startCheck(kFirstCheckMs);
}

void TcpSocial::dropSocket() {
  // The watch was handed the socket itself, so it goes before the socket is destroyed.
  owner_.remove(connectWatch_);
  hadConnection_ = false;
  if (!socket_) return;
  socket_->close();
  socket_.reset();
}

void TcpSocial::socketLost() {
  dropSocket();
  owner_.cancel(replyWatchdog_);
  watchdogPending_ = false;
  // The reconnect is left to the first check tick, one kFirstCheckMs period from now. With the
  // flags cleared, that tick connects instead of only clearing dataSeen_ or sending a keep-alive.
  lineSeen_ = dataSeen_ = isReady_ = false;
  owner_.cancel(checkTimer_);
  startCheck(kFirstCheckMs);
}

void TcpSocial::sendRaw(const std::string& line) {
  if (socket_) socket_->send(line);
}

}  // namespace game
