#include "scenes/entry/login_scene.h"

#include "net/comm.h"
#include "ui/gui.h"

namespace game {

namespace {
constexpr const char* kName = "loginScene";
}

LoginScene::LoginScene(AppContext& app)
    : app_(app), form_(app, kName, AccountFormRules{.busyGuard = true}) {}

void LoginScene::createScene(eng::Group& view) {
  form_.buildFrame(view);
  form_.addTitle("Login", 30);
  username_ = form_.addField({.labelKey = "Username", .y = 100, .nameCut = true, .name = "usernameField"});
  password_ = form_.addField({.labelKey = "Password", .y = 150, .secure = true, .name = "passwordField"});
  form_.addMessageLine(320 * 0.7);
  form_.addBackButton(AccountForm::Way::Home, [this] { form_.leaveTo("startScreen"); });
  const BackButton& bb = app_.gameDataTable.backButton;
  form_.addButton("images/gui/button/blank.png", "images/gui/button/blankOver.png", 240, bb.y, bb.width, bb.height,
                  "forgotPasswordButton", [this] { form_.leaveTo("forgotPasswordScene"); });
  const double size = (app_.localized->language() == "ja" ? 17 : 25) / 2.0;
  auto forgot = app_.engine.stage().newText(&view, app_.localized->get("ForgotPassword"), 240, bb.y,
                                            app_.gameDataTable.font, size, 80);
  forgot->color = eng::Color::rgb(30, 30, 30);
  forgot->name = "forgotPasswordText";
  form_.addSubmitButton([this] { submit(); });
  form_.addSpinner(0.8, 0.3);
}

void LoginScene::enterScene() {
  form_.enter([this](const nlohmann::json& r) { onAccountReply(r); }, [this] { form_.leaveTo("startScreen"); });
  app_.analytics->logEvent("loginScene - enter scene");
}

void LoginScene::exitScene() { form_.exit(); }

void LoginScene::destroyScene() {
  username_.reset();
  password_.reset();
}

void LoginScene::submit() {
  if (form_.busy()) return;
  form_.setMessage("", false);
  form_.dropKeyboard();
  form_.startSpinner();
  const std::string name = account_rules::removeWhiteSpace(username_->text());
  const std::string& password = password_->text();
  form_.startBusy();
  auto fail = [this](const char* key, const char* event) {
    form_.failCheck(key);
    app_.analytics->logEvent(event);
  };
  if (name.size() < 3) return fail("UsernameTooShort", "loginScene - username too short");
  if (password.empty()) return fail("EnterPassword", "loginScene - no password");
  if (!account_rules::isAsciiAlnum(name)) return fail("ValidCharacterMessage", "loginScene - username !a-z0-9");
  sentName_ = name;
  form_.send([&](Comm& c) { return c.loginUser(name, password); });
}

void LoginScene::onAccountReply(const nlohmann::json& reply) {
  if (form_.readReply(reply) && account_rules::isSuccess(reply)) {
    // The account layer has stored the account under the name sent; without it there is nothing
    // to sign in with.
    if (app_.playerInfo && app_.playerInfo->username == sentName_) {
      form_.leaveTo("loadingScene");
      app_.analytics->logEvent("loginScene - logging in");
      return;
    }
    form_.setMessage("ErrorServerBusy");
  }
  form_.endReply();
}

}  // namespace game
