// What the layout check found and what was mended, each held by its own check: the friend toggle
// seen over the results' background, the result lines at the screen's size over the podium, the
// rating clear of Retry, the rankings' tabs taking taps on their words, the time left on its tab,
// the credits centred on their rows, help page 4's descriptions, Friends' Add on screen, the
// challenge banner's title beside its coin, and texts drawn smaller to fit.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "data/localized.h"
#include "engine/render/render_testing.h"
#include "net/app_link.h"
#include "scenes/match/results_app.h"
#include "scenes/match/results_board.h"
#include "support/peers/loopback.h"

using nlohmann::json;

namespace {

// Creates the folder before returning the path, so a caller can write a picture there at once; an
// existing folder is left as it is.
std::filesystem::path shotFile(const std::string& name) {
  auto dir = std::filesystem::path(TW_TEST_OUTPUT) / "scenes";
  std::filesystem::create_directories(dir);
  return dir / name;
}

// Draws the stage, saves the picture and reads it back, so the pixels compared are those of the
// saved PNG. A failed save or read is recorded without stopping the test, and a failed read yields
// a default Pixels. Callers therefore assert the width before they index into the result.
eng::render_testing::Pixels frame(eng::Harness& h, const std::string& name) {
  h.engine().renderer().render(h.stage());
  EXPECT_TRUE(h.screenshot(shotFile(name).string()));
  auto p = eng::render_testing::readPng(shotFile(name).string());
  EXPECT_TRUE(p);
  return p.value_or(eng::render_testing::Pixels{});
}

// The midpoint of the drawn bounds, used as the point to tap.
eng::Vec2 centre(const eng::DisplayObject& o) {
  auto b = o.contentBounds();
  return {(b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2};
}

// The online results with "ada" first and `second` behind her; "carl" is a friend.
struct OnlineResults : twtest::ResultsApp {
  // The friend list, the race and the rating and coin stats are all set before the scene change,
  // so the results open with them in place. The sign-in makes only "carl" a friend, so the choice
  // of `second` decides whether the runner-up is a stranger.
  OnlineResults(const std::string& name, const std::string& address, const std::string& second)
      : ResultsApp(name, address) {
    signIn({{"m", "l"}, {"a", 1}, {"f", {{"5", "carl"}}}});
    seedRace(game::GameType::CustomHost, {{"ada", 45678, 1}, {second, 47682, 2}});
    ctx().gameDataTable.gameStats = json{{"m", "l"}, {"r", 1234}, {"dr", 12}, {"c", 500}, {"dc", 10}};
    scenes().goTo("postLobby");
    h.advance(3000);
  }
};

}  // namespace

// Runs the same results twice, once with a stranger behind "ada" and once with a friend, so the
// second frame serves as the background without the toggle. Each run has its own loopback address
// because both servers are alive together. The runner-up's name differs too, which is why only the
// toggle's own square is compared.
TEST(LayoutMends, TheFriendToggleIsSeenOverTheResultsBackground) {
  OnlineResults stranger("mend-toggle", twtest::loopbackAddress(41, 60), "zed");
  auto withToggle = frame(stranger.h, "postLobby-friendToggle.png");
  ASSERT_TRUE(stranger.shown("friendToggle"));
  OnlineResults friendly("mend-toggle-friend", twtest::loopbackAddress(41, 61), "carl");
  auto without = frame(friendly.h, "postLobby-noFriendToggle.png");
  EXPECT_FALSE(friendly.shown("friendToggle"));
  // These stop the test before any pixel is indexed if a frame could not be read back.
  ASSERT_EQ(withToggle.w, 480);
  ASSERT_EQ(without.w, 480);
  int differing = 0;
  // Both ends are included, so the square is 21 by 21 pixels, centred on (30, 30).
  for (int y = 20; y <= 40; ++y)
    for (int x = 20; x <= 40; ++x)
      if (withToggle.at(x, y) != without.at(x, y)) ++differing;
  // 21 * 21 / 2 is 220 in whole numbers, so at least 221 of the 441 pixels must differ.
  EXPECT_GT(differing, 21 * 21 / 2) << "the toggle's pixels at (30, 30)";
}

TEST(LayoutMends, ResultLinesAtTwentyFiveOverThePodiumAndTheRatingClearOfRetry) {
  OnlineResults r("mend-lines", twtest::loopbackAddress(41, 62), "zed");
  for (int place : {1, 2}) {
    auto* line = r.h.findAs<eng::Text>("resultLine" + std::to_string(place));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->size(), 25);
    EXPECT_LE(line->contentBounds().xMax, 480) << "a line of a name and a time ends on the screen";
    // Drawn after every racer on the podium.
    auto& kids = line->parent()->children();
    // Position among the line's siblings, where a later child is drawn on top. An object that is
    // missing or has another parent gets the list's size, which is above every real position, so
    // the comparison below fails for such a podium instead of passing by accident.
    auto at = [&](const eng::DisplayObject* o) {
      return std::find_if(kids.begin(), kids.end(), [&](const auto& k) { return k.get() == o; }) - kids.begin();
    };
    for (int spot : {1, 2}) EXPECT_GT(at(line), at(r.h.find("podium" + std::to_string(spot))));
  }
  const auto retry = r.h.find("retryButton")->contentBounds();
  const auto coins = r.h.find("coinBlock")->contentBounds();
  for (const char* name : {"ratingChange", "ratingValue"}) {
    auto* t = r.h.findAs<eng::Text>(name);
    ASSERT_NE(t, nullptr) << name;
    // With the next check this holds both rating texts in the gap between the coin block's right
    // edge and Retry's left edge.
    EXPECT_LT(t->contentBounds().xMax, retry.xMin) << name;
    EXPECT_GT(t->contentBounds().xMin, coins.xMax) << name;
  }
}

