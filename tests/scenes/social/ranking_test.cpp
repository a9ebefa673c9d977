// The rankings scene against the stand-in social server, and the readings of its replies.
#include <gtest/gtest.h>

#include "avatar/accessories.h"
#include "data/localized.h"
#include "scenes/social/avatar_preview.h"
#include "scenes/social/ranking.h"
#include "scenes/social/social_fixture.h"
#include "support/peers/loopback.h"

using nlohmann::json;
using twtest::SocialScene;

namespace {
// The cast result is dereferenced unchecked, so this may be called only while the "ranking" scene
// exists. The reference dies with the scene, so fetch it again after the scene has been left and
// reopened.
game::Ranking& scene(SocialScene& f) { return *dynamic_cast<game::Ranking*>(f.scenes().get("ranking")); }

// The default avatar is given as ids, not indices. Its third id, 318, is an item with a trail,
// which the tests that expect the preview to be emitting depend on.
json entry(const std::string& name, int rating, json stats = json::array({1, 2, 3, 4, 5}),
           json avatar = json::array({101, 201, 318, 402})) {
  return {{"u", name}, {"r", rating}, {"s", stats}, {"a", avatar}};
}

// Ratings fall from 4999, so the rows are already in rank order. The three tiers cover a fixed
// prize, an amount and an unknown kind. Without `own` the "s" key is missing altogether, which is
// how a reply for a player who is not logged in looks to the scene.
json weekly(size_t n, bool own = true) {
  json l = json::array();
  for (size_t k = 1; k <= n; ++k) l.push_back(entry("player" + std::to_string(k), static_cast<int>(5000 - k)));
  json r = {{"m", "u"}, {"l", l}, {"t", 4000}, {"a", json::array({{{"t", 1}}, {{"t", 2}, {"v", 500}}, {{"t", 9}}})}};
  if (own) r["s"] = entry("ada", 1234, json::array({2, 3, 10, 4, 1}));
  return r;
}

// Texts come back in cell order, so when the reply has an own entry that is element 0 and rank k
// is element k. The static_cast holds only as long as the name "rankingRowLabel" is given to Text
// objects alone.
std::vector<std::string> labels(const game::ListView& list) {
  std::vector<std::string> out;
  for (const auto& cell : list.getCells())
    for (const auto& c : cell->t->children())
      if (c->name == "rankingRowLabel") out.push_back(static_cast<const eng::Text&>(*c).text());
  return out;
}

// The count is read from the last character of the child's name, so "star3" gives 3. A cell with
// no such child gives 0, as the own row does.
int star(const game::ListRow& cell) {
  for (const auto& c : cell.t->children())
    if (c->name.rfind("star", 0) == 0) return c->name.back() - '0';
  return 0;
}

// On the rankings, armed, the weekly request answered by `reply`.
struct RankingScreen : SocialScene {
  RankingScreen(const std::string& name, const std::string& address, const json& reply) : SocialScene(name, address) {
    open("ranking");
    EXPECT_EQ(line(0), (json{{"m", "u"}}));
    h.advance(300);
    if (!reply.is_null()) push(reply);
    h.advance(2000);  // every row built
  }
};
}  // namespace

// Decimals are cut, not rounded: 2 of 3 is 66.66. The 29 of 100 case catches binary floating
// point, where 0.29 * 100 falls just under 29 and would be cut to 28.99. Zero games count as one,
// so 5 of 0 gives 500, and INT64_MAX * 100 no longer fits in 64 bits.
TEST(RankingReadings, WinPercentageInWholeNumbers) {
  struct Case {
    int64_t wins, games;
    std::string shown;
  };
  for (const Case& c : {Case{2, 3, "66.66"}, Case{29, 100, "29"}, Case{0, 0, "0"}, Case{1, 2, "50"},
                        Case{1, 8, "12.5"}, Case{1, 3, "33.33"}, Case{5, 0, "500"}, Case{1, 1000, "0.1"},
                        Case{INT64_MAX, 1, "922337203685477580700"}})
    EXPECT_EQ(game::ranking::winPercentage(c.wins, c.games), c.shown) << c.wins << "/" << c.games;
}

// 4000 minutes are 2 days (2880), leaving 1120, which is 18 hours (1080) and 40 minutes. The sign
// and any fraction are dropped. INT64_MIN is the hard case, since its magnitude does not fit in an
// int64_t. Only JSON numbers are read, so the string "4000" gives no value.
TEST(RankingReadings, TimeLeftFromMinutes) {
  EXPECT_EQ(game::ranking::timeLeft(4000), "2d 18h 40m");
  EXPECT_EQ(game::ranking::timeLeft(-4000), "2d 18h 40m");
  EXPECT_EQ(game::ranking::timeLeft(4000.9), "2d 18h 40m");
  EXPECT_EQ(game::ranking::timeLeft(0), "0d 0h 0m");
  EXPECT_EQ(game::ranking::timeLeft(INT64_MIN), "6405119470038038d 18h 8m");
  EXPECT_FALSE(game::ranking::timeLeft("4000"));
  EXPECT_FALSE(game::ranking::timeLeft(json()));
}

