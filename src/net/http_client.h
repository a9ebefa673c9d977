#pragma once
// `httpClient`: the account-service client. Each of the seven actions posts one form to the
// service address read when the client is made: `action` first, then the action's fields in their
// fixed order, every value percent-encoded by one encoder (letters, digits and "-._~" kept, every
// other byte %XX, so never a raw "+"). The address must be https (certificate and host checked);
// plain http is taken only for a loopback host (the tests' stand-in). Any other address fails
// every request as a transport failure, with one console line at creation.
//
// Replies go to the one receiver (`initWithReceiveFunction`), on the loop, never inside the call
// that made the request:
// - a transport failure (no answer, a time-out, a reply over 1 MiB, a refused address, a redirect:
//   a 3xx status, which is never followed) gives {"e":"Could not connect to server"};
// - an empty reply text gives nothing at all, whatever its other (non-3xx) HTTP status;
// - any other text is decoded (through the outside-JSON reader, which refuses deep nesting): a
//   JSON object is handed on; anything else is handed on as no reply.
//
// Each request carries what it was about (`AccountPending`) to its own reply, so two requests in
// flight never mix their data. Its requests and local failures belong to its Owner, so destroying
// the client cancels what it still has in flight and no reply reaches it afterwards.
// Nothing here prints or logs a password, token or social-network token.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/owner.h"
#include "engine/core/runtime.h"
#include "engine/net/http_client.h"

namespace game {

// `PlatformCode`, sent as `platform` when an account is created.
enum class PlatformCode { Other = 0, IOS = 1, Android = 2 };

// What an account request was about, handed back with its reply: the user name to store with the
// reply's player id and token, the e-mail, and the device-sync state to store on success
// (a DeviceSyncState value, 0 for none). The password is sent and not kept.
struct AccountPending {
  std::string username;
  std::string email;
  int deviceSync = 0;
  uint64_t request = 0;  // the caller's number for this request, handed back with its reply
};

// One reply as the receiver gets it.
struct AccountResult {
  std::string action;                   // the action it answers
  std::optional<nlohmann::json> reply;  // a JSON object; none when the text was not one
  AccountPending pending;               // what the request was about
};

class AccountClient {
 public:
  using Receiver = std::function<void(const AccountResult&)>;

  static constexpr int kTotalTimeoutMs = 30000;
  static constexpr std::size_t kMaxReplyBytes = 1u << 20;
  static constexpr const char* kConnectError = "Could not connect to server";

  // `platformName` is the engine system's ("ios", "android", "desktop"); `address` the setting
  // `httpClient`. Both are read now.
  AccountClient(eng::Runtime& runtime, eng::HttpClient& http, std::string_view platformName,
                std::string address);
  ~AccountClient() = default;
  AccountClient(const AccountClient&) = delete;
  AccountClient& operator=(const AccountClient&) = delete;

  // The one receiver of decoded replies; replaces the previous one. Replies that arrive while
  // none is installed are dropped.
  void initWithReceiveFunction(Receiver receiver) { receiver_ = std::move(receiver); }

  PlatformCode getPlatformName() const { return platform_; }

  void createUser(const std::string& username, const std::string& email, const std::string& password,
                  AccountPending pending);
  void createFacebookUser(const std::string& username, const std::string& facebookId,
                          const std::string& facebookToken, AccountPending pending);
  void addUserInformation(int64_t playerId, const std::string& token, const std::string& email,
                          const std::string& password, AccountPending pending);
  void loginUser(const std::string& username, const std::string& password, AccountPending pending);
  void addFacebookInformation(const std::string& facebookId, const std::string& facebookToken,
                              const std::string& token, int64_t playerId, AccountPending pending);
  void loginFacebookUser(const std::string& facebookId, const std::string& facebookToken,
                         AccountPending pending);
  void forgotPassword(const std::string& username, AccountPending pending);

  // Hands the receiver a transport failure for `action` on a later frame, sending nothing.
  void failLocally(std::string action, AccountPending pending);

  // Whether the address was taken (https, or http to a loopback host).
  bool addressAccepted() const { return accepted_; }
  // Requests whose reply has not been handed on yet.
  std::size_t inFlight() const { return inFlight_.size(); }

 private:
  using Fields = std::vector<std::pair<std::string_view, std::string_view>>;
  struct InFlight {
    std::string action;
    AccountPending pending;
  };

  void send(std::string_view action, const Fields& fields, AccountPending pending);
  void finish(uint64_t key, const eng::HttpReply& reply);
  void deliver(uint64_t key, std::optional<nlohmann::json> reply);

  eng::HttpClient& http_;
  PlatformCode platform_;
  std::string address_;
  bool accepted_ = false;
  Receiver receiver_;
  std::map<uint64_t, InFlight> inFlight_;
  uint64_t nextKey_ = 1;
  // Last, so it is destroyed first: what it ends never reaches the fields above.
  eng::Owner owner_;
};

// The platform code for the engine's platform name.
PlatformCode platformCode(std::string_view platformName);

// Whether `address` may carry account requests: https to any host, or http to a loopback host
// (127.x.y.z, localhost, [::1]).
bool accountAddressAllowed(std::string_view address);

// `action`=name first, then each field as name=value, joined by "&", names and values encoded.
std::string formBody(std::string_view action,
                     const std::vector<std::pair<std::string_view, std::string_view>>& fields);

}  // namespace game
