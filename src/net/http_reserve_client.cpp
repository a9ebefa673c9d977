#include "net/http_reserve_client.h"

#include <algorithm>

#include "engine/core/json_reader.h"
#include "data/console.h"
#include "data/records.h"
#include "net/message_fields.h"

namespace game {

HttpReserveClient::HttpReserveClient(eng::HttpClient& http, std::string address, ErrorTable& errors)
    : http_(http), address_(std::move(address)), errors_(errors) {}

HttpReserveClient::~HttpReserveClient() {
  for (auto id : pending_) http_.cancel(id);
}

void HttpReserveClient::checkServerStatus() {
  auto slot = std::make_shared<eng::HttpRequestId>();
  *slot = http_.get(address_, [this, slot](const eng::HttpReply& reply) {
    pending_.erase(std::remove(pending_.begin(), pending_.end(), *slot), pending_.end());
    // An unreachable page is no outage signal: nothing changes and the link keeps retrying.
    if (reply.ok) apply(reply.body);
  });
  pending_.push_back(*slot);
}

void HttpReserveClient::apply(const std::string& body) {
  if (body.empty()) return;
  const std::optional<nlohmann::json> read = eng::readJson(body);
  if (!read) {
    consoleLine("status page: the reply is not JSON or is nested too deep; ignored");
    return;
  }
  const nlohmann::json& reply = *read;
  if (!reply.is_object() || fields::text(reply, "m") != "a") return;
  // Only a text that says something is shown as the general text; an empty or non-text `t`
  // leaves `server` as it was (and so does not close the link).
  if (auto t = fields::shownText(reply, "t"); t && !t->empty()) errors_.server = *t;
  errors_.quickplay = errors_.friends = errors_.market = errors_.ranking = errors_.earnCoins =
      std::string(kDownText);
}

}  // namespace game
