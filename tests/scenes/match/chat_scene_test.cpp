// The lobby chat over the guest's and the host's lobbies: the lines grouped by speaker, the
// unread count while the lobby is on screen, the input bar and keyboard layout, sending, and the
// lifetimes of chat and lobby (the start while typing, the resume alert, a silent server).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "avatar/create_sprite.h"
#include "engine/native/alerts.h"
#include "engine/native/text_field.h"
#include "scenes/match/chat_data.h"
#include "scenes/match/chat_scene.h"
#include "scenes/match/custom_game_fixture.h"
#include "scenes/match/lobby_custom_play.h"
#include "ui/scroll_view.h"

using nlohmann::json;
using twtest::CustomGame;
using twtest::lobbyPlayer;
using twtest::lobbyUpdate;

namespace {

// The cast gives null when the scene is absent or of another type, and the result is dereferenced
// unchecked, so call this only while chatScene exists.
game::ChatScene& chat(CustomGame& c) { return *dynamic_cast<game::ChatScene*>(c.f.scenes().get("chatScene")); }

// The invitation and the game type go into the context before goTo, so the lobby finds both on
// entry. The client's first line shows that the link is up. The update then hands the fixture a
// message to repeat every 3 s, which keeps the lobby's watchdog fed through the later runs. A
// failed ASSERT here leaves this helper, not the calling test.
void joinGuest(CustomGame& c) {
  c.f.signIn();
  c.f.ctx().gameInviteData = game::GameInvite{"bob", 42, "G77", c.f.address};
  c.f.ctx().gameType = game::GameType::CustomGuest;
  c.f.scenes().goTo("lobbyCustomPlay");
  ASSERT_TRUE(c.f.runUntil([&] { return !c.f.game.lines().empty(); }));
  c.update(lobbyUpdate({lobbyPlayer("bob", 1), lobbyPlayer("Me")}));
  c.run(300);
}

// Reads the count from the lobby's core, so the lobby scene must exist. The badge text is a
// separate matter: it stops at 99.
int guestUnread(CustomGame& c) {
  return dynamic_cast<game::LobbyCustomPlay*>(c.f.scenes().get("lobbyCustomPlay"))->core().unread();
}

// Needs the lobby on screen, because the tap aims at its chat button by fixed coordinates. The 300
// ms let the scene change finish before the check.
void openChat(CustomGame& c) {
  c.f.h.tap(50, 30);
  c.run(300);
  ASSERT_EQ(c.f.scenes().current(), "chatScene");
}

// A player's line in the form the game server echoes it. Kind "o" gets a speaker header and an
// indented block, while "p" is drawn as a single block with name and text together.
json line(const std::string& n, const std::string& t) { return {{"m", "o"}, {"n", n}, {"t", t}}; }

// The left edge tells the kinds of block apart: 10 for headers and server lines, 40 for a player's
// text.
struct Block {
  double x;
  std::string text;
  bool operator==(const Block&) const = default;
};

// The drawn blocks in order: each block's left edge and its lines joined by blanks.
std::vector<Block> blocks(CustomGame& c) {
  std::vector<Block> out;
  for (const auto& child : chat(c).area()->children()) {
    if (child->name != "chatBlock") continue;
    std::string text;
    // A wrapped line is several Text children. Joining them with blanks lets a test compare the
    // whole text without knowing where it wrapped. The reference cast throws if a chatBlock is not
    // a Group.
    for (const auto& l : dynamic_cast<eng::Group&>(*child).children())
      if (auto* t = dynamic_cast<eng::Text*>(l.get()); t && !t->text().empty())
        text += (text.empty() ? "" : " ") + t->text();
    out.push_back({child->x, text});
  }
  return out;
}

TEST(ChatScene, LinesCountUnreadOnlyWhileTheLobbyIsOnScreen) {
  CustomGame c("chatUnread", 30);
  joinGuest(c);
  // A history message "n" fills the stored lines but adds nothing to the unread count, as the 2
  // expected after two single lines shows.
  c.send({{"m", "n"}, {"l", {{{"m", "p"}, {"n", "Server:"}, {"t", "welcome"}}, {{"m", "o"}, {"n", "bob"}, {"t", "hi"}}}}});
  EXPECT_EQ(c.f.ctx().chatData->lines().size(), 2u);
  c.send(line("bob", "one"));
  c.send(line("bob", "two"));
  EXPECT_EQ(guestUnread(c), 2);
  // Sent straight to the server, since c.send would run 150 ms of game time after each of the 150
  // lines. The stored total is 2 from the history, 2 single lines and these 150, so 154.
  for (int i = 0; i < 150; ++i) c.f.game.send(line("bob", "x" + std::to_string(i)));
  ASSERT_TRUE(c.f.runUntil([&] { return c.f.ctx().chatData->lines().size() == 154u; }, 10000));
  // 152 lines are unread by now, and the badge stops at 99.
  EXPECT_EQ(c.f.text("unreadCount"), "99");
  openChat(c);
  // Taken after opening: the chat draws the whole stored history at once, not just the unread
  // part.
  const size_t stored = c.f.ctx().chatData->lines().size();
  EXPECT_EQ(chat(c).linesDrawn(), stored);
  c.send(line("bob", "while open"));
  EXPECT_EQ(chat(c).linesDrawn(), stored + 1);
  c.f.h.tap(30, 300);  // Back
  c.run(300);
  ASSERT_EQ(c.f.scenes().current(), "lobbyCustomPlay");
  EXPECT_FALSE(c.f.shown("unreadBadge"));
  // The return is no new join and arms no connect timer.
  EXPECT_EQ(c.f.game.connections(), 1u);
  c.silent = false;
  // Long enough for a connect timer wrongly started on the return to run out, and for the repeated
  // updates to come in.
  c.run(6000);
  EXPECT_EQ(c.f.h.engine().alerts().openCount(), 0u);
  EXPECT_EQ(c.f.game.messages().at(0).value("m", ""), "c");
  // Messages carrying "u" are counted as joins. Together with the single connection above, this
  // shows that coming back from the chat reuses the link and does not announce the player again.
  size_t joins = 0;
  for (const auto& m : c.f.game.messages())
    if (m.contains("u")) ++joins;
  EXPECT_EQ(joins, 1u);
}

TEST(ChatScene, HeadersStandBeforeEachNewRunOfOneSpeaker) {
  CustomGame c("chatHeaders", 31);
  joinGuest(c);
  openChat(c);
  // The server's line ends B's run, so B2 gets a second "B" header although B also spoke last
  // among the players. A2 follows A1 directly and gets none.
  c.send({{"m", "n"},
          {"l",
           {{{"m", "o"}, {"n", "A"}, {"t", "A1"}},
            {{"m", "o"}, {"n", "A"}, {"t", "A2"}},
            {{"m", "o"}, {"n", "B"}, {"t", "B1"}},
            {{"m", "p"}, {"n", "Server"}, {"t", "says"}},
            {{"m", "o"}, {"n", "B"}, {"t", "B2"}}}}});
  EXPECT_EQ(blocks(c), (std::vector<Block>{{10, "A"}, {40, "A1"}, {40, "A2"}, {10, "B"}, {40, "B1"},
                                           {10, "Server says"}, {10, "B"}, {40, "B2"}}));
  c.f.screenshot("chatScene-lines.png");
  // A shorter history starts the area again from its first line.
  c.send({{"m", "n"}, {"l", {{{"m", "o"}, {"n", "C"}, {"t", "C1"}}}}});
  // Five lines were drawn and the new history has one, so the old blocks go and C's header is
  // drawn anew.
  EXPECT_EQ(blocks(c), (std::vector<Block>{{10, "C"}, {40, "C1"}}));
  // A longer one draws only the lines past those drawn.
  c.send({{"m", "n"}, {"l", {{{"m", "o"}, {"n", "X"}, {"t", "X1"}}, {{"m", "o"}, {"n", "D"}, {"t", "D1"}}}}});
  // One line was drawn and two arrive, so drawing starts at the second. X1 falls in the place of
  // C1 and does not appear.
  EXPECT_EQ(blocks(c), (std::vector<Block>{{10, "C"}, {40, "C1"}, {10, "D"}, {40, "D1"}}));
}

TEST(ChatScene, ServerTextsArePlainAndALongWordIsCutOnACharacter) {
  CustomGame c("chatPlain", 32);
  joinGuest(c);
  openChat(c);
  // The bytes are an emoji, which must survive, and U+202E, the right-to-left override, which must
  // go. The literal is split before "evil" because the e would otherwise be read as another hex
  // digit of the escape.
  c.send(line("bob", "say \"hi\" \\ \xF0\x9F\x98\x80 \xE2\x80\xAE" "evil\nnext"));
  std::string word(10000, 'w');
  // The two bytes of é take positions 499 and 500. A cut after 500 bytes would keep half of it, so
  // the text has to end after 499.
  word.replace(499, 2, "\xc3\xa9");  // a character across the 500-byte cut
  c.send(line("bob", word));
  const auto b = blocks(c);
  // One header for bob and two text blocks, as both lines belong to the same run.
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ(b[1].text.find("\xE2\x80\xAE"), std::string::npos);
  EXPECT_NE(b[1].text.find("\xF0\x9F\x98\x80"), std::string::npos);
  EXPECT_NE(b[1].text.find("\"hi\" \\"), std::string::npos);
  EXPECT_NE(b[1].text.find("evil next"), std::string::npos);  // the line break starts a new line
  std::string shown;
  // Drops the blanks that blocks() put between the wrapped pieces, leaving the word itself to
  // compare.
  for (char ch : b[2].text)
    if (ch != ' ') shown += ch;
  EXPECT_EQ(shown, std::string(499, 'w'));
  EXPECT_TRUE(c.f.h.missingImages().empty());
}

TEST(ChatScene, TheFieldSendsWhatWasTypedAndTheEchoDrawsIt) {
  CustomGame c("chatSend", 33);
  joinGuest(c);
  openChat(c);
  c.f.h.tap(240, 300);  // the field
  c.run(100);
  EXPECT_TRUE(chat(c).keyboardLayout());
  EXPECT_TRUE(c.f.shown("keyboardBackdrop"));
  c.f.screenshot("chatScene-keyboard.png");
  auto* field = c.f.h.findAs<eng::TextField>("chatField");
  ASSERT_NE(field, nullptr);
  // One byte and sixty two-byte characters make 121 bytes. The field keeps the a and 49 é, 1 + 98
  // = 99 bytes.
  std::string long_text = "a";
  for (int i = 0; i < 60; ++i) long_text += "\xc3\xa9";
  c.f.h.type(long_text);
  EXPECT_EQ(field->text().size(), 99u);  // 100 would split an é
  field->setText("hello \"you\"");
  const size_t before = c.f.game.lines().size();
  const size_t drawn = chat(c).linesDrawn();
  c.f.h.tap(450, 140);  // Send, on the raised bar
  c.run(200);
  ASSERT_EQ(c.f.game.lines().size(), before + 1);
  // Compared as raw text because the name goes out without quotes, so the line is not strict JSON.
  // The quotes inside the message are escaped.
  EXPECT_EQ(c.f.game.lines().back(), R"({"m":"o","n":Me,"t":"hello \"you\""})");
  EXPECT_EQ(field->text(), "");
  EXPECT_EQ(chat(c).linesDrawn(), drawn);  // nothing until the echo
  c.send(line("Me", "hello \"you\""));
  EXPECT_EQ(chat(c).linesDrawn(), drawn + 1);
  // An empty field sends nothing; three blanks are sent; the return key only lowers the bar.
  c.f.h.tap(450, 140);
  c.run(200);
  EXPECT_EQ(c.f.game.lines().size(), before + 1);
  field->setText("   ");
  c.f.h.tap(450, 140);
  c.run(200);
  EXPECT_EQ(c.f.game.lines().back(), R"({"m":"o","n":Me,"t":"   "})");
  field->setText("not sent");
  c.f.h.submit();
  c.run(100);
  EXPECT_FALSE(chat(c).keyboardLayout());
  // The two lines since the count was taken are the hello and the blanks; "not sent" stayed in the
  // field.
  EXPECT_EQ(c.f.game.lines().size(), before + 2);
  // The back key with the keyboard up only lowers it; a second press leaves.
  c.f.h.tap(240, 300);
  c.run(100);
  ASSERT_TRUE(chat(c).keyboardLayout());
  c.f.h.key("back");
  c.run(100);
  EXPECT_EQ(c.f.scenes().current(), "chatScene");
  EXPECT_FALSE(chat(c).keyboardLayout());
  c.f.h.key("back");
  c.run(100);
  EXPECT_EQ(c.f.scenes().current(), "lobbyCustomPlay");
  EXPECT_FALSE(c.f.scenes().exists("chatScene"));
}

