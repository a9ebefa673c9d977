/*
 * Joins a TCP line server and a UDP peer on one host into a single scripted server. The
 * constructor turns the options into a greeting, a line handler and a datagram responder. The
 * query methods then decode or count what the peers have recorded.
 */
#include "support/game_server_stand_in.h"

namespace twtest {

namespace {
// Malformed input gives a discarded value instead of an exception, so callers test is_object()
// first.
nlohmann::json decode(std::string_view bytes) {
  return nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
}
bool isProbe(std::string_view bytes) {
  nlohmann::json m = decode(bytes);
  // value() throws on anything but an object, hence the order.
  return m.is_object() && m.value("m", nlohmann::json()) == "s";
}
}  // namespace

GameServerStandIn::GameServerStandIn(GameServerOptions options)
    : options_(std::move(options)),
      echoProbes_(options_.echoProbes),
      tcp_({options_.host, options_.port}),
      udp_({options_.host, 0}) {
  if (options_.challenge)
    tcp_.setGreeting(nlohmann::json{{"m", "t"}, {"c", *options_.challenge}, {"v", options_.method}}.dump() + "\n");
  if (options_.offerUdpAfterJoin)
    tcp_.setLineHandler([this](size_t conn, const std::string& line) {
      nlohmann::json m = decode(line);
      // Any object with a "u" key counts as a join.
      if (m.is_object() && m.contains("u")) offerUdp(conn);
    });
  udp_.setResponder([this](std::string_view bytes) -> std::optional<std::string> {
    // Read for every datagram, so setEchoProbes() takes effect at once.
    if (echoProbes_ && isProbe(bytes)) return std::string(bytes);
    return std::nullopt;
  });
}

std::vector<nlohmann::json> GameServerStandIn::messages(size_t conn) const {
  std::vector<nlohmann::json> out;
  for (const std::string& line : lines(conn)) {
    nlohmann::json m = decode(line);
    if (m.is_object()) out.push_back(std::move(m));
  }
  return out;
}

std::vector<std::string> GameServerStandIn::datagrams() const {
  std::vector<std::string> out;
  for (const auto& d : udp_.received()) out.push_back(d.bytes);
  return out;
}

size_t GameServerStandIn::probes() const {
  size_t n = 0;
  for (const auto& d : udp_.received()) n += isProbe(d.bytes);
  return n;
}

bool GameServerStandIn::sendChallenge(std::string_view challenge, const nlohmann::json& method, size_t conn) {
  return send({{"m", "t"}, {"c", std::string(challenge)}, {"v", method}}, conn);
}

}  // namespace twtest
