/*
 * Builds the settings screen and carries out what its buttons choose. createScene reads the stored
 * account once and lays out texts, buttons and credits to match; enterScene then starts two
 * timers, one that makes the buttons live and one that rolls the credits. Ways out go through
 * leaveFor, except the log-out, which may have to wait for the social-network wrapper and ends in
 * a free function that needs only the app. Timers belong to visit_, so leaving the scene cancels
 * them.
 */
#include "scenes/entry/settings.h"

#include <fstream>

#include "engine/core/json_reader.h"
#include "net/comm.h"
#include "scenes/entry/lib_facebook.h"
#include "ui/table_view.h"

namespace game {

namespace {

// Ends the log-out once, from whichever scene is on screen by then.
void finishLogOut(AppContext& app) {
  // The player may have gone back to the main menu while the log-out was waiting, so neither scene
  // can be assumed to be off screen. A main menu that is not current is dropped before the change;
  // afterwards both scenes are dropped, skipping whichever is still current.
  auto& scenes = app.engine.scenes();
  if (scenes.current() != "mainMenu") scenes.discard("mainMenu");
  scenes.goTo("startScreen");
  for (const char* name : {"mainMenu", "settings"})
    if (scenes.current() != name) scenes.discard(name);
}

// A missing file, unreadable JSON and JSON that is not an object all end as an empty object, so
// creditRows can look up keys without checking the type first.
nlohmann::json readCredits(const eng::Assets& assets) {
  auto file = assets.resolve("credits.json");
  if (!file) return nlohmann::json::object();
  std::ifstream in(*file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  nlohmann::json j = eng::readJson(text).value_or(nlohmann::json());
  return j.is_object() ? j : nlohmann::json::object();
}

}  // namespace

Settings::Settings(AppContext& app) : app_(app), visit_(app.engine), back_(app.engine) {}

// Row order is heading, names, blank, heading, thanks, four blanks, address. Two names and one
// thanks entry therefore give 1 + 2 + 1 + 1 + 1 + 4 + 1 = 11 rows. Headings are smaller in
// Spanish, 24 instead of 28.
std::vector<nlohmann::json> Settings::creditRows(const nlohmann::json& credits, const Localized& localized) {
  const bool es = localized.language() == "es";
  const int title = es ? 24 : 28;
  // A key that is absent or not an array gives an empty list, and entries that are not strings are
  // skipped, so a partly filled file still yields both headings.
  auto texts = [&](const char* key) {
    std::vector<std::string> out;
    if (auto it = credits.find(key); it != credits.end() && it->is_array())
      for (const auto& v : *it)
        if (v.is_string()) out.push_back(v.get<std::string>());
    return out;
  };
  std::vector<nlohmann::json> rows;
  auto add = [&](const std::string& text, int size) { rows.push_back({{"text", text}, {"size", size}}); };
  add(localized.get("Credits"), title);
  for (const auto& name : texts("names")) add(name, 20);
  add("", 20);
  add(localized.get("SpecialThanks"), title);
  for (const auto& name : texts("specialThanks")) add(name, 20);
  for (int i = 0; i < 4; ++i) add("", 20);
  add(credits.value("address", std::string()), 28);
  return rows;
}

void Settings::createScene(eng::Group& view) {
  view_ = &view;
  addBackground(app_, view, "images/gui/background/login.png");
  buildTexts(view);
  buildBanner(view);

  const Localized& l = *app_.localized;
  const BackButton& bb = app_.gameDataTable.backButton;
  // A linked account has no use for the connect button, so its two neighbours move inwards to
  // close the gap: from x 144 and 336 to 175.2 and 304.8, both pairs centred on 240.
  const bool linked = app_.database->getFacebookId().has_value();
  // Read once per build. The flag picks the last button's label here and its action in onLast, so
  // the two agree for the whole visit.
  halfUser_ = app_.database->getDeviceSyncState() == 1;
  const std::map<std::string, double> smallSizes = {{"ja", 10}, {"es", 13}, {"ar", 13}};

  home_ = makeMenuButton(app_, view, {"home", bb.width, bb.height, bb.x, bb.y, std::nullopt, "homeButton"}, [this] {
    leaveFor("mainMenu", nullptr);
  });
  // Mute and unmute share one position; showSoundButton keeps exactly one of them visible.
  mute_ = makeMenuButton(app_, view, {"mute", 50, 50, 430, bb.y, std::nullopt, "muteButton"}, [this] { toggleSound(); });
  unmute_ = makeMenuButton(app_, view, {"unmute", 50, 50, 430, bb.y, std::nullopt, "unmuteButton"},
                           [this] { toggleSound(); });
  ButtonLabel help(l.get("Tutorial"));
  help.languageSizes = smallSizes;
  help_ = makeMenuButton(app_, view,
                         {"blank", bb.width, bb.height, 480 * (linked ? 0.365 : 0.30), bb.y, help, "helpButton"},
                         [this] { leaveFor("tutorial", "settings - goto tutorial"); });
  ButtonLabel connect(l.get("ConnectTo"));
  connect.size = 12;
  connect.languageSizes = {{"fr", 9}, {"es", 10}, {"ja", 9}, {"de", 10}};
  connect.x = 8;
  connect.y = -8;
  connect.color[0] = connect.color[1] = connect.color[2] = 255;
  connect_ = makeMenuButton(app_, view, {"facebookBlank", bb.width, bb.height, 240, bb.y, connect, "connectButton"},
                            [this] { leaveFor("facebookScene", "settings - goto facebook"); });
  // The button is built and then hidden, so the list below has the same six entries either way.
  // Its label is a separate object and needs hiding too.
  if (linked) {
    connect_->isVisible = false;
    if (connect_->text) connect_->text->isVisible = false;
  }
  ButtonLabel last(l.get(halfUser_ ? "Password" : "LogOut"));
  last.languageSizes = smallSizes;
  last_ = makeMenuButton(app_, view,
                         {"blank", bb.width, bb.height, 480 * (linked ? 0.635 : 0.70), bb.y, last, "lastButton"},
                         [this] { onLast(); });
  // arm works on this list, so a button left out would not be switched on or off with the rest.
  buttons_ = {home_, mute_, unmute_, help_, connect_, last_};
  showSoundButton();
  buildCredits(view);
}

void Settings::buildTexts(eng::Group& view) {
  auto& stage = app_.engine.stage();
  const std::string& font = app_.gameDataTable.font;
  const int base = app_.localized->getFontSize();
  const double x = 480 * 0.28;
  auto text = [&](const std::string& s, double y, double size, const char* name) {
    auto t = stage.newText(&view, s, x, y, font, size);
    t->color = eng::Color{1, 1, 1, 1};
    t->name = name;
  };
  text(app_.localized->get("Username"), 40, base, "usernameLabel");
  text(app_.playerInfo ? app_.playerInfo->username : std::string(), 70, base + 8, "usernameText");
  text("Hoplet - Multiplayer Race", 110, base - 2, "titleText");
  text("Version " + app_.config->fullVersion, 135, base - 4, "versionText");
}

void Settings::buildBanner(eng::Group& view) {
  auto& stage = app_.engine.stage();
  // The image is created before the slanted texts so that they lie on top of it.
  auto banner = stage.newImage(&view, "images/gui/background/settings.png", 480, 120);
  banner->x = 240;
  banner->y = 260;
  banner->name = "banner";
  const std::string& font = app_.gameDataTable.font;
  auto slanted = [&](const std::string& s, double x, double y, double size, double degrees, const char* name) {
    auto t = stage.newText(&view, s, x, y, font, size);
    t->color = eng::Color{1, 1, 1, 1};
    t->rotation = degrees;  // clockwise
    t->name = name;
  };
  slanted(app_.config->socialPageHost, 70, 236, 13, -5.5, "pageHostText");
  slanted(app_.config->socialPageName, 195, 228, 18, -2, "pageNameText");
  slanted("# hoplet", 370, 228, 18, 2.5, "hashtagText");
}

void Settings::buildCredits(eng::Group& view) {
  ListOptions o;
  o.data = creditRows(readCredits(app_.engine.assets()), *app_.localized);
  o.defaultImage = "images/transparent.png";
  o.width = kRowWidth;
  o.height = kRowHeight;
  o.top = -10;
  o.bottom = kListBottom;
  auto& stage = app_.engine.stage();
  const std::string font = app_.gameDataTable.font;
  // The font is captured by value because the row builder is handed to the list and runs after
  // this function's local is gone. Sizes are scaled by 0.75 here: a 28 heading is drawn at 21, a
  // 20 name at 15.
  o.callback = [&stage, font](const nlohmann::json& row) {
    auto g = stage.newGroup();
    auto t = stage.newText(g.get(), row.value("text", std::string()), kRowWidth / 2, 25, font, row.value("size", 20) * 0.75);
    t->color = eng::Color{1, 1, 1, 1};
    return g;
  };
  o.onRelease = [this](const ListEvent&) {
    visit_.cancel(roll_);  // a row tap stops the roll that has not begun
    return true;
  };
  credits_ = app_.tableView->newList(std::move(o));
  credits_->x = 320;
  credits_->name = "creditsList";
  // Just above the background: the banner and the buttons lie over the rows and take touches first.
  view.insertAt(1, credits_);
}

// Buttons and back key stay dead for the first 200 ms. The flags are reset here as well as in the
// class, so each entry starts from the same state.
void Settings::enterScene() {
  armed_ = false;
  loggingOut_ = false;
  back_.install([this] { return armed_; }, [this] { leaveFor("mainMenu", nullptr); });
  visit_.after(kArmMs, [this] {
    if (app_.engine.scenes().current() == "settings") arm(true);
  });
  roll_ = visit_.after(kRollDelayMs, [this] {
    // The timer has fired, so its id is cleared; a later row tap then has no pending roll to
    // cancel.
    roll_ = {};
    if (app_.engine.scenes().current() != "settings" || !credits_) return;
    if (credits_->getY() <= -15) return;  // the player has moved it: no roll this visit
    // The target puts the list's lower end at the bottom of the visible area, which is 320 - 197 =
    // 123 high. For a height of 308 the list scrolls to 123 - 308 = -185.
    credits_->scrollTo(320 - kListBottom - credits_->height(), kRollMs);
  });
}

void Settings::showSoundButton() {
  const bool on = app_.database->getSound() == 1;
  mute_->isVisible = on;
  unmute_->isVisible = !on;
}

void Settings::toggleSound() {
  // Any stored value other than 1 counts as off, so the first toggle from it switches the sound
  // on.
  app_.database->setSound(app_.database->getSound() == 1 ? 0 : 1);
  showSoundButton();
  app_.analytics->logEvent("settings - mute");
}

void Settings::onLast() {
  if (halfUser_) {
    leaveFor("syncDevicesScene", "settings - goto syncDeviceScene");
    return;
  }
  logOut();
}

// The store is reset and the social link stopped before any waiting, so the local part is done
// however long the wrapper takes. loggingOut_ keeps a second tap during the wait from running it
// all again.
void Settings::logOut() {
  if (loggingOut_) return;
  loggingOut_ = true;
  app_.database->reset();
  if (app_.comm) app_.comm->stopTCPSocial();
  app_.analytics->logEvent("settings - goto startScene");
  if (!app_.facebook || !app_.facebook->isLoggedIn()) {
    finishLogOut(app_);
    return;
  }
  // Whichever comes first, the wrapper's answer or the wait, ends the log-out; the other finds it done.
  auto done = std::make_shared<bool>(false);
  AppContext* app = &app_;
  // Held weakly so that the pending callback does not keep the wrapper alive. Once the wrapper is
  // gone, finish returns before it touches the app pointer.
  std::weak_ptr<Facebook> wrapper = app_.facebook;
  auto finish = [app, wrapper, done] {
    if (*done || wrapper.expired()) return;
    *done = true;
    finishLogOut(*app);
  };
  app_.facebook->logout([finish](const SocialEvent&) { finish(); });
  visit_.after(kLogoutWaitMs, finish);
}

// Discarding the scene is what makes the next visit build it anew, with the account state of that
// moment. A null event means the move is not logged.
void Settings::leaveFor(const char* scene, const char* event) {
  auto& scenes = app_.engine.scenes();
  scenes.goTo(scene);
  scenes.discard("settings");
  if (event) app_.analytics->logEvent(event);
}

void Settings::arm(bool on) {
  armed_ = on;
  armButtons(buttons_, on);
}

// Timers are cancelled first, so neither the arming nor the roll can run against a list that has
// been cleaned up. The roll's id is cleared with them.
void Settings::exitScene() {
  visit_.cancelAll();
  roll_ = {};
  if (credits_) credits_->cleanUp();
  credits_.reset();
  arm(false);
  back_.remove();
}

// Repeats the clean-up of exitScene so that it holds on its own too; the null check on the list
// makes the second pass harmless. buttons_ must be emptied along with the single pointers, since
// it shares ownership of the same buttons.
void Settings::destroyScene() {
  visit_.cancelAll();
  back_.remove();
  if (credits_) credits_->cleanUp();
  credits_.reset();
  buttons_.clear();
  home_ = mute_ = unmute_ = help_ = connect_ = last_ = nullptr;
  view_ = nullptr;
}

}  // namespace game
