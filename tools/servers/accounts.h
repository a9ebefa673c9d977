#pragma once
// The account service of the stand-in servers: form posts to /userAPI.php with an `action` field
// and JSON replies, and the status page /status.html, which always says the servers are up.
// Accounts live in the shared players table: names of 3 to 15 ASCII letters and digits, unique
// whatever their letter case; passwords kept only as salted PBKDF2 hashes; tokens of 32 random
// bytes given to the client and kept only as SHA-256 hashes (a new login replaces the token).
// Social-network ids and tokens are taken as given: a development stand-in trusts them. A
// forgotten password is answered but no mail is sent. Nothing here prints a password or token.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "servers/loop.h"
#include "servers/server_settings.h"
#include "servers/store.h"

namespace tws {

class Accounts {
 public:
  static constexpr int64_t kFirstPlayerId = 5000000001;
  static constexpr const char* kNameTaken = "This username is taken.";

  Accounts(Loop& loop, Store& store, const ServerSettings& settings);

  HttpResponse operator()(const HttpRequest& request) { return handle(request); }
  HttpResponse handle(const HttpRequest& request);

  // The form's fields, decoded; nullopt when the body is not a form (a bad %-escape).
  static std::optional<std::map<std::string, std::string>> parseForm(const std::string& body);
  // 3 to 15 ASCII letters and digits.
  static bool validName(const std::string& name);

 private:
  using Form = std::map<std::string, std::string>;
  nlohmann::json act(const std::string& action, const Form& form);
  nlohmann::json createUser(const Form& form);
  nlohmann::json createFacebookUser(const Form& form);
  nlohmann::json addUserInformation(const Form& form);
  nlohmann::json loginUser(const Form& form);
  nlohmann::json addFacebookInformation(const Form& form);
  nlohmann::json loginFacebookUser(const Form& form);

  bool nameTaken(const std::string& name);
  std::string suggestName(const std::string& name);
  // A player of that id holding that token.
  bool tokenMatches(int64_t playerId, const std::string& token);
  // A new player; its id. Throws on a store failure.
  int64_t insertPlayer(const std::string& name, const std::string& email,
                       const std::string& password, const std::optional<std::string>& facebookId);
  // A new token for the player, its hash stored.
  std::string newToken(int64_t playerId);
  // Statements that throw on failure, so the request's transaction is rolled back.
  void run(const char* sql, std::initializer_list<eng::Value> params);
  void select(const char* sql, std::initializer_list<eng::Value> params,
              const std::function<void(const eng::Row&)>& onRow);

  Loop& loop_;
  Store& store_;
};

}  // namespace tws
