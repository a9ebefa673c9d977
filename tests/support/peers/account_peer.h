#pragma once
// A stand-in account service for tests: HTTPS on 127.0.0.1 (a certificate for 127.0.0.1 made when
// it starts; plain HTTP when asked), form posts to /userAPI.php. It records every request's body
// byte for byte and answers by the request's `action` as the test scripts it: each action has a
// queue of replies, taken in order, the last one staying for later requests; an action with no
// script gets an empty 200 reply. A held reply waits until the test lets it go.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/peers/http_peer.h"

namespace twtest {

struct AccountPeerReply {
  std::string body;
  int status = 200;
  bool held = false;  // waits for release()
};

struct AccountPeerRequest {
  std::string action;  // the first field's value, decoded
  std::string body;    // exactly as sent
  std::string contentType;
  std::string method;
  std::string target;
};

class AccountPeer {
 public:
  explicit AccountPeer(HttpPeer::Transport transport = HttpPeer::Transport::Tls);
  ~AccountPeer();
  AccountPeer(const AccountPeer&) = delete;
  AccountPeer& operator=(const AccountPeer&) = delete;

  // The service address: "https://127.0.0.1:<port>/userAPI.php".
  std::string url() const { return peer_->url("/userAPI.php"); }
  bool writeCertificate(const std::string& file) const { return peer_->writeCertificate(file); }

  void reply(const std::string& action, AccountPeerReply r);
  // Lets every held reply go, those held so far and those still to come.
  void release();

  std::vector<AccountPeerRequest> requests() const;
  bool waitForRequests(size_t count, int timeoutMs = 3000) const { return peer_->waitForRequests(count, timeoutMs); }
  // How many answers are waiting for release().
  size_t heldNow() const;

 private:
  HttpPeerReply answer(const HttpPeerRequest& request);

  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::map<std::string, std::deque<AccountPeerReply>> script_;
  bool released_ = false;
  size_t held_ = 0;
  std::unique_ptr<HttpPeer> peer_;
};

}  // namespace twtest
