/*
 * Assembles an account form from fields, buttons and a message line, and runs each visit to it.
 * `buildFrame` comes first, because the other builders place their objects in its view. `enter`
 * opens a visit and arms the controls after a delay; `send` notes the request numbers, and
 * `onRecord` passes on only replies to those. `exit` ends the visit by dropping `visitToken_`,
 * which the callbacks hold weakly, so late ones do nothing.
 */
#include "scenes/entry/account_form.h"


#include "data/plain_text.h"
#include "net/comm.h"
#include "scenes/entry/menu_kit.h"
#include "ui/gui.h"
#include "ui/loading_animation.h"

namespace game {

namespace account_rules {

namespace {
// Compares plain characters instead of calling isspace, which depends on the locale and is
// undefined for negative char values such as UTF-8 bytes.
bool isWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isAlnum(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
// In UTF-8 the bytes after the first of a character have the form 10xxxxxx: 0xA9 & 0xC0 is 0x80,
// while a lead byte such as 0xC3 gives 0xC0.
bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }
}  // namespace

// The limit counts bytes, yet no character is split. If a two-byte character has its second byte
// at index kNameInputBytes, `end` steps back by one and the whole character goes.
std::string cutToInputLimit(std::string text) {
  if (text.size() <= kNameInputBytes) return text;
  size_t end = kNameInputBytes;
  // Back off to the first byte of the character that straddles the limit.
  while (end > 0 && isContinuation(static_cast<unsigned char>(text[end]))) --end;
  text.resize(end);
  return text;
}

std::string removeWhiteSpace(std::string_view text) {
  std::string out;
  for (char c : text)
    if (!isWhite(c)) out.push_back(c);
  return out;
}

// An empty text passes, so callers that need a name must test for emptiness themselves, as
// nameProblem does.
bool isAsciiAlnum(std::string_view text) {
  for (char c : text)
    if (!isAlnum(c)) return false;
  return true;
}

std::string keepAsciiAlnum(std::string_view text) {
  std::string out;
  for (char c : text)
    if (isAlnum(c)) out.push_back(c);
  return out;
}

// The first failing test wins, so "a!" is reported as too short, not as having a bad character.
// Length is in bytes: a two-letter name with one accented letter can reach 3 and is then caught by
// the character test.
std::optional<std::string> nameProblem(std::string_view name) {
  if (name.empty()) return "EnterUsername";
  if (name.size() < 3) return "UsernameTooShort";
  if (!isAsciiAlnum(name)) return "ValidCharacterMessage";
  return std::nullopt;
}

// Any problem other than the first two falls into the last wording, so a new problem key needs its
// own branch here.
std::string nameProblemEvent(std::string_view scene, std::string_view problem) {
  const char* what = problem == "EnterUsername"      ? " - no username"
                     : problem == "UsernameTooShort" ? " - username too short"
                                                     : " - username !a-z0-9";
  return std::string(scene) + what;
}

// The object test comes first, so a reply of another JSON type gives false without reaching Comm.
bool resultIs(const nlohmann::json& reply, int n) { return reply.is_object() && Comm::accountResultIs(reply, n); }

}  // namespace account_rules


namespace {
const eng::Color kInk = eng::Color::rgb(30, 40, 60);
}

AccountForm::AccountForm(AppContext& app, std::string sceneName, AccountFormRules rules)
    : app_(app), sceneName_(std::move(sceneName)), rules_(rules), life_(app.engine), visit_(app.engine),
      backKey_(app.engine) {}

AccountForm::~AccountForm() {
  // Makes the pending reply callbacks inert, since they capture `this` and check the token before
  // using it.
  visitToken_.reset();
  backKey_.remove();
}

double AccountForm::baseSize() const {
  return rules_.baseSize ? *rules_.baseSize : static_cast<double>(app_.localized->getFontSize());
}

bool AccountForm::current() const { return app_.engine.scenes().current() == sceneName_; }

// ---- building -----------------------------------------------------------------------------------

void AccountForm::buildFrame(eng::Group& view) {
  // Kept as a raw pointer, so the view must outlive every later use of the builders.
  view_ = &view;
  background_ = addBackground(app_, view, kBackground);
  // It takes the taps that drop the keyboard (once armed).
  background_->onTouch = [](const eng::TouchEvent&) { return true; };
}

std::shared_ptr<eng::Text> AccountForm::addTitle(const std::string& key, double y, double scale) {
  auto t = app_.engine.stage().newText(view_, app_.localized->get(key), 240, y, app_.gameDataTable.font,
                                       baseSize() * scale);
  t->color = kInk;
  t->name = "title";
  return t;
}

std::shared_ptr<eng::TextField> AccountForm::addField(const FieldOptions& o) {
  const double height = app_.globals.isAndroid ? 40 : 30;
  auto f = eng::newTextField(app_.engine.stage(), app_.engine.keys(), view_, o.x, o.y, 200, height);
  f->setSecure(o.secure);
  if (o.email) f->setInputType(eng::TextInputType::Email);
  f->setFontSize(baseSize());
  f->name = o.name;
  f->onTap = [](const eng::TouchEvent&) { return true; };  // inert until armed
  auto label = app_.engine.stage().newText(view_, app_.localized->get(o.labelKey), 0, 0, app_.gameDataTable.font,
                                           baseSize());
  label->color = kInk;
  label->name = o.name + "Label";
  if (o.labelAbove) {
    label->x = o.x;
    label->y = o.labelY;
  } else {
    label->anchorX = 1;  // right-aligned, ending just left of the field
    label->x = 145;
    label->y = o.y;
  }
  // `nameField_` holds one field, so a later nameCut field or addSuggestionRow replaces it. `arm`
  // reads it to decide which field is cut to the limit.
  if (o.nameCut) {
    nameField_ = f;
    f->setListener(nullptr);
  }
  // Both lists grow together and must stay in step, because labelOf finds a label by its field's
  // index.
  fields_.push_back(f);
  labels_.push_back(label);
  return f;
}

std::shared_ptr<eng::Text> AccountForm::labelOf(const eng::TextField* field) const {
  for (size_t i = 0; i < fields_.size(); ++i)
    if (fields_[i].get() == field) return labels_[i];
  return nullptr;
}

std::shared_ptr<eng::Text> AccountForm::addMessageLine(double y, double wrapWidth) {
  message_ = app_.engine.stage().newText(view_, "", 240, y, app_.gameDataTable.font, baseSize(), wrapWidth);
  message_->color = kInk;
  message_->name = "message";
  return message_;
}

std::shared_ptr<Button> AccountForm::addButton(const std::string& image, const std::string& over, double x, double y,
                                               double w, double h, const std::string& name,
                                               std::function<void()> action) {
  ButtonOptions o;
  o.image = image;
  o.over = over;
  o.width = w;
  o.height = h;
  o.x = x;
  o.y = y;
  o.displayGroup = view_;
  // The keyboard goes before the action runs, so an action that changes scene does not leave a
  // field focused. An empty action is allowed.
  o.onRelease = [this, action = std::move(action)](const ButtonEvent&) {
    dropKeyboard();
    if (action) action();
    return true;
  };
  auto b = app_.gui->newButton(o);
  b->name = name;
  buttons_.push_back(b);
  return b;
}

std::shared_ptr<Button> AccountForm::addBackButton(Way way, std::function<void()> action) {
  const BackButton& bb = app_.gameDataTable.backButton;
  const bool home = way == Way::Home;
  back_ = addButton(home ? "images/gui/button/home.png" : "images/gui/button/back.png",
                    home ? "images/gui/button/homeOver.png" : "images/gui/button/backOver.png", bb.x, bb.y, bb.width,
                    bb.height, home ? "homeButton" : "backButton", std::move(action));
  return back_;
}

std::shared_ptr<Button> AccountForm::addSubmitButton(std::function<void()> action, std::optional<std::string> labelKey) {
  const BackButton& bb = app_.gameDataTable.backButton;
  // Without a label key the button shows the play picture; with one it is a blank plate carrying
  // the localized word. Both end up in `buttons_`, so `arm` switches either kind.
  if (!labelKey) {
    submit_ = addButton("images/gui/button/play.png", "images/gui/button/playOver.png", 430, bb.y, bb.width, bb.height,
                        "submitButton", std::move(action));
    return submit_;
  }
  ButtonOptions o;
  o.image = "images/gui/button/blank.png";
  o.over = "images/gui/button/blankOver.png";
  o.width = bb.width;
  o.height = bb.height;
  o.x = 430;
  o.y = bb.y;
  o.displayGroup = view_;
  o.text = ButtonLabel(app_.localized->get(*labelKey));
  o.onRelease = [this, action = std::move(action)](const ButtonEvent&) {
    dropKeyboard();
    if (action) action();
    return true;
  };
  submit_ = app_.gui->newButton(o);
  submit_->name = "submitButton";
  // No size is set for this label: a long word is drawn smaller to stay on its plate.
  submit_->fitLabel();
  buttons_.push_back(submit_);
  return submit_;
}

void AccountForm::addSuggestionRow(double y, std::shared_ptr<eng::TextField> field) {
  // The given field becomes the name field, so it is also cut to the input limit once armed, even
  // if it was added without nameCut.
  nameField_ = std::move(field);
  auto& stage = app_.engine.stage();
  suggestionLabel_ = stage.newText(view_, "Suggestion", 135, y, app_.gameDataTable.font, baseSize());
  suggestionLabel_->anchorX = 1;
  suggestionLabel_->color = kInk;
  suggestionLabel_->name = "suggestionLabel";
  ButtonOptions o;
  o.image = "images/gui/button/blankLong.png";
  o.over = "images/gui/button/blankLongOver.png";
  o.width = 200;
  o.height = 40;
  o.x = 240;
  o.y = y;
  o.displayGroup = view_;
  // The one button that keeps the keyboard.
  o.onRelease = [this](const ButtonEvent&) {
    takeSuggestion();
    return true;
  };
  suggestionButton_ = app_.gui->newButton(o);
  suggestionButton_->name = "suggestionButton";
  buttons_.push_back(suggestionButton_);
  suggestionName_ = stage.newText(view_, "", 240, y, app_.gameDataTable.font, baseSize());
  suggestionName_->color = kInk;
  suggestionName_->name = "suggestionName";
  // The row stays hidden until offerSuggestion has a name to show.
  suggestionLabel_->isVisible = false;
  suggestionButton_->isVisible = false;
  suggestionName_->isVisible = false;
}

void AccountForm::addSpinner(double xFraction, double yFraction) {
  spinner_ = newLoadingAnimation(app_.engine);
  // Fractions are of a 480 by 320 screen, so 0.5 and 0.5 put the spinner at 240, 160.
  spinner_->displayGroup->x = 480 * xFraction;
  spinner_->displayGroup->y = 320 * yFraction;
  spinner_->displayGroup->name = "spinner";
  view_->insert(spinner_->displayGroup);
}

// ---- the visit ----------------------------------------------------------------------------------

std::function<void()> AccountForm::forVisit(std::function<void()> fn) const {
  // Holds the token weakly, so `exit` alone is enough to disable the wrapped function. A later
  // `enter` makes a new token, and a callback from the earlier visit stays dead even though the
  // form is in use again.
  std::weak_ptr<int> token = visitToken_;
  return [token, fn = std::move(fn)] {
    if (!token.expired()) fn();
  };
}

void AccountForm::enter(AccountReplyHandler handler, std::function<void()> back) {
  visitToken_ = std::make_shared<int>(0);
  handler_ = std::move(handler);
  backAction_ = std::move(back);
  armed_ = busy_ = leaving_ = false;
  // Forgets the numbers of an earlier visit, so their late answers are not taken for this one's.
  awaiting_.clear();
  installHandler();
  // At the next frame after an armed release: disarmed, the keyboard dropped, the way back.
  backKey_.install([this] { return armed_; }, [this] {
    // The way back runs a frame after the key's release, by which time the visit may already be
    // over.
    if (!visitToken_) return;
    armed_ = false;
    dropKeyboard();
    if (backAction_) backAction_();
  });
  // The controls stay inert until the timer fires, and for good if another scene has become
  // current by then.
  visit_.after(kArmMs, [this] {
    if (current()) arm(true);
  });
}

void AccountForm::exit() {
  if (spinner_) spinner_->stopLoader();
  // Also cancels an arming still waiting, which could otherwise switch the controls on after the
  // visit had ended.
  visit_.cancelAll();
  busyTimer_ = {};
  visitToken_.reset();  // every callback of the visit now does nothing
  // Replaces the handler with an empty one, so Comm no longer holds a callback pointing at this
  // form.
  if (app_.comm) app_.comm->setCallback([](const CommReply&) {});
  arm(false);
  backKey_.remove();
  awaiting_.clear();
}

void AccountForm::installHandler() {
  if (!app_.comm) return;
  // The lambda takes its own weak copy and tests it before touching `this`, which may be gone when
  // a reply arrives.
  std::weak_ptr<int> token = visitToken_;
  app_.comm->setCallback([this, token](const CommReply& record) {
    // A social push is never an answer to this form.
    if (!token.expired() && record.account()) onRecord(record);
  });
}

void AccountForm::reinstallHandler() {
  // Keeps the current token and awaited numbers, so requests already sent can still be answered.
  // Outside a visit it does nothing.
  if (visitToken_) installHandler();
}

// Switches buttons, background and fields together. A repeated call just sets the same listeners
// again, and objects added after arming stay as built until the next call.
void AccountForm::arm(bool on) {
  armed_ = on;
  for (auto& b : buttons_) {
    if (on) b->addListener();
    else b->removeListener();
  }
  if (background_) {
    background_->onTap = on ? eng::TouchListener([this](const eng::TouchEvent&) {
      dropKeyboard();
      return true;
    })
                            : eng::TouchListener();
  }
  for (auto& f : fields_) {
    // A raw pointer is captured because the closures are stored in the field itself; a shared_ptr
    // there would keep the field alive forever.
    eng::TextField* raw = f.get();
    if (on) {
      f->onTap = [this, raw](const eng::TouchEvent&) {
        eng::setKeyboardFocus(app_.engine.keys(), raw);
        return true;
      };
      // Decided once, at arming: changing `nameField_` later has no effect on the cutting until
      // the form is armed again.
      const bool cut = raw == nameField_.get();
      f->setListener([this, raw, cut](const eng::TextFieldEvent& e) {
        // Runs on every event, whatever its phase, so an overlong name is also shortened when
        // editing ends.
        if (cut) cutNameField(*raw);
        // The return key drops the keyboard and ends editing; it never submits.
        if (e.phase == eng::TextFieldPhase::Submitted) dropKeyboard();
      });
    } else {
      f->onTap = [](const eng::TouchEvent&) { return true; };
      f->setListener(nullptr);
    }
  }
}

void AccountForm::cutNameField(eng::TextField& field) const {
  // Sets the text only when it is too long, so if setText raises an event of its own, the second
  // pass finds nothing to cut and the chain ends.
  if (field.text().size() > account_rules::kNameInputBytes)
    field.setText(account_rules::cutToInputLimit(field.text()));
}

// ---- sending and replies ------------------------------------------------------------------------

void AccountForm::send(const std::function<uint64_t(Comm&)>& sendFn) {
  if (!app_.comm) return;
  // A result of 0 is not recorded, so no reply is awaited for it.
  if (const uint64_t n = sendFn(*app_.comm)) awaiting_.insert(n);
}

void AccountForm::failCheck(const std::string& key) {
  // A failed local check goes to the same handler as a server answer, in the same shape, so the
  // scene needs one error path. It skips onRecord, since there is no request number to match.
  if (handler_) handler_(nlohmann::json{{"m", "a"}, {"e", app_.localized->get(key)}});
}

// Erasing the number is also the check that it was awaited, so a second answer to the same request
// is dropped.
void AccountForm::onRecord(const CommReply& record) {
  // Only the account service's answer to a request of this visit, and nothing once leaving.
  if (leaving_ || awaiting_.erase(record.request) == 0) return;
  if (handler_) handler_(record.body);
}

// False means there is no usable answer: the reply was no object, or its "m" was "x". True does
// not mean success, because a reply with an error text in "e" also returns true after showing it;
// the caller still has to test the result.
bool AccountForm::readReply(const nlohmann::json& reply) {
  if (rules_.busyGuard) visit_.cancel(busyTimer_);
  stopSpinner();
  if (!reply.is_object()) {
    setMessage("ErrorServerBusy");
    return false;
  }
  if (auto m = reply.find("m"); m != reply.end() && m->is_string() && m->get<std::string>() == "x") {
    setMessage("ErrorServerIsDown");
    return false;
  }
  if (auto e = reply.find("e"); e != reply.end() && e->is_string()) {
    const std::string text = capServerText(e->get_ref<const std::string&>());
    // A new name is offered only if the form has the row, the error text equals kTakenName exactly
    // and the reply carries "s".
    if (rules_.suggestionRow && text == kTakenName) {
      if (auto s = reply.find("s"); s != reply.end()) offerSuggestion(*s);
    }
    setMessage(text, rules_.lookUpServerText);
  }
  return true;
}

// ---- controls -----------------------------------------------------------------------------------

void AccountForm::setMessage(const std::string& keyOrText, bool lookUp) {
  // With `lookUp` the argument is a key for the localized texts; without it the text is shown as
  // it stands. Before addMessageLine the call does nothing.
  if (message_) message_->setText(lookUp ? app_.localized->get(keyOrText) : keyOrText);
}

std::string AccountForm::message() const { return message_ ? message_->text() : std::string(); }

void AccountForm::startSpinner() {
  if (spinner_) spinner_->startLoader();
}

void AccountForm::stopSpinner() {
  if (spinner_) spinner_->stopLoader();
}

bool AccountForm::spinnerShown() const { return spinner_ && spinner_->displayGroup->isVisible; }

void AccountForm::startBusy() {
  // Restarts the wait: without this, a timer from an earlier call would clear `busy_` before the
  // new period was over.
  visit_.cancel(busyTimer_);
  busy_ = true;
  busyTimer_ = visit_.after(kBusyMs, [this] {
    busy_ = false;
    busyTimer_ = {};
  });
}

void AccountForm::dropKeyboard() { eng::clearKeyboardFocus(app_.engine.keys()); }

void AccountForm::offerSuggestion(const nlohmann::json& suggestion) {
  if (!suggestionButton_ || !suggestion.is_string()) return;
  const std::string s = capServerName(suggestion.get_ref<const std::string&>());
  // A suggestion equal to the typed name is no help, so the row is left as it was.
  if (nameField_ && s == nameField_->text()) return;
  // Kept apart from the label because takeSuggestion copies this string into the field.
  suggested_ = s;
  suggestionName_->setText(s);
  suggestionLabel_->isVisible = true;
  suggestionButton_->isVisible = true;
  suggestionName_->isVisible = true;
}

void AccountForm::takeSuggestion() {
  if (nameField_) nameField_->setText(suggested_);
  // Clears the error about the old name. Look-up is off, so the empty string is not used as a key.
  setMessage("", false);
  suggestionLabel_->isVisible = false;
  suggestionButton_->isVisible = false;
  suggestionName_->isVisible = false;
}

void AccountForm::leaveTo(const std::string& scene) {
  // Set before the scene change, so a reply arriving during it is dropped by onRecord.
  leaving_ = true;
  auto& scenes = app_.engine.scenes();
  // The name is copied first, so after goTo nothing here reads a member of the form. The new scene
  // is entered before this one is discarded.
  const std::string self = sceneName_;
  scenes.goTo(scene);
  scenes.discard(self);
}

}  // namespace game
