// Server names made fit to draw: plain text, and cuts on whole characters.
#include <gtest/gtest.h>

#include "scenes/social/social_text.h"

using namespace game::social;

TEST(SocialText, PlainTextRepairsUtf8AndDropsControlsAndBidiOverrides) {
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
  for (const Case& c : cases) EXPECT_EQ(plainText(c.in), c.out) << c.in;
}

TEST(SocialText, NamesAreCutAt15BytesOnWholeCharacters) {
  EXPECT_EQ(shownName("abcdefghijklmno"), "abcdefghijklmno");
  EXPECT_EQ(shownName("abcdefghijklmnop"), "abcdefghijklmno..");
  // 14 ASCII bytes and a two-byte letter: the cut would split it, so it goes whole.
  EXPECT_EQ(shownName("abcdefghijklmn\xc3\xb8x"), "abcdefghijklmn..");
  EXPECT_EQ(cutBytes("\xe6\x97\xa5\xe6\x9c\xac", 4), "\xe6\x97\xa5");
  EXPECT_EQ(cutBytes("ab", 15), "ab");
}
