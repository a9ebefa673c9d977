#pragma once
// Single-line text fields drawn in our own display list, and the keyboard focus that feeds them.
// A field draws a rounded box with its text (bullets when secure) or its placeholder, and a caret
// while it holds the keyboard. Typed text reaches the one focused field through Keys' text sink;
// the caret always stands at the end, so typing appends and backspace removes the last character
// (one whole UTF-8 code point).
//
// Events: Began when the field gains the keyboard, Editing on every change by the player, Submitted
// on the return key (the field keeps the keyboard), Ended when the keyboard moves away or is
// dropped. Setting the text from code fires nothing. A removed or destroyed field never receives
// text: its focus lapses quietly.
#include <functional>
#include <memory>
#include <string>

#include "engine/display/display_object.h"
#include "engine/input/keys.h"

namespace eng {

class TextField;
struct FocusState;

enum class TextFieldPhase { Began, Editing, Ended, Submitted };
enum class TextInputType { Default, Email };
enum class TextFieldAlign { Left, Center, Right };

struct TextFieldEvent {
  TextFieldPhase phase = TextFieldPhase::Began;
  TextField* target = nullptr;
  std::string text;           // the field's text after the event
  // Editing only:
  std::string newCharacters;  // what was typed; empty for a deletion
  std::string oldText;        // the text before the change
  size_t startPosition = 0;   // byte offset in oldText where the change begins
};

using TextFieldListener = std::function<void(const TextFieldEvent&)>;

class TextField final : public DisplayObject {
 public:
  // Use newTextField; public for make_shared.
  TextField(Stage& stage, Keys& keys, double w, double h);
  ~TextField() override;

  const std::string& text() const { return text_; }
  void setText(std::string text) { text_ = std::move(text); }  // fires no event
  const std::string& placeholder() const { return placeholder_; }
  void setPlaceholder(std::string p) { placeholder_ = std::move(p); }
  bool isSecure() const { return secure_; }
  void setSecure(bool on) { secure_ = on; }
  TextInputType inputType() const { return inputType_; }
  void setInputType(TextInputType t) { inputType_ = t; }  // the keyboard a phone raises
  double fontSize() const { return fontSize_; }
  void setFontSize(double size);
  TextFieldAlign align() const { return align_; }
  void setAlign(TextFieldAlign a) { align_ = a; }
  void setListener(TextFieldListener fn) { listener_ = std::move(fn); }

  bool hasKeyboardFocus() const;
  // What the box shows: the text, bullets for a secure field, or the placeholder when empty.
  std::string displayedText() const;
  bool showsPlaceholder() const { return text_.empty(); }

  double width() const override { return w_; }
  double height() const override { return h_; }
  void draw(Canvas& canvas, const Affine& world, const DrawStyle& style) const override;

  Color textColor{0.1, 0.1, 0.1, 1};
  Color placeholderColor{0.6, 0.6, 0.62, 1};
  Color boxColor{1, 1, 1, 1};
  std::string font = "display";

 private:
  friend class Keyboard;
  friend struct FocusSink;
  Keys& keys_;
  std::shared_ptr<FocusState> focus_;
  double w_, h_;
  std::string text_, placeholder_;
  bool secure_ = false;
  TextInputType inputType_ = TextInputType::Default;
  double fontSize_ = 16;
  TextFieldAlign align_ = TextFieldAlign::Left;
  TextFieldListener listener_;

  void fire(TextFieldEvent e);
  void type(const std::string& chars);
  void backspace();
};

// Makes a field of w x h content units centred at x, y, on top of `parent` when given.
std::shared_ptr<TextField> newTextField(Stage& stage, Keys& keys, Group* parent, double x, double y, double w,
                                        double h);

// The keyboard focus of one Keys: at most one field holds it. Every Keyboard over the same Keys,
// and every field made over it, shares the same focus.
class Keyboard {
 public:
  explicit Keyboard(Keys& keys);
  // Gives the keyboard to `field` (nullptr, or a removed field: drops it). The field that had it
  // gets Ended, then the new one Began; focusing the field that already has it does nothing.
  void setFocus(TextField* field);
  void clearFocus() { setFocus(nullptr); }
  // The field holding the keyboard, or nullptr.
  TextField* focused() const;

 private:
  std::shared_ptr<FocusState> state_;
};

inline void setKeyboardFocus(Keys& keys, TextField* field) { Keyboard(keys).setFocus(field); }

// Tab and Shift+Tab: the keyboard goes to the next (or previous) text field shown on the stage,
// in drawing order, wrapping round; with no field focused, to the first (or last). As a tap on
// that field would, it gets Began and the one that had it Ended. False when no field is shown.
bool moveKeyboardFocus(Stage& stage, Keys& keys, bool backwards);
inline void clearKeyboardFocus(Keys& keys) { Keyboard(keys).clearFocus(); }

// UTF-8 helpers the field uses: the byte length of the last character (a stray or truncated byte
// counts as one character of its own), and the number of characters.
size_t lastCharacterBytes(const std::string& utf8);
size_t characterCount(const std::string& utf8);

}  // namespace eng
