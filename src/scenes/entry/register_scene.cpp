/*
 * Signs up a new player from a single user name field. Submit checks the name on the device and
 * sends it through the shared account form; the answer comes back to onAccountReply, which either
 * moves on to the loading scene or ends the attempt so the player can try again. sentName_ ties
 * the two halves together: it keeps the name that was sent, and the reply counts only if the
 * stored player carries it.
 */
#include "scenes/entry/register_scene.h"

#include "net/comm.h"
namespace game {

namespace {
constexpr const char* kName = "registerScene";
}

RegisterScene::RegisterScene(AppContext& app)
    : app_(app), form_(app, kName, AccountFormRules{.busyGuard = true, .suggestionRow = true}) {}

void RegisterScene::createScene(eng::Group& view) {
  form_.buildFrame(view);
  form_.addTitle("Register", 22);
  username_ = form_.addField({.labelKey = "Username", .y = 60, .nameCut = true, .name = "usernameField"});
  form_.addMessageLine(320 * 0.3);
  form_.addSuggestionRow(320 * 0.4, username_);
  form_.addBackButton(AccountForm::Way::Home, [this] { form_.leaveTo("startScreen"); });
  form_.addSubmitButton([this] { submit(); });
  form_.addSpinner(0.85, 0.2);
}

void RegisterScene::enterScene() {
  form_.enter([this](const nlohmann::json& r) { onAccountReply(r); }, [this] { form_.leaveTo("startScreen"); });
  app_.analytics->logEvent("registerScene - enter scene");
}

void RegisterScene::exitScene() { form_.exit(); }

void RegisterScene::destroyScene() { username_.reset(); }

void RegisterScene::submit() {
  if (form_.busy()) return;
  form_.dropKeyboard();
  form_.startSpinner();  // the message line keeps its text until the reply
  // White space goes first, so the string that is checked, sent and remembered is one and the
  // same.
  const std::string name = account_rules::removeWhiteSpace(username_->text());
  if (auto problem = account_rules::nameProblem(name)) {
    form_.failCheck(*problem);
    app_.analytics->logEvent(account_rules::nameProblemEvent("registerScene", *problem));
    return;
  }
  // Started only once the name has passed the check, so a refused name never marks the form busy.
  form_.startBusy();
  sentName_ = name;
  form_.send([&](Comm& c) { return c.createUser("", name, ""); });
  app_.analytics->logEvent("registerScene - createHalfUser");
}

void RegisterScene::onAccountReply(const nlohmann::json& reply) {
  if (form_.readReply(reply) && account_rules::isSuccess(reply)) {
    if (app_.playerInfo && app_.playerInfo->username == sentName_) {
      form_.setMessage("StartToBegin");
      app_.config->tutorial = true;
      form_.leaveTo("loadingScene");
      app_.analytics->logEvent("registerScene - goto LoadingScene");
      return;
    }
    form_.setMessage("ErrorServerBusy");  // a success that stored no account
  }
  form_.endReply();
}

}  // namespace game
