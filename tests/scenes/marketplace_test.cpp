// The shop in the running app against the stand-in social server on 127.R.23.x: what it sends,
// what it shows, and that no coin or purchase is lost or counted twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "avatar/accessories.h"
#include "avatar/create_sprite.h"
#include "engine/services/analytics.h"
#include "net/app_link.h"
#include "scenes/social/marketplace.h"
#include "support/peers/loopback.h"
#include "support/scene_fixture.h"
#include "ui/gui.h"
#include "ui/table_view_horizontal.h"

namespace {

using nlohmann::json;

constexpr double kStripY = 184 + 34;  // centre of the strip pictures
constexpr int kHat205 = 17, kHat210 = 19;

std::string shotPath(const std::string& name) {
  const auto dir = std::filesystem::path(TW_TEST_OUTPUT) / "scenes";
  std::filesystem::create_directories(dir);
  return (dir / (name + ".png")).string();
}

struct Shop {
  explicit Shop(const std::string& name, int x) : link(name, twtest::loopbackAddress(23, x)) {
    link.signIn({{"m", "l"}, {"a", 1}, {"d", {100, 205, 300, 400}}});
    link.scenes().goTo("mainMenu");
  }
  game::AppContext& ctx() { return link.ctx(); }
  eng::Harness& h() { return link.h; }
  // Lines the server has read since the last call, once `expect` of them are there (for none: a
  // short real-time wait, so that a line on its way would arrive).
  std::vector<json> sent(size_t expect = 0) {
    link.h.advance(100);
    link.server.waitForLines(0, seen + std::max<size_t>(expect, 1), expect ? 3000 : 150);
    std::vector<json> out;
    auto lines = link.server.lines(0);
    for (size_t k = seen; k < lines.size(); ++k) out.push_back(json::parse(lines[k]));
    seen = lines.size();
    return out;
  }
  void enter(const json& owned = {{"m", "n"}, {"p", {{101}, {205}, json::array(), json::array()}}, {"c", 5000}}) {
    sent();
    link.scenes().goTo("marketplace");
    EXPECT_EQ(sent(1), (std::vector<json>{{{"m", "n"}}}));
    if (!owned.is_null()) link.push(owned);
    h().advance(250);  // Home armed
  }
  void tab(int category) {
    h().tap(50, 45 + 60 * (category - 1));
    h().advance(100);
  }
  // Brings item `index` onto the anchor by tapping strip items, from item `from`.
  void settle(int from, int index) {
    for (int at = from; at != index;) {
      const int step = std::clamp(index - at, -1, 2);
      h().tap(250 + 80 * step + 40, kStripY);
      h().advance(500);
      at += step;
    }
  }
  void buy() {
    h().tap(420, 290);
    h().advance(50);
  }
  void home() {
    h().tap(50, 290);
    h().advance(50);
  }
  std::string text(const std::string& name) {
    auto* t = h().findAs<eng::Text>(name);
    return t ? t->text() : "<none>";
  }
  bool buyEnabled() { return h().findAs<game::Button>("buyButton")->isVisible; }
  game::AvatarSelection selection() { return *ctx().database->getAvatarData(); }
  int hatIndex(int id) { return ctx().accessories->getItem(id).item; }
  size_t owned(int category, int id) {
    const auto& list = ctx().database->getItems()[static_cast<size_t>(category - 1)];
    return static_cast<size_t>(std::count(list.begin(), list.end(), id));
  }
  // The prices the strip shows, in order.
  std::vector<std::string> prices() {
    std::vector<std::string> out;
    auto strip = ctx().tableViewHorizontal->currentCarousel();
    for (const auto& item : strip->items())
      for (const auto& child : item->content->children())
        if (auto* t = dynamic_cast<eng::Text*>(child.get())) out.push_back(t->text());
    return out;
  }
  twtest::AppLink link;
  size_t seen = 0;
};

TEST(Marketplace, TryingOnBuyingAndLeaving) {
  Shop s("shop-main", 10);
  EXPECT_EQ(s.selection(), (game::AvatarSelection{1, kHat205, 1, 1}));
  s.enter();
  EXPECT_EQ(s.text("marketCoins"), "5000");
  EXPECT_EQ(s.ctx().tableViewHorizontal->currentCarousel()->itemCount(), 17u);  // no golden fox
  s.tab(2);
  EXPECT_FALSE(s.buyEnabled());
  s.settle(kHat205, kHat210);
  EXPECT_EQ(s.text("marketItemName"), "Hipster");
  EXPECT_TRUE(s.buyEnabled());
  EXPECT_EQ(s.ctx().gameDataTable.animations->hat[0].name, "foxhat10Sprite");  // tried on
  s.h().screenshot(shotPath("marketplace-hats"));
  twtest::expectNoMissingImages(s.h());
  s.home();
  EXPECT_EQ(s.link.scenes().current(), "mainMenu");
  EXPECT_TRUE(s.sent().empty());  // the try-on changed nothing
  EXPECT_EQ(s.ctx().gameDataTable.animations->hat[0].name, "foxhat5Sprite");  // slot 0 rebuilt

  s.enter();
  s.tab(2);
  EXPECT_EQ(s.text("marketItemName"), "Space helmet");  // worn
  EXPECT_FALSE(s.buyEnabled());
  s.settle(kHat205, kHat210);
  s.buy();
  EXPECT_EQ(s.sent(1), (std::vector<json>{{{"m", "o"}, {"i", 210}}}));
  s.link.push({{"m", "o"}, {"a", 1}, {"i", 210}});
  EXPECT_EQ(s.text("marketCoins"), "1000");
  EXPECT_EQ(s.selection()[1], kHat210);
  EXPECT_FALSE(s.buyEnabled());
  const auto prices = s.prices();
  EXPECT_EQ(prices[kHat210 - 1], "");      // bought: no price
  EXPECT_EQ(prices[kHat210], "5000");      // the next hat still shows one
  auto* analytics = dynamic_cast<eng::LocalAnalytics*>(s.ctx().analytics.get());
  ASSERT_NE(analytics, nullptr);
  EXPECT_EQ(analytics->lines().back(), "marketPlace - bought item");
  s.h().screenshot(shotPath("marketplace-after-buy"));
  s.home();
  EXPECT_EQ(s.sent(1), (std::vector<json>{{{"m", "p"}, {"d", {100, 210, 300, 400}}}}));
}

// The link reads a line every 50 ms from the entry, and every second again from the exit.
TEST(Marketplace, ThePollIs50msFromTheEntryAndTheDefaultSecondFromTheExit) {
  Shop s("shop-poll", 41);
  s.link.scenes().goTo("marketplace");
  EXPECT_EQ(s.link.probeReads(s.h().now(), 3, 300), (std::vector<double>{66.7, 100, 166.7}));
  s.link.scenes().goTo("settings");  // a scene that sets no poll of its own
  EXPECT_EQ(s.link.probeReads(s.h().now(), 1, 1100), (std::vector<double>{1000}));
}

// Each case: a visit with 5000 coins, hat 210 (4000) bought, then the case's own steps.
TEST(Marketplace, MoneyIsNeverLostOrCountedTwice) {
  struct Case {
    const char* what;
    std::function<void(Shop&)> run;
    int64_t coins;
    size_t hat210Owned;
  };
  const json buy210 = {{"m", "o"}, {"a", 1}, {"i", 210}};
  const Case cases[] = {
      {"the same reply twice", [&](Shop& s) { s.link.push(buy210); s.link.push(buy210); }, 1000, 1},
      {"with the server's balance", [&](Shop& s) { s.link.push({{"m", "o"}, {"a", 1}, {"i", 210}, {"c", 1200}}); }, 1200, 1},
      {"a balance that is no whole number", [&](Shop& s) { s.link.push({{"m", "o"}, {"a", 1}, {"i", 210}, {"c", 12.5}}); }, 1000, 1},
      {"a balance beyond 64 bits", [&](Shop& s) { s.link.push({{"m", "o"}, {"a", 1}, {"i", 210}, {"c", 1e30}}); }, 1000, 1},
      {"no whole item id: only the balance", [&](Shop& s) { s.link.push({{"m", "o"}, {"a", 1}, {"i", "210"}, {"c", 4500}}); }, 4500, 0},
      {"after leaving", [&](Shop& s) {
         s.home();
         s.link.push(buy210);
         s.h().advance(1100);  // the default poll again
         EXPECT_EQ(s.sent().size(), 0u);
       }, 1000, 1},
  };
  int x = 20;
  for (const Case& c : cases) {
    Shop s(std::string("shop-money-") + std::to_string(x), x);
    ++x;
    s.enter();
    s.tab(2);
    s.settle(kHat205, kHat210);
    s.buy();
    EXPECT_EQ(s.sent(1).size(), 1u) << c.what;
    c.run(s);
    EXPECT_EQ(s.ctx().database->getMoney(), c.coins) << c.what;
    EXPECT_EQ(s.owned(2, 210), c.hat210Owned) << c.what;
    if (s.link.scenes().current() == "marketplace") { EXPECT_EQ(s.text("marketCoins"), std::to_string(c.coins)) << c.what; }
  }
}

TEST(Marketplace, AReplyOwnedAtTheOwnedItemsReplyIsNotChargedAgain) {
  Shop s("shop-owned", 30);
  s.enter();
  s.tab(2);
  s.settle(kHat205, kHat210);
  s.buy();
  // The server's owned items already hold 210 when its buy answer comes.
  s.link.push({{"m", "n"}, {"p", {{101}, {205, 210}, json::array(), json::array()}}, {"c", 1000}});
  s.link.push({{"m", "o"}, {"a", 1}, {"i", 210}});
  EXPECT_EQ(s.ctx().database->getMoney(), 1000);
  EXPECT_EQ(s.owned(2, 210), 1u);
}

TEST(Marketplace, ABuyReplyBeforeTheOwnedItemsReplyOfANewVisitWaitsForIt) {
  Shop s("shop-early", 31);
  s.enter();
  s.tab(2);
  s.settle(kHat205, kHat210);
  s.buy();
  s.home();
  s.enter(json());  // no owned items yet
  s.link.push({{"m", "o"}, {"a", 1}, {"i", 210}});
  EXPECT_EQ(s.ctx().database->getMoney(), 1000);  // the caches have it
  EXPECT_EQ(s.text("marketCoins"), "");           // the screen waits
  EXPECT_EQ(s.text("marketMessage"), s.ctx().localized->get("Loading"));
  s.link.push({{"m", "n"}, {"p", {{101}, {205, 210}, json::array(), json::array()}}, {"c", 1000}});
  EXPECT_EQ(s.text("marketCoins"), "1000");
}

TEST(Marketplace, TwoBuysAcrossATabChangeEquipEachInItsOwnCategory) {
  Shop s("shop-two", 32);
  s.enter();
  s.tab(2);
  s.settle(kHat205, kHat210);
  s.buy();
  s.buy();  // two presses, two requests
  s.tab(4);
  s.settle(1, 2);  // the second pair of boots
  const int boots = s.ctx().accessories->getItemId(4, 2);
  const int64_t left = 1000 - s.ctx().accessories->getItem(boots).price;
  s.buy();
  EXPECT_EQ(s.sent(3), (std::vector<json>{{{"m", "o"}, {"i", 210}}, {{"m", "o"}, {"i", 210}}, {{"m", "o"}, {"i", boots}}}));
  s.link.push({{"m", "o"}, {"a", 1}, {"i", 210}});
  s.link.push({{"m", "o"}, {"a", 1}, {"i", boots}});
  s.link.push({{"m", "o"}, {"a", 1}, {"i", 210}});  // the second answer for the hat
  EXPECT_EQ(s.selection(), (game::AvatarSelection{1, kHat210, 1, 2}));
  EXPECT_EQ(s.text("marketCoins"), std::to_string(left));
  EXPECT_EQ(s.ctx().database->getMoney(), left);
  EXPECT_FALSE(s.buyEnabled());  // the boots on the strip are owned now
}

TEST(Marketplace, ALoginReplyDuringTheVisitEndsWithOneAvatar) {
  Shop s("shop-login", 33);
  s.enter();
  s.link.push({{"m", "l"}, {"a", 1}, {"d", {101, 200, 300, 400}}});  // replaces the cached selection
  s.tab(2);
  s.settle(kHat205, 1);
  s.home();
  const auto sent = s.sent(1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], (json{{"m", "p"}, {"d", {100, 200, 300, 400}}}));
  EXPECT_EQ(s.selection(), (game::AvatarSelection{1, 1, 1, 1}));  // the record every reader gets
}

