#pragma once
// The account form kit: what the five account scenes (login, registration, social-network login,
// password reminder, device sync) share. The screen frame (background, title, labelled fields, a
// message line, the spinner, the way back and the submit button), the user-name rule, the order
// in which a reply is read, the busy guard, the suggestion row, arming 200 ms after entry, the
// back key, the keyboard, and the way out (go to the target, then discard the scene).
//
// Each scene owns one AccountForm and gives it its reply handler. The form installs that handler
// as the account reply callback of `comm` for the visit and hands it only the account service's
// replies to requests this visit sent; anything else (a social push, a reply to another visit's
// request, anything after the scene began to leave) changes nothing. A failed local check reaches
// the same handler as a reply {"m": "a", "e": <message already looked up>}.
//
// Every timer, frame listener and callback of a visit is tied to the visit: the visit owner ends
// them in exit(), and callbacks that may outlive it hold the visit token, never the scene.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "context/app_context.h"
#include "engine/core/owner.h"
#include "engine/native/text_field.h"
#include "ui/back_key.h"

namespace game {

class Button;
class Comm;
struct CommReply;
class LoadingAnimation;

namespace account_rules {

inline constexpr size_t kNameInputBytes = 15;

// The first 15 bytes of a text longer than that, never splitting a UTF-8 character (the cut
// backs off to the start of a character that would not fit whole).
std::string cutToInputLimit(std::string text);
// Every white-space character (space, tab, line feed, vertical tab, form feed, carriage return)
// removed.
std::string removeWhiteSpace(std::string_view text);
// Only ASCII letters and digits.
bool isAsciiAlnum(std::string_view text);
// Keeps A to Z, a to z and 0 to 9.
std::string keepAsciiAlnum(std::string_view text);
// The registration and social sign-up order: nothing left, fewer than 3 bytes, a byte other than
// an ASCII letter or digit. The failing test's text key, or none.
std::optional<std::string> nameProblem(std::string_view name);
// The analytics event of a failed name test in `scene`: "<scene> - no username",
// "<scene> - username too short" or "<scene> - username !a-z0-9".
std::string nameProblemEvent(std::string_view scene, std::string_view problem);
// Whether `a` is the number n or a text that reads as the number n (the account layer's test).
bool resultIs(const nlohmann::json& reply, int n);
// The one success test: `a` is the number 1 or a text that reads as the number 1.
inline bool isSuccess(const nlohmann::json& reply) { return resultIs(reply, 1); }

}  // namespace account_rules

// A reply as the scenes read it; null means "no reply" (the service's answer could not be read).
using AccountReplyHandler = std::function<void(const nlohmann::json& reply)>;

struct AccountFormRules {
  bool busyGuard = false;       // login and registration
  bool suggestionRow = false;   // registration and the social sign-up
  bool lookUpServerText = true; // the social-network login shows `e` as it comes
  std::optional<double> baseSize;  // the social-network login: 20 in every language
};

class AccountForm {
 public:
  static constexpr const char* kBackground = "images/gui/background/login.png";
  static constexpr int kArmMs = 200;
  static constexpr int kBusyMs = 5000;
  static constexpr const char* kTakenName = "This username is taken.";

  AccountForm(AppContext& app, std::string sceneName, AccountFormRules rules);
  ~AccountForm();
  AccountForm(const AccountForm&) = delete;
  AccountForm& operator=(const AccountForm&) = delete;

  // ---- building (createScene) ----
  void buildFrame(eng::Group& view);
  std::shared_ptr<eng::Text> addTitle(const std::string& key, double y, double scale = 1.5);
  struct FieldOptions {
    std::string labelKey;
    double y = 100;
    double x = 255;
    bool secure = false;
    bool email = false;
    bool nameCut = false;      // the user-name field: cut to 15 bytes on every input event
    bool labelAbove = false;   // the reminder: the label centred above the field
    double labelY = 0;         // with labelAbove
    std::string name;          // the field's object name
  };
  std::shared_ptr<eng::TextField> addField(const FieldOptions& o);
  // The label made with that field.
  std::shared_ptr<eng::Text> labelOf(const eng::TextField* field) const;
  std::shared_ptr<eng::Text> addMessageLine(double y, double wrapWidth = 0);
  enum class Way { Home, Back };
  // The way back at the back button's place; its action is `back` (after the keyboard drops).
  std::shared_ptr<Button> addBackButton(Way way, std::function<void()> action);
  // The submit button at x 430: play.png, or a blank button with a label.
  std::shared_ptr<Button> addSubmitButton(std::function<void()> action, std::optional<std::string> labelKey = {});
  // Any other button whose action drops the keyboard first.
  std::shared_ptr<Button> addButton(const std::string& image, const std::string& over, double x, double y, double w,
                                    double h, const std::string& name, std::function<void()> action);
  // The suggestion row at y (label, button and name), hidden; `field` is the user-name field.
  void addSuggestionRow(double y, std::shared_ptr<eng::TextField> field);
  // The spinner, above everything: at fractions of the content width and height.
  void addSpinner(double xFraction, double yFraction);

