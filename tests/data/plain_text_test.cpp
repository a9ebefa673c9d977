#include <gtest/gtest.h>

#include "data/plain_text.h"

namespace {

TEST(PlainText, ServerTextsLoseWhatCouldChangeHowTheyShow) {
  struct Case {
    const char* what;
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"plain", "Racer9", "Racer9"},
      {"invalid bytes", "Ra\xff" "cer", "Ra\xef\xbf\xbd" "cer"},
      {"a cut sequence at the end", "Bob\xc3", "Bob\xef\xbf\xbd"},
      {"controls", "A\nB\tC\x1b[31m\x7f", "ABC[31m"},
      {"bidi override and isolate", "\xe2\x80\xae" "evil\xe2\x80\xac\xe2\x81\xa6x\xe2\x81\xa9", "evilx"},
      {"other scripts stay", "\xe3\x81\x82\xd8\xa8", "\xe3\x81\x82\xd8\xa8"},
  };
  for (const Case& c : cases) EXPECT_EQ(game::plainText(c.in), c.out) << c.what;
}

TEST(PlainText, RepairsUtf8AndDropsControlsAndBidiOverrides) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"bob", "bob"},
      {"b\x01o\nb\x7f", "bob"},
      {"a\xc2\x85z", "az"},                       // a C1 control
      {"\xe2\x80\xae" "evil\xe2\x80\xac", "evil"},  // right-to-left override and its end
      {"x\xe2\x81\xa6y\xe2\x81\xa9", "xy"},         // an isolate
      {"\xff" "ab", "\xef\xbf\xbd" "ab"},
      {"\xc3\xa5sa", "\xc3\xa5sa"},
  };
  for (const Case& c : cases) EXPECT_EQ(game::plainText(c.in), c.out) << c.in;
}

TEST(PlainText, LineBreaksAndTabsCanComeOutAsBlanks) {
  using game::Breaks;
  EXPECT_EQ(game::plainText("Closed\r\nfor\tnow\x1b!", Breaks::AsBlanks), "Closed  for now!");
  EXPECT_EQ(game::plainText("a\xe2\x80\xae\n\xc2\x85" "b", Breaks::AsBlanks), "a b");
  EXPECT_EQ(game::plainText("Closed\r\nfor\tnow"), "Closedfornow");
}

TEST(PlainText, CutsCountWholeCodePoints) {
  EXPECT_EQ(game::cutCodePoints("ABCDEFGHIJKL", 11), "ABCDEFGHIJK");
  EXPECT_EQ(game::cutCodePoints("short", 11), "short");
  // Ten letters, then a three-byte character and one more: the cut keeps the whole character.
  EXPECT_EQ(game::cutCodePoints("ABCDEFGHIJ\xe3\x81\x82Z", 11), "ABCDEFGHIJ\xe3\x81\x82");
  EXPECT_EQ(game::cutCodePoints("\xf0\x9f\x98\x80\xf0\x9f\x98\x80", 1), "\xf0\x9f\x98\x80");
  EXPECT_EQ(game::cutCodePoints("", 3), "");
}

TEST(PlainText, NamesAreCutAt15BytesOnWholeCharacters) {
  EXPECT_EQ(game::shownName("abcdefghijklmno"), "abcdefghijklmno");
  EXPECT_EQ(game::shownName("abcdefghijklmnop"), "abcdefghijklmno..");
  // 14 ASCII bytes and a two-byte letter: the cut would split it, so it goes whole.
  EXPECT_EQ(game::shownName("abcdefghijklmn\xc3\xb8x"), "abcdefghijklmn..");
  EXPECT_EQ(game::cutBytes("\xe6\x97\xa5\xe6\x9c\xac", 4), "\xe6\x97\xa5");
  EXPECT_EQ(game::cutBytes("ab", 15), "ab");
}

}  // namespace

// The caps on texts from a server: a name at 64 bytes, any other text at 300 code points, both on
// whole characters and bounded in bytes whatever the bytes are.
TEST(PlainText, ServerTextsAreCappedOnWholeCharacters) {
  EXPECT_EQ(game::capServerName(std::string(64, 'n')), std::string(64, 'n'));
  EXPECT_EQ(game::capServerName(std::string(65, 'n')), std::string(64, 'n'));
  EXPECT_EQ(game::capServerName(std::string(63, 'n') + "\xc3\xa9"), std::string(63, 'n'));  // é would end at 65
  EXPECT_EQ(game::capServerText(std::string(300, 't')), std::string(300, 't'));
  EXPECT_EQ(game::capServerText(std::string(301, 't')), std::string(300, 't'));
  std::string euro;
  for (int k = 0; k < 301; ++k) euro += "\xe2\x82\xac";  // three bytes each
  EXPECT_EQ(game::capServerText(euro), euro.substr(0, 900));
  // A run of stray continuation bytes counts as one code point but is still cut in bytes.
  EXPECT_LE(game::capServerText("a" + std::string(100000, '\x80')).size(), 1200u);
  EXPECT_LE(game::capServerName(std::string(100000, '\x80')).size(), 64u);
}
