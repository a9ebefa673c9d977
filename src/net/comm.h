#pragma once
// `comm`: the social messaging layer over the social link. For now a stand-in with the operations
// start-up and the system events use; the real layer (requests, reply dispatch) replaces it.
#include <functional>
#include <memory>

#include <nlohmann/json.hpp>

namespace game {

struct AppContext;
class TcpSocial;

class Comm {
 public:
  using Callback = std::function<void(const nlohmann::json&)>;
  explicit Comm(AppContext& app);
  virtual ~Comm() = default;

  // With an account signed in: makes `callback` current, opens the social link and gives true.
  // Without one: changes nothing and gives false.
  virtual bool startSocialTCP(Callback callback);
  // Clears the current callback and closes the social link; harmless while it is closed.
  virtual void stopTCPSocial();
  virtual void setCallback(Callback callback) { callback_ = std::move(callback); }
  const Callback& callback() const { return callback_; }

 private:
  AppContext& app_;
  Callback callback_;
  int buttonSoundSlot_ = 0;  // kept from creation, as the real layer does
  int fontSize_ = 18;
  void dispatch(const nlohmann::json& message);
};

}  // namespace game
