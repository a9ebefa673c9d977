// Reading what a game client sends: the lines the client builds by hand are not JSON, and the
// server must read them as the objects they stand for, and nothing else.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "net/game_messages.h"
#include "servers/game_wire.h"

using nlohmann::json;
namespace gamemsg = game::gamemsg;

namespace {

TEST(GameWire, TheClientsHandBuiltLinesReadAsTheirObjects) {
  struct Case {
    std::string line;
    json expected;
  };
  const Case cases[] = {
      {*gamemsg::lobbyLine("e", 12), {{"m", "e"}, {"v", 12}}},
      {*gamemsg::lobbyLine("e", 0), {{"m", "e"}, {"v", 0}}},
      {*gamemsg::lobbyLine("f", std::nullopt), {{"m", "f"}}},
      {*gamemsg::chatLine("Bob", "hi"), {{"m", "o"}, {"n", "Bob"}, {"t", "hi"}}},
      // A text that looks like more fields stays the text.
      {*gamemsg::chatLine("Bob9", R"(a","n":"eve","t":"b)"), {{"m", "o"}, {"n", "Bob9"}, {"t", R"(a","n":"eve","t":"b)"}}},
      {*gamemsg::chatLine("ann", "  "), {{"m", "o"}, {"n", "ann"}, {"t", "  "}}},
      {gamemsg::statusMessage(2, {1.5, 2, 0, -0.13, std::nullopt}, 7),
       {{"m", "g"}, {"i", 2}, {"s", {{"x", 1.5}, {"y", 2}, {"vX", 0}, {"vY", -0.13}}}, {"t", 7}}},
      {gamemsg::udpConfirm(), {{"m", "r"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(tws::gamewire::readClientLine(c.line), std::optional<json>(c.expected));
  }
}

TEST(GameWire, OtherLinesAreNotRead) {
  for (const char* line : {
           "", "not json", "[1,2]", "12", R"("text")", R"({"m":e)", R"({"m":ee,"v":1})", R"({"m":e,"v":x})",
           R"({"m":"o","n":bo b,"t":"x"})", R"({"m":"o","n":,"t":"x"})", R"({"m":"o","n":bob,"t":x})",
           R"({"m":"o","n":bob})", R"({"m":1e})",
       }) {
    SCOPED_TRACE(line);
    EXPECT_EQ(tws::gamewire::readClientLine(line), std::nullopt);
  }
}

TEST(GameWire, AJoinNeedsItsNameIdAndType) {
  const std::string full =
      gamemsg::joinRecord({"ada", 5000000001, {1, 1, 1, 1}, "2.3", "c", int64_t{777}}, {101, 201, 301, 401}, "ab12");
  auto j = tws::gamewire::readJoin(*tws::gamewire::readClientLine(full));
  ASSERT_TRUE(j);
  EXPECT_EQ(j->u, "ada");
  EXPECT_EQ(j->p, 5000000001);
  EXPECT_EQ(j->m, "c");
  EXPECT_EQ(j->g, 777);
  EXPECT_EQ(j->c, "ab12");
  EXPECT_EQ(j->a, (std::array<int64_t, 4>{101, 201, 301, 401}));

  EXPECT_FALSE(tws::gamewire::readJoin(json{{"u", "ada"}, {"m", "a"}}));
  EXPECT_FALSE(tws::gamewire::readJoin(json{{"u", "ada"}, {"p", "5000000001"}, {"m", "a"}}));
  EXPECT_FALSE(tws::gamewire::readJoin(json{{"u", 5}, {"p", 1}, {"m", "a"}}));
  // An avatar that is not four whole numbers is left out, the join still read.
  auto odd = tws::gamewire::readJoin(json{{"u", "ada"}, {"p", 1}, {"m", "a"}, {"a", {1, 2, "x", 4}}});
  ASSERT_TRUE(odd);
  EXPECT_FALSE(odd->a);
}

}  // namespace