TEST(LayoutMends, APracticeResultsLineStaysReadableOverTheFourthRacer) {
  twtest::ResultsApp r("mend-podium", twtest::loopbackAddress(41, 63));
  r.seedRace(game::GameType::Practice, {{"ada", 45678, 1}, {"BearBot", 47682, 2}, {"PandaBot", 49000, 3},
                                        {"TurtleBot", 51234, 4}});
  r.scenes().goTo("postLobbySingle");
  // An interstitial is due on entering these results; it is put away so that the picture shows the
  // lines and the podium.
  r.ads().hideAds();
  r.h.advance(300);
  r.screenshot("postLobbySingle-lines.png");
  auto* line = r.h.find("resultLine4");
  auto* podium = r.h.find("podium4");
  ASSERT_NE(line, nullptr);
  ASSERT_NE(podium, nullptr);
  auto& kids = line->parent()->children();
  auto at = [&](const eng::DisplayObject* o) {
    return std::find_if(kids.begin(), kids.end(), [&](const auto& k) { return k.get() == o; }) - kids.begin();
  };
  // A podium under another parent would get the list's size as its position and fail here.
  EXPECT_GT(at(line), at(podium));
}

TEST(LayoutMends, ATapOnATabsWordSwitchesTheTab) {
  twtest::AppLink f("mend-tabs", twtest::loopbackAddress(41, 64));
  f.signIn();
  f.scenes().goTo("mainMenu");
  f.scenes().goTo("ranking");
  f.h.advance(300);
  const json own = {{"u", "ada"}, {"r", 1234}, {"s", json::array({2, 3, 10, 4, 1})}, {"a", json::array({1, 1, 1, 1})}};
  f.push({{"m", "u"}, {"l", json::array({own})}, {"t", 4000}, {"a", json::array({{{"t", 1}}})}, {"s", own}});
  f.h.advance(500);
  // The login is the first line; the second must also have arrived before lines are counted, or it
  // could be taken for the answer to the first tap.
  ASSERT_TRUE(f.server.waitForLines(0, 2));
  for (auto [tab, code] : {std::pair{"top", "h"}, std::pair{"friends", "i"}}) {
    auto* word = f.h.find(std::string("rankingTabLabel-") + tab);
    ASSERT_NE(word, nullptr);
    // The count so far is also the index of the next line: with 2 lines received, the tap's
    // request is awaited as the third and read at index 2.
    const size_t before = f.server.lines(0).size();
    const eng::Vec2 c = centre(*word);
    f.h.tap(c.x, c.y);
    f.h.advance(100);
    ASSERT_TRUE(f.server.waitForLines(0, before + 1)) << tab;
    // Parsing with exceptions off turns a malformed line into a discarded value, which fails the
    // comparison instead of throwing.
    EXPECT_EQ(json::parse(f.server.lines(0)[before], nullptr, false), (json{{"m", code}})) << tab;
  }
  // The time left stands on the weekly tab's plate, clear of the list frame's top.
  auto* left = f.h.findAs<eng::Text>("timeLeft");
  ASSERT_NE(left, nullptr);
  // The 4000 pushed as "t" reads as minutes: 2 days are 2880, 18 hours are 1080, and 40 remain.
  EXPECT_EQ(left->text(), "2d 18h 40m");
  const auto plate = f.h.find("rankingMarker-weekly")->contentBounds();
  EXPECT_GE(left->contentBounds().yMin, plate.yMin);
  EXPECT_LE(left->contentBounds().yMax, plate.yMax);
  EXPECT_TRUE(f.h.screenshot(shotFile("ranking-tabs.png").string()));
}

