/*
 * Takes a typed name through local checks to the social connection and shows the outcome on one
 * message line. Entry shortens the receive interval, installs the reply callback and, after a
 * short delay, connects the controls. A request turns the add button off and the spinner on; a
 * refused check or the server's answer reverses both. Exit undoes what entry set up, callback and
 * timers included.
 */
#include "scenes/social/add_friend.h"

#include "data/localized.h"
#include "engine/services/analytics.h"
#include "net/comm.h"
#include "net/message_fields.h"
#include "net/tcp_social.h"
#include "data/plain_text.h"
#include "ui/gui.h"
#include "ui/loading_animation.h"

namespace game {

namespace {
// Explicit ASCII comparisons don't depend on the locale or on whether char is signed; the bytes of
// an accented UTF-8 letter match neither test.
bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool letterOrDigit(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
}  // namespace

AddFriend::AddFriend(AppContext& app) : app_(app), visit_(app.engine), backKey_(app.engine) {}

AddFriend::~AddFriend() = default;

// White space goes from the middle as well as from the ends: "ab c" becomes "abc", which then
// passes the length check.
std::string AddFriend::cleanName(const std::string& typed) {
  std::string out;
  for (char c : typed)
    if (!blank(c)) out += c;
  return out;
}

std::string AddFriend::message() const { return message_ ? message_->text() : std::string(); }
bool AddFriend::busy() const { return spinner_ && spinner_->displayGroup->isVisible; }

void AddFriend::logEvent(const std::string& text) {
  if (app_.analytics) app_.analytics->logEvent(text);
}

void AddFriend::createScene(eng::Group& view) {
  auto& stage = app_.engine.stage();
  const std::string& font = app_.gameDataTable.font;
  const double size = app_.localized->getFontSize();
  background_ = stage.newImage(&view, "images/gui/background/login.png", 480, 320);
  background_->x = 240;
  background_->y = 160;
  auto title = stage.newText(&view, app_.localized->get("Add friend"), 240, 30, font, size + 4);
  title->color = eng::Color::rgb(40, 40, 40);
  // The field stands at 0.3 of the content width and height (its top-left corner).
  const double h = app_.globals.isAndroid ? 40 : 30;
  // The corner is at 144, 96, but the field is placed by its centre: 244, 111 at height 30, or
  // 244, 116 at Android's 40.
  const double left = 480 * 0.3, top = 320 * 0.3;
  field_ = eng::newTextField(stage, app_.engine.keys(), &view, left + 100, top + h / 2, 200, h);
  field_->name = "nameField";
  auto label = stage.newText(&view, app_.localized->get("Username"), left - 8, top + h / 2, font, size);
  label->anchorX = 1;
  label->color = eng::Color::rgb(40, 40, 40);
  message_ = stage.newText(&view, "", 240, 160, font, size);
  message_->color = eng::Color::rgb(40, 40, 40);
  message_->name = "messageLine";
  spinner_ = newLoadingAnimation(app_.engine);
  spinner_->displayGroup->x = 240;
  spinner_->displayGroup->y = 160;
  view.insert(spinner_->displayGroup);

  ButtonOptions o = bottomLeftButton(app_, view, "images/gui/button/back.png", "images/gui/button/backOver.png");
  o.onRelease = [this](const ButtonEvent&) {
    goBack();
    return true;
  };
  back_ = app_.gui->newButton(o);
  back_->name = "backButton";
  // The same options serve the second button; what isn't set again here carries over from Back.
  o.x = 430;
  o.image = "images/gui/button/addFriend.png";
  o.over = "images/gui/button/addFriendOver.png";
  o.onRelease = [this](const ButtonEvent&) {
    onAdd();
    return true;
  };
  add_ = app_.gui->newButton(o);
  add_->name = "addFriendButton";
}

// Runs on entry and again before each request, so the answer comes to this scene even if the
// callback was set elsewhere in between.
void AddFriend::installCallback() {
  app_.comm->setCallback([this](const CommReply& r) { onSocialReply(r); });
}

void AddFriend::enterScene() {
  leaving_ = false;
  armed_ = false;
  app_.tcpSocial->setReceiveInterval(kPollMs);
  installCallback();
  backKey_.install([this] { goBack(); });
  // Input is connected in one step, and not at all if another scene has become current during the
  // delay.
  visit_.after(kArmMs, [this] {
    if (app_.engine.scenes().current() != "addFriend") return;
    back_->addListener();
    add_->addListener();
    background_->onTap = [this](const eng::TouchEvent&) {
      eng::clearKeyboardFocus(app_.engine.keys());
      return true;
    };
    field_->setListener([this](const eng::TextFieldEvent& e) { onFieldEvent(e); });
    armed_ = true;
    backKey_.arm();
  });
}

void AddFriend::exitScene() {
  spinner_->stopLoader();
  app_.tcpSocial->setReceiveInterval();
  back_->removeListener();
  add_->removeListener();
  background_->onTap = nullptr;
  // An empty callback takes the place of the one that holds `this`, so a late reply doesn't reach
  // the scene after exit.
  app_.comm->setCallback([](const CommReply&) {});
  field_->setListener(nullptr);
  backKey_.remove();
  visit_.cancelAll();
  armed_ = false;
}

void AddFriend::destroyScene() {}

// White space counts towards the 15 bytes: two spaces and 15 letters are cut to two spaces and 13
// letters, and 13 letters are sent.
void AddFriend::onFieldEvent(const eng::TextFieldEvent& e) {
  if (e.phase == eng::TextFieldPhase::Editing) {
    // Cut on whole characters, before white space is removed.
    if (e.text.size() > kMaxNameBytes) field_->setText(cutBytes(e.text, kMaxNameBytes));
  } else if (e.phase == eng::TextFieldPhase::Submitted) {
    eng::clearKeyboardFocus(app_.engine.keys());
  }
}

// An empty key clears the line without a lookup in the translations.
void AddFriend::show(const std::string& key) { message_->setText(key.empty() ? "" : app_.localized->get(key)); }

// The button stays off from here until a refusal or a reply, so one request is under way at a
// time. The checks run from the empty name to the character test, and the first that fails decides
// the message.
void AddFriend::onAdd() {
  installCallback();
  show("");
  eng::clearKeyboardFocus(app_.engine.keys());
  add_->removeListener();
  spinner_->startLoader();
  const std::string name = cleanName(field_->text());
  // Without player info this is empty and can't match, since an empty name is refused before the
  // comparison.
  const std::string own = app_.playerInfo ? app_.playerInfo->username : std::string();
  auto refuse = [this](const char* key, const char* event) {
    show(key);
    spinner_->stopLoader();
    add_->addListener();
    if (event) logEvent(event);
  };
  if (name.empty()) return refuse("EnterUsername", nullptr);
  // The size is in bytes: one two-byte letter and an "a" pass here but fail the character test
  // below.
  if (name.size() < 3) return refuse("UsernameTooShort", "addFriend - username too short");
  if (name == own) return refuse("CantAddYourself", "addFriend - can not add yourself");
  for (char c : name)
    if (!letterOrDigit(c)) return refuse("ValidCharacterMessage", "addFriend - username !a-z0-9");
  app_.comm->sendFriendRequest(name);
  logEvent("addFriend - send friendRequest");
}

void AddFriend::onSocialReply(const CommReply& reply) {
  if (!reply.social() || leaving_) return;
  const auto& r = reply.body;
  // Only the answer to a request carries a result: an incoming request changes nothing here.
  if (fields::text(r, "m") != "e" || !fields::member(r, "a")) return;
  // Done for whatever result code came, so the player can try again. The field is emptied only on
  // success, which leaves a rejected name there to correct; a code without a branch below just
  // clears the line.
  add_->addListener();
  spinner_->stopLoader();
  const auto a = fields::integer(r, "a");
  if (a == 1) {
    show("Friend request sent");
    field_->setText("");
  } else if (a == 2) {
    show("User doesn't exist");
  } else if (a == 3) {
    show("Already friends");
  } else if (a == 6) {
    show("Can't add yourself");
  } else {
    show("");
  }
}

// The button and the back key both end here, and the flag lets only the first through; it also
// makes onSocialReply ignore replies from now on. The previous scene is read before goTo, which
// changes the current one.
void AddFriend::goBack() {
  if (leaving_) return;
  leaving_ = true;
  eng::clearKeyboardFocus(app_.engine.keys());
  auto& scenes = app_.engine.scenes();
  const std::string previous = scenes.previous();
  scenes.goTo(previous.empty() ? "mainMenu" : previous);
  scenes.discard("addFriend");
}

}  // namespace game
