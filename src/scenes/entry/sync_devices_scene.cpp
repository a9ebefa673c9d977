/*
 * Collects an e-mail address and a password and sends them to complete an existing account. save
 * hands both to the shared form, and the reply arrives in onAccountReply, which returns to
 * settings only when the store confirms the new state. During a visit the scene also registers a
 * callback with the app, and exitScene has to take it back.
 */
#include "scenes/entry/sync_devices_scene.h"

#include "net/comm.h"
#include "ui/gui.h"

namespace game {

namespace {
constexpr const char* kName = "syncDevicesScene";
}

SyncDevicesScene::SyncDevicesScene(AppContext& app) : app_(app), form_(app, kName, AccountFormRules{}) {}

void SyncDevicesScene::createScene(eng::Group& view) {
  form_.buildFrame(view);
  form_.addTitle("AddInformation", 30, 1.1);
  email_ = form_.addField({.labelKey = "Email", .y = 100, .email = true, .name = "emailField"});
  password_ = form_.addField({.labelKey = "Password", .y = 150, .secure = true, .name = "passwordField"});
  form_.addMessageLine(320 * 0.7);
  form_.addBackButton(AccountForm::Way::Back, [this] { form_.leaveTo("settings"); });
  form_.addSubmitButton([this] { save(); }, std::string("Save"));
  form_.addSpinner(0.8, 0.3);
}

void SyncDevicesScene::enterScene() {
  form_.enter([this](const nlohmann::json& r) { onAccountReply(r); }, [this] { form_.leaveTo("settings"); });
  // A resume re-opens the social link, which puts a do-nothing handler in place: this puts the
  // visit's handler back.
  app_.syncDevicesCallback = form_.forVisit([this] { form_.reinstallHandler(); });
}

void SyncDevicesScene::exitScene() {
  form_.exit();
  // Replaced by a function that does nothing, not left empty: calling an empty std::function
  // throws.
  app_.syncDevicesCallback = [] {};
}

void SyncDevicesScene::destroyScene() {
  email_.reset();
  password_.reset();
}

void SyncDevicesScene::save() {
  form_.startSpinner();
  const std::string& email = email_->text();
  const std::string& password = password_->text();
  // Only emptiness is checked on the device, and either field being empty is enough to refuse.
  // Nothing is sent in that case.
  if (email.empty() || password.empty()) return form_.failCheck("ValidUsernameAndPassword");
  form_.send([&](Comm& c) { return c.addUserInformation(email, password); });
}

void SyncDevicesScene::onAccountReply(const nlohmann::json& reply) {
  if (!form_.readReply(reply) || !account_rules::isSuccess(reply)) return;
  // The reply's word is not enough: the stored state must have become Synced as well, or the
  // player stays here with an error and can save again.
  if (app_.database->getDeviceSyncState() != static_cast<int>(DeviceSyncState::Synced)) {
    form_.setMessage("ErrorServerBusy");  // a success that stored nothing
    return;
  }
  form_.setMessage("StartToBegin");
  form_.leaveTo("settings");
}

}  // namespace game
