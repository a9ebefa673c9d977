#pragma once
// `facebook`: the social-login wrapper. For now a stand-in that keeps the application id and the
// login state; the real wrapper over the social-network SDK replaces it.
#include <functional>
#include <string>

namespace game {

class Facebook {
 public:
  virtual ~Facebook() = default;
  std::string FB_App_ID = "_UNDEFINED_";
  virtual bool isLoggedIn() const { return loggedIn_; }
  virtual void logout() { loggedIn_ = false; }

 protected:
  bool loggedIn_ = false;
};

}  // namespace game