TEST(LayoutMends, TheCreditsAreCentredOnTheirRowsAndTheAddressFitsAtTheEnd) {
  twtest::AppLink f("mend-credits", twtest::loopbackAddress(41, 65));
  f.scenes().goTo("mainMenu");
  f.scenes().goTo("settings");
  f.h.advance(300);
  auto* list = dynamic_cast<eng::Group*>(f.h.find("creditsList"));
  ASSERT_NE(list, nullptr);
  f.h.advance(26000);  // rolled to its end
  const eng::Text* address = nullptr;
  // Visits the list's whole tree, since texts may sit in nested groups. It checks each non-empty
  // text's centre and keeps the one with the greatest yMin, the last row. It is a std::function so
  // that it can call itself.
  std::function<void(const eng::DisplayObject&)> walk = [&](const eng::DisplayObject& o) {
    if (auto* t = dynamic_cast<const eng::Text*>(&o)) {
      if (!t->text().empty()) {
        auto b = t->contentBounds();
        EXPECT_NEAR((b.xMin + b.xMax) / 2, 420, 1) << t->text();
        if (!address || b.yMin > address->contentBounds().yMin) address = t;
      }
    }
    if (o.isGroup())
      for (auto& c : static_cast<const eng::Group&>(o).children()) walk(*c);
  };
  walk(*list);
  ASSERT_NE(address, nullptr);
  EXPECT_EQ(address->text(), "tw.example");
  // Centred on 420, a text may be about 122 wide before it passes this edge.
  EXPECT_LE(address->contentBounds().xMax, 481) << "on the screen, to the pixel the glyph box rounds to";
  EXPECT_TRUE(f.h.screenshot(shotFile("settings-creditsEnd.png").string()));
}

TEST(LayoutMends, HelpPageFourDescriptionsAtBasePlusOneInsideThePicture) {
  twtest::AppLink f("mend-help", twtest::loopbackAddress(41, 66));
  f.scenes().goTo("mainMenu");
  f.scenes().goTo("tutorial");
  f.h.advance(300);
  const auto texts = f.h.stage().findAll("powerUpText");
  // Fixing the count keeps the loop below from passing on an empty list.
  ASSERT_EQ(texts.size(), 10u);
  // The expected size is taken from the language data, so a changed base size does not break the
  // test.
  const double base = f.ctx().localized->getFontSize();
  // Starts above any real position, so the first text replaces it. The smallest xMin is in stage
  // coordinates and must reach 3 * 480 + 100 = 1540.
  double leftmost = 1e9;
  for (auto* o : texts) {
    EXPECT_EQ(static_cast<eng::Text*>(o)->size(), base + 1);
    leftmost = std::min(leftmost, o->contentBounds().xMin);
  }
  // The picture spans 100 to 380 on its page; the page lies three screens to the right.
  EXPECT_GE(leftmost - 3 * 480, 100);
}

