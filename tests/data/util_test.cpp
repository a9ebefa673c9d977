/*
 * Checks three text helpers: wrap breaks a string at a byte limit, explode cuts it at a separator,
 * and wrappedText lays wrapped lines out as text objects on a stage. The first two are plain
 * string functions driven by tables of cases. The last needs an eng::Harness for its stage and
 * returns a group whose children are the lines from top to bottom, after an empty one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/util.h"

using game::util::explode;
using game::util::wrap;

// The limit covers the indent as well as the text: "--aaa bbb" is 9 bytes, over 8, though "aaa
// bbb" alone would fit. Three two-byte letters, a blank and "ab" make 9 bytes, so they break at 8
// despite being 6 characters. A word longer than the limit is left whole.
TEST(Wrap, BreaksAtTheLimitCountingBytes) {
  struct Case { const char* name; std::string text; int limit; std::string indent, first, out; };
  const std::string word80(80, 'w');
  const Case cases[] = {
      {"third word would make 11", "abc def ghi", 10, "", "", "abc def\nghi"},
      {"exactly the limit stays", "abc def ghi", 11, "", "", "abc def ghi"},
      {"long word alone, next word on a new line", "ab " + word80 + " cd", 72, "", "", "ab\n" + word80 + "\ncd"},
      {"long word at the start stays", word80 + " x", 72, "", "", word80 + "\nx"},
      {"empty text", "", 72, "", ">>", ">>"},
      {"indent counts", "aaa bbb ccc", 9, "  ", "", "aaa bbb\n  ccc"},
      {"first-line indent counts", "aaa bbb", 8, "", "--", "--aaa\nbbb"},
      {"blank runs kept, dropped at a break", "a   b     c", 6, "", "", "a   b\nc"},
      {"leading blanks count on the first line", "    abcdef", 8, "", "", "\nabcdef"},
      {"trailing blanks stay", "abc  ", 3, "", "", "abc  "},
      {"any blank is a blank", "ab\tcd\nef", 5, "", "", "ab\tcd\nef"},
      {"bytes, not characters", "\xc3\xa9\xc3\xa9\xc3\xa9 ab", 8, "", "", "\xc3\xa9\xc3\xa9\xc3\xa9\nab"},
  };
  for (const Case& c : cases) EXPECT_EQ(wrap(c.text, c.limit, c.indent, c.first), c.out) << c.name;
}

// Fourteen words with the blanks between them take 69 bytes and a fifteenth would make 74, so
// lines break after fourteen.
TEST(Wrap, DefaultsAreLimit72AndNoIndent) {
  std::string text;
  for (int i = 0; i < 30; ++i) text += "word ";  // 150 bytes
  const std::string out = wrap(text);
  size_t start = 0;
  for (size_t nl = out.find('\n'); nl != std::string::npos; nl = out.find('\n', start)) {
    EXPECT_LE(nl - start, 72u);
    start = nl + 1;
  }
  EXPECT_EQ(out.substr(0, 5), "word ");
  EXPECT_EQ(wrap("a b", 1, ">"), ">a\n>b");  // the indent is also the first-line indent
  EXPECT_EQ(wrap("a b", 1, ">", ""), "a\n>b");
}

// A text with n separators gives n + 1 pieces, so "a\nb\n" ends in an empty piece and an empty
// text is one empty piece.
TEST(Explode, CutsAtEveryPlainSeparator) {
  using Pieces = std::vector<std::string>;
  struct Case { std::string sep, text; Pieces out; };
  const Case cases[] = {
      {"\n", "a\nb\n", {"a", "b", ""}},
      {"\n", "", {""}},
      {",", "a,,b", {"a", "", "b"}},
      {",", ",a", {"", "a"}},
      {"%.", "a%.b.c", {"a", "b.c"}},  // no patterns
      {"::", "x::y:z", {"x", "y:z"}},
      {";", "none", {"none"}},
  };
  for (const Case& c : cases) {
    auto pieces = explode(c.sep, c.text);
    ASSERT_TRUE(pieces.has_value()) << c.text;
    EXPECT_EQ(*pieces, c.out) << '"' << c.sep << "\" over \"" << c.text << '"';
  }
  // An empty separator gives no value at all, which callers can tell apart from a list of pieces.
  EXPECT_FALSE(explode("", "abc").has_value());
}

#include "engine/testing/harness.h"

TEST(WrappedText, FirstLineIsEmptyAndLinesStepByOnePointThreeTimesTheSize) {
  eng::Harness h;
  using game::util::WrappedTextOptions;
  struct Case {
    nlohmann::json size;
    double drawn;
  };
  // A string counts as a size when the whole of it, blanks aside, is a number; "18px" and null
  // fall back to 12. The word then stands at floor(23.4) = 23 for size 18 and floor(15.6) = 15 for
  // size 12.
  for (const Case& c : {Case{18, 18}, Case{"18", 18}, Case{" 18 ", 18}, Case{"18px", 12},
                      Case{"big", 12}, Case{nullptr, 12}}) {
    WrappedTextOptions o;
    o.size = c.size;
    auto g = game::util::wrappedText(h.stage(), "hello", o);
    ASSERT_EQ(g->numChildren(), 2u);
    auto* empty = dynamic_cast<eng::Text*>(g->child(0));
    auto* word = dynamic_cast<eng::Text*>(g->child(1));
    ASSERT_TRUE(empty && word);
    EXPECT_EQ(empty->text(), "");
    EXPECT_EQ(empty->y, 0);
    EXPECT_EQ(word->text(), "hello");
    EXPECT_EQ(word->size(), c.drawn);
    EXPECT_EQ(word->y, std::floor(c.drawn * 1.3));
    EXPECT_EQ(word->anchorX, 0);
    EXPECT_EQ(word->anchorY, 1);
  }
}

TEST(WrappedText, ParagraphsAreWrappedOneByOne) {
  // Declared before the group, so the group is released before the harness that owns its stage.
  eng::Harness h;
  game::util::WrappedTextOptions o;
  o.limit = 10;
  o.size = 10;
  // Channels are given from 0 to 255 and end up as 0 to 1 on the text, with alpha 1.
  o.colour = {255, 0, 0};
  auto g = game::util::wrappedText(h.stage(), "abc def ghi\nxy", o);
  std::vector<std::string> lines;
  for (auto& c : g->children()) lines.push_back(static_cast<eng::Text&>(*c).text());
  EXPECT_EQ(lines, (std::vector<std::string>{"", "abc def", "ghi", "xy"}));
  auto* last = dynamic_cast<eng::Text*>(g->child(3));
  EXPECT_EQ(last->y, std::floor(10 * 1.3 * 3));
  EXPECT_EQ(last->color, (eng::Color{1, 0, 0, 1}));
}