TEST(ChatScene, TheStartWhileTypingDiscardsChatAndLobbyAndKeepsTheLink) {
  CustomGame c("chatStart", 34);
  joinGuest(c);
  openChat(c);
  c.f.h.tap(240, 300);
  c.f.h.type("half a li");
  c.send({{"mI", 3}});
  EXPECT_EQ(c.f.scenes().current(), "gamePlay");
  EXPECT_FALSE(c.f.scenes().exists("chatScene"));
  EXPECT_FALSE(c.f.scenes().exists("lobbyCustomPlay"));
  // The chat data lives in the context and outlasts the scene, so a listener left behind would
  // point at a destroyed chat.
  EXPECT_FALSE(c.f.ctx().chatData->hasListener());
  c.run(500);
  // The race goes on over the lobby's connection, so discarding the lobby must leave it open. The
  // 500 ms before give a wrong close time to show.
  EXPECT_FALSE(c.f.game.tcp().clientClosed(0));
  auto& cache = c.f.ctx().gameDataTable.animations;
  EXPECT_GT(cache->avatar.count(1) + cache->avatar.count(2), 0u);  // the race's sheets stay
}

TEST(ChatScene, TheResumeAlertDiscardsBothAndNoOldWatchdogFires) {
  CustomGame c("chatResume", 35);
  joinGuest(c);
  openChat(c);
  c.f.h.suspend();
  c.f.h.resume();
  c.run(100);
  ASSERT_GE(c.f.h.engine().alerts().openCount(), 1u);
  c.f.h.pressAlert(1);
  c.run(100);
  EXPECT_EQ(c.f.scenes().current(), "playMenu");
  EXPECT_FALSE(c.f.scenes().exists("chatScene"));
  EXPECT_FALSE(c.f.scenes().exists("lobbyCustomPlay"));
  auto& cache = c.f.ctx().gameDataTable.animations;
  EXPECT_EQ(cache->avatar.count(1) + cache->avatar.count(2), 0u);
  // With the updates stopped, a watchdog left over from the lobby would run out well within these
  // 30 s and raise an alert over the play menu.
  c.silent = true;
  c.run(30000);
  EXPECT_EQ(c.f.h.engine().alerts().openCount(), 0u);
  EXPECT_EQ(c.f.scenes().current(), "playMenu");
}

