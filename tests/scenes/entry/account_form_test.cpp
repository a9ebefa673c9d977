// The account form kit: the user-name rule, the success test, and the form rules every account
// scene shares (arming, local checks, the busy guard, the keyboard, the back key), seen through
// the scenes themselves.
#include <gtest/gtest.h>

#include "scenes/entry/account_form.h"
#include "scenes/entry/entry_fixture.h"
#include "ui/gui.h"

using namespace game;
using twtest::EntryApp;

// Tests the account rules first as plain functions over tables of inputs, then through the real
// scenes in an EntryApp. The scene tests walk to a scene, arm its form, fill the fields and press
// submit, and read the outcome from the message, the spinner, the logged events and the current
// scene. Where a local check must stop the form, an AccountPeer receives the app's account
// requests and has to end up with none. A form ignores the keyboard and the back key until it is
// armed, so input sent before arm() proves nothing but that.
TEST(AccountRules, NameRule) {
  struct Case {
    std::string typed;
    std::optional<std::string> problem;  // with the registration's order
    std::string sent;
  };
  // White space is removed first, inside the name too, and the rest is checked for being empty,
  // then too short, then for its characters. Length counts bytes and three are enough, so a lone
  // two-byte letter is too short, while the same letter with two more passes the length and fails
  // on its characters.
  const Case cases[] = {
      {" a b c ", std::nullopt, "abc"},
      {"\ta\nb\rc\v\f", std::nullopt, "abc"},
      {"   ", "EnterUsername", ""},
      {"", "EnterUsername", ""},
      {"ab", "UsernameTooShort", "ab"},
      {"a-bc", "ValidCharacterMessage", "a-bc"},
      {"a_bc", "ValidCharacterMessage", "a_bc"},
      {"\xc3\xa9", "UsernameTooShort", "\xc3\xa9"},           // one letter of two bytes
      {"\xc3\xa9" "ab", "ValidCharacterMessage", "\xc3\xa9" "ab"},  // four bytes, not ASCII
      {"Abc123XYZ", std::nullopt, "Abc123XYZ"},
  };
  for (const Case& c : cases) {
    const std::string sent = account_rules::removeWhiteSpace(c.typed);
    EXPECT_EQ(sent, c.sent) << c.typed;
    EXPECT_EQ(account_rules::nameProblem(sent), c.problem) << c.typed;
  }
}

TEST(AccountRules, TheCutKeepsWholeCharacters) {
  struct Case {
    std::string typed, kept;
  };
  const std::string fifteen = "abcdefghijklmno";
  const std::string e = "\xc3\xa9";  // two bytes
  // The limit is 15 bytes, and a character that would cross it is dropped whole. Fourteen letters
  // and a two-byte character make 16 bytes, so 14 are kept; thirteen letters and the same
  // character make exactly 15 and stay.
  const Case cases[] = {
      {fifteen, fifteen},
      {fifteen + "p", fifteen},                              // a sixteenth character
      {"a b c d e f g h", "a b c d e f g h"},                 // 15 bytes with spaces
      {"a b c d e f g h i", "a b c d e f g h"},               // spaces count
      {"abcdefghijklmn" + e, "abcdefghijklmn"},              // a 2-byte character across byte 15
      {"abcdefghijklm" + e, "abcdefghijklm" + e},            // ends exactly at byte 15
      {"abcdefghijkl" + std::string("\xe2\x82\xac") + "x", "abcdefghijkl\xe2\x82\xac"},  // 3 bytes
      {"abcdefghijklm" + std::string("\xf0\x9f\x98\x80"), "abcdefghijklm"},                // 4 bytes
  };
  for (const Case& c : cases) EXPECT_EQ(account_rules::cutToInputLimit(c.typed), c.kept) << c.typed;
}

