// Reading what a game client sends: the lines the client builds by hand are not JSON, and the
// server must read them as the objects they stand for, and nothing else.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "net/game_messages.h"
#include "servers/game_wire.h"

using nlohmann::json;
namespace gamemsg = game::gamemsg;

namespace {

// The lines come from the client's own builders, while the objects are spelled out here, so
// builder and reader cannot drift together unnoticed. nlohmann compares numbers by value, so a y
// read as 2 or as 2.0 passes alike; the exact bytes are checked further down through lineFaults.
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
    // The expected object is wrapped in an optional so that a line that was not read shows up as a
    // mismatch instead of being dereferenced.
    EXPECT_EQ(tws::gamewire::readClientLine(c.line), std::optional<json>(c.expected));
  }
}

TEST(GameWire, OtherLinesAreNotRead) {
  // Three kinds of line: text that is no JSON, valid JSON that is no object (an array, a number, a
  // string), and near misses of the hand-built forms, such as a two-letter code, a vote that is no
  // number, a name that is empty or has a space, and a chat line without its text.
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
  // The id 5000000001 does not fit in 32 bits, so a reader that narrows it fails here. Of the two
  // arrays, the second one must come out as the avatar in a, and the optional 777 as g.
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

  // One required field is wrong at a time: p missing, p as a string of digits, u as a number.
  // Nothing is converted, so "5000000001" does not count as an id.
  EXPECT_FALSE(tws::gamewire::readJoin(json{{"u", "ada"}, {"m", "a"}}));
  EXPECT_FALSE(tws::gamewire::readJoin(json{{"u", "ada"}, {"p", "5000000001"}, {"m", "a"}}));
  EXPECT_FALSE(tws::gamewire::readJoin(json{{"u", 5}, {"p", 1}, {"m", "a"}}));
  // An avatar that is not four whole numbers is left out, the join still read.
  auto odd = tws::gamewire::readJoin(json{{"u", "ada"}, {"p", 1}, {"m", "a"}, {"a", {1, 2, "x", 4}}});
  ASSERT_TRUE(odd);
  EXPECT_FALSE(odd->a);
}

// The first and last characters of the challenge are dropped before hashing, so "abcde"
// contributes "bcd". The order counts too: with the shared string first the digest would differ.
TEST(GameWire, TheChallengeDigestIsSha512OfTheInnerChallengeThenTheSharedString) {
  // sha512("bcd" + the string), computed apart from this code.
  EXPECT_EQ(tws::gamewire::challengeDigest("abcde", "tarnwick-placeholder-game-link-shared-string-000051"),
            "910ffa6fe25015c0223bc99f8caaa9bc309bae0066b211a2ed6f66ac8be0016e27fe770043f80af00cf6a14b2bbc3d7dde"
            "0097301910c684c27f35f93cafbf29");
}

// Both the raw line and what was read from it are handed over, because a line can read as the
// right object and still have the wrong bytes.
std::vector<std::string> faultsOf(const std::string& line) {
  return tws::gamewire::lineFaults(line, tws::gamewire::readClientLine(line));
}

TEST(GameWire, TheClientsOwnLinesAreInTheirForm) {
  const game::RacerStatus status{10.56, -3, 0, -0.13, std::nullopt};
  // A plain status leaves the last field empty; only the copy made for the finish line sets it.
  game::RacerStatus finish = status;
  finish.s = 20345;
  const std::string lines[] = {
      gamemsg::joinRecord({"ada", 5000000001, {1, 1, 1, 1}, "2.3", "a", {}}, {101, 201, 301, 401}, "ab12"),
      gamemsg::joinRecord({"ada", 5000000001, {1, 1, 1, 1}, "2.3", "c", int64_t{777}}, {101, 201, 301, 401}, "ab12"),
      gamemsg::statusMessage(2, status, 7),
      gamemsg::powerUpMessage(1, status, 8, {51, 400.5, 120}),
      gamemsg::hitMessage(3, status, game::HitReport{1, 4, 1}),
      gamemsg::hitMessage(3, std::nullopt, game::HitReport{1, 4, 1}),
      gamemsg::finishMessage(1, finish),
      gamemsg::pickUpMessage(124, 200, 2, 3),
      gamemsg::reportMessage(2, 1),
      *gamemsg::lobbyLine("e", 12),
      *gamemsg::lobbyLine("f", std::nullopt),
      *gamemsg::chatLine("Bob", "hi \"there\""),
      gamemsg::udpConfirm(),
  };
  for (const std::string& line : lines) EXPECT_EQ(faultsOf(line), std::vector<std::string>{}) << line;
  // The line end belongs to the datagram and not to the line, so the raw bytes carry it and the
  // text given to the reader does not.
  EXPECT_EQ(tws::gamewire::datagramFaults(gamemsg::udpProbe() + "\n", tws::gamewire::readClientLine(gamemsg::udpProbe())),
            std::vector<std::string>{});
}

// The lists are compared whole, so the number of faults and their order count: a join lacking both
// a and v names a first. Being readable is not enough: a status with t ahead of i, or with t as
// 2.0, is faulted, while 1e2 for x inside its record passes.
TEST(GameWire, LinesOutOfTheirFormAreNamed) {
  struct Case {
    std::string line;
    std::vector<std::string> faults;
  };
  const Case cases[] = {
      {R"({"m":"e","v":28})", {"map vote not byte for byte"}},
      {R"({"m":"f" })", {"start request not byte for byte"}},
      {R"({"m":"o","n":"bob","t":"hi"})", {"chat line not byte for byte"}},
      {R"({"m":"g","t":2,"i":1,"s":{"x":1,"y":2,"vX":0,"vY":0}})", {"status line not byte for byte"}},
      {R"({"m":"g","i":1,"s":{"x":1,"y":2,"vX":0},"t":2})", {"status line not byte for byte"}},
      {R"({"m":"g","i":1,"s":{"x":1e2,"y":2,"vX":0,"vY":0},"t":2})", {}},  // inside a record: JSON
      {R"({"m":"g","i":1,"s":{"x":1,"y":2,"vX":0,"vY":0},"t":2.0})", {"status line not byte for byte"}},
      {R"({"m":"j","i":1,"s":{"x":1,"y":2,"vX":0,"vY":0}})", {"finish line not byte for byte"}},
      {R"({"m":"u","i":1,"x":123.6,"y":200,"p":3})", {"pick-up line not byte for byte"}},
      {R"({"u":"ada","p":5000000001,"m":"a","c":"00"})", {"join without a", "join without v"}},
      {R"({"u":"ada","p":"5000000001","a":[1,2,3,4],"v":"2.3","m":"c","c":"00"})",
       {"join with p not a whole number", "join of a friend's game without g"}},
      {R"({"m":"q"})", {"line of a code no client sends"}},
      {"{\"m\":\"r\"}\r", {"line ended with CR LF"}},
      {"nonsense", {"line that is not a JSON object nor a hand-built line"}},
  };
  for (const Case& c : cases) EXPECT_EQ(faultsOf(c.line), c.faults) << c.line;
  // Nothing was read here either, yet the missing line end is the single fault named.
  EXPECT_EQ(tws::gamewire::datagramFaults(R"({"m":"s"})", std::nullopt), std::vector<std::string>{"datagram without its line end"});
}

}  // namespace
