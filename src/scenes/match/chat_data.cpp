/*
 * Keeps the chat lines behind a shared pointer and reports changes to one listener; both mutators
 * alter the list first, then go through tell.
 */
#include "scenes/match/chat_data.h"

namespace game {

ChatLines& ChatData::writable() {
  // A count above one means tell still holds this list for a running call.
  if (lines_.use_count() > 1) lines_ = std::make_shared<ChatLines>(*lines_);
  return *lines_;
}

void ChatData::setNewChatData(ChatLines lines) {
  lines_ = std::make_shared<ChatLines>(std::move(lines));
  tell(true);
}

void ChatData::addNewChatData(const ChatLines& lines) {
  ChatLines& mine = writable();
  mine.insert(mine.end(), lines.begin(), lines.end());
  tell(false);
}

void ChatData::addListener(Listener listener) {
  listener_ = std::move(listener);
  tell(false);
}

void ChatData::tell(bool replaced) {
  if (!listener_) return;
  Listener call = listener_;             // the listener may replace itself
  std::shared_ptr<ChatLines> held = lines_;  // and change the store
  call(*held, replaced);
}

}  // namespace game