TEST(LayoutMends, FriendsAddEndsInsideTheScreen) {
  twtest::AppLink f("mend-add", twtest::loopbackAddress(41, 67));
  f.signIn({{"m", "l"}, {"a", 1}, {"f", {{"5", "carl"}}}});
  f.scenes().goTo("mainMenu");
  f.scenes().goTo("friends");
  f.h.advance(300);
  const auto add = f.h.find("addButton")->contentBounds(), edit = f.h.find("editButton")->contentBounds();
  EXPECT_LE(add.xMax, 480);
  // Edit may touch Add but not overlap it; the tiny margin absorbs rounding where the edges meet.
  EXPECT_LE(edit.xMax, add.xMin + 1e-9);
  EXPECT_TRUE(f.h.screenshot(shotFile("friends-add.png").string()));
}

// A title that fits at 60 % of the banner's size; a longer one is drawn at 60 % and reaches past.
TEST(LayoutMends, ALongChallengeTitleStaysRightOfTheCoin) {
  twtest::AppLink f("mend-banner", twtest::loopbackAddress(41, 68));
  f.scenes().goTo("mainMenu");
  f.signIn();
  f.push({{"m", "s"}, {"c", 25}, {"h", "Win 3 quick play races in a row"}});
  // Waits for the banner frame by frame, for at most 100 frames; if it never comes, the null check
  // on its text ends the test before the banner is used.
  for (int i = 0; i < 100 && !f.h.find("challengeBanner"); ++i) f.h.frames(1);
  auto* text = f.h.findAs<eng::Text>("challengeBannerText");
  ASSERT_NE(text, nullptr);
  auto* banner = static_cast<eng::Group*>(f.h.find("challengeBanner"));
  // The coin is recognised by its image path, as the banner's child whose path contains "coin".
  const eng::DisplayObject* coin = nullptr;
  for (auto& c : banner->children())
    if (auto* i = dynamic_cast<eng::Image*>(c.get()); i && i->path().find("coin") != std::string::npos) coin = i;
  ASSERT_NE(coin, nullptr);
  EXPECT_GT(text->contentBounds().xMin, coin->contentBounds().xMax);
  EXPECT_LT(text->size(), 18) << "drawn smaller than the banner's size";
  // The title may reach at most 120 to the right of the screen's middle, x = 360.
  EXPECT_LT(text->contentBounds().xMax, 240 + 120);
  f.h.advance(200);
  EXPECT_TRUE(f.h.screenshot(shotFile("banner-challenge-long.png").string()));
}

TEST(LayoutMends, ATextFitsByShrinkingButNotBelowSixtyPercent) {
  eng::Harness h;
  auto t = h.stage().newText(&h.stage().root(), "A rather long label", 0, 0, "display", 20);
  // The width at size 20, measured before any fitting. All three rooms below derive from it, and
  // the size is set back to 20 between them because fitWidth leaves the text at the size it chose.
  const double full = t->width();
  // Room for just under its width: a point smaller fits.
  EXPECT_TRUE(t->fitWidth(full - 1));
  EXPECT_LT(t->size(), 20);
  EXPECT_GE(t->size(), 12);
  // Room for a tenth: it stops at 60 % (12 of 20) and says it does not fit.
  t->setSize(20);
  // A tenth of the width would need a size of about 2, far below the limit, so the call returns
  // false yet still leaves the text shrunk.
  EXPECT_FALSE(t->fitWidth(full / 10));
  EXPECT_DOUBLE_EQ(t->size(), 12);
  // Room enough: untouched.
  t->setSize(20);
  EXPECT_TRUE(t->fitWidth(full + 1));
  EXPECT_DOUBLE_EQ(t->size(), 20);
}
