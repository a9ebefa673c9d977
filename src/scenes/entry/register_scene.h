#pragma once
// `registerScene`: creates an account from a user name alone (device-sync state HalfUser). A
// success marks the first-race tutorial as pending and leads to `loadingScene`; a taken name may
// come with a suggestion the player can take with one tap.
#include <memory>
#include <string>

#include "scenes/entry/account_form.h"

namespace game {

class RegisterScene final : public eng::Scene {
 public:
  explicit RegisterScene(AppContext& app);
  void createScene(eng::Group& view) override;
  void enterScene() override;
  void exitScene() override;
  void destroyScene() override;

 private:
  AppContext& app_;
  AccountForm form_;
  std::shared_ptr<eng::TextField> username_;
  std::string sentName_;

  void submit();
  void onAccountReply(const nlohmann::json& reply);
};

}  // namespace game
