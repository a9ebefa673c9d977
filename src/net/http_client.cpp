/*
 * Sends account actions as form POSTs to one fixed address and hands their outcomes to a single
 * receiver. Each request gets a key in `inFlight_`, where its action name and the caller's pending
 * data wait until `finish` sorts the reply into failure, silence, malformed or object. `deliver`
 * then moves the entry out and calls the receiver. With an address that failed the constructor's
 * check nothing is sent, but the request is still registered and ends through `finish` like the
 * others.
 */
#include "net/http_client.h"

#include <algorithm>
#include <cctype>

#include "engine/core/json_reader.h"
#include "data/console.h"

namespace game {

namespace {

// The lambda takes unsigned char because `tolower` is undefined for negative values, which plain
// char can give for bytes above 127.
std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

bool isLoopbackHost(std::string_view host) {
  const std::string h = lower(host);
  if (h == "localhost" || h == "[::1]") return true;
  // A dotted IPv4 address whose first part is 127: four parts of 1 to 3 digits, each at most 255.
  std::vector<int> parts;
  for (size_t i = 0;;) {
    const size_t dot = std::min(h.find('.', i), h.size());
    const std::string_view part = std::string_view(h).substr(i, dot - i);
    // Limiting the part to one to three digits first means `stoi` below can neither throw nor
    // overflow.
    if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string_view::npos)
      return false;
    parts.push_back(std::stoi(std::string(part)));
    if (parts.back() > 255) return false;
    if (dot == h.size()) break;
    i = dot + 1;
  }
  return parts.size() == 4 && parts[0] == 127;
}

std::string platformField(PlatformCode code) { return std::to_string(static_cast<int>(code)); }

}  // namespace

// A name that isn't recognised is no error; it becomes `Other`.
PlatformCode platformCode(std::string_view platformName) {
  const std::string name = lower(platformName);
  if (name == "ios" || name == "iphone os") return PlatformCode::IOS;
  if (name == "android") return PlatformCode::Android;
  return PlatformCode::Other;
}

// Accepts https to whatever host is named, and plain http only to the machine itself, since these
// requests carry passwords and tokens.
bool accountAddressAllowed(std::string_view address) {
  const size_t sep = address.find("://");
  if (sep == std::string_view::npos) return false;
  const std::string scheme = lower(address.substr(0, sep));
  std::string_view authority = address.substr(sep + 3);
  // Without a path, query or fragment `find_first_of` returns npos, and substr then keeps the
  // whole rest.
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (authority.empty()) return false;
  if (scheme == "https") return true;
  if (scheme != "http") return false;
  // The host is what follows any user part; a port may follow it.
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
  // For localhost@other:8080 the part before the last `@` is a user name, so the host tested is
  // other, and plain http to it is refused.
  std::string_view host = authority;
  if (!host.empty() && host.front() == '[') {
    // A bracketed IPv6 host has colons of its own, so it ends at the bracket and not at the first
    // colon. The brackets stay on because `isLoopbackHost` compares with them.
    const size_t close = host.find(']');
    if (close == std::string_view::npos) return false;
    host = host.substr(0, close + 1);
  } else {
    host = host.substr(0, host.find(':'));
  }
  return isLoopbackHost(host);
}

// Names and values are both encoded, so an `&` or `=` in a password can't split or add a field.
// The fields keep the order given, after the action.
std::string formBody(std::string_view action,
                     const std::vector<std::pair<std::string_view, std::string_view>>& fields) {
  std::string body = "action=" + eng::urlEncode(action);
  for (const auto& [name, value] : fields) {
    body += '&';
    body += eng::urlEncode(name);
    body += '=';
    body += eng::urlEncode(value);
  }
  return body;
}

AccountClient::AccountClient(eng::Runtime& runtime, eng::HttpClient& http, std::string_view platformName,
                             std::string address)
    : http_(http), platform_(platformCode(platformName)), address_(std::move(address)), owner_(runtime) {
  // Decided once; `send` relies on the stored answer. A refused address doesn't stop construction.
  accepted_ = accountAddressAllowed(address_);
  if (!accepted_)
    consoleLine("httpClient: the account service address is neither https nor a loopback http address; "
                "requests will fail");
}

void AccountClient::createUser(const std::string& username, const std::string& email,
                               const std::string& password, AccountPending pending) {
  // The field list holds views, so this string has to live until `send` returns; by then the body
  // has its own copy.
  const std::string platform = platformField(platform_);
  send("createUser", {{"username", username}, {"email", email}, {"password", password}, {"platform", platform}},
       std::move(pending));
}

void AccountClient::createFacebookUser(const std::string& username, const std::string& facebookId,
                                       const std::string& facebookToken, AccountPending pending) {
  const std::string platform = platformField(platform_);
  send("createFacebookUser",
       {{"username", username}, {"facebookId", facebookId}, {"facebookToken", facebookToken}, {"platform", platform}},
       std::move(pending));
}