TEST(RankingReadings, PrizeLines) {
  using game::ranking::prizeLine;
  const std::string fox = "images/gui/ranking/goldenFox.png", coin = "images/gui/ranking/coin.png";
  // An empty optional means the tier yields no line at all, while a pair of empty strings is a
  // line that keeps its place but shows nothing.
  struct Case {
    json tier;
    std::optional<std::pair<std::string, std::string>> line;
  };
  // The kind may be a number or a string of digits. An amount given as a string is shown as it
  // came, leading zero included, while a fractional or missing amount blanks the line. Only a tier
  // without "t", or one that is not an object, yields no line.
  const Case cases[] = {
      {{{"t", 1}}, std::pair{"1 x", fox}},
      {{{"t", "1"}}, std::pair{"1 x", fox}},
      {{{"t", 2}, {"v", 500}}, std::pair{"500", coin}},
      {{{"t", "2"}, {"v", "0750"}}, std::pair{"0750", coin}},
      {{{"t", 2}, {"v", 2.5}}, std::pair{"", ""}},
      {{{"t", 2}}, std::pair{"", ""}},
      {{{"t", 9}}, std::pair{"", ""}},
      {{{"t", "x"}}, std::pair{"", ""}},
      {{{"v", 500}}, std::nullopt},
      {json(3), std::nullopt},
  };
  for (const Case& c : cases) {
    auto got = prizeLine(c.tier);
    // This has to be an ASSERT: the checks below dereference `c.line`, which is empty for the last
    // two cases.
    ASSERT_EQ(got.has_value(), c.line.has_value()) << c.tier;
    if (got) {
      EXPECT_EQ(got->text, c.line->first) << c.tier;
      EXPECT_EQ(got->image, c.line->second) << c.tier;
    }
  }
}

TEST(RankingReadings, WrongTypesReadAsAbsentAndIdsBecomeIndices) {
  game::Accessories acc;
  EXPECT_FALSE(game::ranking::readEntry(json::array({1}), acc));
  // Stats fail one by one: the string becomes 0, 3.7 is cut to 3 and the two missing values are 0.
  // The avatar fails as a whole: the single string "3" turns all four parts into 1.
  auto e = game::ranking::readEntry({{"u", 5}, {"r", "x"}, {"s", {1, "2", 3.7}}, {"a", {1, 2, "3", 4}}}, acc);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->username, "");
  EXPECT_EQ(e->stats, (std::array<int64_t, 5>{1, 0, 3, 0, 0}));
  EXPECT_EQ(e->avatar, (game::AvatarSelection{1, 1, 1, 1}));
  // The name holds a right-to-left override, a control character and an invalid byte; the first
  // two are dropped and the last becomes U+FFFD. The literal is split because "b" is a hex digit
  // and would otherwise be taken into the \xae escape.
  e = game::ranking::readEntry({{"u", "a\xe2\x80\xae" "b\x01\xff"}, {"a", {105, 203, 300, 2}}}, acc);
  EXPECT_EQ(e->username, "ab\xef\xbf\xbd");
  EXPECT_EQ(e->avatar, (game::AvatarSelection{acc.getItem(105).item, acc.getItem(203).item, 1, 2}));
}

TEST(RankingScene, AWeeklyReplyListsTheOwnRowThenFiftyNumberedRowsWithStars) {
  RankingScreen f("ranking-weekly", twtest::loopbackAddress(22, 50), weekly(50));
  auto& s = scene(f);
  ASSERT_TRUE(s.list());
  auto cells = s.list()->getCells();
  ASSERT_EQ(cells.size(), 51u);
  const auto l = labels(*s.list());
  EXPECT_EQ(l[0], "ada");
  EXPECT_EQ(l[1], "1. player1");
  EXPECT_EQ(l[50], "50. player50");
  EXPECT_EQ(star(*cells[0]), 0);
  EXPECT_EQ(star(*cells[1]), 3);
  // The own row fills cell 0, so cell k holds rank k: three stars for the first, two up to the
  // tenth, one for the rest.
  for (size_t k = 2; k <= 10; ++k) EXPECT_EQ(star(*cells[k]), 2) << k;
  for (size_t k = 11; k <= 50; ++k) EXPECT_EQ(star(*cells[k]), 1) << k;
  EXPECT_EQ(s.timeLeftText(), "2d 18h 40m");
  // The unknown third tier still takes its place as an empty text.
  EXPECT_EQ(s.prizeTexts(), (std::vector<std::string>{"1 x", "500", ""}));
  EXPECT_EQ(s.detailsName(), "ada");
  const auto& loc = *f.ctx().localized;
  EXPECT_EQ(s.statLines()[0], loc.get("Games") + "3");
  EXPECT_EQ(s.statLines()[1], loc.get("Wins") + "66.66%");
  // A tap on row 3 shows player2's details.
  f.tapRow(*s.list(), 3, 300);
  // tapRow counts from 1 and the own row is first, so row 3 is rank 2.
  EXPECT_EQ(s.detailsName(), "player2");
  f.h.advance(1000);
  f.shot("ranking-weekly-details.png");
}

