/*
 * Builds buttons from separate display objects and turns touches into a pressed look and a release
 * action. The normal image is the button itself; the pressed image and the label are objects
 * beside it, so positioning and inserting must handle all three. addListener() attaches
 * handleTouch(), which takes the focus on touch-down, follows that touch while it moves and gives
 * the focus back at its end. A Gui and its buttons share one set of services.
 */
#include "ui/gui.h"

namespace game {

namespace {
double labelSize(const ButtonLabel& label, const UiServices& services) {
  // Later sources win: the base size, then the label's own size, then its entry for the current
  // language. A base of 18, a size of 22 and an "en" entry of 16 give 16 in English and 22
  // elsewhere.
  double size = services.fontSize ? services.fontSize() : 18;
  if (label.size) size = *label.size;
  std::string language = services.language ? services.language() : "en";
  if (auto it = label.languageSizes.find(language); it != label.languageSizes.end()) size = it->second;
  return size;
}
}  // namespace

Button::Button(eng::Engine& engine, std::shared_ptr<const UiServices> services, const ButtonOptions& o)
    : eng::Image(engine.stage(), o.image, o.width, o.height),
      engine_(engine),
      services_(std::move(services)),
      onRelease_(o.onRelease) {
  x = o.x;
  y = o.y;
  if (o.over) {
    over_ = engine.stage().newImage(nullptr, *o.over, o.width, o.height);
    over_->x = o.x;
    over_->y = o.y;
    over_->isVisible = false;
  }
  if (o.text) {
    const ButtonLabel& label = *o.text;
    labelX_ = label.x;
    labelY_ = label.y;
    text = engine.stage().newText(nullptr, label.string, o.x + label.x, o.y + label.y, services_->font,
                                  labelSize(label, *services_));
    text->color = eng::Color::rgb(label.color[0], label.color[1], label.color[2]);
  }
}

Button::~Button() = default;

std::shared_ptr<Button> Button::getButton() { return std::static_pointer_cast<Button>(self()); }

void Button::fitLabel(double margin) {
  // With w at 100 and the default margin of 3, the label gets 94.
  if (text) text->fitWidth(w - 2 * margin);
}

void Button::setPosition(double px, double py) {
  x = px;
  y = py;
  if (over_) {
    over_->x = px;
    over_->y = py;
  }
  if (text) {
    text->x = px + labelX_;
    text->y = py + labelY_;
  }
}

void Button::updateDisplay(eng::Group& group) {
  group.insert(self());
  if (over_) group.insert(over_);
  if (text) group.insert(text);
}

void Button::addListener() {
  armed_ = true;
  // Weak, because the button owns onTouch: a shared pointer captured here would be a cycle that
  // keeps the button alive until removeListener().
  std::weak_ptr<DisplayObject> weak = weak_from_this();
  onTouch = [weak](const eng::TouchEvent& e) {
    auto keep = weak.lock();  // held for the event: the action may remove the button
    return keep ? static_cast<Button&>(*keep).handleTouch(e) : false;
  };
}

void Button::removeListener() {
  if (!armed_) return;
  armed_ = false;
  onTouch = nullptr;
  // A press can be under way here, for instance when the release action disarms its own button.
  if (focus_.held()) {
    showPressed(false);
    focus_.release();
  }
}

bool Button::inside(const eng::TouchEvent& e) const { return contentBounds().contains({e.x, e.y}); }

void Button::showPressed(bool pressed) {
  if (!over_) return;
  isVisible = !pressed;
  over_->isVisible = pressed;
}

bool Button::handleTouch(const eng::TouchEvent& e) {
  switch (e.phase) {
    case eng::TouchPhase::Began:
      if (over_) {
        showPressed(true);
        if (services_->soundOn && services_->soundOn() && services_->playButtonSound) services_->playButtonSound();
      }
      focus_.take(e);
      return true;
    case eng::TouchPhase::Moved:
      if (!focus_.follows(e)) return false;
      showPressed(inside(e));
      return true;
    case eng::TouchPhase::Ended:
    case eng::TouchPhase::Cancelled: {
      if (!focus_.follows(e)) return false;
      showPressed(false);
      // Stays true for a cancelled touch or a release outside: consumed, without an action.
      bool result = true;
      if (e.phase == eng::TouchPhase::Ended && inside(e) && onRelease_) {
        auto action = onRelease_;  // the action may replace or drop the button's own copy
        result = action(ButtonEvent{e, getButton()});
      }
      // After the action, which may have removed the button or left the screen.
      focus_.release();
      return result;
    }
  }
  return false;
}

Gui::Gui(eng::Engine& engine, UiServices services)
    : engine_(engine), services_(std::make_shared<const UiServices>(std::move(services))) {}

std::shared_ptr<Button> Gui::newButton(const ButtonOptions& options) {
  auto button = std::make_shared<Button>(engine_, services_, options);
  if (options.displayGroup) {
    options.displayGroup->insert(button);
    if (button->getOver()) options.displayGroup->insert(button->getOver());
    if (button->text) options.displayGroup->insert(button->text);
  }
  return button;
}

}  // namespace game
