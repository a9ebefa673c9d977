#pragma once
// `facebook` (module lib_facebook): the game's one gateway to the social network, over the
// platform's social-network SDK. Login, graph requests, a dialog and logout, each answered to one
// listener of the caller; a logged-in flag; one pending call at a time; one normalised record,
// SocialEvent, for everything the SDK reports.
//
// In the desktop simulator (fixed when the wrapper is made) the SDK does not work: the wrapper
// imitates login and logout itself and sends graph requests over HTTPS, through the engine's HTTP
// client, to the graph interface's base address (plain HTTP is accepted only for a loopback host,
// which is what tests use).
//
// Nothing secret is printed: not the access token, not a graph address (it carries the token), not
// a social-network id.
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/owner.h"
#include "engine/engine.h"
#include "engine/services/social_sdk.h"

namespace game {

struct SocialEvent;
using SocialListener = std::function<void(const SocialEvent&)>;

// The pending slot: the one outstanding call.
struct SocialCall {
  std::string path;    // "login", "logout", "showdialog" or the graph path of a request
  std::string method;  // requests only
  eng::SocialParams params;              // requests and dialogs
  std::vector<std::string> permissions;  // login: the permission list
  std::string action;                    // dialogs
  SocialListener listener;
};

// What every listener receives.
struct SocialEvent {
  std::string name{eng::kSocialSdkEventName};
  eng::SocialSdkEventType type = eng::SocialSdkEventType::Session;
  std::string phase;  // login-state events: "login", "logout", or a failed or cancelled login
  std::optional<std::string> token;  // the access token of a successful login
  bool isError = false;
  // A failed call: {"error": {"message", "type": "CallError", "code": -1}}. Otherwise the answer
  // decoded from JSON when its text begins with "{", else the answer's text; null without answer.
  nlohmann::json response;
  std::optional<std::string> response_raw;  // the answer's text as received
  std::optional<SocialCall> request;        // the call this event answers, when one was waiting
};

class Facebook {
 public:
  static constexpr const char* kUndefinedAppId = "_UNDEFINED_";

  // `graphBaseUrl` is used only in the simulator.
  Facebook(eng::Engine& engine, eng::ISocialSdk& sdk, bool isSimulator, std::string graphBaseUrl);
  ~Facebook();
  Facebook(const Facebook&) = delete;
  Facebook& operator=(const Facebook&) = delete;

  std::string FB_App_ID = kUndefinedAppId;
  // Unset unless a developer sets it; used only in the simulator (the imitated login's token and
  // the access_token of graph requests).
  std::optional<std::string> FB_Access_Token;

  bool isLoggedIn() const { return loggedIn_; }
  // Always takes the pending slot, replacing whatever waited there.
  void login(std::vector<std::string> permissions, SocialListener listener);
  // Takes the slot only when it is empty; sends only while logged in.
  void request(std::string path, std::string method, eng::SocialParams params, SocialListener listener);
  // Takes the slot only when it is empty; opens the SDK's dialog only while logged in, outside
  // the simulator.
  void showDialog(std::string action, eng::SocialParams params, SocialListener listener);
  // Takes the slot only when it is empty; logs out only while logged in.
  void logout(SocialListener listener);

  // Normalises an event of the SDK (or an imitated one) and hands it to the pending call.
  void onSocialEvent(const eng::SocialSdkEvent& raw);

  bool isSimulator() const { return simulator_; }
  bool hasPendingCall() const { return pending_.has_value(); }
  // Graph requests of the simulator still under way.
  size_t graphRequestsInFlight() const { return inFlight_.size(); }

  // "?name=value&..." with names and values percent-encoded; "" without parameters.
  static std::string graphQuery(const eng::SocialParams& params);

 private:
  eng::Engine& engine_;
  eng::ISocialSdk& sdk_;
  const bool simulator_;
  const std::string graphBaseUrl_;
  bool loggedIn_ = false;
  std::optional<SocialCall> pending_;
  std::set<uint64_t> inFlight_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  eng::Owner owner_;  // deferred failures; last, so it goes first

  void takeSlot(SocialCall call) { pending_ = std::move(call); }
  bool takeSlotIfEmpty(SocialCall call);
  void sendGraphRequest(const std::string& path, const std::string& method, eng::SocialParams params);
  void deliverLater(eng::SocialSdkEvent raw);
};

}  // namespace game
