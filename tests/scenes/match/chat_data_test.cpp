#include <gtest/gtest.h>

#include "scenes/match/chat_data.h"

namespace {

using game::ChatData;
using game::ChatLine;
using game::ChatLinePtr;
using game::ChatLines;

ChatLinePtr line(const std::string& who, const std::string& text, bool server = false) {
  return std::make_shared<const ChatLine>(ChatLine{who, text, server});
}

struct Call {
  std::vector<std::string> chats;
  bool replaced;
};

struct Recorder {
  std::vector<Call> calls;
  ChatData::Listener listener() {
    return [this](const ChatLines& lines, bool replaced) {
      Call c{{}, replaced};
      for (const auto& l : lines) c.chats.push_back(l->chat);
      calls.push_back(std::move(c));
    };
  }
};

TEST(ChatData, ListenerSeesEveryChangeOnceWithItsKind) {
  ChatData store;
  Recorder r;
  store.addListener(r.listener());  // an empty store: called at once with nothing, not replaced
  ASSERT_EQ(r.calls.size(), 1u);
  EXPECT_TRUE(r.calls[0].chats.empty());
  EXPECT_FALSE(r.calls[0].replaced);

  store.addNewChatData({line("ann", "hi"), line("bob", "yo")});  // two records, one call
  ASSERT_EQ(r.calls.size(), 2u);
  EXPECT_EQ(r.calls[1].chats, (std::vector<std::string>{"hi", "yo"}));
  EXPECT_FALSE(r.calls[1].replaced);

  store.setNewChatData({});  // replaced by nothing
  ASSERT_EQ(r.calls.size(), 3u);
  EXPECT_TRUE(r.calls[2].chats.empty());
  EXPECT_TRUE(r.calls[2].replaced);
  EXPECT_TRUE(store.lines().empty());
}

TEST(ChatData, KeepsTheRecordsItIsGivenAndTheLinesOfAnEarlierGame) {
  ChatData store;
  auto first = line("Server", "welcome", true);
  store.setNewChatData({first, line("ann", "hi")});
  // No listener: changes are stored silently; a later listener sees them at once.
  store.addNewChatData({line("bob", "hey")});
  EXPECT_EQ(store.lines().front().get(), first.get());  // not copied
  Recorder r;
  store.addListener(r.listener());
  ASSERT_EQ(r.calls.size(), 1u);
  EXPECT_EQ(r.calls[0].chats, (std::vector<std::string>{"welcome", "hi", "hey"}));
  store.addListener(nullptr);
  store.addNewChatData({line("cy", "later")});
  EXPECT_EQ(r.calls.size(), 1u);
  EXPECT_EQ(store.lines().size(), 4u);
}

TEST(ChatData, AListenerThatChangesTheStoreKeepsTheListItWasHanded) {
  ChatData store;
  std::vector<size_t> seen;
  bool once = false;
  store.addListener([&](const ChatLines& lines, bool) {
    const size_t before = lines.size();
    if (!once && before == 1) {
      once = true;
      store.setNewChatData({});        // replaces the store inside the call
      store.addListener(nullptr);      // and removes itself
    }
    seen.push_back(before);
    seen.push_back(lines.size());      // still the list it was handed
  });
  store.addNewChatData({line("ann", "hi")});
  // The install call; the nested replace's call; then the rest of the append's call, whose list
  // still holds the line it was handed.
  EXPECT_EQ(seen, (std::vector<size_t>{0, 0, 0, 0, 1, 1}));
  EXPECT_TRUE(store.lines().empty());
  EXPECT_FALSE(store.hasListener());
}

}  // namespace
