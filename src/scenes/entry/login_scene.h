#pragma once
// `loginScene`: signs an existing account in with its user name and password. A success leads to
// `loadingScene`; Home and the back key to `startScreen`; "ForgotPassword" to the reminder.
#include <memory>
#include <string>

#include "scenes/entry/account_form.h"

namespace game {

class LoginScene final : public eng::Scene {
 public:
  explicit LoginScene(AppContext& app);
  void createScene(eng::Group& view) override;
  void enterScene() override;
  void exitScene() override;
  void destroyScene() override;

 private:
  AppContext& app_;
  AccountForm form_;
  std::shared_ptr<eng::TextField> username_, password_;
  std::string sentName_;

  void submit();
  void onAccountReply(const nlohmann::json& reply);
};

}  // namespace game