TEST(RankingScene, FriendsAndTopGoOutOnlyOnATapAfterAWeeklyReplyWithAnOwnEntry) {
  RankingScreen f("ranking-tabs", twtest::loopbackAddress(22, 51), nullptr);
  f.h.tap(355, 22);  // friends, before any reply: closed
  EXPECT_TRUE(f.nothingSentSince(1));  // line 1 is the marker
  f.push(weekly(3, false));
  f.h.tap(355, 22);
  f.h.tap(438, 22);
  EXPECT_TRUE(f.nothingSentSince(2));
  EXPECT_EQ(scene(f).messageText(), "You have to login to see your own stats");
  EXPECT_FALSE(scene(f).preview()->body());
  f.push(weekly(3, true));
  EXPECT_EQ(scene(f).messageText(), "");
  EXPECT_TRUE(scene(f).preview()->emitting());  // item 318
  f.h.tap(355, 22);
  EXPECT_EQ(f.line(3), (json{{"m", "i"}}));
  // Until the friends list comes, the tab shows an empty list beside the weekly own details.
  EXPECT_TRUE(labels(*scene(f).list()).empty());
  EXPECT_EQ(scene(f).detailsName(), "ada");
  f.push({{"m", "i"}, {"l", {entry("bob", 10)}}, {"s", entry("ada", 20, json::array({0, 0, 0, 0, 0}), {100, 200, 300, 400})}});
  f.h.advance(100);
  EXPECT_EQ(labels(*scene(f).list()), (std::vector<std::string>{"ada", "1. bob"}));
  // An entry with no games at all must show 0%, not a failed division.
  EXPECT_EQ(scene(f).statLines()[1], f.ctx().localized->get("Wins") + "0%");
  // The friends own entry comes with item ids: id 300 is the item "Nothing", so the trail stops.
  EXPECT_EQ(scene(f).preview()->trailIndex(), 1);
  EXPECT_FALSE(scene(f).preview()->emitting());
  f.h.tap(438, 22);
  EXPECT_EQ(f.line(4), (json{{"m", "h"}}));
  f.h.tap(355, 22);  // the friends list is kept: no second request
  EXPECT_TRUE(f.nothingSentSince(5));
}

TEST(RankingScene, FourCorruptLinesSendThreeMoreWeeklyRequests) {
  RankingScreen f("ranking-corrupt", twtest::loopbackAddress(22, 52), nullptr);
  for (int k = 0; k < 4; ++k) {
    f.server.sendLine(0, json("not an object"));
    f.h.advance(100);
  }
  for (size_t n = 1; n <= 3; ++n) EXPECT_EQ(f.line(n), (json{{"m", "u"}})) << n;
  EXPECT_EQ(scene(f).retriesLeft(), 0);
  EXPECT_TRUE(f.nothingSentSince(4));
}

TEST(RankingScene, AReplyWithoutAListShowsTheAlert) {
  RankingScreen f("ranking-error", twtest::loopbackAddress(22, 53), {{"m", "u"}});
  ASSERT_TRUE(f.h.topAlert());
  const auto& loc = *f.ctx().localized;
  EXPECT_EQ(f.h.alertTitle(), loc.get("Error"));
  EXPECT_EQ(f.h.alertMessage(), loc.get("CouldNotGetTop50"));
  EXPECT_FALSE(scene(f).tabsOpen());
}