TEST(Marketplace, BalancesBeyond32BitsAndTooFewCoins) {
  Shop s("shop-big", 34);
  s.enter({{"m", "n"}, {"p", {{101, 199}, {205}, json::array(), json::array()}}, {"c", 4294971296}});
  EXPECT_EQ(s.text("marketCoins"), "4294971296");
  EXPECT_EQ(s.ctx().tableViewHorizontal->currentCarousel()->itemCount(), 18u);  // the golden fox is owned
  s.tab(2);
  s.settle(kHat205, kHat210);
  s.buy();
  s.link.push({{"m", "o"}, {"a", 1}, {"i", 210}});
  EXPECT_EQ(s.text("marketCoins"), "4294967296");

  Shop poor("shop-poor", 35);
  poor.enter({{"m", "n"}, {"p", {{101}, {205}, json::array(), json::array()}}, {"c", 100}});
  poor.tab(2);
  poor.settle(kHat205, kHat210);
  poor.buy();
  EXPECT_EQ(poor.text("marketMessage"), poor.ctx().localized->get("NotEnoughCoins"));
  EXPECT_TRUE(poor.sent().empty());
}

TEST(Marketplace, RefusedBuysShowTheServersReason) {
  Shop s("shop-refused", 36);
  s.enter();
  s.tab(2);
  s.settle(kHat205, kHat210);
  for (auto [a, text] : {std::pair{2, "CantAffordItem"}, {3, "AlreadyOwnItem"}, {4, "ErrorCantBuyItem"}}) {
    s.link.push({{"m", "o"}, {"a", a}});
    EXPECT_EQ(s.text("marketMessage"), s.ctx().localized->get(text));
  }
  EXPECT_EQ(s.text("marketCoins"), "5000");
  s.home();
  EXPECT_TRUE(s.sent().empty());  // the unowned hat fell back to the one worn at entry
}