TEST(ChatScene, SilenceUnderTheChatShowsDisconnectedAndItsButtonFreesTheSheets) {
  CustomGame c("chatSilent", 36);
  joinGuest(c);
  openChat(c);
  c.silent = true;
  // The fixture sends no updates in this time, so the lobby's watchdog runs out although the chat
  // is on top of it. The chat stays until the button is pressed.
  c.run(17000);
  ASSERT_EQ(c.f.h.engine().alerts().openCount(), 1u);
  EXPECT_EQ(c.f.h.alertTitle(), c.f.ctx().localized->get("Disconnected"));
  EXPECT_EQ(c.f.scenes().current(), "chatScene");
  c.f.h.pressAlert(1);
  c.run(100);
  EXPECT_EQ(c.f.scenes().current(), "mainMenu");
  EXPECT_FALSE(c.f.scenes().exists("chatScene"));
  EXPECT_FALSE(c.f.scenes().exists("lobbyCustomPlay"));
  auto& cache = c.f.ctx().gameDataTable.animations;
  EXPECT_EQ(cache->avatar.count(1) + cache->avatar.count(2), 0u);
  // Unlike the start of a race, this way out must also close the link to the game server.
  EXPECT_TRUE(c.f.game.tcp().waitForClientClose(0));
}

}  // namespace

