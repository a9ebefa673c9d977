/*
 * Answers form posts from a per-action script, on top of an HttpPeer whose threads call answer()
 * once a request is recorded. The script, the held count and the released flag are shared under
 * mu_. Requests are read back from the peer's own record, with the action decoded again.
 */
#include "support/peers/account_peer.h"

#include <httplib.h>

namespace twtest {

namespace {

// The value of the body's first field, decoded the way a form is.
std::string actionOf(const std::string& body) {
  // "action=log+in&x=1" gives "log in"; a body whose first field has another name gives an empty
  // string.
  const size_t eq = body.find('=');
  if (eq == std::string::npos || body.compare(0, eq, "action") != 0) return "";
  const size_t end = body.find('&', eq + 1);
  return httplib::detail::decode_url(body.substr(eq + 1, end == std::string::npos ? end : end - eq - 1), true);
}

}  // namespace

AccountPeer::AccountPeer(HttpPeer::Transport transport) : peer_(std::make_unique<HttpPeer>(transport)) {
  peer_->respond([this](const HttpPeerRequest& q) { return answer(q); });
}

// Held answers must go first: stopping the server waits for its handlers, and one still held would
// never return.
AccountPeer::~AccountPeer() {
  release();
  peer_.reset();  // stops the server while the script still exists
}

HttpPeerReply AccountPeer::answer(const HttpPeerRequest& q) {
  if (q.path != "/userAPI.php") return {404, "", "text/plain", 0, {}};
  AccountPeerReply r;
  std::unique_lock lock(mu_);
  auto it = script_.find(actionOf(q.body));
  if (it != script_.end() && !it->second.empty()) {
    r = it->second.front();
    if (it->second.size() > 1) it->second.pop_front();
  }
  if (r.held) {
    ++held_;
    // The wait gives up mu_, so reply() and heldNow() keep working meanwhile.
    cv_.wait(lock, [this] { return released_; });
    --held_;
  }
  return {r.status, r.body, "application/json", 0, {}};
}

void AccountPeer::reply(const std::string& action, AccountPeerReply r) {
  std::lock_guard lock(mu_);
  script_[action].push_back(std::move(r));
}

void AccountPeer::release() {
  std::lock_guard lock(mu_);
  released_ = true;
  cv_.notify_all();
}

size_t AccountPeer::heldNow() const {
  std::lock_guard lock(mu_);
  return held_;
}

std::vector<AccountPeerRequest> AccountPeer::requests() const {
  std::vector<AccountPeerRequest> out;
  for (const HttpPeerRequest& q : peer_->requests())
    out.push_back({actionOf(q.body), q.body, q.contentType, q.method, q.target});
  return out;
}

}  // namespace twtest
