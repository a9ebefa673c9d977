#pragma once
// `facebookScene`: signs the player in through the social network. With no account on the device
// it logs in (a known social id) or asks for a user name and creates the account (a new one); with
// an account signed in (from settings) it connects the social id to that account.
#include <memory>
#include <string>

#include "scenes/entry/account_form.h"

namespace game {

struct SocialEvent;

class FacebookScene final : public eng::Scene {
 public:
  static constexpr int kBackShownMs = 12000;

  explicit FacebookScene(AppContext& app);
  void createScene(eng::Group& view) override;
  void enterScene() override;
  void exitScene() override;
  void destroyScene() override;

 private:
  AppContext& app_;
  AccountForm form_;
  std::shared_ptr<eng::Text> title_;
  std::shared_ptr<eng::TextField> username_;
  std::string previous_;
  std::string socialId_, socialToken_, socialName_;
  eng::AlertId alert_;

  void startLogin();
  void onLogin(const SocialEvent& e);
  void onAnswer(const SocialEvent& e);
  void failure(const std::string& messageKey);
  void askForName();
  void submit();
  void onAccountReply(const nlohmann::json& reply);
  void back();
};

}  // namespace game
