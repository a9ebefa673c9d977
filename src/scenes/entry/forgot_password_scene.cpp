/*
 * Sends the typed address to the account service and keeps the submit button from reacting until
 * the answer is in. submit removes the button's listener, and onAccountReply, which also receives
 * failed local checks, puts it back 100 ms later unless the request succeeded.
 */
#include "scenes/entry/forgot_password_scene.h"

#include "net/comm.h"
#include "ui/gui.h"

namespace game {

namespace {
constexpr const char* kName = "forgotPasswordScene";
constexpr int kRearmMs = 100;
}

ForgotPasswordScene::ForgotPasswordScene(AppContext& app) : app_(app), form_(app, kName, AccountFormRules{}) {}

void ForgotPasswordScene::createScene(eng::Group& view) {
  form_.buildFrame(view);
  form_.addTitle("ForgotPassword", 30);
  email_ = form_.addField({.labelKey = "EnterEmail", .y = 96, .x = 240, .labelAbove = true, .labelY = 64,
                           .name = "emailField"});
  form_.addMessageLine(320 * 0.55, 200);
  form_.addBackButton(AccountForm::Way::Back, [this] { form_.leaveTo("loginScene"); });
  form_.addSubmitButton([this] { submit(); });
  form_.addSpinner(0.8, 0.3);
}

void ForgotPasswordScene::enterScene() {
  form_.enter([this](const nlohmann::json& r) { onAccountReply(r); }, [this] { form_.leaveTo("loginScene"); });
}

void ForgotPasswordScene::exitScene() { form_.exit(); }

void ForgotPasswordScene::destroyScene() { email_.reset(); }

void ForgotPasswordScene::submit() {
  form_.setMessage("", false);
  form_.dropKeyboard();
  form_.submitButton()->removeListener();
  form_.startSpinner();
  const std::string address = account_rules::removeWhiteSpace(email_->text());
  // Counted in bytes after white space is removed: "a @" becomes "a@", 2 bytes, and is refused.
  // Only the length is tested, not the form of the address.
  if (address.size() < 3) {
    form_.failCheck("EmailTooShort");
    app_.analytics->logEvent("ForgotPassword - email is too short");
    return;
  }
  form_.send([&](Comm& c) { return c.forgotPassword(address); });
}

void ForgotPasswordScene::onAccountReply(const nlohmann::json& reply) {
  if (!form_.current()) return;
  const bool readOn = form_.readReply(reply);
  bool success = false;
  if (readOn) {
    if (account_rules::isSuccess(reply)) {
      success = true;
      form_.setMessage("CheckEmail");
      email_->setText("");
    } else if (account_rules::resultIs(reply, 2)) {
      form_.setMessage("ErrorTryLater");
    }
  }
  if (success) return;  // disarmed for the rest of the visit
  // The timer belongs to the visit, and the state is tested again when it fires, since the scene
  // may have begun to leave during those 100 ms.
  form_.visitOwner().after(kRearmMs, form_.forVisit([this] {
    if (form_.current() && form_.armed()) form_.submitButton()->addListener();
  }));
}

}  // namespace game
