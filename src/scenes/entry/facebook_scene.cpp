/*
 * Chains the social login, a graph request for the user name and id, and an account request, each
 * step started by the callback of the one before. The graph answer picks the account request:
 * connect the id to the account on the device, or log in with it. onAccountReply then leaves the
 * scene or, for code "g", opens the name form, whose submit creates the account. socialId_ and
 * socialToken_ carry the early results to the later steps, and failure offers to start over.
 */
#include "scenes/entry/facebook_scene.h"

#include "data/plain_text.h"
#include "net/comm.h"
#include "scenes/entry/lib_facebook.h"
#include "ui/gui.h"

namespace game {

namespace {
constexpr const char* kName = "facebookScene";

// A text field of the graph answer; an id given as a number counts as its digits.
std::string textField(const nlohmann::json& answer, const char* key) {
  if (!answer.is_object()) return {};
  auto it = answer.find(key);
  if (it == answer.end()) return {};
  if (it->is_string()) return capServerText(it->get_ref<const std::string&>());
  // The unsigned test comes first because the integer test is true for unsigned values too, and an
  // id above 9223372036854775807 would not fit the int64_t of the next line.
  if (it->is_number_unsigned()) return std::to_string(it->get<uint64_t>());
  if (it->is_number_integer()) return std::to_string(it->get<int64_t>());
  return {};
}

std::string replyCode(const nlohmann::json& reply) {
  auto it = reply.find("m");
  return it != reply.end() && it->is_string() ? it->get<std::string>() : std::string();
}
}  // namespace

FacebookScene::FacebookScene(AppContext& app)
    : app_(app),
      form_(app, kName, AccountFormRules{.suggestionRow = true, .lookUpServerText = false, .baseSize = 20}) {}

void FacebookScene::createScene(eng::Group& view) {
  form_.buildFrame(view);
  title_ = form_.addTitle("ConnectingToFaceBook", 22);
  username_ = form_.addField({.labelKey = "Username", .y = 60, .nameCut = true, .name = "usernameField"});
  // The field, message line and both buttons start hidden, since a login may finish without them;
  // askForName and onAccountReply show them when needed.
  username_->isVisible = false;
  form_.labelOf(username_.get())->isVisible = false;
  form_.addMessageLine(320 * 0.3)->isVisible = false;
  form_.addSuggestionRow(320 * 0.4, username_);
  form_.addBackButton(AccountForm::Way::Back, [this] { back(); })->isVisible = false;
  form_.addSubmitButton([this] { submit(); })->isVisible = false;
  form_.addSpinner(0.85, 0.2);
}

void FacebookScene::enterScene() {
  previous_ = app_.engine.scenes().previous();
  if (previous_.empty()) previous_ = "startScreen";
  form_.enter([this](const nlohmann::json& r) { onAccountReply(r); }, [this] { back(); });
  // 1. The installer of the reply handler, kept for a resume (the form installed it once).
  app_.facebookCallback = form_.forVisit([this] { form_.reinstallHandler(); });
  // 2. The Back button shows after 12 s at the latest.
  form_.visitOwner().after(kBackShownMs, [this] {
    if (form_.current()) form_.backButton()->isVisible = true;
  });
  // 3. The social login.
  startLogin();
}

void FacebookScene::exitScene() {
  // Only the failure alert is tracked in alert_; the one that reports a new connection is shown on
  // the way out and is not cancelled here.
  if (alert_) app_.engine.alerts().cancel(std::exchange(alert_, {}));
  form_.exit();
}

void FacebookScene::destroyScene() {
  title_.reset();
  username_.reset();
}

void FacebookScene::back() { form_.leaveTo(previous_); }

void FacebookScene::startLogin() {
  form_.startSpinner();
  app_.facebook->login({}, form_.forVisitWith<SocialEvent>([this](const SocialEvent& e) { onLogin(e); }));
}

void FacebookScene::onLogin(const SocialEvent& e) {
  if (e.phase != "login" || e.isError) {
    form_.stopSpinner();
    failure("FacebookCouldNotLogin");
    return;
  }
  // An absent token becomes "", which onAnswer turns into a failure before any account request is
  // sent.
  socialToken_ = e.token.value_or("");
  app_.facebook->request("me", "GET", {{"fields", "username,id"}},
                         form_.forVisitWith<SocialEvent>([this](const SocialEvent& a) { onAnswer(a); }));
}

void FacebookScene::onAnswer(const SocialEvent& e) {
  form_.stopSpinner();  // it stays stopped while the account request is under way
  if (e.isError) return failure("FacebookNoInformation");
  const nlohmann::json& answer = e.response;
  if (app_.playerInfo && !app_.playerInfo->username.empty() && app_.playerInfo->playerId != 0) {
    socialId_ = textField(answer, "id");
    if (socialId_.empty() || socialToken_.empty()) return failure("FacebookNoInformation");
    const PlayerInformation account = *app_.playerInfo;
    form_.send([&](Comm& c) { return c.addFacebookInformation(account.token, account.playerId, socialId_, socialToken_); });
    return;
  }
  // Reduced to the characters the name rule accepts, so "jo.smith_9" is offered as "josmith9". An
  // empty result is no failure, as the player can still type a name.
  socialName_ = account_rules::keepAsciiAlnum(textField(answer, "username"));
  socialId_ = textField(answer, "id");
  if (socialId_.empty() || socialToken_.empty()) return failure("FacebookNoInformation");
  form_.send([&](Comm& c) { return c.loginFacebookUser(socialId_, socialToken_); });
}

void FacebookScene::failure(const std::string& messageKey) {
  const Localized& l = *app_.localized;
  alert_ = app_.engine.alerts().show(
      l.get("Error"), l.get(messageKey), {l.get("Cancel"), l.get("Ok")},
      form_.forVisitWith<eng::AlertResult>([this](const eng::AlertResult& r) {
        // Buttons count from 1 in the order listed above: 1 is Cancel and goes back, 2 is Ok and
        // repeats the login. The id is dropped first so that exitScene does not cancel an alert
        // already answered.
        alert_ = {};
        if (r.cancelled) return;
        if (r.index == 1) {
          back();
        } else if (r.index == 2) {
          startLogin();
        }
      }));
}

void FacebookScene::askForName() {
  username_->isVisible = true;
  form_.labelOf(username_.get())->isVisible = true;
  form_.submitButton()->isVisible = true;
  title_->setText(app_.localized->get("EnterUsername"));
  // The offered name stays whole, even past 15 characters, until the player edits it.
  username_->setText(socialName_);
  app_.analytics->logEvent("facebook scene - new user");
}

void FacebookScene::submit() {
  form_.startSpinner();
  const std::string name = account_rules::removeWhiteSpace(username_->text());
  // White space is gone by now, so "a b" is tested as "ab" and fails as shorter than 3 bytes.
  // failCheck answers through onAccountReply, which stops the spinner.
  if (auto problem = account_rules::nameProblem(name)) {
    form_.failCheck(*problem);
    app_.analytics->logEvent(account_rules::nameProblemEvent("facebookScene", *problem));
    return;
  }
  // This path bypasses onAccountReply, so the spinner is stopped by hand. The limit is stricter
  // than in onAnswer: a one-character id passes there but not here.
  if (socialId_.size() <= 1 || socialToken_.size() <= 1) {
    // Nothing to create the account with: say so rather than spin for ever.
    form_.stopSpinner();
    return failure("FacebookNoInformation");
  }
  form_.send([&](Comm& c) { return c.createFacebookUser(name, socialId_, socialToken_); });
}

void FacebookScene::onAccountReply(const nlohmann::json& reply) {
  form_.stopSpinner();
  // Shown before the reply is read, since readReply may write an error and return false. A failed
  // local check has no "a" field, so it ends at the success test with its message on screen.
  form_.messageLine()->isVisible = true;
  form_.backButton()->isVisible = true;
  if (!form_.readReply(reply) || !account_rules::isSuccess(reply)) return;
  const std::string m = replyCode(reply);
  if (m == "d" || m == "f") {
    if (!app_.playerInfo) return form_.setMessage("ErrorServerBusy");  // a success that stored nothing
    form_.leaveTo("loadingScene");
    app_.analytics->logEvent("facebook scene - create/login user");
  } else if (m == "e") {
    if (!app_.database->getFacebookId()) return form_.setMessage("ErrorServerBusy");
    form_.leaveTo("mainMenu");
    app_.analytics->logEvent("facebook scene - add to old user");
    const Localized& l = *app_.localized;
    app_.engine.alerts().show(l.get("Connected with Facebook"), l.get("FacebookCanLogIn"), {l.get("OKCool")});
  } else if (m == "g") {
    askForName();
  }
}

}  // namespace game
