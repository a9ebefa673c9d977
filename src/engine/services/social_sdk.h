#pragma once
// The social network's SDK, as the game uses it: log in with an application id and a list of
// permissions, graph requests (path, method, parameters), dialogs (an action with parameters) and
// log out. Everything the SDK has to say arrives as one kind of event record at the listener given
// to the last login: login-state events, request answers and dialog answers, always later, on the
// loop, never inside the call.
//
// LocalSocialSdk is the stand-in used on the desktop and in tests. It answers as the SDK would, on
// the loop, and tests script its answers and read back every call. It keeps no token on disk and
// prints none. In the player's mode (the game binary sets it at start-up; tests that script the
// stand-in never do) a login with nothing scripted waits for the player's answer on the stand-in's
// own sign-in panel (`SocialSdkView`): "Continue" signs in as the player kept in the data folder's
// record (made once: the same player comes back) with a fresh token, "Cancel" cancels the login;
// the graph's "me" is then answered from the same record. As the network's own app would, a player
// who signed in stays signed in (also in the next run) until a logout: a login then succeeds at
// once without the panel.
#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/owner.h"

namespace eng {

enum class SocialSdkEventType { Session, Request, Dialog };
// "session", "request", "dialog": the kind as the SDK names it.
std::string_view toString(SocialSdkEventType type);

// The name every event of the SDK carries (and that imitated events should carry too).
inline constexpr std::string_view kSocialSdkEventName = "socialconnect";

// Phases of a login-state event.
namespace social_phase {
inline constexpr std::string_view kLogin = "login";
inline constexpr std::string_view kLoginFailed = "loginFailed";
inline constexpr std::string_view kLoginCancelled = "loginCancelled";
inline constexpr std::string_view kLogout = "logout";
}  // namespace social_phase

struct SocialSdkEvent {
  std::string name{kSocialSdkEventName};
  SocialSdkEventType type = SocialSdkEventType::Session;
  std::string phase;     // session events only (social_phase); empty otherwise
  std::string token;     // the access token, with a successful login only
  bool isError = false;  // the call failed
  std::string response;  // the answer's text as received; for a failed call the SDK's error text
};

using SocialParams = std::map<std::string, std::string>;
using SocialSdkListener = std::function<void(const SocialSdkEvent&)>;

class ISocialSdk {
 public:
  virtual ~ISocialSdk() = default;
  // Starts a login; its outcome and every later event go to `listener` (replacing the one of an
  // earlier login).
  virtual void login(std::string_view appId, SocialSdkListener listener,
                     const std::vector<std::string>& permissions) = 0;
  // A graph request; answered by a Request event.
  virtual void request(std::string_view path, std::string_view method, const SocialParams& params) = 0;
  // A dialog; answered by a Dialog event.
  virtual void showDialog(std::string_view action, const SocialParams& params) = 0;
  // Ends the session; answered by a Session event with phase "logout".
  virtual void logout() = 0;
};

// One scripted answer of a graph request or a dialog.
struct SocialReply {
  bool isError = false;
  std::string text;  // the answer's text, or the error's text (may be empty)
  static SocialReply json(const nlohmann::json& body);
  static SocialReply raw(std::string body) { return {false, std::move(body)}; }
  static SocialReply failure(std::string message) { return {true, std::move(message)}; }
};

// What a caller asked of the stand-in, in call order.
struct SocialSdkCall {
  enum Kind { Login, Request, Dialog, Logout } kind;
  std::string appId;                     // login
  std::vector<std::string> permissions;  // login
  std::string path, method;              // request (path), dialog (action in path)
  SocialParams params;                   // request, dialog
};

class LocalSocialSdk final : public ISocialSdk {
 public:
  enum class LoginOutcome { Success, Cancel, Error };

  explicit LocalSocialSdk(Runtime& rt);

  void login(std::string_view appId, SocialSdkListener listener,
             const std::vector<std::string>& permissions) override;
  void request(std::string_view path, std::string_view method, const SocialParams& params) override;
  void showDialog(std::string_view action, const SocialParams& params) override;
  void logout() override;

  // --- scripting (tests) ---
  // How long the SDK takes to answer anything (0: the next frame).
  void setLatencyMs(int ms) { latencyMs_ = ms; }
  // The answer of a login: queued for the next logins, one each; when a login is already waiting
  // for the player (nothing was scripted when it began), it answers that one. A login with
  // nothing scripted waits, as the real SDK does while its login screen is up.
  void scriptLogin(LoginOutcome outcome, std::string token = {}, std::string errorText = {});
  // The answer to every later request of `path` (a leading "/" is ignored). A path with no answer
  // scripted is answered with a graph error object in the body.
  void scriptGraphReply(std::string path, SocialReply reply);
  // The answer to every later dialog (default: completed, empty text).
  void scriptDialogReply(SocialReply reply) { dialogReply_ = std::move(reply); }
  // The session ends on the network's side (a token that expired): later requests fail. No event.
  void dropSession() { session_ = false; }

  // --- the player's mode ---
  // From now on the player answers a waiting login (playerContinues / playerCancels), and the
  // record of the player's social-network account is kept in `recordFile` (0600, never through a
  // symbolic link).
  void usePlayerPanel(std::filesystem::path recordFile);
  bool playerMode() const { return playerMode_; }
  // A login is waiting for the player's answer on the panel.
  bool awaitingPlayer() const { return playerMode_ && loginWaiting_; }
  // "Continue": the waiting login succeeds as the recorded player (made now when there is none),
  // with a fresh token; a record that can't be read or made fails the login with its reason.
  void playerContinues();
  // "Cancel": the waiting login is cancelled.
  void playerCancels();
  // The recorded player's user name, or empty when there is no record (yet).
  std::string recordedUsername();

  // --- reading back ---
  const std::vector<SocialSdkCall>& calls() const { return calls_; }
  bool sessionOpen() const { return session_; }
  bool loginWaiting() const { return loginWaiting_; }
  size_t pendingEvents() const { return deliveries_.liveTimers(); }

 private:
  struct ScriptedLogin {
    LoginOutcome outcome;
    std::string token, errorText;
  };
  int latencyMs_ = 0;
  bool session_ = false;
  bool loginWaiting_ = false;  // a login began with nothing scripted
  bool playerMode_ = false;
  std::filesystem::path recordFile_;
  std::string recordId_, recordUsername_;  // the player's record once read or made
  bool recordSignedIn_ = false;             // signed in and not out since (kept in the record)
  SocialSdkListener listener_;
  std::deque<ScriptedLogin> logins_;
  std::map<std::string, SocialReply> graph_;
  SocialReply dialogReply_;
  std::vector<SocialSdkCall> calls_;
  Owner deliveries_;  // last: destroyed first, so no delivery outlives the state above

  void answerLogin(ScriptedLogin script);
  // Reads the record, or makes and keeps a new one when the file is new; empty, or the reason.
  std::string loadRecord(bool create);
  // Keeps whether the player is signed in; empty, or the reason.
  std::string keepSignedIn(bool on);
  // A login in the player's mode while the recorded player is signed in: answered at once.
  bool answerSignedInPlayer();
  void deliver(SocialSdkEvent e);
};

}  // namespace eng