  // ---- the visit (enterScene / exitScene) ----
  // Installs the handler, consumes the back key's release from now on and starts the arming
  // timer. `back` is the back key's action once armed.
  void enter(AccountReplyHandler handler, std::function<void()> back);
  void exit();
  // Puts this visit's handler in `comm` again (the social link's re-opening replaces it).
  void reinstallHandler();
  // A callback that runs `fn` only while this visit lasts (for timers, listeners, alerts).
  std::function<void()> forVisit(std::function<void()> fn) const;
  template <class Arg>
  std::function<void(const Arg&)> forVisitWith(std::function<void(const Arg&)> fn) const {
    std::weak_ptr<int> token = visitToken_;
    return [token, fn = std::move(fn)](const Arg& a) {
      if (!token.expired()) fn(a);
    };
  }
  eng::Owner& visitOwner() { return visit_; }
  bool armed() const { return armed_; }
  bool current() const;

  // ---- sending ----
  // Runs `send` (one account operation of comm, giving the request's number) and expects that
  // request's reply in this visit.
  void send(const std::function<uint64_t(Comm&)>& send);
  // A failed local check: hands {"m": "a", "e": <the key looked up>} to the handler.
  void failCheck(const std::string& key);

  // ---- reading a reply ----
  // The steps every scene shares, in order: the busy guard's timer cancelled, the spinner
  // stopped, "no reply" and "x" shown (false: nothing else happens), then a present `e` shown
  // (offering the suggestion first for a taken name). True when the scene goes on to its outcomes.
  bool readReply(const nlohmann::json& reply);
  // The last step of login and registration: the busy flag cleared.
  void endReply() { busy_ = false; }
  // The scene leaves on a success: from here on no reply changes anything.
  void beginLeaving() { leaving_ = true; }
  bool leaving() const { return leaving_; }

  // ---- controls ----
  void setMessage(const std::string& keyOrText, bool lookUp = true);
  std::string message() const;
  void startSpinner();
  void stopSpinner();
  bool spinnerShown() const;
  bool busy() const { return busy_; }
  // The busy guard for a submit that goes ahead.
  void startBusy();
  void dropKeyboard();
  void offerSuggestion(const nlohmann::json& suggestion);
  // Goes to `scene`, then discards this one.
  void leaveTo(const std::string& scene);
  double baseSize() const;
  std::shared_ptr<Button> submitButton() const { return submit_; }
  std::shared_ptr<Button> backButton() const { return back_; }
  std::shared_ptr<eng::Text> messageLine() const { return message_; }

 private:
  AppContext& app_;
  std::string sceneName_;
  AccountFormRules rules_;
  eng::Group* view_ = nullptr;
  eng::Owner life_;
  eng::Owner visit_;
  std::shared_ptr<int> visitToken_;
  std::shared_ptr<eng::Image> background_;
  std::vector<std::shared_ptr<eng::TextField>> fields_;
  std::vector<std::shared_ptr<eng::Text>> labels_;  // one per field
  std::vector<std::shared_ptr<Button>> buttons_;
  std::shared_ptr<Button> back_, submit_;
  std::shared_ptr<eng::Text> message_;
  std::shared_ptr<LoadingAnimation> spinner_;
  // The suggestion row.
  std::shared_ptr<eng::Text> suggestionLabel_, suggestionName_;
  std::shared_ptr<Button> suggestionButton_;
  std::shared_ptr<eng::TextField> nameField_;
  std::string suggested_;

  AccountReplyHandler handler_;
  std::function<void()> backAction_;
  BackKey backKey_;
  eng::TimerId busyTimer_;
  bool armed_ = false, busy_ = false, leaving_ = false;
  std::set<uint64_t> awaiting_;  // account requests this visit sent whose reply has not come

  void arm(bool on);
  void installHandler();
  void onRecord(const CommReply& record);
  void takeSuggestion();
  void cutNameField(eng::TextField& field) const;
};

}  // namespace game
