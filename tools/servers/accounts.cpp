/*
 * Answers the account requests of the game over HTTP: a form posted to one path becomes a JSON
 * reply, with the players kept in a database. handle checks the path and method, parses the form
 * and picks an action by its name. Actions that may hash a password go through actSlowly and
 * hashThen, which compute the hash off the loop and then finish in a transaction; the others run
 * at once inside inTransaction. Database errors travel as exceptions from select and run, so both
 * belong inside a transaction's work. Anything checked before a hash can be out of date
 * afterwards, so the finishing step must check it again.
 */
#include "servers/accounts.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <vector>

#include "servers/secrets.h"

namespace tws {

namespace {

using nlohmann::json;

// Limits count bytes of the decoded field, not characters, and the limit itself is still accepted.
constexpr size_t kMaxEmailBytes = 254;
constexpr size_t kMaxPasswordBytes = 1024;
constexpr size_t kMaxSocialTokenBytes = 4096;
constexpr size_t kMaxSocialIdBytes = 32;

// These texts go to the player in the "e" field of a reply with status 200. kBadLogin covers a
// malformed name, an unknown name and a wrong password alike, so the reply does not tell which it
// was.
const char* const kBadName = "A username is 3 to 15 letters (A to Z) or digits.";
const char* const kBadLogin = "Wrong username or password.";
const char* const kBadSession = "Your session has ended; please log in again.";
const char* const kBadEmail = "Please enter a valid e-mail address.";
const char* const kBadPassword = "Please enter a password.";
const char* const kBadSocial = "The social-network login failed; please try again.";
const char* const kSocialTaken = "This social-network account already belongs to a player.";

// Folds A to Z only, whatever the locale. name_key is written and looked up through this function,
// so "Bob7" and "BOB7" both become "bob7" and count as one name; changing the folding would orphan
// the keys already stored.
std::string lowerAscii(std::string s) {
  for (char& ch : s)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return s;
}

// Gives -1 for a character that is no hex digit; callers must test for it before combining two
// digits.
int hexDigit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

// Undoes form encoding: '+' becomes a space and "%41" becomes 4 x 16 + 1 = 65, the letter A. A
// broken escape fails the whole text rather than being passed through. The result may hold any
// byte, control characters included, so fields need their own checks afterwards.
std::optional<std::string> formDecode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%') {
      // Both digits must lie inside the text: "%4" has size 2, and 0 + 2 >= 2 refuses it, while
      // "%41" has size 3 and passes.
      if (i + 2 >= s.size()) return std::nullopt;
      const int hi = hexDigit(s[i + 1]);
      const int lo = hexDigit(s[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// A text without control characters (an e-mail address, a social-network token).
bool printable(const std::string& s) {
  // The unsigned type matters: where char is signed, the bytes of UTF-8 text from 0x80 up would be
  // negative and be refused as below 0x20. An empty text passes, so callers test for that
  // themselves.
  for (unsigned char ch : s)
    if (ch < 0x20 || ch == 0x7f) return false;
  return true;
}

// An empty text is not a number here, and signs and spaces are refused too.
bool digitsOnly(const std::string& s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

// A social-network id (digits) and token as the client sends them; the token itself is trusted.
bool validSocial(const std::string& id, const std::string& token) {
  // The id is checked and stored as text because 32 digits do not fit in a 64-bit integer.
  return digitsOnly(id) && id.size() <= kMaxSocialIdBytes && !token.empty() &&
         token.size() <= kMaxSocialTokenBytes && printable(token);
}

// Eighteen digits are at most 999999999999999999, below the 64-bit maximum of about 9.22 x 10^18,
// so stoll cannot throw for range. Leading zeros are accepted: "007" gives 7.
std::optional<int64_t> idOf(const std::string& s) {
  if (!digitsOnly(s) || s.size() > 18) return std::nullopt;
  return std::stoll(s);
}

// A missing field and an empty one look the same to the caller.
std::string field(const std::map<std::string, std::string>& form, const char* name) {
  auto it = form.find(name);
  return it == form.end() ? std::string() : it->second;
}

// The shape of every refusal: "m" names the kind of answer, "a" is 0 where a success has 1, and
// "e" is the text to show. Callers pass the "m" code that their own action uses.
json failure(const char* code, const char* text) { return {{"m", code}, {"a", 0}, {"e", text}}; }

// Form-encoded: unreserved characters, %XX escapes and '+'.
bool formEncoded(std::string_view s) {
  // Stricter than formDecode, which lets a raw '@' or space through unchanged; here such a
  // character makes the field count as not encoded.
  for (size_t i = 0; i < s.size(); ++i) {
    const char ch = s[i];
    const bool plain = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
                       ch == '-' || ch == '.' || ch == '_' || ch == '~' || ch == '+';
    if (plain) continue;
    if (ch != '%' || i + 2 >= s.size() || hexDigit(s[i + 1]) < 0 || hexDigit(s[i + 2]) < 0) return false;
    i += 2;
  }
  return true;
}

// The fields each action's form has after `action`, in their order.
const std::vector<std::pair<std::string, std::vector<std::string>>>& formOrders() {
  // Built once on first use and kept for the life of the program, so the returned reference stays
  // valid. Only checkForm uses the order; the actions find their fields by name.
  static const std::vector<std::pair<std::string, std::vector<std::string>>> kOrders = {
      {"createUser", {"username", "email", "password", "platform"}},
      {"createFacebookUser", {"username", "facebookId", "facebookToken", "platform"}},
      {"addUserInformation", {"playerId", "token", "email", "password"}},
      {"loginUser", {"username", "password"}},
      {"addFacebookInformation", {"facebookId", "facebookToken", "token", "playerId"}},
      {"loginFacebookUser", {"facebookId", "facebookToken"}},
      {"forgotPassword", {"username"}},
  };
  return kOrders;
}

// dump throws on text that is not valid UTF-8, so text from a request should enter a reply only
// after a check that rules that out, as validName and digitsOnly do.
HttpResponse jsonReply(int status, const json& body) {
  return {status, "application/json", body.dump()};
}

}  // namespace

Accounts::Accounts(Loop& loop, Store& store, const ServerSettings& settings)
    : loop_(loop), store_(store), strict_(settings.strict, "accounts") {}

// Only notes how a form differs from what the client sends; the answer to the request does not
// depend on it. It walks the raw body itself because the map from parseForm keeps neither the
// order of fields nor repeated names.
void Accounts::checkForm(const HttpRequest& request) {
  if (request.contentType != "application/x-www-form-urlencoded") strict_.note("form not of type application/x-www-form-urlencoded");
  std::vector<std::string> names;
  bool encoded = true;
  size_t pos = 0;
  // The <= gives an empty body, or the end after a last '&', one more empty pair. That pair has no
  // '=', so it counts as not encoded. The loop ends because the last round sets pos to size + 1.
  while (pos <= request.body.size()) {
    size_t amp = request.body.find('&', pos);
    if (amp == std::string::npos) amp = request.body.size();
    const std::string_view pair(request.body.data() + pos, amp - pos);
    const size_t eq = pair.find('=');
    if (eq == std::string_view::npos) {
      encoded = false;
    } else {
      encoded = encoded && formEncoded(pair.substr(0, eq)) && formEncoded(pair.substr(eq + 1));
      names.push_back(formDecode(pair.substr(0, eq)).value_or(""));
    }
    pos = amp + 1;
  }
  if (!encoded) strict_.note("form with a field not form-encoded");
  if (names.empty() || names[0] != "action") strict_.note("form without action first");
  // A body that does not parse yields an empty action, which matches no entry below and ends at
  // the last note.
  const std::string action = field(parseForm(request.body).value_or(Form{}), "action");
  for (const auto& [name, order] : formOrders()) {
    if (name != action) continue;
    std::vector<std::string> rest;
    for (const std::string& n : names)
      if (n != "action") rest.push_back(n);
    bool missing = false;
    for (const std::string& f : order)
      if (std::find(rest.begin(), rest.end(), f) == rest.end()) {
        strict_.note(action + " form without " + f);
        missing = true;
      }
    // Reached with every expected field present, so a difference means another order, an extra
    // field or a repeated one. For example, loginUser with password before username is noted here,
    // but with no password at all only the missing field is.
    if (!missing && rest != order) strict_.note(action + " form without its fields in their order");
    return;
  }
  strict_.note("form of an action no client sends");
}

// Turns the body into names and values. One bad escape anywhere makes the whole result empty,
// which handle answers with status 400.
std::optional<std::map<std::string, std::string>> Accounts::parseForm(const std::string& body) {
  std::map<std::string, std::string> form;
  size_t pos = 0;
  while (pos <= body.size()) {
    size_t amp = body.find('&', pos);
    if (amp == std::string::npos) amp = body.size();
    std::string_view pair(body.data() + pos, amp - pos);
    // Empty pairs are skipped, so "a=1&&b=2&" gives just a and b, and an empty body gives an empty
    // form.
    if (!pair.empty()) {
      size_t eq = pair.find('=');
      // Only the first '=' splits, so "a=b=c" has the value "b=c". Without one, substr takes the
      // whole pair as the name and the value is empty.
      auto name = formDecode(pair.substr(0, eq));
      auto value =
          formDecode(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
      if (!name || !value) return std::nullopt;
      form.emplace(std::move(*name), std::move(*value));  // the first of a repeated name holds
    }
    pos = amp + 1;
  }
  return form;
}

// Byte ranges rather than isalnum keep the locale out of it. Since a valid name is pure ASCII,
// lowerAscii folds it completely and suggestName may cut it at any byte.
bool Accounts::validName(const std::string& name) {
  if (name.size() < 3 || name.size() > 15) return false;
  for (char ch : name)
    if (!((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')))
      return false;
  return true;
}

// Each path calls respond once, at once or later when a hash is ready. Statuses other than 200
// mean the request itself or the service failed; a refused action is still a 200 with "a" set to
// 0.
void Accounts::handle(const HttpRequest& request, HttpRespond respond) {
  // Without a '?' find gives npos and substr keeps the whole target.
  const std::string path = request.target.substr(0, request.target.find('?'));
  if (path == "/status.html") {
    if (request.method != "GET") return respond(jsonReply(405, {{"e", "Use GET."}}));
    return respond(jsonReply(200, {{"m", "o"}}));
  }
  if (path != "/userAPI.php") return respond(jsonReply(404, {{"e", "Not found."}}));
  if (request.method != "POST") return respond(jsonReply(405, {{"e", "Use POST."}}));
  if (strict_.on()) checkForm(request);
  std::optional<Form> form = parseForm(request.body);
  if (!form) return respond(jsonReply(400, {{"e", "The request is not a form."}}));
  const std::string action = field(*form, "action");
  // True means the action has taken over the reply, perhaps for later, so respond must not be
  // called again here.
  if (actSlowly(action, *form, respond)) return;
  respond(inTransaction(action, [&] { return act(action, *form); }));
}

// Runs work in one transaction and turns its result into a reply. A refusal returned by work
// counts as success for the transaction and is sent with status 200. A null result stands for an
// unknown action, so work with nothing to say must return an empty object instead.
HttpResponse Accounts::inTransaction(const std::string& action, const std::function<json()>& work) {
  json reply;
  eng::Status st = store_.transaction([&] {
    reply = work();
    return eng::Status::success();
  });
  if (!st) {
    // The details go to the error log only; the client gets a general text.
    std::cerr << "tarnwick-servers: accounts: " << action << ": " << st.message << "\n";
    return jsonReply(500, {{"e", "The account service failed; please try again."}});
  }
  if (reply.is_null()) return jsonReply(400, {{"e", "Unknown action."}});
  return jsonReply(200, reply);
}

// Tells whether the action is one of those that can need a password hash. It returns true even
// when the action was refused straight away, since the reply has then been given.
bool Accounts::actSlowly(const std::string& action, const Form& form, const HttpRespond& respond) {
  if (action == "createUser") {
    createUser(form, respond);
  } else if (action == "addUserInformation") {
    addUserInformation(form, respond);
  } else if (action == "loginUser") {
    loginUser(form, respond);
  } else {
    return false;
  }
  return true;
}

// Hashes the password on another thread, then runs finish with the hash in a transaction and sends
// what it returns. Other requests may be handled in between, so finish has to repeat any check on
// stored data. The completion uses this object, which must therefore outlive the pending work.
void Accounts::hashThen(const std::string& action, std::string password, std::string salt, HttpRespond respond,
                        std::function<json(const std::string& hash)> finish) {
  // The work holds copies only: it runs on another thread while the loop goes on.
  auto hash = std::make_shared<std::string>();
  // Shared by both callbacks: the first writes the hash and the failure flag, the second reads
  // them. There is no lock, so this depends on the second running only after the first is done.
  auto failed = std::make_shared<bool>(false);
  loop_.offload(
      [password = std::move(password), salt = std::move(salt), hash, failed] {
        // The exception is caught on the worker and carried over as a flag, so that the completion
        // can still answer the request with a 500.
        try {
          *hash = passwordHash(password, salt);
        } catch (const std::exception&) {
          *failed = true;
        }
      },
      [this, action, respond = std::move(respond), finish = std::move(finish), hash, failed] {
        if (*failed) return respond(jsonReply(500, {{"e", "The account service failed; please try again."}}));
        respond(inTransaction(action, [&] { return finish(*hash); }));
      });
}

// The actions that need no hashing; the caller has already opened the transaction. Null tells
// inTransaction that the name is unknown.
json Accounts::act(const std::string& action, const Form& form) {
  if (action == "createFacebookUser") return createFacebookUser(form);
  if (action == "addFacebookInformation") return addFacebookInformation(form);
  if (action == "loginFacebookUser") return loginFacebookUser(form);
  if (action == "forgotPassword") return {{"m", "c"}, {"a", 1}};  // a stand-in sends no mail
  return nullptr;
}

// Throws on a failed query, so the actions can use results without testing a status each time.
// onRow is called for rows found; with none, the caller's variables keep their initial values,
// which is how the lookups below recognise "not found".
void Accounts::select(const char* sql, std::initializer_list<eng::Value> params,
                      const std::function<void(const eng::Row&)>& onRow) {
  if (eng::Status st = store_.db().query(sql, params, onRow); !st)
    throw std::runtime_error(st.message);
}

void Accounts::run(const char* sql, std::initializer_list<eng::Value> params) {
  if (eng::Status st = store_.db().exec(sql, params); !st) throw std::runtime_error(st.message);
}

// Compares folded names, so "Bob" also blocks "BOB". The answer holds only within the current
// transaction, which is why callers insert in the same one.
bool Accounts::nameTaken(const std::string& name) {
  bool taken = false;
  select("SELECT 1 FROM players WHERE name_key = ?1", {lowerAscii(name)},
         [&](const eng::Row&) { taken = true; });
  return taken;
}

// Finds a free name close to the wanted one without reserving it. Up to 12 characters are kept
// because the random number has two or three digits, so the result stays within the 15 that
// validName allows.
std::string Accounts::suggestName(const std::string& name) {
  const std::string base = name.substr(0, 12);
  const std::string noise = randomBytes(64);
  for (size_t i = 0; i + 1 < noise.size(); i += 2) {
    // Two bytes make a number from 0 to 65535, reduced to 10 to 999. Bytes 1 and 4 give 260, then
    // 10 + 260 = 270, so "Bob" becomes "Bob270". The 64 random bytes allow 32 tries.
    const int n = 10 + (static_cast<unsigned char>(noise[i]) * 256 +
                        static_cast<unsigned char>(noise[i + 1])) %
                           990;
    const std::string candidate = base + std::to_string(n);
    if (!nameTaken(candidate)) return candidate;
  }
  // If every random try was taken, count up from 1000, trimming the name as far as the number
  // needs: with four digits 11 characters remain, so "abcdefghijklmno" becomes "abcdefghijk1000".
  for (int n = 1000;; ++n) {
    const std::string candidate = name.substr(0, 15 - std::to_string(n).size()) + std::to_string(n);
    if (!nameTaken(candidate)) return candidate;
  }
}

bool Accounts::tokenMatches(int64_t playerId, const std::string& token) {
  return store_.nameForToken(playerId, token).has_value();
}

// Adds a player and returns the new id; the caller must have checked the name, and the social id
// if there is one. An empty hash means an account without a password.
int64_t Accounts::insertPlayer(const std::string& name, const std::string& email,
                               const std::string& salt, const std::string& hash,
                               const std::optional<std::string>& facebookId) {
  int64_t id = kFirstPlayerId;
  // The next id is one above the highest, or kFirstPlayerId if the table is empty or holds only
  // lower ids. Reading the maximum and inserting must share a transaction, or two players could
  // get the same id.
  select("SELECT MAX(id) FROM players", {}, [&](const eng::Row& row) {
    if (auto max = eng::asInteger(row[0]); max && *max >= kFirstPlayerId) id = *max + 1;
  });
  eng::Value saltValue, hashValue;
  // Salt and hash are set together or not at all. hasPassword and loginUser both take an absent or
  // empty hash as no password.
  if (!hash.empty()) {
    saltValue = eng::Blob{salt};
    hashValue = eng::Blob{hash};
  }
  eng::Value fb;
  if (facebookId) fb = *facebookId;
  run("INSERT INTO players(id, name, name_key, email, salt, password_hash, facebook_id, created_ms)"
      " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
      {id, name, lowerAscii(name), email, saltValue, hashValue, fb, loop_.wallMs()});
  return id;
}

// The row keeps only a hash of the token, so the clear text exists just in the reply and cannot be
// read back later. There is room for one hash, so a new token ends the session of the previous
// one.
std::string Accounts::newToken(int64_t playerId) {
  const std::string token = hexOf(randomBytes(32));
  run("UPDATE players SET token_hash = ?1 WHERE id = ?2", {eng::Blob{sha256(token)}, playerId});
  return token;
}

void Accounts::createUser(const Form& form, const HttpRespond& respond) {
  const std::string name = field(form, "username");
  const std::string email = field(form, "email");
  const std::string password = field(form, "password");
  // Everything but the name's being free is checked before any hashing.
  auto refusal = [&]() -> json {
    if (!validName(name)) return failure("a", kBadName);
    // An empty e-mail address passes here, whereas addUserInformation asks for at least two bytes.
    if (email.size() > kMaxEmailBytes || !printable(email)) return failure("a", kBadEmail);
    if (password.size() > kMaxPasswordBytes) return failure("a", kBadPassword);
    return nullptr;
  }();
  if (!refusal.is_null()) return respond(jsonReply(200, refusal));
  // The name is looked up here, not with the checks above, because another request could take it
  // during the hashing. In here the lookup and the insert share one transaction.
  auto create = [this, name, email](const std::string& salt, const std::string& hash) -> json {
    if (nameTaken(name)) {
      json r = failure("a", kNameTaken);
      r["s"] = suggestName(name);
      return r;
    }
    const int64_t id = insertPlayer(name, email, salt, hash, std::nullopt);
    return {{"m", "a"}, {"a", 1}, {"playerId", id}, {"token", newToken(id)}, {"username", name}};
  };
  // No password means nothing to hash, so the account is created at once. loginUser refuses such
  // an account until addUserInformation gives it a password.
  if (password.empty()) return respond(inTransaction("createUser", [&] { return create("", ""); }));
  // The salt used for hashing must be the one stored, so it is captured for create as well as
  // handed to hashThen.
  const std::string salt = randomBytes(16);
  hashThen("createUser", password, salt, respond,
           [create, salt](const std::string& hash) { return create(salt, hash); });
}

json Accounts::createFacebookUser(const Form& form) {
  const std::string name = field(form, "username");
  const std::string facebookId = field(form, "facebookId");
  const std::string facebookToken = field(form, "facebookToken");
  if (!validSocial(facebookId, facebookToken)) return failure("d", kBadSocial);
  if (!validName(name)) return failure("d", kBadName);
  if (nameTaken(name)) {
    json r = failure("d", kNameTaken);
    r["s"] = suggestName(name);
    return r;
  }
  bool used = false;
  // One social id belongs to at most one player; the check and the insert below run in the same
  // transaction.
  select("SELECT 1 FROM players WHERE facebook_id = ?1", {facebookId},
         [&](const eng::Row&) { used = true; });
  if (used) return failure("d", kSocialTaken);
  const int64_t id = insertPlayer(name, "", "", "", facebookId);
  return {{"m", "d"},         {"a", 1},
          {"playerId", id},   {"token", newToken(id)},
          {"username", name}, {"facebookId", facebookId}};
}

bool Accounts::hasPassword(int64_t playerId) {
  bool has = false;
  select("SELECT 1 FROM players WHERE id = ?1 AND password_hash IS NOT NULL AND length(password_hash) > 0",
         {playerId}, [&](const eng::Row&) { has = true; });
  return has;
}

void Accounts::addUserInformation(const Form& form, const HttpRespond& respond) {
  const auto id = idOf(field(form, "playerId"));
  const std::string token = field(form, "token");
  const std::string email = field(form, "email");
  const std::string password = field(form, "password");
  // Checked on the loop first (nothing is hashed for a refused request), and again once the hash
  // is made, in the transaction that stores it.
  auto refusal = [this, id, token]() -> json {
    if (!id || !tokenMatches(*id, token)) return failure("b", kBadSession);
    // Only an account without a password is completed: the token travels in clear on the social
    // link, so it must not be enough to take over an account that has one.
    if (hasPassword(*id)) return failure("b", kHasPassword);
    return nullptr;
  };
  // Set outside the work so that the code after the transaction can tell a refusal from a pass, as
  // both come back with status 200.
  json early;
  if (HttpResponse r = inTransaction("addUserInformation", [&] {
        early = refusal();
        if (early.is_null()) {
          if (email.size() < 2 || email.size() > kMaxEmailBytes || !printable(email))
            early = failure("b", kBadEmail);
          else if (password.empty() || password.size() > kMaxPasswordBytes)
            early = failure("b", kBadPassword);
        }
        // The empty object only marks a pass; returning null would be answered as an unknown
        // action. It is never sent.
        return early.is_null() ? json::object() : early;
      });
      r.status != 200 || !early.is_null())
    return respond(r);
  const std::string salt = randomBytes(16);
  hashThen("addUserInformation", password, salt, respond,
           [this, refusal, id, token, email, salt](const std::string& hash) -> json {
             // Two such requests for one account can both pass the first check while neither hash
             // is ready. The second to finish then finds a password stored and is refused instead
             // of overwriting it.
             if (json again = refusal(); !again.is_null()) return again;
             run("UPDATE players SET email = ?1, salt = ?2, password_hash = ?3 WHERE id = ?4",
                 {email, eng::Blob{salt}, eng::Blob{hash}, *id});
             // The token is the one the client sent: completing an account keeps its session and
             // makes no new one.
             return {{"m", "b"}, {"a", 1}, {"playerId", *id}, {"token", token}};
           });
}

void Accounts::loginUser(const Form& form, const HttpRespond& respond) {
  const std::string name = field(form, "username");
  const std::string password = field(form, "password");
  if (!validName(name) || password.empty() || password.size() > kMaxPasswordBytes)
    return respond(jsonReply(200, failure("b", kBadLogin)));
  std::optional<int64_t> id;
  std::string storedName, salt, stored;
  // Copies what the comparison needs into locals, because the row is gone once the hash is being
  // made. An unknown name leaves id empty and is refused only after hashing.
  if (HttpResponse r = inTransaction("loginUser", [&] {
        select("SELECT id, name, salt, password_hash FROM players WHERE name_key = ?1", {lowerAscii(name)},
               [&](const eng::Row& row) {
                 id = eng::asInteger(row[0]);
                 storedName = eng::asText(row[1]).value_or("");
                 salt = eng::asText(row[2]).value_or("");
                 stored = eng::asText(row[3]).value_or("");
               });
        return json::object();
      });
      r.status != 200)
    return respond(r);
  // An unknown name costs as much as a wrong password, and an account without one takes none.
  hashThen("loginUser", password, salt.empty() ? std::string(16, '\0') : salt, respond,
           [this, id, storedName, stored](const std::string& tried) -> json {
             if (!id || stored.empty() || !sameBytes(tried, stored)) return failure("b", kBadLogin);
             // storedName has the spelling chosen at creation, so a player who logs in as "BOB"
             // gets "Bob" back.
             return {{"m", "b"}, {"a", 1}, {"playerId", *id}, {"token", newToken(*id)}, {"username", storedName}};
           });
}

json Accounts::addFacebookInformation(const Form& form) {
  const auto id = idOf(field(form, "playerId"));
  const std::string token = field(form, "token");
  const std::string facebookId = field(form, "facebookId");
  const std::string facebookToken = field(form, "facebookToken");
  if (!id || !tokenMatches(*id, token)) return failure("e", kBadSession);
  if (!validSocial(facebookId, facebookToken)) return failure("e", kBadSocial);
  std::optional<int64_t> owner;
  select("SELECT id FROM players WHERE facebook_id = ?1", {facebookId},
         [&](const eng::Row& row) { owner = eng::asInteger(row[0]); });
  // Linking the id that the player already has is accepted and changes nothing; a different id
  // replaces the earlier link.
  if (owner && *owner != *id) return failure("e", kSocialTaken);
  run("UPDATE players SET facebook_id = ?1 WHERE id = ?2", {facebookId, *id});
  return {{"m", "e"}, {"a", 1}, {"facebookId", facebookId}};
}

json Accounts::loginFacebookUser(const Form& form) {
  const std::string facebookId = field(form, "facebookId");
  const std::string facebookToken = field(form, "facebookToken");
  if (!validSocial(facebookId, facebookToken)) return failure("f", kBadSocial);
  std::optional<int64_t> id;
  std::string name;
  // The id and name stay empty when no row matches; that is no error here but leads to the "g"
  // answer.
  select("SELECT id, name FROM players WHERE facebook_id = ?1", {facebookId},
         [&](const eng::Row& row) {
           id = eng::asInteger(row[0]);
           name = eng::asText(row[1]).value_or("");
         });
  // A social id new to the service: a success that asks the game for a user name.
  if (!id) return {{"m", "g"}, {"a", 1}};
  return {{"m", "f"},         {"a", 1},
          {"playerId", *id},  {"token", newToken(*id)},
          {"username", name}, {"facebookId", facebookId}};
}

}  // namespace tws