TEST(RankingScene, InJapaneseDeathsAndSuicidesChangePlaces) {
  // RankingScreen would open the scene in its constructor, but here the language has to be in
  // place first, so the steps are done by hand.
  SocialScene f("ranking-ja", twtest::loopbackAddress(22, 54));
  *f.ctx().localized = game::Localized(*f.h.engine().assets().resolve("localization.json"), "ja");
  ASSERT_EQ(f.ctx().localized->language(), "ja");
  f.h.engine().renderer().setLanguage("ja");
  f.open("ranking");
  f.h.advance(300);
  f.push(weekly(5));
  f.h.advance(500);
  // Left column x 12, right column x 122; rows at y 45, 65, 85.
  const auto at = scene(f).statPositions();
  EXPECT_EQ(at[3].x, 12);   // deaths: left column, third row
  EXPECT_EQ(at[3].y, 85);
  EXPECT_EQ(at[4].x, 122);  // suicides: right column, second row
  EXPECT_EQ(at[4].y, 65);
  // The index stays with the stat in both languages; only its position changes. Deaths remain
  // entry 3, with the value 4 from the own entry.
  EXPECT_EQ(scene(f).statLines()[3], f.ctx().localized->get("Deaths") + "4");
  f.shot("ranking-ja.png");
}

TEST(RankingScene, InEnglishKillsDeathsAndSuicidesFillTheRightColumn) {
  RankingScreen f("ranking-en", twtest::loopbackAddress(22, 56), weekly(1));
  const auto at = scene(f).statPositions();
  for (size_t k = 2; k < 5; ++k) {
    EXPECT_EQ(at[k].x, 122) << k;
    EXPECT_EQ(at[k].y, 45 + 20 * (k - 2)) << k;
  }
}

TEST(RankingScene, TheBackKeyWithin200msDoesNothingAndLeavingFreesTheSlots) {
  SocialScene f("ranking-back", twtest::loopbackAddress(22, 55));
  f.open("ranking");
  f.h.key("back");
  f.h.frames(2);
  EXPECT_EQ(f.scenes().current(), "ranking");
  f.h.advance(300);
  f.push(weekly(2));
  f.h.advance(1000);
  // The trail must be running here, otherwise the empty cache slots below would prove nothing
  // about freeing them.
  ASSERT_TRUE(scene(f).preview()->emitting());
  f.h.key("back");
  f.h.frames(2);
  EXPECT_EQ(f.scenes().current(), "mainMenu");
  EXPECT_FALSE(f.scenes().exists("ranking"));
  auto& cache = *f.ctx().gameDataTable.animations;
  for (int slot = 1; slot <= 4; ++slot) {
    EXPECT_EQ(cache.avatar.count(slot), 0u);
    EXPECT_EQ(cache.item.count(slot), 0u);
  }
  // Runs on so that a timer or particle left over from the trail would fire now, with its scene
  // already gone.
  f.h.advance(1000);
}

// The link reads a line every 50 ms from the entry, and every second again from the exit.
TEST(RankingScene, ThePollIs50msFromTheEntryAndTheDefaultSecondFromTheExit) {
  SocialScene f("ranking-poll", twtest::loopbackAddress(22, 57));
  f.open("ranking");
  // Reads can only happen on a frame, and frames are 33.3 ms apart. Polls due at 50, 100 and 150
  // ms therefore land at 66.7, 100 and 166.7.
  EXPECT_EQ(f.probeReads(f.h.now(), 3, 300), (std::vector<double>{66.7, 100, 166.7}));
  f.scenes().goTo("settings");  // a scene that sets no poll of its own
  EXPECT_EQ(f.probeReads(f.h.now(), 1, 1100), (std::vector<double>{1000}));
}

// A player name of a million characters is cut to 64 bytes as it is read: the row and the
// details show the cut name and the frames go on.
TEST(RankingScene, AHugePlayerNameIsCutWhenRead) {
  json reply = weekly(2);
  reply["l"][0]["u"] = std::string(1000000, 'Z');
  RankingScreen f("ranking-huge-name", twtest::loopbackAddress(29, 50), reply);
  auto& s = scene(f);
  ASSERT_TRUE(s.list());
  const auto l = labels(*s.list());
  ASSERT_EQ(l.size(), 3u);
  // Three characters for "1. " and at most 64 bytes of name.
  EXPECT_LE(l[1].size(), 3u + 64u);
  EXPECT_EQ(l[1].substr(0, 18), "1. " + std::string(15, 'Z'));
  f.tapRow(*s.list(), 2, 300);
  EXPECT_EQ(s.detailsName(), std::string(15, 'Z') + "..");  // the screen's own cut, after
  // What the scene keeps of the row is already the cut name.
  const auto row = game::ranking::readEntry(reply["l"][0], *f.ctx().accessories);
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(row->username, std::string(64, 'Z'));
  const int64_t before = f.h.runtime().frameCount();
  f.h.advance(1000);
  // The simulated clock runs 30 frames a second, so a full count means no frame was lost to the
  // long name.
  EXPECT_EQ(f.h.runtime().frameCount() - before, 30);
}
