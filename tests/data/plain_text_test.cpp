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

TEST(PlainText, CutsCountWholeCodePoints) {
  EXPECT_EQ(game::cutCodePoints("ABCDEFGHIJKL", 11), "ABCDEFGHIJK");
  EXPECT_EQ(game::cutCodePoints("short", 11), "short");
  // Ten letters, then a three-byte character and one more: the cut keeps the whole character.
  EXPECT_EQ(game::cutCodePoints("ABCDEFGHIJ\xe3\x81\x82Z", 11), "ABCDEFGHIJ\xe3\x81\x82");
  EXPECT_EQ(game::cutCodePoints("\xf0\x9f\x98\x80\xf0\x9f\x98\x80", 1), "\xf0\x9f\x98\x80");
  EXPECT_EQ(game::cutCodePoints("", 3), "");
}

}  // namespace
