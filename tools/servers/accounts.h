#pragma once
// The account service of the stand-in servers: form posts to /userAPI.php with an `action` field
// and JSON replies, and the status page /status.html, which always says the servers are up.
// Accounts live in the shared players table: names of 3 to 15 ASCII letters and digits, unique
// whatever their letter case; passwords kept only as salted PBKDF2 hashes; tokens of 32 random
// bytes given to the client and kept only as SHA-256 hashes (a new login replaces the token).
// Social-network ids and tokens are taken as given: a development stand-in trusts them. A
// forgotten password is answered but no mail is sent. Nothing here prints a password or token.
// Password hashing (sign-up with a password, device sync, login) runs on the loop's worker pool,
// so a storm of logins never stops the loop; an unknown name costs the same work as a known one.
// Device sync (addUserInformation) only completes an account that has no password yet: the
// token alone never replaces a password.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "servers/loop.h"
#include "servers/server_settings.h"
#include "servers/store.h"
#include "servers/strict.h"

namespace tws {

class Accounts {
 public:
  static constexpr int64_t kFirstPlayerId = 5000000001;
  static constexpr const char* kNameTaken = "This username is taken.";

  Accounts(Loop& loop, Store& store, const ServerSettings& settings);

  void operator()(const HttpRequest& request, HttpRespond respond) { handle(request, std::move(respond)); }
  void handle(const HttpRequest& request, HttpRespond respond);
  uint64_t strictCount() const { return strict_.count(); }
  static constexpr const char* kHasPassword = "This account already has a password; please log in.";

  // The form's fields, decoded; nullopt when the body is not a form (a bad %-escape).
  static std::optional<std::map<std::string, std::string>> parseForm(const std::string& body);
  // 3 to 15 ASCII letters and digits.
  static bool validName(const std::string& name);

 private:
  using Form = std::map<std::string, std::string>;
  nlohmann::json act(const std::string& action, const Form& form);
  // The actions that hash a password: checked here, hashed on the pool, finished on the loop.
  bool actSlowly(const std::string& action, const Form& form, const HttpRespond& respond);
  void createUser(const Form& form, const HttpRespond& respond);
  nlohmann::json createFacebookUser(const Form& form);
  void addUserInformation(const Form& form, const HttpRespond& respond);
  void loginUser(const Form& form, const HttpRespond& respond);
  // Hashes on the pool, then runs `finish` with the hash inside one transaction and answers.
  void hashThen(const std::string& action, std::string password, std::string salt, HttpRespond respond,
                std::function<nlohmann::json(const std::string& hash)> finish);
  // Runs `work` inside one transaction; the reply, or the service's failure.
  HttpResponse inTransaction(const std::string& action, const std::function<nlohmann::json()>& work);
  nlohmann::json addFacebookInformation(const Form& form);
  nlohmann::json loginFacebookUser(const Form& form);

  bool nameTaken(const std::string& name);
  std::string suggestName(const std::string& name);
  // A player of that id holding that token.
  bool tokenMatches(int64_t playerId, const std::string& token);
  bool hasPassword(int64_t playerId);
  // A new player; its id. Throws on a store failure.
  // `salt` and `hash` empty: no password.
  int64_t insertPlayer(const std::string& name, const std::string& email, const std::string& salt,
                       const std::string& hash, const std::optional<std::string>& facebookId);
  // A new token for the player, its hash stored.
  std::string newToken(int64_t playerId);
  // Statements that throw on failure, so the request's transaction is rolled back.
  void run(const char* sql, std::initializer_list<eng::Value> params);
  void select(const char* sql, std::initializer_list<eng::Value> params,
              const std::function<void(const eng::Row&)>& onRow);

  // --strict: names what in the form is not as the client must send it.
  void checkForm(const HttpRequest& request);

  Loop& loop_;
  Store& store_;
  StrictLog strict_;
};

}  // namespace tws
