// The game servers' lines byte for byte, the challenge answer against digests computed here with
// OpenSSL, and the typed reads of what a server sends.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <string>

#include "net/game_messages.h"
#include "support/sha512_reference.h"
#include "net/message_fields.h"

using namespace game;
using nlohmann::json;

namespace {

using twtest::sha512HexOpenSsl;

// Goes both into challengeAnswer and into the reference digests, so the two sides always work from
// the same text.
const std::string kShared = "tarnwick-placeholder-game-link-shared-string-000051";

}  // namespace

// At most 14 significant digits are written: 123456789.123456789 keeps nine before the point and
// five after it. NaN and the infinities have no form in JSON and become 0, negative zero loses its
// sign, and 1e20 needs more digits than that and gets an exponent.
TEST(GameMessages, NumbersArePlainDecimal) {
  struct Case {
    double v;
    const char* text;
  };
  const Case cases[] = {
      {3, "3"},          {-0.0, "0"},       {200.0, "200"},
      {10.56, "10.56"},  {-0.13, "-0.13"},  {1.0 / 3, "0.33333333333333"},
      {123456789.123456789, "123456789.12346"},  {9999999999, "9999999999"},
      {std::nan(""), "0"}, {std::numeric_limits<double>::infinity(), "0"},
      {-std::numeric_limits<double>::infinity(), "0"}, {1e20, "1e+20"},
  };
  for (const Case& c : cases) EXPECT_EQ(gamemsg::number(c.v), c.text) << c.v;
}

// Rounding goes towards minus infinity, not towards zero: -0.123 becomes -0.13. The value 0.29 is
// the delicate one, since 0.29 * 100 is slightly below 29 in a double and a bare floor would give
// 0.28.
TEST(GameMessages, StatusValuesAreFlooredToHundredths) {
  struct Case {
    double in, out;
  };
  // The results are compared as written text, because that is the form in which they are sent.
  for (Case c : {Case{10.567, 10.56}, Case{-0.123, -0.13}, Case{0.29, 0.29}, Case{-0.29, -0.29}, Case{5, 5},
                 Case{-7.001, -7.01}, Case{123.999, 123.99}})
    EXPECT_EQ(gamemsg::number(floorToHundredths(c.in)), gamemsg::number(c.out)) << c.in;
}