TEST(Marketplace, TheBackKeyLeavesOnceArmedAndAVisitWithoutOwnedItemsSendsNothing) {
  Shop s("shop-back", 38);
  s.sent();
  s.link.scenes().goTo("marketplace");
  s.h().key("back");  // before arming: consumed, nothing happens
  s.h().advance(100);
  EXPECT_EQ(s.link.scenes().current(), "marketplace");
  s.h().advance(200);
  s.h().key("back");
  s.h().advance(100);
  EXPECT_EQ(s.link.scenes().current(), "mainMenu");
  EXPECT_FALSE(s.link.scenes().exists("marketplace"));
  EXPECT_EQ(s.sent(1), (std::vector<json>{{{"m", "n"}}}));  // no owned items came: no avatar either
  EXPECT_TRUE(s.sent().empty());
}

TEST(Marketplace, ASelectionThatIsNotFourEntriesIsEditedAsTheFirstOfEach) {
  twtest::AppLink link("shop-empty", twtest::loopbackAddress(23, 39));
  link.signIn();  // no avatar in the login reply
  // A cached selection that is not four entries (the store never writes one; a record handed on
  // from elsewhere may hold one).
  *link.ctx().database->getAvatarData() = {3, 2};
  ASSERT_EQ(link.ctx().database->getAvatarData()->size(), 2u);
  link.scenes().goTo("mainMenu");
  link.scenes().goTo("marketplace");
  EXPECT_EQ(*link.ctx().database->getAvatarData(), (game::AvatarSelection{1, 1, 1, 1}));
}

