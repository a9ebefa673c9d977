/*
 * Shows modal alerts on the stage's overlay and reports how each one ended. show() builds the view
 * and appends a record to open_, whose last entry is the top alert. A button tap goes through
 * press(), and both press() and cancel() end in close(), which drops the record and the view
 * before calling the listener.
 */
#include "engine/native/alerts.h"

#include <algorithm>

namespace eng {

namespace {
const std::string kEmpty;
constexpr const char* kFont = "display";
}

// While an alert is open the back key belongs to it (and does nothing). The listener is modal, so
// Keys asks it before every other listener, whenever they were added.
Alerts::Alerts(Stage& stage, Keys& keys) : stage_(stage), keys_(keys) {
  backListener_ = keys_.addListener([this](const KeyEvent&) { return !open_.empty(); }, true);
}

// Alerts still open disappear without their listeners being called. Their views must leave the
// stage because the button handlers hold this object's pointer.
Alerts::~Alerts() {
  keys_.removeListener(backListener_);
  for (auto& a : open_)
    if (a.view) a.view->removeSelf();
}

AlertId Alerts::show(const std::string& title, const std::string& message, std::vector<std::string> buttons,
                     std::function<void(const AlertResult&)> listener) {
  // The shade blocks all touches below, so an alert without buttons would leave the player no way
  // to close it.
  if (buttons.empty()) buttons.push_back("OK");
  Open a{next_++, title, message, std::move(buttons), std::move(listener), nullptr};
  build(a);
  open_.push_back(std::move(a));
  return AlertId{open_.back().id};
}

void Alerts::build(Open& a) {
  auto view = stage_.newGroup(&stage_.overlay());
  view->name = "alert";
  auto shade = stage_.newRect(view.get(), Stage::kWidth / 2, Stage::kHeight / 2, Stage::kWidth, Stage::kHeight);
  shade->fill = Color{0, 0, 0, 0.45};
  shade->isHitTestable = true;
  shade->onTouch = [](const TouchEvent&) { return true; };  // modal: nothing below is touched
  shade->onTap = [](const TouchEvent&) { return true; };

  const double panelW = 300;
  auto titleText = stage_.newText(view.get(), a.title, 240, 0, kFont, 17, panelW - 30);
  titleText->name = "alert.title";
  auto messageText = stage_.newText(view.get(), a.message, 240, 0, kFont, 14, panelW - 30);
  messageText->name = "alert.message";
  const double buttonH = 34;
  const bool stacked = a.buttons.size() > 2;
  double textH = titleText->height() + 8 + (a.message.empty() ? 0 : messageText->height());
  // Three stacked buttons take 34 * 3 + 6 * 2 = 114; one or two share a single row of 34.
  double buttonsH = stacked ? buttonH * a.buttons.size() + 6 * (a.buttons.size() - 1) : buttonH;
  // The cap of 300 leaves 10 units above and below on the 320-unit stage.
  double panelH = std::min(300.0, 24 + textH + 14 + buttonsH);
  double top = 160 - panelH / 2;

  auto panel = stage_.newRect(view.get(), 240, 160, panelW, panelH);
  panel->cornerRadius = 12;
  panel->fill = Color{0.95, 0.95, 0.97, 1};
  // The panel is created after the texts because its height depends on theirs, so it must be moved
  // behind them. The shade follows and ends up behind the panel; in the other order it would cover
  // it.
  panel->toBack();
  shade->toBack();
  titleText->color = Color{0.1, 0.1, 0.1, 1};
  titleText->y = top + 12 + titleText->height() / 2;
  messageText->color = Color{0.2, 0.2, 0.2, 1};
  messageText->y = top + 12 + titleText->height() + 8 + messageText->height() / 2;

  double by = top + panelH - 10 - buttonsH;
  for (size_t i = 0; i < a.buttons.size(); ++i) {
    double w = stacked ? panelW - 30 : (panelW - 30 - 10 * (a.buttons.size() - 1)) / a.buttons.size();
    // Two buttons are each (300 - 30 - 10) / 2 = 130 wide, with centres at 170 and 310: 15 units
    // of margin on each side and 10 between them.
    double bx = stacked ? 240 : 240 - panelW / 2 + 15 + w / 2 + i * (w + 10);
    double cy = stacked ? by + buttonH / 2 + i * (buttonH + 6) : by + buttonH / 2;
    auto b = stage_.newRect(view.get(), bx, cy, w, buttonH);
    b->cornerRadius = 8;
    b->fill = Color{0.2, 0.45, 0.85, 1};
    b->name = "alert.button." + std::to_string(i + 1);
    auto label = stage_.newText(view.get(), a.buttons[i], bx, cy, kFont, 15);
    label->name = "alert.buttonLabel." + std::to_string(i + 1);
    // The handler keeps the id, not a reference to the record, which is moved into open_ after
    // this and moves again as that vector changes.
    uint64_t id = a.id;
    int index = static_cast<int>(i) + 1;
    b->onTap = [this, id, index](const TouchEvent&) {
      press(AlertId{id}, index);
      return true;
    };
  }
  a.view = view;
}

const Alerts::Open* Alerts::find(AlertId id) const {
  for (auto& a : open_)
    if (a.id == id.value) return &a;
  return nullptr;
}

void Alerts::close(uint64_t id, const AlertResult& result) {
  auto it = std::find_if(open_.begin(), open_.end(), [&](const Open& a) { return a.id == id; });
  if (it == open_.end()) return;
  // The record is taken out before the listener runs, so the listener may show or cancel alerts
  // itself, and a second close of the same id finds nothing.
  Open a = std::move(*it);
  open_.erase(it);
  if (a.view) a.view->removeSelf();
  if (a.listener) a.listener(result);
}

void Alerts::cancel(AlertId id) { close(id.value, AlertResult{true, 0}); }

bool Alerts::isOpen(AlertId id) const { return find(id) != nullptr; }

// Ids start at 1, so the default AlertId with value 0 means that no alert is open.
AlertId Alerts::top() const { return open_.empty() ? AlertId{} : AlertId{open_.back().id}; }

bool Alerts::press(AlertId id, int index) {
  const Open* a = find(id);
  if (!a || index < 1 || index > static_cast<int>(a->buttons.size())) return false;
  close(id.value, AlertResult{false, index});
  return true;
}

// The reference points into open_ and holds only until an alert is opened or closed; an unknown id
// gets the shared empty string.
const std::string& Alerts::title(AlertId id) const {
  const Open* a = find(id);
  return a ? a->title : kEmpty;
}
const std::string& Alerts::message(AlertId id) const {
  const Open* a = find(id);
  return a ? a->message : kEmpty;
}
std::vector<std::string> Alerts::buttons(AlertId id) const {
  const Open* a = find(id);
  return a ? a->buttons : std::vector<std::string>{};
}

}  // namespace eng