TEST(GameMessages, EveryLineTheClientBuildsHasItsExactBytes) {
  // The expected lines show the floored values, 10.56 and -0.13. The empty last member is left out
  // of the line, while finish has 61234 there and writes it as s.
  const RacerStatus status{floorToHundredths(10.567), 200, 3.5, floorToHundredths(-0.123), std::nullopt};
  const RacerStatus finish{1.5, 2, 0, 0, 61234};
  const PowerUpUse use{51, 100.25, 40};
  const HitReport hit{3, 5, 2};
  struct Case {
    std::string got, want;
  };
  // In the lobby and chat lines the letter and the name stand without quotes, so those lines are
  // not valid JSON and have to be compared as text. The chat text itself is quoted and escaped,
  // and a byte that is not UTF-8 is replaced by U+FFFD, the bytes ef bf bd.
  const Case cases[] = {
      {gamemsg::statusMessage(2, status, 2), R"({"m":"g","i":2,"s":{"x":10.56,"y":200,"vX":3.5,"vY":-0.13},"t":2})"},
      {gamemsg::powerUpMessage(1, status, 7, use),
       R"({"m":"h","i":1,"s":{"x":10.56,"y":200,"vX":3.5,"vY":-0.13},"t":7,"p":{"t":51,"x":100.25,"y":40}})"},
      {gamemsg::hitMessage(4, status, hit),
       R"({"m":"i","i":4,"s":{"x":10.56,"y":200,"vX":3.5,"vY":-0.13},"h":{"k":3,"p":5,"h":2}})"},
      {gamemsg::hitMessage(4, std::nullopt, hit), R"({"m":"i","i":4,"h":{"k":3,"p":5,"h":2}})"},
      {gamemsg::hitMessage(4, status, std::nullopt), R"({"m":"i","i":4,"s":{"x":10.56,"y":200,"vX":3.5,"vY":-0.13}})"},
      {gamemsg::finishMessage(3, finish), R"({"m":"j","i":3,"s":{"x":1.5,"y":2,"vX":0,"vY":0,"s":61234}})"},
      {gamemsg::pickUpMessage(124, 200, 2, 6), R"({"m":"u","i":2,"x":124,"y":200,"p":6})"},
      {gamemsg::reportMessage(3, 1), R"({"m":"v","i":3,"r":1})"},
      {gamemsg::udpConfirm(), R"({"m":"r"})"},
      {gamemsg::udpProbe(), R"({"m":"s"})"},
      {*gamemsg::lobbyLine("e", 12), R"({"m":e,"v":12})"},
      {*gamemsg::lobbyLine("e", 0), R"({"m":e,"v":0})"},
      {*gamemsg::lobbyLine("f", std::nullopt), R"({"m":f})"},
      {*gamemsg::chatLine("Bob", "hi"), R"({"m":"o","n":Bob,"t":"hi"})"},
      {*gamemsg::chatLine("ada7", "say \"gg\"\n\\ \xc3\xa9"), "{\"m\":\"o\",\"n\":ada7,\"t\":\"say \\\"gg\\\"\\n\\\\ \xc3\xa9\"}"},
      {*gamemsg::chatLine("ada", "bad \xff byte"), "{\"m\":\"o\",\"n\":ada,\"t\":\"bad \xef\xbf\xbd byte\"}"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(GameMessages, UnquotedPartsAreOnlyPlainLettersAndDigits) {
  // The name is written without quotes, so a space, quote, comma or brace in it would change the
  // structure of the line; the last example would add a second m. The builder returns no line at
  // all rather than altering the name.
  for (const char* name : {"", "Bob Smith", "B\xc3\xb3" "b", "a\"b", "x}", "tab\t", "new\nline", "a,\"m\":\"x\""})
    EXPECT_FALSE(gamemsg::chatLine(name, "hi")) << name;
  // Exactly one ASCII letter is accepted. A digit is refused here, although a name such as Ada42
  // may contain digits.
  for (const char* letter : {"", "ee", "\"", "1", "}", "\xc3\xa9"}) EXPECT_FALSE(gamemsg::lobbyLine(letter, 1)) << letter;
  EXPECT_TRUE(gamemsg::plainName("Ada42"));
}

TEST(GameMessages, TheJoinRecordCarriesTheGameIdAndAnswerOnlyWhenGiven) {
  JoinRequest r{"ada", 42, {1, 2, 3, 4}, "2.3", "a", {}};
  // The line carries these item ids, not the 1 to 4 held in the request, so the caller has to look
  // them up first.
  const std::array<int, 4> ids{100, 201, 302, 403};
  EXPECT_EQ(gamemsg::joinRecord(r, ids), R"({"u":"ada","p":42,"a":[100,201,302,403],"v":"2.3","m":"a"})");
  r.requestType = "c";
  // A numeric game id is written bare and a text one in quotes, so the server gets back the type
  // it gave.
  r.gameId = int64_t{77};
  EXPECT_EQ(gamemsg::joinRecord(r, ids, "abc"),
            R"({"u":"ada","p":42,"a":[100,201,302,403],"v":"2.3","m":"c","g":77,"c":"abc"})");
  r.gameId = std::string("g-77");
  // This is 2^53 + 1, which a double cannot hold; a detour through one would write a number ending
  // in 992.
  r.playerId = 9007199254740993;  // past 2^53: written exactly
  EXPECT_EQ(gamemsg::joinRecord(r, ids), R"({"u":"ada","p":9007199254740993,"a":[100,201,302,403],"v":"2.3","m":"c","g":"g-77"})");
}

TEST(GameMessages, TheChallengeAnswerMatchesAnIndependentDigest) {
  struct Case {
    std::string challenge;
    bool digest;
    std::string want;
  };
  // The first and the last byte are cut off, the shared text is appended and the whole is hashed:
  // "[k3Jx9]" gives k3Jx9 plus the shared text. The accented example loses half a character at
  // each end, which shows that bytes are counted. Without the digest method the challenge comes
  // back unchanged.
  const Case cases[] = {
      {"[k3Jx9]", true, sha512HexOpenSsl("k3Jx9" + kShared)},
      {"ab", true, sha512HexOpenSsl(kShared)},
      {"a", true, sha512HexOpenSsl(kShared)},  // shorter than two bytes: an empty middle
      {"", true, sha512HexOpenSsl(kShared)},
      {"\xc3\xa9xy\xc3\xa9", true, sha512HexOpenSsl("\xa9xy\xc3" + kShared)},  // bytes, not characters
      {"[k3Jx9]", false, "[k3Jx9]"},
  };
  for (const Case& c : cases) {
    const std::string answer = gamemsg::challengeAnswer(c.challenge, c.digest, kShared);
    EXPECT_EQ(answer, c.want) << c.challenge;
    if (c.digest) {
      // SHA-512 yields 64 bytes, which make 128 hex digits.
      EXPECT_EQ(answer.size(), 128u);
    }
  }
}

TEST(GameMessages, AFieldOfAnotherTypeReadsAsAbsent) {
  // A number with a fraction of zero still counts as whole.
  EXPECT_EQ(fields::integer(json::parse(R"({"v":12.0})"), "v"), 12);
  // Refused are a real fraction, a text, two numbers too large for a signed 64-bit integer, null
  // and a list. The last two inputs are not objects, and reading a member from them must yield
  // nothing instead of throwing.
  for (const char* text : {R"({"v":12.5})", R"({"v":"12"})", R"({"v":1e300})", R"({"v":18446744073709551615})",
                           R"({"v":null})", R"({"v":[1]})", R"([1])", R"("v")"})
    EXPECT_FALSE(fields::integer(json::parse(text), "v")) << text;
  EXPECT_FALSE(fields::text(json::parse(R"({"c":5})"), "c"));
  EXPECT_FALSE(fields::number(json::parse(R"({"c":"5"})"), "c"));

  // The challenge: a text c; method 1 only as the number 1.
  EXPECT_FALSE(gamemsg::readJoinChallenge(json::parse(R"({"m":"t","c":5,"v":1})")));
  EXPECT_TRUE(gamemsg::readJoinChallenge(json::parse(R"({"m":"t","c":"x","v":1})"))->digestMethod);
  // A wrong or missing v does not spoil the challenge; it only means that no digest is asked for.
  // A c that is not a text does spoil it.
  EXPECT_FALSE(gamemsg::readJoinChallenge(json::parse(R"({"m":"t","c":"x","v":"1"})"))->digestMethod);
  EXPECT_FALSE(gamemsg::readJoinChallenge(json::parse(R"({"m":"t","c":"x"})"))->digestMethod);
  // The offer: a port 1 to 65535.
  EXPECT_EQ(gamemsg::readUdpOffer(json::parse(R"({"m":"q","p":6790})"))->port, 6790);
  for (const char* text : {R"({"m":"q","p":"6790"})", R"({"m":"q","p":0})", R"({"m":"q","p":70000})", R"({"m":"q"})"})
    EXPECT_FALSE(gamemsg::readUdpOffer(json::parse(text))) << text;

  // A lobby update: players without a text name are skipped, avatars that are not four whole
  // numbers are left empty.
  auto lobby = gamemsg::readLobbyUpdate(json::parse(
      R"({"players":[{"n":"ada","v":12,"a":[100,200,300,400]},{"n":5},{"n":"bo","v":"x","a":[1,"2"]}],"maps":[3,"4"],"t":99})"));
  ASSERT_TRUE(lobby && lobby->players);
  // Of three players the one named 5 is skipped, so bo moves up to index 1.
  ASSERT_EQ(lobby->players->size(), 2u);
  EXPECT_EQ((*lobby->players)[0].v, 12);
  EXPECT_EQ((*lobby->players)[0].a, (std::vector<int64_t>{100, 200, 300, 400}));
  // An unusable v costs only that field; the player stays in the list.
  EXPECT_FALSE((*lobby->players)[1].v);
  EXPECT_TRUE((*lobby->players)[1].a.empty());
  // One entry of the wrong type, the text "4", discards the whole list of maps, not just that
  // entry.
  EXPECT_FALSE(lobby->maps);
  EXPECT_EQ(lobby->t, 99);
  EXPECT_FALSE(gamemsg::readLobbyUpdate(json::parse(R"({"m":"o","t":"x"})")));
  EXPECT_FALSE(gamemsg::readLobbyUpdate(json::parse(R"({"players":"none"})")));

  // Race messages.
  auto status = gamemsg::readStatus(json::parse(R"({"m":"g","i":2,"s":{"x":1,"y":2,"vX":3,"vY":4},"t":9})"));
  ASSERT_TRUE(status);
  EXPECT_EQ(status->i, 2);
  EXPECT_EQ(status->t, 9);
  EXPECT_EQ(status->s.vY, 4);
  // The position must be complete and numeric: a single text among the four values rejects the
  // message. The next line is refused for its letter, h instead of g.
  EXPECT_FALSE(gamemsg::readStatus(json::parse(R"({"m":"g","i":2,"s":{"x":"1","y":2,"vX":3,"vY":4},"t":9})")));
  EXPECT_FALSE(gamemsg::readStatus(json::parse(R"({"m":"h","i":2,"s":{"x":1,"y":2,"vX":3,"vY":4},"t":9})")));
  // The finish needs the extra s inside the status, which an ordinary status leaves out.
  EXPECT_FALSE(gamemsg::readFinish(json::parse(R"({"m":"j","i":1,"s":{"x":1,"y":2,"vX":3,"vY":4}})")));
  EXPECT_EQ(gamemsg::readFinish(json::parse(R"({"m":"j","i":1,"s":{"x":1,"y":2,"vX":3,"vY":4,"s":5}})"))->s.s, 5);
  auto hitMsg = gamemsg::readHit(json::parse(R"({"m":"i","i":1,"h":{"k":2,"p":"5","h":1}})"));
  ASSERT_TRUE(hitMsg);
  // A broken hit part is dropped but the message still counts, since a hit line may also be sent
  // without one.
  EXPECT_FALSE(hitMsg->h);
  EXPECT_EQ(gamemsg::readPlayerLeft(json::parse(R"({"m":"k","i":3})")), 3);
  EXPECT_FALSE(gamemsg::readPlayerLeft(json::parse(R"({"m":"k","i":"3"})")));
  auto stats = gamemsg::readGameStats(json::parse(R"({"m":"l","r":1500,"dr":"+12","c":300,"dc":20})"));
  ASSERT_TRUE(stats);
  EXPECT_EQ(stats->r, 1500);
  // The text "+12" is not taken as a number, and b was not sent; both read as absent while the
  // rest of the record remains usable.
  EXPECT_FALSE(stats->dr);
  EXPECT_FALSE(stats->b);
  auto history = gamemsg::readChatHistory(
      json::parse(R"({"m":"n","l":[{"m":"o","n":"ada","t":"hi"},{"m":"p","n":"server","t":"go"},{"m":"o","n":1,"t":"x"}]})"));
  ASSERT_TRUE(history);
  // The entry whose name is a number is skipped. The letter p marks the second one as coming from
  // the server.
  ASSERT_EQ(history->size(), 2u);
  EXPECT_TRUE((*history)[1].fromServer);
  // The id keeps the type it was sent with, so the text "g-1" and the number 12 are different
  // kinds of GameId; a list is neither and is refused.
  EXPECT_EQ(gamemsg::readGameCreated(json::parse(R"({"m":"b","g":"g-1"})"))->g, GameId(std::string("g-1")));
  EXPECT_EQ(gamemsg::readGameCreated(json::parse(R"({"m":"b","g":12})"))->g, GameId(int64_t{12}));
  EXPECT_FALSE(gamemsg::readGameCreated(json::parse(R"({"m":"b","g":[1]})")));
  EXPECT_EQ(gamemsg::readStart(json::parse(R"({"mI":7})")), 7);
  EXPECT_EQ(gamemsg::readCountdown(json::parse(R"({"countdownMessage":"GO!"})")), "GO!");
  EXPECT_FALSE(gamemsg::readCountdown(json::parse(R"({"countdownMessage":3})")));
}
