#pragma once
// `httpClient`: the account-service client. For now a stand-in that only keeps the address it was
// made with; the real client (form posts over HTTPS, JSON replies) replaces it.
#include <string>

namespace game {

class HttpClient {
 public:
  explicit HttpClient(std::string address) : address_(std::move(address)) {}
  virtual ~HttpClient() = default;
  const std::string& address() const { return address_; }

 private:
  std::string address_;
};

}  // namespace game
