#pragma once
// `syncDevicesScene`: adds an e-mail address and a password to an account made from a user name
// alone, so that it can log in on other devices. Settings is the only way in and the way back.
#include <memory>

#include "scenes/entry/account_form.h"

namespace game {

class SyncDevicesScene final : public eng::Scene {
 public:
  explicit SyncDevicesScene(AppContext& app);
  void createScene(eng::Group& view) override;
  void enterScene() override;
  void exitScene() override;
  void destroyScene() override;

 private:
  AppContext& app_;
  AccountForm form_;
  std::shared_ptr<eng::TextField> email_, password_;

  void save();
  void onAccountReply(const nlohmann::json& reply);
};

}  // namespace game
