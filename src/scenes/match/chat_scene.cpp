/*
 * Draws the stored chat lines into a scroll view and sends typed text to the game server.
 * enterScene installs drawLines as the store's listener, which runs at once with the history and
 * again after each change, appending just the lines not yet drawn. Sending draws nothing: a line
 * shows when it reaches the store. setLayout moves the bar, the field and the lines between two
 * positions for the keyboard, driven mostly by the field's events. createScene must run before
 * each enterScene, since exitScene drops the scroll view that drawing needs.
 */
#include "scenes/match/chat_scene.h"

#include "data/localized.h"
#include "data/util.h"
#include "net/tcp_client.h"
#include "data/plain_text.h"
#include "ui/gui.h"
#include "ui/scroll_view.h"

namespace game {

namespace {

const eng::Color kBackground = eng::Color::rgb(243, 229, 205);
const eng::Color kServerColour = eng::Color::rgb(80, 50, 30);
const eng::Color kHeaderColour = eng::Color::rgb(50, 30, 20);
const eng::Color kLineColour = eng::Color::rgb(0, 0, 0);
// The raised bar sits 160 above the resting one (300 - 140), the distance setLayout also scrolls
// long chats by.
constexpr double kBarY = 300, kRaisedBarY = 140;
constexpr double kBottom = 19, kRaisedBottom = 200;

std::vector<double> rgb(const eng::Color& c) { return {c.r * 255, c.g * 255, c.b * 255}; }

}  // namespace

ChatScene::ChatScene(AppContext& app) : app_(app), visit_(app.engine), backKey_(app.engine) {}

ChatScene::~ChatScene() = default;

void ChatScene::createScene(eng::Group& view) {
  view_ = &view;
  auto& stage = app_.engine.stage();
  const Localized& l = *app_.localized;
  auto bg = stage.newRect(&view, 240, 160, 480, 320);
  bg->fill = kBackground;
  bg->name = "chatBackground";

  scroll_ = newScrollView(app_.engine, ScrollViewOptions{0, kBottom});
  scroll_->name = "chatArea";
  view.insert(scroll_);
  behind_ = stage.newRect(scroll_.get(), 240, 0, 480, 0);
  behind_->fill = kBackground;
  scroll_->addScrollBar();
  scroll_->onTap = [this](const eng::TouchEvent& e) {
    // A tap above the raised bar puts the keyboard away.
    if (!armed_ || !raised_ || e.y >= kRaisedBarY) return false;
    eng::clearKeyboardFocus(app_.engine.keys());
    setLayout(false);
    return true;
  };

  bar_ = stage.newImage(&view, "images/gui/background/topBar.png", 480, 40);
  bar_->x = 240;
  bar_->y = kBarY;
  bar_->name = "inputBar";
  field_ = eng::newTextField(stage, app_.engine.keys(), &view, 240, kBarY, 340, app_.globals.isAndroid ? 40 : 30);
  field_->name = "chatField";
  ButtonOptions o;
  o.image = "images/gui/button/back.png";
  o.over = "images/gui/button/backOver.png";
  o.width = 58;
  o.height = 36;
  o.x = 30;
  o.y = kBarY;
  o.displayGroup = &view;
  o.onRelease = [this](const ButtonEvent&) {
    if (armed_) {
      eng::clearKeyboardFocus(app_.engine.keys());
      leave();
    }
    return true;
  };
  back_ = app_.gui->newButton(o);
  back_->name = "chatBackButton";
  o.image = "images/gui/button/blank.png";
  o.over = "images/gui/button/blankOver.png";
  o.x = 450;
  o.text = ButtonLabel(l.get("Send"));
  o.onRelease = [this](const ButtonEvent&) {
    if (armed_) onSend();
    return true;
  };
  send_ = app_.gui->newButton(o);
  send_->name = "sendButton";
  // No size is set for this label: a long word is drawn smaller to stay on its plate.
  send_->fitLabel();
  backdrop_ = stage.newImage(&view, "images/gui/background/backgroundBar.png", 480, 160);
  backdrop_->x = 240;
  backdrop_->y = 240;
  backdrop_->name = "keyboardBackdrop";
  backdrop_->isVisible = false;
  ready_ = true;
}

void ChatScene::enterScene() {
  // The listener holds this weakly, so once exitScene resets it a late call draws nothing.
  visitToken_ = std::make_shared<int>(0);
  armed_ = leaving_ = false;
  backKey_.install([this] { return armed_; }, [this] {
    if (raised_) {
      eng::clearKeyboardFocus(app_.engine.keys());
      setLayout(false);
      return;
    }
    arm(false);
    eng::clearKeyboardFocus(app_.engine.keys());
    leave();
  });
  std::weak_ptr<int> token = visitToken_;
  // Installing the listener calls it before addListener returns, so the history is drawn before
  // the buttons are armed.
  app_.chatData->addListener([this, token](const ChatLines& lines, bool) {
    if (!token.expired()) drawLines(lines);
  });
  visit_.after(200, [this] {
    if (app_.engine.scenes().current() == "chatScene") arm(true);
  });
}

void ChatScene::clearLines() {
  // Loops over a copy, because removeSelf changes the children being walked.
  for (const auto& child : std::vector<std::shared_ptr<eng::DisplayObject>>(scroll_->children()))
    if (child != behind_) child->removeSelf();
  nextLine_ = 1;
  lastSpeaker_.clear();
  offset_ = kFirstOffset;
  scroll_->y = scroll_->top();
}

void ChatScene::drawBlock(const std::string& text, double x, const eng::Color& colour) {
  util::WrappedTextOptions o;
  o.limit = kColumns;
  o.size = kTextSize;
  o.font = app_.gameDataTable.font;
  o.colour = rgb(colour);
  auto block = util::wrappedText(app_.engine.stage(), text, o);
  block->x = x;
  block->y = offset_;
  block->name = "chatBlock";
  scroll_->insert(block);
  const double h = block->height();
  // The next block starts 21 short of this one's end, where its empty first line falls: height 42
  // at offset 245 gives 266. Being past 259, that also scrolls the area up by 21, the amount just
  // added, so the newest line stays in view.
  offset_ = block->y + h - 21;
  if (offset_ > 259 || (raised_ && offset_ > 120)) scroll_->y -= h - 21;
}

void ChatScene::drawLines(const ChatLines& lines) {
  // Taken out first, so its old height cannot count in the height read below.
  if (behind_) behind_->removeSelf();
  if (!scroll_ || !ready_) return;
  // A history shorter than what is drawn starts the area again from its first line.
  if (lines.size() < nextLine_ - 1) clearLines();
  // nextLine_ counts from 1: with three lines drawn it is 4, and a list of five draws indexes 3
  // and 4.
  for (; nextLine_ <= lines.size(); ++nextLine_) {
    const ChatLine& line = *lines[nextLine_ - 1];
    if (line.server) {
      // Forgetting the speaker makes the next player line repeat its name, even if the same player
      // spoke before the server.
      lastSpeaker_.clear();
      drawBlock(cutBytes(line.username + " " + line.chat, kLineBytes), 10, kServerColour);
      continue;
    }
    if (line.username != lastSpeaker_) {
      lastSpeaker_ = line.username;
      drawBlock(cutBytes(line.username, kLineBytes), 10, kHeaderColour);
    }
    drawBlock(cutBytes(line.chat, kLineBytes), 40, kLineColour);
  }
  behind_ = app_.engine.stage().newRect(nullptr, 240, 0, 480, 0);
  behind_->fill = kBackground;
  const double h = scroll_->height();
  behind_->h = h;
  behind_->y = h / 2;
  scroll_->insert(behind_);
  behind_->toBack();
  // Lines taller than the area: a bar sized to them.
  if (h > 320 - kBottom) scroll_->addScrollBar();
  scroll_->toFront();
  bar_->toFront();
  field_->toFront();
  backdrop_->toFront();
  back_->updateDisplay(*view_);
  send_->updateDisplay(*view_);
}

void ChatScene::setLayout(bool raised) {
  // Returning on an unchanged state keeps the shift below from being applied twice, as when a
  // submit is followed by Ended.
  if (app_.engine.scenes().current() != "chatScene" || !scroll_ || raised == raised_) return;
  raised_ = raised;
  const double y = raised ? kRaisedBarY : kBarY;
  bar_->y = y;
  field_->y = y;
  back_->setPosition(30, y);
  send_->setPosition(450, y);
  backdrop_->isVisible = raised;
  scroll_->changeBottom(raised ? kRaisedBottom : kBottom);
  if (offset_ > 120) {
    // Content under 280 high has room to spare, which is taken off the shift: at height 220 with
    // offset 200 it is 160 - 60 = 100. From offset 280 on the full 160 applies.
    const double shift = offset_ < 280 ? 160 - (280 - scroll_->height()) : 160;
    scroll_->y += raised ? -shift : shift;
  }
  // Lowering can push a short chat below its resting place, so its top is held at 0.
  if (!raised && scroll_->y > 0) scroll_->y = 0;
}

void ChatScene::onInput(const eng::TextFieldEvent& e) {
  // The limit is applied in every phase, since onSend sends the field's text without checking its
  // length.
  if (e.target && e.target->text().size() > static_cast<size_t>(kFieldBytes))
    e.target->setText(cutBytes(e.target->text(), kFieldBytes));
  switch (e.phase) {
    case eng::TextFieldPhase::Began:
      setLayout(true);
      break;
    case eng::TextFieldPhase::Ended:
      setLayout(false);
      break;
    // Submitting just puts the keyboard away; sending is left to the Send button.
    case eng::TextFieldPhase::Submitted:
      eng::clearKeyboardFocus(app_.engine.keys());
      setLayout(false);
      break;
    case eng::TextFieldPhase::Editing:
      break;
  }
}

void ChatScene::onSend() {
  if (app_.globals.isAndroid) eng::clearKeyboardFocus(app_.engine.keys());
  const std::string text = field_->text();
  if (!text.empty()) app_.tcpClient->sendPacketChat(text);
  field_->setText("");
}

void ChatScene::leave() {
  if (leaving_) return;
  leaving_ = true;
  auto& scenes = app_.engine.scenes();
  const std::string previous = scenes.previous();
  scenes.goTo(previous.empty() ? "mainMenu" : previous);
  scenes.discard("chatScene");
}

void ChatScene::arm(bool on) {
  armed_ = on;
  for (auto* b : {back_.get(), send_.get()}) {
    if (on) b->addListener();
    else b->removeListener();
  }
  if (on) field_->setListener([this](const eng::TextFieldEvent& e) { onInput(e); });
  else field_->setListener({});
}

void ChatScene::exitScene() {
  ready_ = false;
  app_.chatData->addListener({});
  if (behind_) behind_->removeSelf();
  if (scroll_) {
    scroll_->cleanUp();
    scroll_->removeSelf();
    scroll_.reset();
  }
  // The field's listener is still set here; an Ended event raised by this call stops in setLayout,
  // because scroll_ is already null.
  eng::clearKeyboardFocus(app_.engine.keys());
  arm(false);
  visit_.cancelAll();
  visitToken_.reset();
  backKey_.remove();
}

void ChatScene::destroyScene() {
  back_.reset();
  send_.reset();
  field_.reset();
  behind_.reset();
}

}  // namespace game
