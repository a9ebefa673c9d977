#pragma once
// `gui`: the button factory. A Button is its normal image, with an optional pressed image above
// it and an optional label above both. It answers touches only while armed (addListener):
// touch-down shows the pressed image and plays the press sound while the sound setting is on,
// sliding out and back in swaps the images, and a release inside (edges included) fires onRelease.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "ui/touch_focus.h"
#include "engine/engine.h"
#include "ui/ui_services.h"

namespace game {

class Button;
using ButtonEvent = ReleaseEvent<Button>;

// The label: a plain text, or a record of its own.
struct ButtonLabel {
  ButtonLabel() = default;
  ButtonLabel(std::string text) : string(std::move(text)) {}  // NOLINT: a plain text is a label
  ButtonLabel(const char* text) : string(text) {}             // NOLINT
  std::string string;
  std::optional<double> size;                   // default: the language's base size
  std::map<std::string, double> languageSizes;  // an entry for the current language wins over size
  double x = 0, y = 0;                          // offset of the label's centre from the button's
  int color[3] = {20, 20, 20};                  // 0..255
};

struct ButtonOptions {
  std::string image;                 // normal image (required)
  std::optional<std::string> over;   // pressed image; absent: no image swap and no press sound
  double width = 0, height = 0;      // size of both images
  double x = 0, y = 0;               // centre, in displayGroup's coordinates
  eng::Group* displayGroup = nullptr;
  std::optional<ButtonLabel> text;
  // The release action; its result is the touch handler's result.
  std::function<bool(const ButtonEvent&)> onRelease;
};

class Button final : public eng::Image {
 public:
  Button(eng::Engine& engine, std::shared_ptr<const UiServices> services, const ButtonOptions& options);
  ~Button() override;

  std::shared_ptr<eng::Text> text;  // the label, or none

  std::shared_ptr<Button> getButton();
  // Centres both images on (x, y) and keeps the label's offsets.
  void setPosition(double px, double py);
  // For a label with no size of its own: a long word is drawn smaller so it stays this far inside
  // the plate.
  void fitLabel(double margin = 3);
  // Moves the normal image, the pressed image and the label on top of `group`, in that order.
  void updateDisplay(eng::Group& group);
  std::shared_ptr<eng::Image> getOver() const { return over_; }
  // Arms the button (once: arming twice attaches one handler).
  void addListener();
  // Disarms it; during a press the normal image comes back and the press is forgotten.
  void removeListener();

  bool armed() const { return armed_; }
  bool focused() const { return focus_.held(); }

 private:
  eng::Engine& engine_;
  std::shared_ptr<const UiServices> services_;
  std::shared_ptr<eng::Image> over_;
  std::function<bool(const ButtonEvent&)> onRelease_;
  double labelX_ = 0, labelY_ = 0;
  bool armed_ = false;
  TouchFocus focus_{*this};

  friend class Gui;
  bool handleTouch(const eng::TouchEvent& e);
  bool inside(const eng::TouchEvent& e) const;
  void showPressed(bool pressed);
};

class Gui {
 public:
  // The services are read here, once: the press sound, the sound setting and the font.
  Gui(eng::Engine& engine, UiServices services);
  // Builds a button, inert until addListener.
  std::shared_ptr<Button> newButton(const ButtonOptions& options);

 private:
  eng::Engine& engine_;
  std::shared_ptr<const UiServices> services_;
};

}  // namespace game
