#pragma once
// Native-style alerts drawn in our own display list: modal, above every scene and banner, taking
// every touch and swallowing the back key while open. Several may be open (the newest on top).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/display/stage.h"
#include "engine/input/keys.h"

namespace eng {

struct AlertId {
  uint64_t value = 0;
  explicit operator bool() const { return value != 0; }
  bool operator==(const AlertId&) const = default;
};

struct AlertResult {
  bool cancelled = false;  // closed without a button press
  int index = 0;           // 1-based button index when pressed
};

class Alerts {
 public:
  Alerts(Stage& stage, Keys& keys);
  ~Alerts();
  AlertId show(const std::string& title, const std::string& message, std::vector<std::string> buttons,
               std::function<void(const AlertResult&)> listener = {});
  // Closes it and tells its listener "cancelled". Harmless for a closed or stale id.
  void cancel(AlertId id);
  bool isOpen(AlertId id) const;
  size_t openCount() const { return open_.size(); }
  AlertId top() const;
  // As if the player pressed button `index` (1-based) of the alert; false when there is none.
  bool press(AlertId id, int index);
  const std::string& title(AlertId id) const;
  const std::string& message(AlertId id) const;
  std::vector<std::string> buttons(AlertId id) const;

 private:
  struct Open {
    uint64_t id;
    std::string title, message;
    std::vector<std::string> buttons;
    std::function<void(const AlertResult&)> listener;
    std::shared_ptr<Group> view;
  };
  Stage& stage_;
  Keys& keys_;
  ListenerId backListener_;
  std::vector<Open> open_;
  uint64_t next_ = 1;
  void close(uint64_t id, const AlertResult& result);
  void build(Open& a);
  const Open* find(AlertId id) const;
};

}  // namespace eng
