#pragma once
// `forgotPasswordScene`: asks the account service to mail a password for the address typed in.
// The submit button takes no touches while a request is under way; after a success the form stays,
// reporting it, with only the way back (a fresh login scene) left.
#include <memory>

#include "scenes/entry/account_form.h"

namespace game {

class ForgotPasswordScene final : public eng::Scene {
 public:
  explicit ForgotPasswordScene(AppContext& app);
  void createScene(eng::Group& view) override;
  void enterScene() override;
  void exitScene() override;
  void destroyScene() override;

 private:
  AppContext& app_;
  AccountForm form_;
  std::shared_ptr<eng::TextField> email_;

  void submit();
  void onAccountReply(const nlohmann::json& reply);
};

}  // namespace game
