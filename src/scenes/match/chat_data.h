#pragma once
// `chatData`: the lines of the lobby chat of the custom game the player is in, for the whole
// run. The custom-game lobbies fill it from the game server's chat messages, whether or not the
// chat is open; the chat scene draws what it holds and hears of every change through its one
// listener. It is the only way chat lines pass from a lobby to the chat scene.
//
// The store keeps the records it is given (shared, not copied). The listener runs inside the
// call that changed the store, before it returns; it may change the store or the listener itself:
// the list it was handed stays as it was for the rest of its call.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace game {

// One line of the chat: a player's line, or (server true) a line in the game server's own voice,
// shown as its username and chat joined by a blank.
struct ChatLine {
  std::string username;
  std::string chat;
  bool server = false;
};

using ChatLinePtr = std::shared_ptr<const ChatLine>;
using ChatLines = std::vector<ChatLinePtr>;

class ChatData {
 public:
  // (the store's lines, replaced): replaced is true after setNewChatData, false after
  // addNewChatData and when the listener has just been installed.
  using Listener = std::function<void(const ChatLines& lines, bool replaced)>;

  // The store's lines become these, in order; then the listener gets (lines, true).
  void setNewChatData(ChatLines lines);
  // Appends these in order; then the listener, once, gets (lines, false).
  void addNewChatData(const ChatLines& lines);
  // Installs the one listener (an empty one removes it) and calls it at once with (lines, false).
  void addListener(Listener listener);

  const ChatLines& lines() const { return *lines_; }
  bool hasListener() const { return static_cast<bool>(listener_); }

 private:
  // Shared with a listener's call in progress: a change made during it writes a fresh copy.
  std::shared_ptr<ChatLines> lines_ = std::make_shared<ChatLines>();
  Listener listener_;
  void tell(bool replaced);
  ChatLines& writable();
};

}  // namespace game
