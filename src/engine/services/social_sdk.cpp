#include "engine/services/social_sdk.h"

#include <nlohmann/json.hpp>

namespace eng {

SocialReply SocialReply::json(const nlohmann::json& body) { return {false, body.dump()}; }

std::string_view toString(SocialSdkEventType type) {
  switch (type) {
    case SocialSdkEventType::Session: return "session";
    case SocialSdkEventType::Request: return "request";
    case SocialSdkEventType::Dialog: return "dialog";
  }
  return "session";
}

namespace {

std::string graphKey(std::string_view path) {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  return std::string(path);
}

}  // namespace

LocalSocialSdk::LocalSocialSdk(Runtime& rt) : deliveries_(rt) {}

void LocalSocialSdk::login(std::string_view appId, SocialSdkListener listener,
                           const std::vector<std::string>& permissions) {
  calls_.push_back({SocialSdkCall::Login, std::string(appId), permissions, {}, {}, {}});
  listener_ = std::move(listener);
  if (appId.empty()) {
    // The SDK refuses a login without an application id, as a failed login.
    loginWaiting_ = false;
    answerLogin({LoginOutcome::Error, {}, "No application id"});
    return;
  }
  if (logins_.empty()) {
    loginWaiting_ = true;  // the player has not answered the login screen yet
    return;
  }
  ScriptedLogin next = std::move(logins_.front());
  logins_.pop_front();
  loginWaiting_ = false;
  answerLogin(std::move(next));
}

void LocalSocialSdk::scriptLogin(LoginOutcome outcome, std::string token, std::string errorText) {
  ScriptedLogin s{outcome, std::move(token), std::move(errorText)};
  if (loginWaiting_) {
    loginWaiting_ = false;
    answerLogin(std::move(s));
  } else {
    logins_.push_back(std::move(s));
  }
}

void LocalSocialSdk::answerLogin(ScriptedLogin script) {
  SocialSdkEvent e;
  e.type = SocialSdkEventType::Session;
  switch (script.outcome) {
    case LoginOutcome::Success:
      e.phase = social_phase::kLogin;
      e.token = std::move(script.token);
      break;
    case LoginOutcome::Cancel:
      e.phase = social_phase::kLoginCancelled;
      break;
    case LoginOutcome::Error:
      e.phase = social_phase::kLoginFailed;
      e.isError = true;
      e.response = std::move(script.errorText);
      break;
  }
  deliver(std::move(e));
}

void LocalSocialSdk::request(std::string_view path, std::string_view method, const SocialParams& params) {
  calls_.push_back({SocialSdkCall::Request, {}, {}, std::string(path), std::string(method), params});
  SocialSdkEvent e;
  e.type = SocialSdkEventType::Request;
  if (!session_) {
    e.isError = true;
    e.response = "No open session";
  } else if (auto it = graph_.find(graphKey(path)); it != graph_.end()) {
    e.isError = it->second.isError;
    e.response = it->second.text;
  } else {
    // The graph interface answers an unknown path with an error object, not a failed call.
    e.response = nlohmann::json{{"error", {{"message", "Unsupported request"}, {"type", "GraphError"},
                                           {"code", 100}}}}.dump();
  }
  deliver(std::move(e));
}

void LocalSocialSdk::scriptGraphReply(std::string path, SocialReply reply) {
  graph_[graphKey(path)] = std::move(reply);
}

void LocalSocialSdk::showDialog(std::string_view action, const SocialParams& params) {
  calls_.push_back({SocialSdkCall::Dialog, {}, {}, std::string(action), {}, params});
  SocialSdkEvent e;
  e.type = SocialSdkEventType::Dialog;
  if (!session_) {
    e.isError = true;
    e.response = "No open session";
  } else {
    e.isError = dialogReply_.isError;
    e.response = dialogReply_.text;
  }
  deliver(std::move(e));
}

void LocalSocialSdk::logout() {
  calls_.push_back({SocialSdkCall::Logout, {}, {}, {}, {}, {}});
  // The session ends at once: a request made after this call fails even before the event arrives.
  session_ = false;
  loginWaiting_ = false;
  SocialSdkEvent e;
  e.type = SocialSdkEventType::Session;
  e.phase = social_phase::kLogout;
  deliver(std::move(e));
}

void LocalSocialSdk::deliver(SocialSdkEvent e) {
  deliveries_.after(latencyMs_, [this, e = std::move(e)] {
    if (e.type == SocialSdkEventType::Session) {
      if (e.phase == social_phase::kLogin) session_ = true;
      if (e.phase == social_phase::kLogout) session_ = false;  // also after a login answered late
    }
    // The listener of the latest login hears it. A copy: the listener may log in again (which
    // replaces listener_) or destroy this object while it runs.
    SocialSdkListener listener = listener_;
    if (listener) listener(e);
  });
}

}  // namespace eng
