/*
 * Passes keys to the registered listeners and typed text to the current sink.
 */
#include "engine/input/keys.h"

#include <algorithm>

namespace eng {

ListenerId Keys::addListener(std::function<bool(const KeyEvent&)> fn, bool modal) {
  listeners_.push_back({next_, std::move(fn), modal});
  return ListenerId{next_++};
}

void Keys::removeListener(ListenerId id) {
  std::erase_if(listeners_, [&](const L& l) { return l.id == id.value; });
}

void Keys::deliverKey(const KeyEvent& e) {
  // Iterating over a copy lets listeners add or remove others while handling the key; the id check
  // below skips those removed meanwhile.
  auto copy = listeners_;
  for (bool modal : {true, false})
    for (auto it = copy.rbegin(); it != copy.rend(); ++it) {
      if (it->modal != modal) continue;
      bool stillThere =
          std::any_of(listeners_.begin(), listeners_.end(), [&](const L& l) { return l.id == it->id; });
      if (stillThere && it->fn(e)) return;
    }
}

void Keys::deliverText(const std::string& text) {
  // The copy keeps the callable alive if it clears or replaces sink_ while running.
  if (auto s = sink_) s(text, false, false);
}
void Keys::deliverSubmit() {
  if (auto s = sink_) s("", true, false);
}
void Keys::deliverBackspace() {
  if (auto s = sink_) s("", false, true);
}

}  // namespace eng
