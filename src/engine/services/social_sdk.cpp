/*
 * Acts out login, graph requests, dialogs and logout locally: each of these calls is logged in
 * calls_, and its answer, once known, goes through deliver() to the listener later on the loop.
 * Requests and dialogs need session_, which opens when the login event is delivered, so callers
 * have to wait for that event. A login is answered by a queued script, by the stored record of a
 * signed-in player, or by the player. In player mode a small JSON file keeps the id, username and
 * signed-in flag between runs.
 */
#include "engine/services/social_sdk.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include <nlohmann/json.hpp>

#include "engine/storage/files.h"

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

// Leading slashes are dropped both when a reply is scripted and when it is looked up, so "/me" and
// "me" share one entry.
std::string graphKey(std::string_view path) {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  return std::string(path);
}

}  // namespace

LocalSocialSdk::LocalSocialSdk(Runtime& rt) : deliveries_(rt) {}

void LocalSocialSdk::login(std::string_view appId, SocialSdkListener listener,
                           const std::vector<std::string>& permissions) {
  calls_.push_back({SocialSdkCall::Login, std::string(appId), permissions, {}, {}, {}});
  // Replaced before any answer is made, so events still waiting for delivery also go to the new
  // listener.
  listener_ = std::move(listener);
  if (appId.empty()) {
    // The SDK refuses a login without an application id, as a failed login.
    loginWaiting_ = false;
    answerLogin({LoginOutcome::Error, {}, "No application id"});
    return;
  }
  // Scripted answers come before the stored record. With neither, the login stays open until
  // scriptLogin(), playerContinues() or playerCancels() answers it.
  if (logins_.empty()) {
    if (answerSignedInPlayer()) return;
    loginWaiting_ = true;  // the player has not answered the login screen yet
    return;
  }
  ScriptedLogin next = std::move(logins_.front());
  logins_.pop_front();
  loginWaiting_ = false;
  answerLogin(std::move(next));
}

// Answers a login that is already waiting, or else queues the answer for a later one, so a test
// may script before or after calling login().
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

// The reply is settled now and only its delivery is delayed, so a later logout() does not change
// it. A scripted reply wins over the player's record, which answers just "me" and only in player
// mode.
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
  } else if (playerMode_ && graphKey(path) == "me" && !recordId_.empty()) {
    e.response = nlohmann::json{{"id", recordId_}, {"username", recordUsername_}}.dump();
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
  if (playerMode_ && loadRecord(false).empty()) keepSignedIn(false);  // the next login asks the player
  loginWaiting_ = false;
  SocialSdkEvent e;
  e.type = SocialSdkEventType::Session;
  e.phase = social_phase::kLogout;
  deliver(std::move(e));
}

void LocalSocialSdk::deliver(SocialSdkEvent e) {
  // session_ changes just before the listener runs, so the listener can make a request from inside
  // the login event.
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

// ---- the player's mode

namespace {

constexpr size_t kMaxRecordBytes = 4096;

// Digits from the system's random source: a social-network id looks like a long number.
std::string randomDigits(size_t n) {
  std::random_device rd;
  std::string out;
  while (out.size() < n) out.push_back(static_cast<char>('0' + rd() % 10));
  // Keeps the length at n digits without a leading zero: 0427 becomes 1427.
  if (out[0] == '0') out[0] = '1';
  return out;
}

// The result is 48 characters: the 8 of the prefix and 40 hex digits. A new one is made for each
// sign-in and it is not written to the record.
std::string randomToken() {
  static const char kHex[] = "0123456789abcdef";
  std::random_device rd;
  std::string out = "standin-";
  for (int i = 0; i < 40; ++i) out.push_back(kHex[rd() % 16]);
  return out;
}

// err is passed in as a value because building the path string could change errno before
// strerror() reads it.
std::string systemReason(const std::filesystem::path& file, int err) {
  return file.string() + ": " + std::strerror(err);
}

}  // namespace

void LocalSocialSdk::usePlayerPanel(std::filesystem::path recordFile) {
  playerMode_ = true;
  recordFile_ = std::move(recordFile);
}

// Empty when no record can be loaded; the reason is dropped, and no file is created.
std::string LocalSocialSdk::recordedUsername() {
  if (recordId_.empty()) loadRecord(false);
  return recordUsername_;
}

namespace {

// Reads the whole open file; empty, or the reason.
std::string readAllFrom(int fd, const std::filesystem::path& file, std::string& text) {
  char buf[1024];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return systemReason(file, errno);
    }
    if (n == 0) return {};
    text.append(buf, static_cast<size_t>(n));
    // Checked after each chunk, so an oversized file is given up early; a text of exactly 4096
    // bytes still passes.
    if (text.size() > kMaxRecordBytes) return file.string() + ": larger than a record";
  }
}

