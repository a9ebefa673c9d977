#pragma once
// Hardware keys (the back key: Escape on the desktop) and typed text, delivered to listeners
// newest first until one consumes the event.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/runtime.h"

namespace eng {

enum class KeyPhase { Down, Up };

// The keys' names. In a window: Escape is "back", Space and Up "jump", X "powerUp" (the race's
// two controls, only while no text field holds the keyboard), Tab "tab" and Shift+Tab
// "shiftTab" (the engine moves the keyboard between the text fields; no listener hears them).
namespace key_name {
inline constexpr const char* kBack = "back";
inline constexpr const char* kJump = "jump";
inline constexpr const char* kPowerUp = "powerUp";
inline constexpr const char* kTab = "tab";
inline constexpr const char* kShiftTab = "shiftTab";
}  // namespace key_name

struct KeyEvent {
  std::string keyName;  // one of key_name
  KeyPhase phase = KeyPhase::Down;
};

class Keys {
 public:
  // Returns true when it consumed the key. Modal listeners (open alerts) are asked before all others.
  ListenerId addListener(std::function<bool(const KeyEvent&)> fn, bool modal = false);
  void removeListener(ListenerId id);
  void deliverKey(const KeyEvent& e);

  // Typed text goes to the one sink that holds the keyboard (a focused text field).
  using TextSink = std::function<void(const std::string& text, bool submit, bool backspace)>;
  void setTextSink(TextSink sink) { sink_ = std::move(sink); }
  void clearTextSink() { sink_ = nullptr; }
  bool keyboardUp() const { return static_cast<bool>(sink_); }
  void deliverText(const std::string& text);
  void deliverSubmit();
  void deliverBackspace();

  // Where the text fields keep their shared keyboard-focus record, so it lives with these keys.
  std::shared_ptr<void>& focusRecord() { return focusRecord_; }

 private:
  struct L {
    uint64_t id;
    std::function<bool(const KeyEvent&)> fn;
    bool modal = false;
  };
  std::vector<L> listeners_;
  uint64_t next_ = 1;
  TextSink sink_;
  std::shared_ptr<void> focusRecord_;  // last: goes first, while the sink is still there
};

}  // namespace eng