TEST(AccountRules, OneSuccessTest) {
  struct Case {
    nlohmann::json reply;
    bool success;
  };
  // The value of "a" must be 1 as a number or as text, with spaces around it allowed. The boolean
  // true, an array holding 1, a missing key and a null reply all count as failure, and none of
  // them may throw.
  const Case cases[] = {
      {{{"a", 1}}, true},        {{{"a", "1"}}, true},      {{{"a", 1.0}}, true},     {{{"a", " 1 "}}, true},
      {{{"a", 0}}, false},       {{{"a", 2}}, false},       {{{"a", "2"}}, false},    {{{"a", true}}, false},
      {{{"a", "1a"}}, false},    {{{"a", ""}}, false},      {{{"a", nullptr}}, false}, {{{"m", "a"}}, false},
      {nlohmann::json(), false}, {{{"a", {1}}}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(account_rules::isSuccess(c.reply), c.success) << c.reply.dump();
}

namespace {

// Puts `text` into a field as the player would: a tap on it, then typing.
void typeInto(EntryApp& a, const std::string& field, const std::string& text) {
  // The tap gives the field the focus that typing needs, and the frame afterwards lets the form
  // react to the text.
  a.tapObject(field);
  a.h().type(text);
  a.h().frames(1);
}

// A missing field gives a marker text, so a comparison fails with a readable value and no null
// pointer is followed.
std::string fieldText(EntryApp& a, const std::string& field) {
  auto* f = a.h().findAs<eng::TextField>(field);
  return f ? f->text() : "<none>";
}

std::string messageText(EntryApp& a) {
  auto* t = a.h().findAs<eng::Text>("message");
  return t ? t->text() : "<none>";
}

// A scene without a spinner also counts as not showing one.
bool spinnerShown(EntryApp& a) {
  auto* s = a.h().find("spinner");
  return s && s->isVisible;
}

}  // namespace

TEST(AccountForm, LoginChecksLocallyAndSendsNothing) {
  twtest::AccountPeer peer;
  struct Case {
    std::string name, password, message, event;
  };
  // The order differs from the registration's: length, then password, then characters. An empty
  // name is therefore reported as too short, and "a-bc" without a password asks for the password
  // before its hyphen is noticed.
  const Case cases[] = {
      {"", "", "UsernameTooShort", "loginScene - username too short"},
      {"ab", "pw", "UsernameTooShort", "loginScene - username too short"},
      {"abc", "", "EnterPassword", "loginScene - no password"},
      {"a-bc", "", "EnterPassword", "loginScene - no password"},
      {"a-bc", "pw", "ValidCharacterMessage", "loginScene - username !a-z0-9"},
  };
  EntryApp a("form-login-checks", {.account = &peer});
  a.go("loginScene");
  a.arm();
  for (const Case& c : cases) {
    auto* name = a.h().findAs<eng::TextField>("usernameField");
    auto* password = a.h().findAs<eng::TextField>("passwordField");
    name->setText(c.name);
    // The texts are set directly, so the cut and the focus that come with typing play no part in
    // these checks.
    password->setText(c.password);
    a.tapObject("submitButton");
    EXPECT_EQ(messageText(a), a.ctx().localized->get(c.message)) << c.name << "/" << c.password;
    EXPECT_TRUE(a.logged(c.event)) << c.event;
    EXPECT_FALSE(spinnerShown(a)) << "a failed check stops the spinner";
  }
  // A failed check leaves the busy flag clear: every press above was checked at once.
  a.settle(100);
  // Read after a short wait, so that a request sent by mistake has time to arrive.
  EXPECT_TRUE(peer.requests().empty());
}

TEST(AccountForm, ArmingTheKeyboardAndTheBackKey) {
  EntryApp a("form-arming");
  // Taken before the scene change, so the 200 ms bound below includes the time spent on entering.
  const double entered = a.h().now();
  a.go("registerScene");
  // Before 200 ms: a tap on the field raises no keyboard, the back key is consumed and does nothing.
  a.h().key("back");
  EXPECT_EQ(a.current(), "registerScene");
  auto* field = a.h().findAs<eng::TextField>("usernameField");
  auto b = field->contentBounds();
  a.h().tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
  // Makes sure the tap really came before arming; otherwise the missing focus would say nothing
  // about the delay.
  EXPECT_LT(a.h().now(), entered + 200);
  EXPECT_FALSE(field->hasKeyboardFocus());
  a.arm();
  // Seventeen letters are typed, two more than the limit.
  typeInto(a, "usernameField", "abcdefghijklmnopq");
  EXPECT_EQ(fieldText(a, "usernameField"), "abcdefghijklmno") << "cut to 15 bytes while typed";
  EXPECT_TRUE(a.h().findAs<eng::TextField>("usernameField")->hasKeyboardFocus());
  // The return key drops the keyboard and never submits.
  a.h().submit();
  a.h().frames(1);
  EXPECT_FALSE(a.h().findAs<eng::TextField>("usernameField")->hasKeyboardFocus());
  EXPECT_FALSE(a.logged("registerScene - createHalfUser"));
  // A tap on the background drops it too.
  a.tapObject("usernameField");
  a.h().tap(240, 200);
  a.h().frames(1);
  EXPECT_FALSE(a.h().findAs<eng::TextField>("usernameField")->hasKeyboardFocus());
  // Armed: the back key leaves at the next frame; a second release does nothing more.
  a.h().key("back");
  a.h().key("back");
  a.h().frames(3);
  EXPECT_EQ(a.current(), "startScreen");
  EXPECT_FALSE(a.scenes().exists("registerScene"));
}

TEST(AccountForm, BackKeyTargets) {
  struct Case {
    std::vector<const char*> path;
    const char* target;
  };
  // The last scene of a path is the one under test, and the way to it decides the target:
  // facebookScene goes back to settings when entered from there, and to startScreen otherwise.
  for (const Case& c : {Case{{"loginScene"}, "startScreen"}, Case{{"loginScene", "forgotPasswordScene"}, "loginScene"},
                        Case{{"settings", "syncDevicesScene"}, "settings"},
                        Case{{"settings", "facebookScene"}, "settings"}, Case{{"facebookScene"}, "startScreen"}}) {
    EntryApp a("form-back");
    for (const char* s : c.path) a.go(s);
    a.arm();
    a.h().key("back");
    a.h().frames(2);
    EXPECT_EQ(a.current(), c.target) << c.path.back();
    EXPECT_FALSE(a.scenes().exists(c.path.back()));
  }
}

TEST(AccountForm, RegistrationChecksLocally) {
  twtest::AccountPeer peer;
  struct Case {
    std::string typed, message, event;
  };
  // The checks see the name without its white space: two spaces become an empty name, and "a b"
  // becomes "ab", which is too short.
  const Case cases[] = {
      {"  ", "EnterUsername", "registerScene - no username"},
      {"a b", "UsernameTooShort", "registerScene - username too short"},
      {"ab_c", "ValidCharacterMessage", "registerScene - username !a-z0-9"},
  };
  EntryApp a("form-register-checks", {.account = &peer});
  a.go("registerScene");
  a.arm();
  for (const Case& c : cases) {
    a.h().findAs<eng::TextField>("usernameField")->setText(c.typed);
    a.tapObject("submitButton");
    EXPECT_EQ(messageText(a), a.ctx().localized->get(c.message)) << c.typed;
    EXPECT_TRUE(a.logged(c.event));
  }
  a.settle(100);
  EXPECT_TRUE(peer.requests().empty());
  // This event would show that a registration had begun, even if no request had reached the peer.
  EXPECT_FALSE(a.logged("registerScene - createHalfUser"));
}

TEST(AccountForm, DeviceSyncNeedsBothFields) {
  twtest::AccountPeer peer;
  EntryApp a("form-sync-checks", {.account = &peer});
  a.ctx().database->setPlayerInformation("ada", 42, "tok");
  // The context holds its own copy of the player, so it is read again after the database has
  // changed.
  a.ctx().playerInfo = a.ctx().database->getPlayerInformation();
  a.go("settings");
  a.go("syncDevicesScene");
  a.arm();
  // Each pair lacks at least one field, and all three get the same message, whichever field is
  // empty.
  for (auto [email, password] : {std::pair{"", ""}, std::pair{"a@b.c", ""}, std::pair{"", "pw"}}) {
    a.h().findAs<eng::TextField>("emailField")->setText(email);
    a.h().findAs<eng::TextField>("passwordField")->setText(password);
    a.tapObject("submitButton");
    EXPECT_EQ(messageText(a), a.ctx().localized->get("ValidUsernameAndPassword"));
    EXPECT_FALSE(spinnerShown(a));
  }
  EXPECT_TRUE(a.h().findAs<eng::TextField>("passwordField")->isSecure());
  // Both fields are filled for the screenshot of the masked password only. Submit is not pressed
  // again, so the peer must still have no requests.
  a.h().findAs<eng::TextField>("emailField")->setText("ada@example.com");
  a.h().findAs<eng::TextField>("passwordField")->setText("secret");
  a.shot("syncDevicesScene-masked");
  a.settle(100);
  EXPECT_TRUE(peer.requests().empty());
}

TEST(AccountForm, LaidOutAsAgreed) {
  struct Field {
    const char* name;
    double x, y;
  };
  struct Case {
    std::vector<const char*> path;
    double titleY, titleScale;
    std::vector<Field> fields;
    double spinnerX, spinnerY, messageY;
    const char* back;
  };
  const Case cases[] = {
      {{"loginScene"}, 30, 1.5, {{"usernameField", 255, 100}, {"passwordField", 255, 150}}, 384, 96, 224, "homeButton"},
      {{"registerScene"}, 22, 1.5, {{"usernameField", 255, 60}}, 408, 64, 96, "homeButton"},
      {{"loginScene", "forgotPasswordScene"}, 30, 1.5, {{"emailField", 240, 96}}, 384, 96, 176, "backButton"},
      {{"settings", "syncDevicesScene"}, 30, 1.1, {{"emailField", 255, 100}, {"passwordField", 255, 150}}, 384, 96,
       224, "backButton"},
      {{"facebookScene"}, 22, 1.5, {{"usernameField", 255, 60}}, 408, 64, 96, "backButton"},
  };
  for (const Case& c : cases) {
    EntryApp a("form-layout");
    for (const char* s : c.path) a.go(s);
    // Names such as "title" and "spinner" repeat across these scenes, so a login scene left behind
    // on the way to forgotPasswordScene could be found in place of the one under test.
    a.scenes().discard("loginScene");
    const std::string scene = c.path.back();
    // The expected title size is this base times the scale in the table, for facebookScene 20 *
    // 1.5 = 30; the other scenes start from the language's font size.
    const double base = scene == "facebookScene" ? 20 : a.ctx().localized->getFontSize();
    auto* title = a.h().findAs<eng::Text>("title");
    ASSERT_NE(title, nullptr) << scene;
    EXPECT_DOUBLE_EQ(title->x, 240) << scene;
    EXPECT_DOUBLE_EQ(title->y, c.titleY) << scene;
    EXPECT_DOUBLE_EQ(title->size(), base * c.titleScale) << scene;
    for (const Field& f : c.fields) {
      auto* field = a.h().findAs<eng::TextField>(f.name);
      ASSERT_NE(field, nullptr) << scene << " " << f.name;
      EXPECT_DOUBLE_EQ(field->x, f.x) << scene << " " << f.name;
      EXPECT_DOUBLE_EQ(field->y, f.y) << scene << " " << f.name;
      EXPECT_DOUBLE_EQ(field->width(), 200);
      EXPECT_DOUBLE_EQ(field->height(), 30);
      auto* label = a.h().findAs<eng::Text>(std::string(f.name) + "Label");
      ASSERT_NE(label, nullptr);
      // Here the label stands centred above its field. In the other scenes it ends at x 145 beside
      // the field, so its right edge is measured, which holds for a text of any length.
      if (scene == "forgotPasswordScene") {
        EXPECT_DOUBLE_EQ(label->x, 240);
        EXPECT_DOUBLE_EQ(label->y, 64);
      } else {
        EXPECT_NEAR(label->contentBounds().xMax, 145, 0.5) << scene << " " << f.name;
      }
    }
    auto* spinner = a.h().find("spinner");
    EXPECT_DOUBLE_EQ(spinner->x, c.spinnerX) << scene;
    EXPECT_DOUBLE_EQ(spinner->y, c.spinnerY) << scene;
    // Only for facebookScene may the spinner already be visible on entry.
    EXPECT_FALSE(spinner->isVisible && scene != "facebookScene") << scene;
    EXPECT_DOUBLE_EQ(a.h().find("message")->y, c.messageY) << scene;
    auto* submit = a.h().findAs<Button>("submitButton");
    EXPECT_DOUBLE_EQ(submit->x, 430);
    EXPECT_DOUBLE_EQ(submit->y, 290);
    auto* back = a.h().findAs<Button>(c.back);
    ASSERT_NE(back, nullptr) << scene;
    EXPECT_DOUBLE_EQ(back->x, 50);
    EXPECT_DOUBLE_EQ(back->y, 290);
    // Not all of these scenes have a suggestion button. Where there is one, it must be in place
    // but hidden until it is needed.
    if (auto* row = a.h().findAs<Button>("suggestionButton")) {
      EXPECT_DOUBLE_EQ(row->x, 240);
      EXPECT_DOUBLE_EQ(row->y, 128);
      EXPECT_FALSE(row->isVisible);
    }
  }
}