void AccountClient::addUserInformation(int64_t playerId, const std::string& token, const std::string& email,
                                       const std::string& password, AccountPending pending) {
  const std::string id = std::to_string(playerId);
  send("addUserInformation", {{"playerId", id}, {"token", token}, {"email", email}, {"password", password}},
       std::move(pending));
}

void AccountClient::loginUser(const std::string& username, const std::string& password, AccountPending pending) {
  send("loginUser", {{"username", username}, {"password", password}}, std::move(pending));
}

void AccountClient::addFacebookInformation(const std::string& facebookId, const std::string& facebookToken,
                                           const std::string& token, int64_t playerId, AccountPending pending) {
  // As with the platform number, the views in the list need this string until `send` returns.
  const std::string id = std::to_string(playerId);
  send("addFacebookInformation",
       {{"facebookId", facebookId}, {"facebookToken", facebookToken}, {"token", token}, {"playerId", id}},
       std::move(pending));
}

void AccountClient::loginFacebookUser(const std::string& facebookId, const std::string& facebookToken,
                                      AccountPending pending) {
  send("loginFacebookUser", {{"facebookId", facebookId}, {"facebookToken", facebookToken}}, std::move(pending));
}

void AccountClient::forgotPassword(const std::string& username, AccountPending pending) {
  send("forgotPassword", {{"username", username}}, std::move(pending));
}

// Registers the request as `send` does and gives `finish` a default reply through the owner's
// timer, so a local failure is logged and delivered by the same code as a real one.
void AccountClient::failLocally(std::string action, AccountPending pending) {
  const uint64_t key = nextKey_++;
  InFlight& f = inFlight_[key];
  f.action = std::move(action);
  f.pending = std::move(pending);
  owner_.after(0, [this, key] { finish(key, eng::HttpReply{}); });
}

void AccountClient::send(std::string_view action, const Fields& fields, AccountPending pending) {
  if (!accepted_) {
    failLocally(std::string(action), std::move(pending));
    return;
  }
  // The entry is stored before the request is issued, so the callback finds it however soon it
  // runs. The callback carries the key, not a reference, because the entry may be gone by then.
  const uint64_t key = nextKey_++;
  InFlight& f = inFlight_[key];
  f.action = std::string(action);
  f.pending = std::move(pending);
  eng::HttpRequest req;
  req.method = "POST";
  req.url = address_;
  req.body = formBody(action, fields);
  req.contentType = "application/x-www-form-urlencoded";
  req.timeoutMs = kTotalTimeoutMs;
  owner_.request(http_, std::move(req), [this, key](const eng::HttpReply& reply) { finish(key, reply); });
}

void AccountClient::finish(uint64_t key, const eng::HttpReply& reply) {
  auto it = inFlight_.find(key);
  // An entry is erased as its request ends, so a second call for the same key does nothing.
  if (it == inFlight_.end()) return;
  // A redirect is never followed: its body is no reply, so it fails like a service that can't be
  // reached (otherwise its empty body would be dropped and the scene would wait for ever).
  const bool redirect = reply.ok && reply.status >= 300 && reply.status < 400;
  // Statuses outside the 3xx range are not examined: a 404 or 500 with a JSON object as its body
  // is delivered like a normal reply. An oversized body counts as a failed connection and is never
  // parsed.
  if (!reply.ok || redirect || reply.body.size() > kMaxReplyBytes) {
    consoleLine("httpClient: " + it->second.action + ": could not connect to the account service");
    // The failure is shaped as a reply object with an `e` field, so the receiver can tell it from
    // a malformed reply, which arrives as nullopt.
    deliver(key, nlohmann::json{{"e", kConnectError}});
    return;
  }
  if (reply.body.empty()) {
    inFlight_.erase(it);  // an empty reply reaches nobody
    return;
  }
  // Read through the one outside-JSON reader: a reply nested too deep is refused whole, before
  // any of it is built, and so reaches the receiver as a malformed reply (nothing is stored).
  std::optional<nlohmann::json> decoded = eng::readJson(reply.body);
  // Valid JSON that isn't an object, such as a list or a bare number, is treated like text that
  // can't be parsed.
  if (decoded && decoded->is_object()) {
    deliver(key, std::move(*decoded));
  } else {
    // Logged before delivering, because `deliver` erases the entry that `it` points to.
    consoleLine("httpClient: " + it->second.action + ": the reply is not a JSON object");
    deliver(key, std::nullopt);
  }
}

// The key must be in `inFlight_`, which `finish` has checked. The receiver is called last and
// through a local copy; no member may be touched after it, here or in `finish`, since the client
// may no longer exist.
void AccountClient::deliver(uint64_t key, std::optional<nlohmann::json> reply) {
  auto it = inFlight_.find(key);
  AccountResult result{std::move(it->second.action), std::move(reply), std::move(it->second.pending)};
  // Erased before the call, so a receiver that sends again finds this request already closed.
  inFlight_.erase(it);
  // The receiver may install another receiver, send again or destroy this client.
  if (Receiver receiver = receiver_) receiver(result);
}

}  // namespace game