// Replaces the open file's content; empty, or the reason.
std::string writeAllTo(int fd, const std::filesystem::path& file, const std::string& bytes) {
  // Reading has moved the file offset, so it goes back to 0 first. Without that, a write after the
  // truncation would leave a gap of zero bytes before the new text.
  if (::lseek(fd, 0, SEEK_SET) < 0 || ::ftruncate(fd, 0) != 0) return systemReason(file, errno);
  if (!writeAll(fd, bytes) || ::fsync(fd) != 0) return systemReason(file, errno);
  return {};
}

}  // namespace

// Fills the record members once and returns an empty string on success, or the reason for failure.
// With create false a missing file is left missing; with create true a missing or empty file gets
// a new player.
std::string LocalSocialSdk::loadRecord(bool create) {
  if (!recordId_.empty()) return {};
  if (recordFile_.empty()) return "no data folder for the social-network record";
  std::error_code ec;
  // Opening would create the file, so its presence is tested first. symlink_status() does not
  // follow links, so even a dangling link counts as present and reaches the open, which refuses
  // it.
  if (!create && !std::filesystem::exists(std::filesystem::symlink_status(recordFile_, ec))) return "no record yet";
  PrivateFile f = openPrivateFile(recordFile_, O_RDWR);  // made 0600; a link is refused
  if (!f) return f.error;
  std::string text;
  std::string error = f.created ? std::string() : readAllFrom(f.fd, recordFile_, text);
  if (error.empty() && !text.empty()) {
    // With exceptions off, malformed text gives a discarded value, which is not an object and so
    // ends in the error below.
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_object() && j.contains("id") && j["id"].is_string() && !j["id"].get<std::string>().empty() &&
        j.contains("username") && j["username"].is_string()) {
      recordId_ = j["id"].get<std::string>();
      recordUsername_ = j["username"].get<std::string>();
      // A newly made record has no signedIn entry and reads as signed out.
      recordSignedIn_ = j.value("signedIn", false);
    } else {
      error = recordFile_.string() + ": not a social-network record";
    }
  } else if (error.empty() && create) {
    // A new player of the stand-in network: made once, then kept.
    const std::string id = randomDigits(15);
    // The name ends in the last four digits of the id: an id ending in 4821 gives player4821.
    const std::string username = "player" + id.substr(id.size() - 4);
    error = writeAllTo(f.fd, recordFile_, nlohmann::json{{"id", id}, {"username", username}}.dump() + "\n");
    // The members are set only after the write succeeded, so a failed attempt leaves recordId_
    // empty and the next call tries the file again.
    if (error.empty()) {
      recordId_ = id;
      recordUsername_ = username;
    }
  } else if (error.empty()) {
    error = "no record yet";
  }
  ::close(f.fd);
  return error;
}

// Rewrites the whole record with the new flag, and skips the disk when the flag is unchanged.
// recordSignedIn_ follows only after a successful write. A record must have been loaded first.
std::string LocalSocialSdk::keepSignedIn(bool on) {
  if (recordId_.empty()) return "no record";
  if (recordSignedIn_ == on) return {};
  PrivateFile f = openPrivateFile(recordFile_, O_RDWR);
  if (!f) return f.error;
  const std::string error = writeAllTo(
      f.fd, recordFile_,
      nlohmann::json{{"id", recordId_}, {"username", recordUsername_}, {"signedIn", on}}.dump() + "\n");
  ::close(f.fd);
  if (error.empty()) recordSignedIn_ = on;
  return error;
}

// loadRecord() has to run before recordSignedIn_ is tested, because it fills that flag from the
// file. False means nothing was delivered and login() must wait for the player.
bool LocalSocialSdk::answerSignedInPlayer() {
  // As the network's own app does: a player who signed in and never out is signed in again
  // without being asked.
  if (!playerMode_ || !loadRecord(false).empty() || !recordSignedIn_) return false;
  loginWaiting_ = false;
  answerLogin({LoginOutcome::Success, randomToken(), {}});
  return true;
}

void LocalSocialSdk::playerContinues() {
  if (!awaitingPlayer()) return;
  loginWaiting_ = false;
  // A first sign-in writes the file twice: the new record, then the same record marked as signed
  // in. If either step fails, the login is answered as an error carrying the reason, and no
  // session opens.
  std::string error = loadRecord(true);
  if (error.empty()) error = keepSignedIn(true);
  if (!error.empty()) {
    answerLogin({LoginOutcome::Error, {}, "The sign-in could not be kept: " + error});
    return;
  }
  answerLogin({LoginOutcome::Success, randomToken(), {}});
}

// The record is left as it is, so a cancelled login neither creates a player nor signs one out.
void LocalSocialSdk::playerCancels() {
  if (!awaitingPlayer()) return;
  loginWaiting_ = false;
  answerLogin({LoginOutcome::Cancel, {}, {}});
}

}  // namespace eng
