/*
 * Passes calls to the platform's SDK or, in the simulator, imitates them, and brings both kinds of
 * result together in onSocialEvent. A call first offers its listener to the single pending slot;
 * the event that comes back is normalised, updates the logged-in flag, empties the slot and goes
 * to the listener that waited there. login replaces whatever waits in the slot, while the other
 * calls leave it in place. Callbacks check alive_, so a result arriving after destruction is
 * ignored.
 */
#include "scenes/entry/lib_facebook.h"

#include <string_view>

#include "engine/core/json_reader.h"
#include "data/console.h"
#include "engine/net/http_client.h"

namespace game {

namespace {

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The host part of an http(s) address, without port or brackets.
std::string_view hostOf(std::string_view url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return {};
  std::string_view rest = url.substr(scheme + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  // User information ends at the last "@", so "localhost@other:80" gives the host "other", not
  // "localhost".
  if (const size_t at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
  // An IPv6 host contains colons itself, so it is cut at its bracket instead: "[::1]:8080" gives
  // "::1". A missing closing bracket gives an empty host.
  if (startsWith(rest, "[")) {
    const size_t close = rest.find(']');
    return close == std::string_view::npos ? std::string_view{} : rest.substr(1, close - 1);
  }
  return rest.substr(0, rest.find(':'));
}

bool isLoopbackHost(std::string_view host) {
  return host == "localhost" || host == "::1" || startsWith(host, "127.");
}

// Graph requests carry the access token: HTTPS, or plain HTTP to this machine only.
bool graphAddressAllowed(std::string_view url) {
  if (startsWith(url, "https://")) return !hostOf(url).empty();
  if (startsWith(url, "http://")) return isLoopbackHost(hostOf(url));
  return false;
}

std::string joinPath(const std::string& base, const std::string& path) {
  // The join keeps or adds one slash: "a/" with "/b", or "a" with "b", gives "a/b". When either
  // part is empty no slash is added.
  if (base.empty() || path.empty()) return base + path;
  const bool baseSlash = base.back() == '/', pathSlash = path.front() == '/';
  if (baseSlash && pathSlash) return base + path.substr(1);
  if (baseSlash || pathSlash) return base + path;
  return base + "/" + path;
}

nlohmann::json callError(const std::string& text) {
  return {{"error", {{"message", text.empty() ? "Unknown Error" : text}, {"type", "CallError"}, {"code", -1}}}};
}

}  // namespace

Facebook::Facebook(eng::Engine& engine, eng::ISocialSdk& sdk, bool isSimulator, std::string graphBaseUrl)
    : engine_(engine), sdk_(sdk), simulator_(isSimulator), graphBaseUrl_(std::move(graphBaseUrl)), owner_(engine) {}

Facebook::~Facebook() {
  *alive_ = false;
  // alive_ is cleared before this loop, because a reply delivered during a cancel would otherwise
  // erase from inFlight_ while it is being walked.
  for (uint64_t id : inFlight_) engine_.net().http().cancel(eng::HttpRequestId{id});
}

bool Facebook::takeSlotIfEmpty(SocialCall call) {
  if (pending_) return false;
  pending_ = std::move(call);
  return true;
}

std::string Facebook::graphQuery(const eng::SocialParams& params) {
  std::string q;
  for (const auto& [name, value] : params) {
    q += q.empty() ? "?" : "&";
    q += eng::urlEncode(name) + "=" + eng::urlEncode(value);
  }
  return q;
}

void Facebook::login(std::vector<std::string> permissions, SocialListener listener) {
  SocialCall call;
  call.path = "login";
  call.permissions = permissions;
  call.listener = std::move(listener);
  // The slot is filled before any outcome, because the simulator answers inside this call and
  // onSocialEvent looks for the listener there.
  takeSlot(std::move(call));
  if (FB_App_ID.empty() || FB_App_ID == kUndefinedAppId) {
    // A caller's mistake (start-up sets the id before any screen can log in). The caller still
    // hears of it, as a failed login, so its screen does not wait for ever.
    consoleLine("Facebook FB_App_ID not defined by caller");
    eng::SocialSdkEvent e;
    e.type = eng::SocialSdkEventType::Session;
    e.phase = eng::social_phase::kLoginFailed;
    e.isError = true;
    e.response = "Facebook FB_App_ID not defined by caller";
    // Deferred, so the listener does not run before login has returned to its caller.
    deliverLater(std::move(e));
    return;
  }
  if (simulator_) {
    eng::SocialSdkEvent e;
    e.type = eng::SocialSdkEventType::Session;
    e.phase = eng::social_phase::kLogin;
    if (FB_Access_Token) e.token = *FB_Access_Token;
    onSocialEvent(e);
    return;
  }
  std::weak_ptr<bool> alive = alive_;
  sdk_.login(FB_App_ID,
             [this, alive](const eng::SocialSdkEvent& e) {
               if (auto a = alive.lock(); a && *a) onSocialEvent(e);
             },
             permissions);
}

void Facebook::request(std::string path, std::string method, eng::SocialParams params, SocialListener listener) {
  SocialCall call;
  call.path = path;
  call.method = method;
  call.params = params;
  call.listener = std::move(listener);
  takeSlotIfEmpty(std::move(call));  // a call already waiting keeps the slot; this listener is dropped
  if (!loggedIn_) return;
  if (simulator_) {
    sendGraphRequest(path, method, std::move(params));
  } else {
    sdk_.request(path, method, params);
  }
}

void Facebook::showDialog(std::string action, eng::SocialParams params, SocialListener listener) {
  SocialCall call;
  call.path = "showdialog";
  call.action = action;
  call.params = params;
  call.listener = std::move(listener);
  takeSlotIfEmpty(std::move(call));
  if (loggedIn_ && !simulator_) sdk_.showDialog(action, params);
}

void Facebook::logout(SocialListener listener) {
  SocialCall call;
  call.path = "logout";
  call.listener = std::move(listener);
  takeSlotIfEmpty(std::move(call));
  if (!loggedIn_) return;
  if (simulator_) {
    eng::SocialSdkEvent e;
    e.type = eng::SocialSdkEventType::Session;
    e.phase = eng::social_phase::kLogout;
    onSocialEvent(e);
  } else {
    sdk_.logout();
  }
}

void Facebook::sendGraphRequest(const std::string& path, const std::string& method, eng::SocialParams params) {
  // The token is added to this copy of the parameters alone; the pending call, which the listener
  // gets back as SocialEvent::request, is not given it.
  if (FB_Access_Token) params["access_token"] = *FB_Access_Token;
  const std::string url = joinPath(graphBaseUrl_, path) + graphQuery(params);
  if (!graphAddressAllowed(url)) {
    consoleLine("facebook: graph request refused: the graph address must be https (http only on loopback)");
    eng::SocialSdkEvent e;
    e.type = eng::SocialSdkEventType::Request;
    e.isError = true;
    deliverLater(std::move(e));
    return;
  }
  eng::HttpRequest req;
  req.method = method.empty() ? "GET" : method;
  req.url = url;
  // The id is known only once request returns, after the callback is built, so both share this
  // cell. This counts on the reply coming later than that, as the cell holds 0 until then.
  auto id = std::make_shared<uint64_t>(0);
  std::weak_ptr<bool> alive = alive_;
  const eng::HttpRequestId rid = engine_.net().http().request(std::move(req), [this, alive, id](const eng::HttpReply& reply) {
    auto a = alive.lock();
    if (!a || !*a) return;
    inFlight_.erase(*id);
    eng::SocialSdkEvent e;
    e.type = eng::SocialSdkEventType::Request;
    e.isError = !reply.ok;
    e.response = reply.ok ? reply.body : std::string();
    onSocialEvent(e);
  });
  *id = rid.value;
  inFlight_.insert(rid.value);
}

void Facebook::deliverLater(eng::SocialSdkEvent raw) {
  std::weak_ptr<bool> alive = alive_;
  owner_.after(0, [this, alive, raw = std::move(raw)] {
    if (auto a = alive.lock(); a && *a) onSocialEvent(raw);
  });
}

void Facebook::onSocialEvent(const eng::SocialSdkEvent& raw) {
  SocialEvent e;
  e.name = raw.name;
  e.type = raw.type;
  e.phase = raw.phase;
  if (!raw.token.empty()) e.token = raw.token;
  e.isError = raw.isError;
  if (e.isError) {
    e.response_raw = raw.response;
    e.response = callError(raw.response);
  } else if (!raw.response.empty()) {
    e.response_raw = raw.response;
    e.response = raw.response;
    if (raw.response.front() == '{') {
      // A reply nested too deep stays the raw text, as one that is not JSON does.
      if (std::optional<nlohmann::json> decoded = eng::readJson(raw.response)) {
        e.response = std::move(*decoded);
        // A graph error can arrive in a reply that itself went through, such as {"error": {"code":
        // 1}}. It is marked as failed but keeps the decoded answer rather than the record
        // callError builds.
        if (e.response.is_object() && e.response.contains("error")) e.isError = true;
      }
    }
  }
  // The flag is set before the listener runs, so a login listener may call request at once, which
  // sends only while logged in. A failed event leaves the flag as it was.
  if (!e.isError && e.type == eng::SocialSdkEventType::Session) {
    if (e.phase == eng::social_phase::kLogin) loggedIn_ = true;
    if (e.phase == eng::social_phase::kLogout) loggedIn_ = false;
  }
  // Without a waiting call the event has still updated the flag, and goes no further.
  if (!pending_) return;
  // The slot is emptied before the listener runs, so a call made inside it, such as the graph
  // request after a login, can take the slot; otherwise takeSlotIfEmpty would refuse it and drop
  // its listener.
  e.request = std::move(pending_);
  pending_.reset();
  SocialListener listener = e.request->listener;
  if (listener) listener(e);
}

}  // namespace game