namespace {

TEST(ChatScene, ManyLinesKeepTheNewestInViewWithABarSizedToThem) {
  CustomGame c("chatScroll", 37);
  joinGuest(c);
  openChat(c);
  auto* area = chat(c).area();
  ASSERT_NE(area, nullptr);
  EXPECT_DOUBLE_EQ(area->y, 0);
  // The speakers alternate, so each line starts a new run and brings its own header, which makes
  // the content far taller than the screen.
  for (int i = 0; i < 30; ++i) c.f.game.send(line(i % 2 ? "bob" : "ann", "line " + std::to_string(i)));
  ASSERT_TRUE(c.f.runUntil([&] { return chat(c).linesDrawn() == 30u; }));
  EXPECT_LT(area->y, 0);
  // The newest block's bottom stays above the input bar.
  EXPECT_LE(chat(c).offset() + area->y, 280);
  ASSERT_NE(area->scrollBar(), nullptr);
  EXPECT_GT(area->yRatio(), 0);
  // Raising the bar moves the lines with it; lowering brings them back.
  const double y = area->y;
  c.f.h.tap(240, 300);
  c.run(100);
  EXPECT_LT(area->y, y);
  // The return key lowers the bar without sending, so the line count and with it the scroll
  // position can come back exactly.
  c.f.h.submit();
  c.run(100);
  EXPECT_DOUBLE_EQ(area->y, y);
}

}  // namespace

#include "data/plain_text.h"

namespace {

TEST(ChatText, LineBreaksStayAndEveryOtherControlGoes) {
  // A carriage return with a line feed gives one break, not two, and a lone carriage return also
  // becomes a break. Tab, 0x01 and U+202E vanish, while an invalid byte is replaced by U+FFFD.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"a\nb", "a\nb"},           {"a\r\nb", "a\nb"},          {"a\rb", "a\nb"},
      {"a\tb\x01", "ab"},         {"\xE2\x80\xAE" "evil", "evil"}, {"bad \xff byte", "bad \xEF\xBF\xBD byte"},
  };
  for (const auto& k : cases) EXPECT_EQ(game::plainTextLines(k.in), k.out) << k.in;
}

}  // namespace
