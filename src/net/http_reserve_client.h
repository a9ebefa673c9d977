#pragma once
// `httpReserveClient`: asks the plain status page, kept apart from the social server, whether the
// servers are down. A reply {"m":"a","t":text} fills the server texts of `errorTable`, after which
// the social link closes itself at its next connect attempt and stays closed for the run.
#include <string>
#include <vector>

#include "engine/core/owner.h"
#include "engine/net/http_client.h"

namespace game {

struct ErrorTable;

class HttpReserveClient {
 public:
  static constexpr const char* kDownText =
      "Our servers are down, please try again later. You can still play practice.";

  // `address` is the setting `httpReserveClient`, read once here. `errors` is the app context's
  // table, which outlives this module.
  HttpReserveClient(eng::HttpClient& http, std::string address, ErrorTable& errors);
  ~HttpReserveClient();
  HttpReserveClient(const HttpReserveClient&) = delete;
  HttpReserveClient& operator=(const HttpReserveClient&) = delete;

  // Sends the GET and returns at once; the reply is applied when it arrives on the loop.
  void checkServerStatus();
  // Applies one reply text (a failed request never gets here).
  void apply(const std::string& body);

 private:
  eng::HttpClient& http_;
  std::string address_;
  ErrorTable& errors_;
  std::vector<eng::HttpRequestId> pending_;
};

}  // namespace game