TEST(Marketplace, StripRecordsHaveBothPictureFormsAndTheirPrices) {
  game::Accessories a;
  game::OwnedItems owned{{{100}, {200, 205}, {300}, {400}}};
  auto hats = game::Marketplace::stripRecords(a, 2, 1, owned, false);
  ASSERT_EQ(hats.size(), 24u);
  EXPECT_EQ(hats[0]["image"], "images/gui/market/accessories/transparent.png");
  EXPECT_EQ(hats[kHat205 - 1]["image"], "images/gui/market/accessories/hat5Sprite.png");
  EXPECT_EQ(hats[kHat210 - 1]["image"], "images/gui/market/accessories/hat10SpriteS.png");
  EXPECT_EQ(hats[kHat210 - 1]["price"], 4000);
  auto animals = game::Marketplace::stripRecords(a, 1, 1, owned, true);
  ASSERT_EQ(animals.size(), 18u);
  EXPECT_EQ(animals.back()["image"], "images/gui/market/accessories/goldfoxS.png");
  EXPECT_EQ(animals.back()["price"].get<int64_t>(), 9999999999);
}

TEST(Marketplace, ThePreviewHoldsThreeFigureSpritesAndAtMostFourParticles) {
  Shop s("shop-preview", 37);
  s.enter({{"m", "n"}, {"p", {{101}, {205}, {318}, json::array()}}, {"c", 5000}});
  s.tab(3);
  auto sprites = [&] {
    size_t n = 0;
    for (const auto& child : s.link.scenes().view("marketplace")->children())
      n += dynamic_cast<game::AvatarSprite*>(child.get()) != nullptr && !child->removed();
    return n;
  };
  size_t most = 0;
  for (int k = 0; k < 3; ++k) {
    s.settle(1 + k, 2 + k);  // each a trail
    for (int f = 0; f < 40; ++f) {
      s.h().frames(1);
      most = std::max(most, sprites() - 3);
    }
  }
  EXPECT_GE(most, 3u);
  EXPECT_LE(most, 4u);
  s.settle(4, 1);  // "Nothing": no particles
  s.h().advance(800);
  EXPECT_EQ(sprites(), 3u);  // body, hat, boots
}

}  // namespace
